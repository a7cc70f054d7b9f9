#!/bin/sh
# The Wine server of a build's test prefix, for the length of a ctest run.
#   start: one server that outlives the gaps between Wine processes (test
#          scripts run ffmpeg or a compiler for a while between them), so
#          the tests never race a server that is shutting down or starting;
#          then the prefix is made or brought up to date.
#   stop:  the server and anything left in the prefix are ended.
# WINEPREFIX and the rest of the test environment come from ctest.
# Usage: wine_test_server.sh start|stop WINESERVER WINEBOOT
set -u
action=$1 wineserver=$2 wineboot=$3
case "$action" in
  start)
    "$wineserver" -k 2>/dev/null
    mkdir -p "$WINEPREFIX" || exit 1  # the server starts only in a folder that exists
    # Ends by itself ten minutes after its last process, should the stop
    # never come (an interrupted ctest). The server and the prefix's service
    # processes outlive this script and must not hold ctest's output open,
    # or ctest would wait for them.
    "$wineserver" -p600 < /dev/null > /dev/null 2>&1 || { echo "the Wine server did not start" >&2; exit 1; }
    log=$WINEPREFIX.boot.log
    if ! "$wineboot" -i < /dev/null > "$log" 2>&1; then
      cat "$log" >&2
      exit 1
    fi
    exit 0
    ;;
  stop)
    "$wineserver" -k 2>/dev/null
    exec "$wineserver" -w
    ;;
esac
echo "usage: $0 start|stop WINESERVER WINEBOOT" >&2
exit 2
