#!/bin/sh
# aviutl-plugin-check on the project's own AVI plug-ins of the generation the
# build hosts (everything passes, exit 0) and, in the 64-bit build, on test
# plug-ins each wrong in one way and on test filters (the finding named,
# exit 1, the run complete); the JSON and JUnit files of every run are
# parsed and compared.
# Usage: plugin_check_test.sh BIN_DIR WORK_DIR SOURCE_DIR GENERATION
set -eu
bin=$1 work=$2 here=$3 generation=$4
if [ "$generation" = 2 ]; then
  aui=avi_input.aui2 auo=avi_output.auo2
else
  aui=avi_input.aui auo=avi_output.auo
fi
rm -rf "$work" && mkdir -p "$work"
fail() { echo "FAIL: $*" >&2; exit 1; }

# check NAME EXPECTED_STATUS PLUGIN [ARGS...]: one run, its console report in
# NAME.txt, its files NAME.json and NAME.xml, its work folder NAME-files/.
check() {
  name=$1 expected=$2 plugin=$3
  shift 3
  echo "== $name"
  status=0
  wine "$bin/aviutl-plugin-check.exe" "$plugin" "$@" --json "$work/$name.json" --junit "$work/$name.xml" \
    --work-folder "$work/$name-files" > "$work/$name.txt" || status=$?
  cat "$work/$name.txt"
  [ "$status" = "$expected" ] || fail "$name: exit status $status, not $expected"
  # The run completes: its summary is the report's last part.
  grep -q "^$(basename "$plugin"): [0-9]* checks, " "$work/$name.txt" || fail "$name: no summary"
}
findings() {
  name=$1
  shift
  python3 "$here/plugin_check_findings.py" "$work/$name.json" "$work/$name.xml" "$@" || fail "$name: findings"
}

ffmpeg -y -loglevel error \
  -f lavfi -i "testsrc=size=160x120:rate=25:duration=2" \
  -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=2" \
  -c:v cinepak -c:a pcm_s16le -shortest "$work/clip.avi"

# Every check of a reader, listed whatever its outcome.
reader_checks="table: name|table: information|table: file filter|table: flags|open: a missing file|open: a non-media file"
reader_checks="$reader_checks|clip.avi: description|clip.avi: every frame in order|clip.avi: frames in a jumpy order"
reader_checks="$reader_checks|clip.avi: the last frame|clip.avi: one past the last frame|clip.avi: the same frame twice"
reader_checks="$reader_checks|clip.avi: audio at the start|clip.avi: audio at the end|clip.avi: audio past the end"
reader_checks="$reader_checks|clip.avi: short audio reads|clip.avi: the same audio twice|clip.avi: a read after close"
reader_checks="$reader_checks|cycles: 200 open/read/close cycles|cycles: host threads|cycles: host handles"
reader_checks="$reader_checks|cycles: host committed memory|raw clip.avi: video format size"
reader_checks="$reader_checks|raw clip.avi: frame size against a read|raw clip.avi: audio format size"
reader_checks="$reader_checks|raw clip.avi: two files open at once on one DLL|raw clip.avi: overlapping reads on two handles"
reader_checks="$reader_checks|sample-rgb24.avi: every frame in order|sample-yuy2.avi: every frame in order"
listed() {
  echo "$1" | tr '|' '\n' | while read -r c; do printf -- '--checks\n^%s$\n' "$c"; done
}

check reader 0 "$bin/$aui" "$work/clip.avi" --media-sample
# shellcheck disable=SC2046
(IFS='
'; findings reader --all-pass $(listed "$reader_checks"))
# The samples the checker wrote are AVI files ffmpeg reads as they say.
for sample in rgb24:bgr24 yuy2:yuyv422; do
  file="$work/reader-files/sample-${sample%%:*}.avi"
  got=$(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=pix_fmt,width,height,nb_read_frames \
    -of csv=p=0 "$file")
  [ "$got" = "64,48,${sample#*:},10" ] || fail "$file: $got"
  got=$(ffprobe -v error -select_streams a:0 -show_entries stream=codec_name,sample_rate,channels -of csv=p=0 "$file")
  [ "$got" = "pcm_s16le,48000,2" ] || fail "$file: audio $got"
done

writer_checks="table: name|table: file filter|configuration: save and load round trip|job: a short synthetic job"
writer_checks="$writer_checks|job: the file written|job: frame and sample counts in the file|job: progress callbacks"
writer_checks="$writer_checks|job: abort in the middle|job: a job into a folder that does not exist"
check writer 0 "$bin/$auo"
(IFS='
'; findings writer --all-pass $(listed "$writer_checks"))
# ffprobe agrees with the count the checker made from the file's chunks.
frames=$(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 \
  "$work/writer-files/job.avi")
[ "$frames" = 30 ] || fail "the writer's job.avi has $frames frames, not 30"
grep -q "frames 30, samples 48000" "$work/writer.txt" || fail "the checker's own counts of job.avi"

echo "== bad arguments"
for args in "" "--cycles 0 $bin/$aui" "--call-timeout x $bin/$aui" "--no-such-option $bin/$aui" "$work/missing.aui2" \
  "$bin/$aui --json"; do
  status=0
  # shellcheck disable=SC2086
  wine "$bin/aviutl-plugin-check.exe" $args > /dev/null 2>&1 || status=$?
  [ "$status" = 2 ] || fail "arguments \"$args\": exit status $status, not 2"
done

if [ "$generation" != 2 ]; then
  echo "the faulty test plug-ins are second-generation ones: checked in the 64-bit build"
  exit 0
fi

printf 'FAULTY test media\n' > "$work/clip.faulty"
fast="--call-timeout 5000 --cycles 40"
# shellcheck disable=SC2086
check faulty-none 0 "$bin/faulty_input2_none.aui2" "$work/clip.faulty" $fast
findings faulty-none --all-pass
# The table of faults: NAME|STATUS|what findings-script arguments expect (one a line).
while IFS='|' read -r fault expectations; do
  [ -n "$fault" ] || continue
  # shellcheck disable=SC2086
  check "$fault" 1 "$bin/faulty_input2_$fault.aui2" "$work/clip.faulty" $fast
  (IFS=';'; findings "$fault" --only $expectations)
done <<TABLE
crash_second_audio|--expect;crash:clip.faulty: audio at the end;--expect;crash:.;--detail;0xC0000005 access violation
thread_per_open|--expect;fail:cycles: host threads;--expect;fail:cycles: host committed memory;--detail;\+1\.0 per cycle
small_format|--expect;fail:raw clip.faulty: frame size against a read;--detail;1152 bytes a frame
hang_read|--expect;hang:clip.faulty: every frame in order;--expect;hang:.;--detail;within 5000 ms
null_name|--expect;fail:table: name;--detail;missing
TABLE

check faulty-writer 1 "$bin/faulty_output2.auo2" --call-timeout 5000
findings faulty-writer --only --expect "fail:job: the file written" \
  --expect "fail:job: a job into a folder that does not exist" --detail "returned true but wrote no file"
# Filters, in the checker's child processes: the resizer and the audio
# filter pass; the filter of null texts and the one that refuses every frame
# are found out.
filter_checks="table: filters in the DLL|filter: load|filter: name|filter: flags|filter: every setting"
filter_checks="$filter_checks|filter: a frame of 1 x 1 at default settings|filter: a frame of 33 x 17 at default settings"
filter_checks="$filter_checks|filter: a frame of 3840 x 2160 at default settings|filter: the same frame twice"
filter_checks="$filter_checks|filter: 40 frames with this process's threads and memory|filter: settings text round trip"
check filter-resize 0 "$bin/test_filter2_resize.auf2" $fast
(IFS='
'; findings filter-resize --all-pass $(listed "$filter_checks"))
check filter-audio 0 "$bin/test_filter2_audio.auf2" $fast
findings filter-audio --all-pass --checks "^filter: audio blocks of several lengths$"
check filter-null-texts 1 "$bin/test_filter2_null_texts.auf2" $fast
findings filter-null-texts --only --expect "fail:^filter: name$" --expect "fail:^filter: every setting$" \
  --detail "has no name"
check filter-refusing 1 "$bin/test_filter2_refusing.auf2" $fast
findings filter-refusing --expect "fail:^filter: a frame of 33 x 17 at default settings$" \
  --expect "fail:^filter: audio blocks of several lengths$"
# A filter that crashes in every frame: each frame check is a crash with
# its code, and a new child process goes on to the checks after it.
check filter-crashing 1 "$bin/test_filter2_crashing.auf2" $fast
findings filter-crashing --expect "crash:^filter: a frame of 1 x 1 at default settings$" \
  --expect "crash:^filter: a frame of 3840 x 2160 at default settings$" --detail "0xC0000005 access violation" \
  --checks "^filter: settings text round trip$"
echo "all checker runs as expected"
