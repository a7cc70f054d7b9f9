#!/bin/sh
# aviutl-transcode, through the AVI input and output plug-ins of the
# generation the build hosts (as example_programs_test.sh), on a job whose
# file passes the AVI 1.0 limit of 1 GiB: 180 frames of uncompressed 24-bit
# 1080p (6.2 MB each, 1.1 GB in all) with 16-bit PCM audio. ffmpeg writes the
# source (itself OpenDML, with an 'AVIX' part), the plug-ins read and write
# it, and ffprobe and ffmpeg must read the written file whole: every frame
# and sample, equal to the source's. Both files are deleted afterwards.
# Usage: transcode_past_avi10_limit_test.sh BIN_DIR WORK_DIR GENERATION
# Exits 77 (skipped) when the disk has less than 4 GiB free.
set -eu
bin=$1 work=$2 generation=$3
if [ "$generation" = 2 ]; then aui=avi_input.aui2 auo=avi_output.auo2; else aui=avi_input.aui auo=avi_output.auo; fi
fail() { echo "FAIL: $*" >&2; exit 1; }
rm -rf "$work" && mkdir -p "$work"
trap 'rm -rf "$work"' EXIT

free_kib=$(df -Pk "$work" | awk 'NR == 2 { print $4 }')
if [ "$free_kib" -lt $((4 * 1024 * 1024)) ]; then
  echo "SKIPPED: $((free_kib / 1024)) MiB free under $work; this test writes two files of 1.1 GB and needs 4 GiB"
  exit 77
fi

frames=180
ffmpeg -y -loglevel error -nostdin \
  -f lavfi -i "testsrc=size=1920x1080:rate=30:duration=6" \
  -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=6" \
  -c:v rawvideo -pix_fmt bgr24 -c:a pcm_s16le "$work/source.avi"

status=0
wine "$bin/aviutl-transcode.exe" "$bin/$aui" "$work/source.avi" "$bin/$auo" "$work/out.avi" \
  > "$work/transcode.txt" || status=$?
[ "$status" = 0 ] || { cat "$work/transcode.txt"; fail "aviutl-transcode with $aui and $auo exited with $status"; }

size=$(stat -c %s "$work/out.avi")
echo "written: $size bytes"
[ "$size" -gt $((1024 * 1024 * 1024)) ] || fail "the written file has $size bytes, not past 1 GiB"
# OpenDML: a RIFF 'AVIX' part right after the first RIFF chunk.
first=$(od -An -tu4 -j4 -N4 "$work/out.avi" | tr -d ' ')
riff=$(dd if="$work/out.avi" bs=1 skip=$((first + 8)) count=4 2>/dev/null)
avix=$(dd if="$work/out.avi" bs=1 skip=$((first + 16)) count=4 2>/dev/null)
[ "$riff $avix" = "RIFF AVIX" ] || fail "no RIFF 'AVIX' part after the first RIFF chunk"

read_frames=$(ffprobe -v error -count_packets -select_streams v:0 -show_entries stream=nb_read_packets \
  -of csv=p=0 "$work/out.avi")
[ "$read_frames" = "$frames" ] || fail "ffprobe reads $read_frames frames of $frames"
# Uncompressed BGR through BGRA and back is exact, and mono audio at the
# same rate is copied to both channels.
source_video=$(ffmpeg -v error -nostdin -i "$work/source.avi" -map 0:v -f md5 -)
out_video=$(ffmpeg -v error -nostdin -i "$work/out.avi" -map 0:v -f md5 -)
[ "$source_video" = "$out_video" ] || fail "the written frames differ from the source's"
source_audio=$(ffmpeg -v error -nostdin -i "$work/source.avi" -map 0:a -af "pan=stereo|c0=c0|c1=c0" -f s16le - | md5sum)
out_audio=$(ffmpeg -v error -nostdin -i "$work/out.avi" -map 0:a -f s16le - | md5sum)
[ "$source_audio" = "$out_audio" ] || fail "the written audio differs from the source's"
echo "all checks passed: $frames frames and 6 s of audio past the AVI 1.0 limit, read whole by ffmpeg"
