#!/bin/sh
# Runs a test executable that writes AVI files (under Wine when an emulator
# is given), then reads every file back with the host's ffprobe and ffmpeg
# and compares it with the expectation the test left beside it:
#   <name>.avi      the file
#   <name>.expect   VIDEO/AUDIO flags and the stream facts, as KEY=value lines
#   <name>.video    all frames decoded to PIX_FMT
#   <name>.audio    all audio decoded to AUDIO_FORMAT
#
# usage: check_with_ffmpeg.sh <work folder> <emulator or ""> <test executable> [test arguments...]
set -eu

work=$1
emulator=$2
shift 2

rm -rf "$work"
mkdir -p "$work"
cd "$work"

if [ -n "$emulator" ]; then
    "$emulator" "$@"
else
    "$@"
fi

failures=0
checked=0

fail() {
    echo "FAILED $name: $*"
    failures=$((failures + 1))
}

# Largest absolute difference between two byte files of equal length.
max_difference() {
    od -An -v -tu1 -w1 "$1" > "$1.bytes"
    od -An -v -tu1 -w1 "$2" > "$2.bytes"
    paste "$1.bytes" "$2.bytes" | awk '{ d = $1 - $2; if (d < 0) d = -d; if (d > m) m = d } END { print m + 0 }'
}

probe() {
    ffprobe -v error -select_streams "$1" -count_frames -show_entries stream="$2" -of default=noprint_wrappers=1 "$3"
}

for expect in *.expect; do
    [ -e "$expect" ] || break
    name=${expect%.expect}
    VIDEO=0 AUDIO=0 PIX_FMT= WIDTH= HEIGHT= FRAMES= TOLERANCE=0 AUDIO_CODEC= AUDIO_FORMAT= SAMPLE_RATE= CHANNELS=
    . "./$expect"
    checked=$((checked + 1))
    if [ ! -f "$name.avi" ]; then
        fail "no file $name.avi"
        continue
    fi

    if [ "$VIDEO" = 1 ]; then
        got=$(probe v:0 codec_name,width,height,pix_fmt,nb_read_frames "$name.avi" | tr '\n' ' ')
        want="codec_name=rawvideo width=$WIDTH height=$HEIGHT pix_fmt=$PIX_FMT nb_read_frames=$FRAMES "
        [ "$got" = "$want" ] || fail "video stream is '$got', expected '$want'"
        ffmpeg -v error -y -i "$name.avi" -map 0:v:0 -f rawvideo -pix_fmt "$PIX_FMT" "$name.video.read"
        if [ "$(wc -c < "$name.video.read")" -ne "$(wc -c < "$name.video")" ]; then
            fail "decoded video has $(wc -c < "$name.video.read") bytes, expected $(wc -c < "$name.video")"
        elif [ "$TOLERANCE" = 0 ]; then
            cmp "$name.video.read" "$name.video" || fail "decoded frames differ"
        else
            difference=$(max_difference "$name.video.read" "$name.video")
            [ "$difference" -le "$TOLERANCE" ] || fail "decoded frames differ by up to $difference (allowed $TOLERANCE)"
        fi
    else
        [ -z "$(probe v index "$name.avi")" ] || fail "has a video stream"
    fi

    if [ "$AUDIO" = 1 ]; then
        got=$(ffprobe -v error -select_streams a:0 -show_entries stream=codec_name,sample_rate,channels \
              -of default=noprint_wrappers=1 "$name.avi" | tr '\n' ' ')
        want="codec_name=$AUDIO_CODEC sample_rate=$SAMPLE_RATE channels=$CHANNELS "
        [ "$got" = "$want" ] || fail "audio stream is '$got', expected '$want'"
        ffmpeg -v error -y -i "$name.avi" -map 0:a:0 -c:a "$AUDIO_CODEC" -f "$AUDIO_FORMAT" "$name.audio.read"
        cmp "$name.audio.read" "$name.audio" || fail "decoded audio differs"
    else
        [ -z "$(probe a index "$name.avi")" ] || fail "has an audio stream"
    fi
done

if [ "$checked" = 0 ]; then
    echo "FAILED: the test left no file to check"
    exit 1
fi
echo "ffmpeg read back $checked files, $failures failed"
[ "$failures" = 0 ]
