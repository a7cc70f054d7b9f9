#!/bin/sh
# Makes an OpenDML AVI of 1.1 GB with the host's ffmpeg (mpeg4 video with a
# key frame every 12 frames, 192 kHz stereo PCM, so that 'AVIX' parts,
# 'indx' and 'ix##' indexes appear within seconds), ffmpeg's view of it
# beside it, runs the test executable on it (under Wine when an emulator is
# given) and removes everything again, pass or fail.
#
# usage: opendml_ffmpeg_test.sh <work folder> <emulator or ""> <test executable> [test arguments...]
set -eu

work=$1
emulator=$2
shift 2

rm -rf "$work"
mkdir -p "$work"
trap 'rm -rf "$work"' EXIT
cd "$work"

ff="ffmpeg -hide_banner -loglevel error -nostdin -y"
$ff -f lavfi -i testsrc=size=160x120:rate=2:duration=1450 \
    -f lavfi -i "sine=frequency=440:sample_rate=192000:duration=1450" \
    -filter_complex "[1:a]asplit[l][r];[r]volume=0.5[r2];[l][r2]join=inputs=2:channel_layout=stereo[a]" \
    -map 0:v -map "[a]" -c:v mpeg4 -g 12 -c:a pcm_s16le big.avi
$ff -i big.avi -map 0:v -c copy -f framecrc big.video.framecrc
$ff -i big.avi -map 0:a -c:a pcm_s16le -f crc big.audio.crc
# 48,000 samples from 1400 s on: in the last part.
$ff -i big.avi -map 0:a -af atrim=start_sample=268800000:end_sample=268848000 -c:a pcm_s16le -f s16le big.window.s16
ffprobe -v error -select_streams a:0 -show_entries stream=nb_frames -of csv=p=0 big.avi > big.audio.samples

# The test finds the files in its current folder.
if [ -n "$emulator" ]; then
    "$emulator" "$@"
else
    "$@"
fi
