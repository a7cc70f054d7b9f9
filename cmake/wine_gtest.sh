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
trap 'rm -f "$out"' EXIT
# The output goes to a file, not through a pipe: a process the program
# leaves behind (a Wine server or desktop started by one of its calls)
# inherits the descriptor, and a pipe would keep this script and ctest
# waiting until that process ends.
timeout -k 10 "$seconds" "$@" < /dev/null > "$out" 2>&1
status=$?
cat "$out"
if [ "$status" = 124 ]; then
  echo "$2 did not end within $seconds s and was ended" >&2
  exit 124
fi
[ "$status" = 0 ] || exit "$status"
if ! grep -q '^\[  PASSED  \]' "$out"; then
  echo "$2 ended with status 0 but without GoogleTest's summary: its Wine process was ended from outside" >&2
  exit 1
fi
