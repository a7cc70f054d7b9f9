#!/bin/sh
# The example programs of one build with the AVI plug-ins of the other
# bitness, which run in a host process: the frame, the audio, the description
# and the transcoded file must be the same, byte for byte, as those of the
# other build's own programs, which host the same plug-ins in process. Then
# this build's own plug-ins with --out-of-process against in process.
# Skipped (77) when the other build is not there.
# Usage: other_bitness_test.sh BIN_DIR OTHER_BIN_DIR WORK_DIR GENERATION
set -eu
bin=$1 other=$2 work=$3 generation=$4
if [ "$generation" = 2 ]; then
  own_aui=avi_input.aui2 own_auo=avi_output.auo2 other_aui=avi_input.aui other_auo=avi_output.auo
else
  own_aui=avi_input.aui own_auo=avi_output.auo other_aui=avi_input.aui2 other_auo=avi_output.auo2
fi
for f in aviutl-info.exe aviutl-transcode.exe "$other_aui" "$other_auo"; do
  if [ ! -f "$other/$f" ]; then
    echo "skipped: $other/$f is not built (build the other configuration first)"
    exit 77
  fi
done
rm -rf "$work" && mkdir -p "$work"
fail() { echo "FAIL: $*" >&2; exit 1; }
host_folder=$(winepath -w "$other")

ffmpeg -y -loglevel error \
  -f lavfi -i "testsrc=size=176x144:rate=25:duration=2" \
  -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=2" \
  -c:v cinepak -c:a pcm_s16le -shortest "$work/clip.avi"

# run NAME PROGRAMS_DIR PLUGINS_DIR AUI AUO [hosting options...]: the frame
# 30 as PNG, a second of audio from sample 1000 as WAV, both descriptions and
# a transcode, all under work/NAME.
run() {
  name=$1 programs=$2 plugins=$3 aui=$4 auo=$5
  shift 5
  mkdir -p "$work/$name"
  wine "$programs/aviutl-info.exe" "$plugins/$aui" "$work/clip.avi" --frame 30 --png "$work/$name/frame.png" \
    --audio 1000 48000 --wav "$work/$name/audio.wav" "$@" > "$work/$name/info-and-paths.txt" \
    || fail "$name: aviutl-info exited with $?"
  grep -v "written to" "$work/$name/info-and-paths.txt" > "$work/$name/info.txt" \
    || fail "$name: aviutl-info exited with 0 but printed no description"
  wine "$programs/aviutl-info.exe" "$plugins/$auo" "$@" > "$work/$name/out-info.txt" \
    || fail "$name: aviutl-info on the output plug-in exited with $?"
  wine "$programs/aviutl-transcode.exe" "$plugins/$aui" "$work/clip.avi" "$plugins/$auo" "$work/$name/out.avi" \
    "$@" > "$work/$name/transcode.txt" || fail "$name: aviutl-transcode exited with $?"
}

# same A B: every file of run A equals run B's.
same() {
  for f in frame.png audio.wav info.txt out-info.txt out.avi; do
    cmp -s "$work/$1/$f" "$work/$2/$f" || {
      diff "$work/$1/$f" "$work/$2/$f" | head -20 >&2 || true
      fail "$f of $1 differs from $2"
    }
  done
  echo "$1 and $2: the same frame, audio, descriptions and file"
}

echo "== the other bitness's plug-ins: in a host process against in process"
run in-process "$other" "$other" "$other_aui" "$other_auo"
run hosted "$bin" "$other" "$other_aui" "$other_auo" --host-folder "$host_folder"
same hosted in-process
frames=$(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 "$work/hosted/out.avi")
[ "$frames" = 50 ] || fail "the file written through the host process has $frames frames, not 50"

echo "== without the host program"
status=0
wine "$bin/aviutl-info.exe" "$other/$other_aui" 2> "$work/no-host.txt" > /dev/null || status=$?
[ "$status" = 1 ] || fail "the other bitness's plug-in without a host program exited with $status"
cat "$work/no-host.txt"

echo "== this build's plug-ins with --out-of-process against in process"
run own "$bin" "$bin" "$own_aui" "$own_auo"
run own-hosted "$bin" "$bin" "$own_aui" "$own_auo" --out-of-process
same own-hosted own
echo "all other-bitness checks passed"
