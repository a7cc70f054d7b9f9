# What the machine and a build's Wine test session looked like, for a log
# that must explain a failed Windows suite afterwards (CI keeps only output).
# Usage: kestrom_wine_session_report CONFIG
kestrom_wine_session_report() {
  local config=$1 prefix="$PWD/build/$1/wineprefix"
  echo "-- machine: $(nproc) processors usable; memory (MiB): $(free -m | awk 'NR == 2 { print $2 " total, " $7 " available" }')"
  echo "-- disk under build/: $(df -Ph build | awk 'NR == 2 { print $4 " free of " $2 }')"
  echo "-- limits: $(ulimit -n) open files, $(ulimit -u) processes;" \
    "cgroup tasks $(cat /sys/fs/cgroup/pids.current 2>/dev/null || echo '?') of $(cat /sys/fs/cgroup/pids.max 2>/dev/null || echo '?');" \
    "$(ps -eLf 2>/dev/null | wc -l) threads on the machine"
  echo "-- Wine servers and Windows processes running now:"
  ps -eo pid,etime,time,pcpu,stat,wchan:20,args 2>/dev/null | grep -E '[w]ineserver[0-9]|[.]exe' | head -40
  if [ -f "$prefix.server.log" ]; then
    echo "-- the server's log ($prefix.server.log), last lines:"
    tail -n 30 "$prefix.server.log"
  fi
  if dmesg > /dev/null 2>&1; then
    echo "-- kernel messages about Wine or memory:"
    dmesg 2>/dev/null | grep -iE 'wine|oom|killed process|segfault' | tail -n 15
  fi
}
