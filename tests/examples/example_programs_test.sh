#!/bin/sh
# aviutl-info and aviutl-transcode on a Cinepak clip with PCM audio, through
# the AVI input and output plug-ins.
# Usage: example_programs_test.sh BIN_DIR WORK_DIR SOURCE_DIR
set -eu
bin=$1 work=$2 here=$3
rm -rf "$work" && mkdir -p "$work"
fail() { echo "FAIL: $*" >&2; exit 1; }

ffmpeg -y -loglevel error \
  -f lavfi -i "testsrc=size=160x120:rate=25:duration=2" \
  -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=2" \
  -c:v cinepak -c:a pcm_s16le -shortest "$work/clip.avi"

echo "== aviutl-info with a PNG of frame 0"
wine "$bin/aviutl-info.exe" "$bin/avi_input.aui" "$work/clip.avi" --frame 0 --png "$work/frame0.png" \
  --wav "$work/audio.wav" > "$work/info.txt" || fail "aviutl-info exited with $?"
cat "$work/info.txt"
grep -q "size:        160 x 120" "$work/info.txt" || fail "size not described"
grep -q "frames:      50" "$work/info.txt" || fail "frame count not described"
grep -q "frame rate:  25/1" "$work/info.txt" || fail "frame rate not described"
python3 "$here/compare_png.py" "$work/frame0.png" "$work/clip.avi" 160 120 || fail "frame 0 differs"
ffprobe -v error -show_entries stream=sample_rate,channels -of csv=p=0 "$work/audio.wav" | grep -q "48000,2" \
  || fail "the WAV is not 48 kHz stereo"

echo "== aviutl-info on the output plug-in"
wine "$bin/aviutl-info.exe" "$bin/avi_output.auo" > "$work/out-info.txt" || fail "aviutl-info on .auo exited with $?"
grep -q "avi_output.auo.auoconf" "$work/out-info.txt" || fail "configuration file path not shown"

echo "== aviutl-transcode"
wine "$bin/aviutl-transcode.exe" "$bin/avi_input.aui" "$work/clip.avi" "$bin/avi_output.auo" "$work/out.avi" \
  || fail "aviutl-transcode exited with $?"
frames=$(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 "$work/out.avi")
[ "$frames" = 50 ] || fail "the transcoded file has $frames frames, not 50"
ffprobe -v error -select_streams a:0 -show_entries stream=sample_rate,channels -of csv=p=0 "$work/out.avi" \
  | grep -q "48000,2" || fail "the transcoded audio is not 48 kHz stereo"

echo "== a frame range"
wine "$bin/aviutl-transcode.exe" "$bin/avi_input.aui" "$work/clip.avi" "$bin/avi_output.auo" "$work/part.avi" \
  --frames 10-19 || fail "aviutl-transcode --frames exited with $?"
frames=$(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 "$work/part.avi")
[ "$frames" = 10 ] || fail "the partial file has $frames frames, not 10"

echo "== refusals"
status=0
wine "$bin/aviutl-transcode.exe" "$bin/avi_input.aui" "$work/clip.avi" "$bin/avi_output.auo" "$work/out.avi" \
  2> "$work/exists.txt" || status=$?
[ "$status" -ne 0 ] && grep -q "exists" "$work/exists.txt" || fail "an existing output file was not refused"
status=0
wine "$bin/aviutl-info.exe" "$work/no-such-plugin.aui" 2> "$work/bad-plugin.txt" || status=$?
[ "$status" = 1 ] || fail "a bad plug-in path exited with $status"
grep -q "no-such-plugin.aui" "$work/bad-plugin.txt" || fail "a bad plug-in path gave no clear message"
status=0
wine "$bin/aviutl-info.exe" "$bin/avi_input.aui" "$work/missing.avi" 2> "$work/missing.txt" || status=$?
[ "$status" = 3 ] || fail "a missing media file exited with $status"
grep -q "cannot open" "$work/missing.txt" || fail "a missing media file gave no clear message"
status=0
wine "$bin/aviutl-transcode.exe" "$bin/avi_input.aui" "$work/missing.avi" "$bin/avi_output.auo" "$work/x.avi" \
  2> "$work/missing2.txt" || status=$?
[ "$status" = 3 ] || fail "transcoding a missing file exited with $status"
echo "all example program checks passed"
