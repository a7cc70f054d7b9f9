#!/bin/sh
# The Wine session of a build's test prefix, for the length of a ctest run.
#   start: the prefix is made if it is missing or incomplete, and then one
#          session is opened for all the tests:
#          - the prefix is made by a server of its own that ends with the boot
#            and so writes the new registry to disk; a server that keeps a new
#            registry only in memory and dies takes it along, and leaves a
#            prefix that looks up to date and lacks most of its registry;
#          - one server outlives the gaps between Wine processes (test scripts
#            run ffmpeg or a compiler for a while between them), so the tests
#            never race a server that is shutting down or starting;
#          - a keeper process holds the session open, and the session's system
#            processes (services, devices, the desktop) start with it, here,
#            outside every test: started by a test's process they would be
#            its children, inside its job and its process group, and would be
#            ended with it.
#   stop:  the session and anything left in the prefix are ended.
# The server writes its complaints to $WINEPREFIX.server.log, the boot to
# $WINEPREFIX.boot.log. WINEPREFIX and the rest of the test environment come
# from ctest.
# Usage: wine_test_server.sh start|stop WINESERVER WINEBOOT WINE
set -u
action=$1 wineserver=$2 wineboot=$3 wine=$4
boot_log=$WINEPREFIX.boot.log
server_log=$WINEPREFIX.server.log
session_flag=$WINEPREFIX.session

# The registry keys the tests need of a whole boot: the imaging factory, in
# the 64-bit and in the 32-bit view (the example programs write PNGs). On a
# machine that cannot start 32-bit programs (KESTROM_WINE_64_ONLY=1) the
# boot cannot write the 32-bit view, and no test needs it.
prefix_complete() {
  [ -f "$WINEPREFIX/system.reg" ] && [ -f "$WINEPREFIX/user.reg" ] || return 1
  keys='Software\\Classes\\CLSID\\{CACAF262-9370-4615-A13B-9F5539DA4C0A}\\InprocServer32'
  if [ "${KESTROM_WINE_64_ONLY:-0}" != 1 ]; then
    keys="$keys "'Software\\Classes\\Wow6432Node\\CLSID\\{CACAF262-9370-4615-A13B-9F5539DA4C0A}\\InprocServer32'
  fi
  for key in $keys; do
    grep -qiF "[$key]" "$WINEPREFIX/system.reg" 2>/dev/null || return 1
  done
}

case "$action" in
  start)
    rm -f "$session_flag"
    "$wineserver" -k 2>/dev/null
    "$wineserver" -w 2>/dev/null
    if [ -e "$WINEPREFIX" ] && ! prefix_complete; then
      echo "the test prefix $WINEPREFIX lacks a part of its registry and is made anew"
      rm -rf "$WINEPREFIX"
    fi
    attempt=1
    while [ ! -e "$WINEPREFIX" ]; do
      "$wineboot" -i < /dev/null > "$boot_log" 2>&1
      booted=$?
      # A boot process that never ends is ended after two minutes; the
      # server writes the registry as it ends all the same.
      timeout 120 "$wineserver" -w || { "$wineserver" -k; "$wineserver" -w; }
      [ "$booted" = 0 ] && prefix_complete && break
      cat "$boot_log" >&2
      echo "boot $attempt of the test prefix $WINEPREFIX failed (status $booted) or left its registry incomplete" >&2
      [ "$attempt" -lt 2 ] || exit 1
      attempt=$((attempt + 1))
      rm -rf "$WINEPREFIX"
    done
    # Ends by itself ten minutes after its last process, should the stop
    # never come (an interrupted ctest). The server and the session's
    # processes outlive this script and must not hold ctest's output open, or
    # ctest would wait for them.
    "$wineserver" -p600 < /dev/null > /dev/null 2>> "$server_log" || {
      echo "the Wine server did not start" >&2
      exit 1
    }
    # Its process, so that a report after a failure tells it from a server
    # that a later Wine process had to start.
    {
      echo "== $(date -u '+%F %T') session started; Wine servers running:"
      ps -eo pid,lstart,args 2>/dev/null | grep '[w]ineserver[0-9]'
    } >> "$server_log"
    # The service manager and the services it starts, before any test could
    # start them; they then stay as long as the server.
    "$wine" sc.exe query PlugPlay < /dev/null >> "$boot_log" 2>&1
    # The keeper: a command prompt reading from a loop that ends within a
    # second of the stop (or after an hour). It keeps the desktop process
    # too, which otherwise ends whenever no process is left.
    touch "$session_flag"
    (
      i=0
      while [ -e "$session_flag" ] && [ "$i" -lt 3600 ]; do sleep 1; i=$((i + 1)); done |
        "$wine" cmd.exe /q /k
    ) < /dev/null > /dev/null 2>&1 &
    exit 0
    ;;
  stop)
    rm -f "$session_flag"
    "$wineserver" -k 2>/dev/null
    exec "$wineserver" -w
    ;;
esac
echo "usage: $0 start|stop WINESERVER WINEBOOT WINE" >&2
exit 2
