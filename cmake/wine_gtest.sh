#!/bin/sh
# A GoogleTest program under Wine, for ctest.
# - A Wine process whose server goes away ends with status 0 wherever it
#   was, so a status of 0 counts here only together with GoogleTest's
#   closing summary.
# - The program is ended here, SECONDS after its start, a little before
#   ctest's own limit: ctest would end only this script and then wait for
#   the program's output for ever.
# Usage: wine_gtest.sh SECONDS WINE PROGRAM [ARGUMENTS...]
set -u
seconds=$1
shift
out=$(mktemp) || exit 1
status_file=$(mktemp) || exit 1
trap 'rm -f "$out" "$status_file"' EXIT
{ timeout -k 10 "$seconds" "$@" 2>&1; echo $? > "$status_file"; } | tee "$out"
status=$(cat "$status_file")
if [ "$status" = 124 ]; then
  echo "$2 did not end within $seconds s and was ended" >&2
  exit 124
fi
[ "$status" = 0 ] || exit "$status"
if ! grep -q '^\[  PASSED  \]' "$out"; then
  echo "$2 ended with status 0 but without GoogleTest's summary: its Wine process was ended from outside" >&2
  exit 1
fi
