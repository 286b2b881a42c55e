#!/usr/bin/env bash
# Cold start: from starting `zelvio` to its main window painted with the
# price list, against the laboratory server on loopback with data that has
# no advertisement. The dialogs in between wait for a person: each is
# answered as soon as it is painted (the login: Escape, go on as a new user;
# the pickup point: Return, the first), and only the program's own time is
# summed: start to the login painted, each key to the next window painted. Qt's painting log (each flush, with the
# time since the process started) tells when a window was first painted.
# The aim is a time, not a ratio: there is no other program to start the
# same way; the load of the machine is printed beside it.
# Usage: bench/run_start.sh [build-dir] [rounds]
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
rounds=${2:-5}
root=$(cd "$(dirname "$0")/.." && pwd)
for b in zelvio labserver; do
  [ -x "$build/bin/$b" ] || { echo "build $b first ($build/bin/$b)"; exit 1; }
done
for t in Xvfb xdotool; do command -v $t >/dev/null || { echo "needs $t (xvfb, xdotool)"; exit 1; }; done
work=$(mktemp -d)
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; wait 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT
[ -n "${ZV_KEEP_LOG:-}" ] && trap 'cp "$work"/client*.log /tmp/ 2>/dev/null; cleanup' EXIT

cp -r "$root/labserver/data" "$work/data"
sed -i '/^ADVERTISEMENT_START=/d' "$work/data/config.ini"
for n in $(seq 140 180); do [ -e /tmp/.X11-unix/X$n ] || { disp=$n; break; }; done
Xvfb ":$disp" -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 & pids+=($!)
export DISPLAY=":$disp"
"$build/bin/labserver" --data "$work/data" --store "$work/store" --port 0 >"$work/server.out" 2>&1 & pids+=($!)
for _ in $(seq 50); do port=$(head -1 "$work/server.out" | grep -o -E '^[0-9]+' || true); [ -n "$port" ] && break; sleep 0.2; done
[ -n "${port:-}" ] || { echo "labserver printed no port"; exit 1; }
export ZELVIO_SERVER="http://127.0.0.1:$port/"
export QT_LOGGING_RULES="qt.widgets.painting=true"
# Seconds on the monotonic clock, as Python's time.monotonic() reads it.
export QT_MESSAGE_PATTERN='%{time boot} %{category} %{message}'
export QTWEBENGINE_CHROMIUM_FLAGS="--no-sandbox --disable-gpu"

now() { python3 -c 'import time; print("%.4f" % time.monotonic())'; }
# The monotonic time of the first flush of a window whose description
# matches the pattern, waiting up to 30 s.
first_flush() { # log pattern
  for _ in $(seq 3000); do
    local t; t=$(grep -E "qt.widgets.painting Flushing.* of .*$2" "$1" 2>/dev/null | head -1 | awk '{print $1}' || true)
    [ -n "$t" ] && { echo "$t"; return; }
    sleep 0.01
  done
  echo "timeout"
}
ms() { awk -v a="$1" -v b="${2:-0}" 'BEGIN{printf "%.0f", (a-b)*1000}'; }

printf "%-6s %10s %12s %12s %12s %10s\n" round login_ms key_to_lab key_to_main main_ms total_ms
: >"$work/totals"
for r in $(seq "$rounds"); do
  export HOME="$work/home$r" XDG_CONFIG_HOME="$work/home$r/.config" XDG_RUNTIME_DIR="$work/home$r/run"
  mkdir -p -m 700 "$XDG_RUNTIME_DIR"
  log="$work/client$r.log"
  # The moment of the exec on the same clock, then zelvio in its place.
  python3 -c 'import os, sys, time
sys.stdout.write("start %.4f\n" % time.monotonic()); sys.stdout.flush()
os.execv(sys.argv[1], sys.argv[1:])' "$build/bin/zelvio" >"$log" 2>&1 &
  pid=$!
  login=$(first_flush "$log" "TLoginDlg")
  start=$(awk '$1=="start"{print $2; exit}' "$log")
  [ "$login" = timeout ] && { echo "no login dialog painted (see $log)"; kill $pid; exit 1; }
  key1=$(now); xdotool key Escape
  lab=$(first_flush "$log" "TSelectLabDlg")
  [ "$lab" = timeout ] && { echo "no pickup point dialog painted (see $log)"; kill $pid; exit 1; }
  key2=$(now); xdotool key Return
  main=$(first_flush "$log" "MainFrame")
  kill $pid 2>/dev/null || true
  wait $pid 2>/dev/null || true
  [ "$main" = timeout ] && { echo "no main window painted (see $log)"; exit 1; }
  total=$(( $(ms "$login" "$start") + $(ms "$lab" "$key1") + $(ms "$main" "$key2") ))
  printf "%-6s %10s %12s %12s %12s %10s\n" "$r" "$(ms "$login" "$start")" "$(ms "$lab" "$key1")" \
    "$(ms "$main" "$key2")" "$(ms "$main" "$start")" "$total"
  echo "$total" >>"$work/totals"
done
echo "cold start to the main window painted with the price list (no advertisement, loopback server):" \
  "best $(sort -n "$work/totals" | head -1) ms, median $(sort -n "$work/totals" | awk '{a[NR]=$1} END{print a[int((NR+1)/2)]}') ms;" \
  "load $(cut -d' ' -f1-3 /proc/loadavg)"
