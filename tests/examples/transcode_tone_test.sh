#!/bin/sh
# aviutl-transcode of a 29.97 fps clip with a 440 Hz tone at 44.1 kHz,
# through the AVI input and output plug-ins of the generation the build
# hosts: the output job reads the audio in frame-sized blocks (1601 and 1602
# samples), and the written 48 kHz audio must read as one conversion of the
# whole: no click at a block end, and the samples of ffmpeg's own conversion
# (compare_tone.py).
# Usage: transcode_tone_test.sh BIN_DIR WORK_DIR SOURCE_DIR GENERATION
set -eu
bin=$1 work=$2 here=$3 generation=$4
if [ "$generation" = 2 ]; then aui=avi_input.aui2 auo=avi_output.auo2; else aui=avi_input.aui auo=avi_output.auo; fi
rm -rf "$work" && mkdir -p "$work"
fail() { echo "FAIL: $*" >&2; exit 1; }

ffmpeg -y -loglevel error -nostdin \
  -f lavfi -i "testsrc=size=64x48:rate=30000/1001:duration=2" \
  -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=2" \
  -c:v rawvideo -pix_fmt bgr24 -c:a pcm_s16le -shortest "$work/tone.avi"

for mode in "" --no-read-ahead; do
  rm -f "$work/out.avi"
  status=0
  wine "$bin/aviutl-transcode.exe" "$bin/$aui" "$work/tone.avi" "$bin/$auo" "$work/out.avi" $mode \
    > "$work/transcode.txt" || status=$?
  [ "$status" = 0 ] || { cat "$work/transcode.txt"; fail "aviutl-transcode $mode exited with $status"; }
  echo "== audio of the transcode ${mode:-with read-ahead}"
  # Wine's converter interpolates more simply than ffmpeg's resampler:
  # measured 0.99983 at 440 Hz; a click, a skipped sample or a block of
  # silence per frame drops it well below the bound.
  python3 "$here/compare_tone.py" "$work/out.avi" "$work/tone.avi" 0.9995 || fail "the audio differs ${mode}"
done
echo "all checks passed"
