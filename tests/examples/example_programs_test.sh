#!/bin/sh
# aviutl-info and aviutl-transcode on a Cinepak clip with PCM audio, through
# the AVI input and output plug-ins of the generation the build hosts: 1, the
# 32-bit programs with avi_input.aui and avi_output.auo; 2, the 64-bit ones
# with the second-generation avi_input.aui2 and avi_output.auo2.
# Usage: example_programs_test.sh BIN_DIR WORK_DIR SOURCE_DIR GENERATION
set -eu
bin=$1 work=$2 here=$3 generation=$4
if [ "$generation" = 2 ]; then
  aui=avi_input.aui2 auo=avi_output.auo2 conf=auo2conf described="second (64-bit)"
else
  aui=avi_input.aui auo=avi_output.auo conf=auoconf described="first (32-bit)"
fi
rm -rf "$work" && mkdir -p "$work"
fail() { echo "FAIL: $*" >&2; exit 1; }

ffmpeg -y -loglevel error \
  -f lavfi -i "testsrc=size=160x120:rate=25:duration=2" \
  -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=2" \
  -c:v cinepak -c:a pcm_s16le -shortest "$work/clip.avi"

echo "== aviutl-info with a PNG of frame 0"
wine "$bin/aviutl-info.exe" "$bin/$aui" "$work/clip.avi" --frame 0 --png "$work/frame0.png" \
  --wav "$work/audio.wav" > "$work/info.txt" || fail "aviutl-info exited with $?"
cat "$work/info.txt"
grep -q "size:        160 x 120" "$work/info.txt" || fail "size not described"
grep -q "frames:      50" "$work/info.txt" || fail "frame count not described"
grep -q "frame rate:  25/1" "$work/info.txt" || fail "frame rate not described"
grep -q "generation:  $described" "$work/info.txt" || fail "the generation not described"
grep -q "tracks:      1 video, 1 audio" "$work/info.txt" || fail "the track counts not described"
python3 "$here/compare_png.py" "$work/frame0.png" "$work/clip.avi" 160 120 || fail "frame 0 differs"
ffprobe -v error -show_entries stream=sample_rate,channels -of csv=p=0 "$work/audio.wav" | grep -q "48000,2" \
  || fail "the WAV is not 48 kHz stereo"

echo "== aviutl-info on the output plug-in"
wine "$bin/aviutl-info.exe" "$bin/$auo" > "$work/out-info.txt" || fail "aviutl-info on .auo exited with $?"
grep -q "$auo.$conf" "$work/out-info.txt" || fail "configuration file path not shown"
grep -q "generation:  $described" "$work/out-info.txt" || fail "the generation not described"
if [ "$generation" = 2 ]; then
  grep -q "config text: 24-bit RGB, 16-bit PCM" "$work/out-info.txt" || fail "the configuration text not shown"
else
  grep -q "config text: (none)" "$work/out-info.txt" || fail "a configuration text shown for the first generation"
fi

echo "== aviutl-transcode"
wine "$bin/aviutl-transcode.exe" "$bin/$aui" "$work/clip.avi" "$bin/$auo" "$work/out.avi" \
  || fail "aviutl-transcode exited with $?"
frames=$(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 "$work/out.avi")
[ "$frames" = 50 ] || fail "the transcoded file has $frames frames, not 50"
ffprobe -v error -select_streams a:0 -show_entries stream=sample_rate,channels -of csv=p=0 "$work/out.avi" \
  | grep -q "48000,2" || fail "the transcoded audio is not 48 kHz stereo"

echo "== without read-ahead"
# The job reads ahead by default; without it the file is the same, byte for byte.
wine "$bin/aviutl-transcode.exe" "$bin/$aui" "$work/clip.avi" "$bin/$auo" "$work/direct.avi" --no-read-ahead \
  || fail "aviutl-transcode --no-read-ahead exited with $?"
cmp -s "$work/out.avi" "$work/direct.avi" || fail "the file written without read-ahead differs"

echo "== a frame range"
wine "$bin/aviutl-transcode.exe" "$bin/$aui" "$work/clip.avi" "$bin/$auo" "$work/part.avi" \
  --frames 10-19 || fail "aviutl-transcode --frames exited with $?"
frames=$(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 "$work/part.avi")
[ "$frames" = 10 ] || fail "the partial file has $frames frames, not 10"

echo "== YUY2 ranges"
# Ordinary YUY2 video is in TV range: read as limited it matches ffmpeg's own
# decode, read as full (the library's default) it does not.
ffmpeg -y -loglevel error -f lavfi -i "testsrc=size=160x120:rate=25:duration=1" \
  -c:v rawvideo -pix_fmt yuyv422 "$work/clip-yuy2.avi"
for range in limited full; do
  wine "$bin/aviutl-info.exe" "$bin/$aui" "$work/clip-yuy2.avi" --png "$work/yuy2-$range.png" \
    --yuy2-range $range > /dev/null || fail "aviutl-info --yuy2-range $range exited with $?"
done
python3 "$here/compare_png.py" "$work/yuy2-limited.png" "$work/clip-yuy2.avi" 160 120 \
  || fail "a YUY2 frame read as limited differs from ffmpeg's"
python3 "$here/compare_png.py" "$work/yuy2-full.png" "$work/clip-yuy2.avi" 160 120 > /dev/null \
  && fail "a YUY2 frame read as full matches ffmpeg's limited-range decode"
# The output side: a copy of the AVI output plug-in of its own name, set to
# write YUY2 (first generation: configuration record "KAVO", version 1,
# choice 1; second generation: the project key "video" set to "yuy2"), from a
# clip of mid tones (saturated ones would clip alike in either range).
ffmpeg -y -loglevel error -f lavfi -i "testsrc=size=160x120:rate=25:duration=1" \
  -vf "lutrgb=r=val/2+64:g=val/2+64:b=val/2+64" -c:v rawvideo -pix_fmt bgr24 "$work/clip-mid.avi"
yuy2_auo=avi_output_yuy2.${auo##*.}
cp "$bin/$auo" "$work/$yuy2_auo"
settings=$(wine "$bin/aviutl-info.exe" "$work/$yuy2_auo" | sed -n 's/^  settings: *//p' | tr -d '\r')
settings=$(winepath -u "$settings")
mkdir -p "$(dirname "$settings")"
if [ "$generation" = 2 ]; then
  printf 'kestrom output plug-in project configuration 1\ns video yuy2\n' > "$settings"
else
  printf 'KAVO\001\000\000\000\001\000\000\000' > "$settings"
fi
for range in limited full; do
  wine "$bin/aviutl-transcode.exe" "$bin/$aui" "$work/clip-mid.avi" "$work/$yuy2_auo" \
    "$work/out-yuy2-$range.avi" --frames 0-4 --yuy2-range $range > /dev/null \
    || fail "aviutl-transcode --yuy2-range $range exited with $?"
done
rm -f "$settings"
ffprobe -v error -select_streams v:0 -show_entries stream=codec_tag_string -of csv=p=0 "$work/out-yuy2-limited.avi" \
  | grep -q YUY2 || fail "the output plug-in did not write YUY2"
python3 "$here/compare_png.py" "$work/out-yuy2-limited.avi" "$work/clip-mid.avi" 160 120 \
  || fail "YUY2 written as limited differs from the source"
python3 "$here/compare_png.py" "$work/out-yuy2-full.avi" "$work/clip-mid.avi" 160 120 > /dev/null \
  && fail "YUY2 written as full reads back as the source in TV range"

echo "== refusals"
status=0
wine "$bin/aviutl-transcode.exe" "$bin/$aui" "$work/clip.avi" "$bin/$auo" "$work/out.avi" \
  2> "$work/exists.txt" || status=$?
[ "$status" -ne 0 ] && grep -q "exists" "$work/exists.txt" || fail "an existing output file was not refused"
status=0
wine "$bin/aviutl-info.exe" "$work/no-such-plugin.aui" 2> "$work/bad-plugin.txt" || status=$?
[ "$status" = 1 ] || fail "a bad plug-in path exited with $status"
grep -q "no-such-plugin.aui" "$work/bad-plugin.txt" || fail "a bad plug-in path gave no clear message"
status=0
wine "$bin/aviutl-info.exe" "$bin/$aui" "$work/missing.avi" 2> "$work/missing.txt" || status=$?
[ "$status" = 3 ] || fail "a missing media file exited with $status"
grep -q "cannot open" "$work/missing.txt" || fail "a missing media file gave no clear message"
status=0
wine "$bin/aviutl-transcode.exe" "$bin/$aui" "$work/missing.avi" "$bin/$auo" "$work/x.avi" \
  2> "$work/missing2.txt" || status=$?
[ "$status" = 3 ] || fail "transcoding a missing file exited with $status"
if [ "$generation" = 2 ]; then
  echo "== filters"
  # The library's test filters (tests/plugins): a Japanese setting by name and
  # by index, a frame inverted exactly, a resizer, and an audio filter.
  wine "$bin/aviutl-info.exe" "$bin/test_filter2_video.auf2" --set 赤=50 > "$work/filter-info.txt" \
    || fail "aviutl-info on a filter exited with $?"
  cat "$work/filter-info.txt"
  grep -q '#1 track "赤" 0 to 200, step 0.1, default 100; value 50' "$work/filter-info.txt" \
    || fail "the filter's track and its value not described"
  grep -q '#10 select "方式" default 3, choices 速い=1 きれい=5 普通=3' "$work/filter-info.txt" \
    || fail "the filter's choices not described"
  grep -q "kinds:       video, filter object" "$work/filter-info.txt" || fail "the filter's kinds not described"
  for set in 反転=1 "#0=1"; do
    wine "$bin/aviutl-info.exe" "$bin/$aui" "$work/clip-mid.avi" --png "$work/inverted.png" \
      --filter "$bin/test_filter2_video.auf2" --set "$set" > /dev/null || fail "aviutl-info --filter exited with $?"
    ffmpeg -v error -y -i "$work/inverted.png" -f rawvideo -pix_fmt rgb24 "$work/inverted.rgb"
    ffmpeg -v error -y -i "$work/clip-mid.avi" -frames:v 1 -vf negate -f rawvideo -pix_fmt rgb24 "$work/negated.rgb"
    cmp -s "$work/inverted.rgb" "$work/negated.rgb" || fail "the inverted frame (--set $set) differs from ffmpeg's negate"
  done
  wine "$bin/aviutl-transcode.exe" "$bin/$aui" "$work/clip.avi" "$bin/$auo" "$work/filtered.avi" --frames 0-4 \
    --filter "$bin/test_filter2_resize.auf2:0" --set 倍率=2 --filter "$bin/test_filter2_audio.auf2" --set 左=0 \
    > /dev/null || fail "aviutl-transcode --filter exited with $?"
  ffprobe -v error -select_streams v:0 -show_entries stream=width,height -of csv=p=0 "$work/filtered.avi" \
    | grep -q "320,240" || fail "the resizing filter did not double the size"
  ffmpeg -v error -y -i "$work/filtered.avi" -f s16le -ac 2 "$work/filtered.pcm"
  python3 -c "
import array, sys
a = array.array('h', open(sys.argv[1], 'rb').read())
left, right = a[0::2], a[1::2]
sys.exit(0 if len(a) > 1000 and not any(left) and any(right) else 'the audio filter did not silence the left channel only')
" "$work/filtered.pcm" || fail "the audio filter"
  status=0
  wine "$bin/aviutl-info.exe" "$bin/test_filter2_video.auf2" --set 赤=999 2> "$work/bad-set.txt" || status=$?
  [ "$status" = 1 ] && grep -q "赤" "$work/bad-set.txt" || fail "a value out of the track's range was not refused"
fi
echo "all example program checks passed"
