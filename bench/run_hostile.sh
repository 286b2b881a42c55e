#!/usr/bin/env bash
# Broken, hostile and unusual pictures through the thumbnail road and the
# print road: peak memory and time per file, for this build's imaging module
# and, when given, another build's (e.g. an older one) in the same run.
# Usage: bench/run_hostile.sh [build-dir] [other-module-dir]
# Each run gets a 3 GB address-space cap and a 60 s limit, so that a file
# that wants more is stopped (and shown so) instead of taking the machine.
# Needs strace and GNU time. The machine may be shared: compare within a run.
set -euo pipefail
build=${1:-build}
other=${2:-}
build=$(cd "$build" && pwd)
bench="$build/bin/zv_bench_imaging"
[ -x "$bench" ] || { echo "build zv_bench_imaging first ($bench)"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

echo "making inputs (the 100 MP photos take a while)"
"$bench" hostile "$work/in"

# One run: prints "<result> <ms> <peak MB>", or what stopped it. strace
# records allocations that the cap turned away.
run() { # module-dir road file
  local out="$work/out" rc=0
  rm -f "$work/rss" "$work/trace"
  ZV_MODULE_DIR=$1 timeout 60 /usr/bin/time -f "%M" -o "$work/rss" \
    strace -f -qq -e trace=mmap,mremap,brk -e status=failed -o "$work/trace" \
    bash -c 'ulimit -v 3145728; exec "$0" path "$1" "$2" "$3"' "$bench" "$2" "$3" "$work/print.jpg" \
    >"$out" 2>/dev/null || rc=$?
  local kb; kb=$(grep -E '^[0-9]+$' "$work/rss" 2>/dev/null | tail -1 || true)
  local peak=$(( ${kb:-0} / 1024 ))
  rm -f "$work/print.jpg"
  if [ "$rc" = 124 ]; then echo "stopped-at-60s - -"; return; fi
  local what; what=$(awk '{print $1, $2}' "$out")
  [ -n "$what" ] || what="failed(rc=$rc) -"
  grep -q ENOMEM "$work/trace" 2>/dev/null && what="$what >3GB-wanted"
  echo "$what $peak"
}

printf "%-34s %-6s | %-38s | %-38s\n" file road "this build: result ms peakMB" "${other:+other: result ms peakMB}"
for f in "$work"/in/*; do
  name=$(basename "$f")
  for road in thumb print; do
    mine=$(run "$build/bin" "$road" "$f")
    theirs=""
    [ -n "$other" ] && theirs=$(run "$other" "$road" "$f")
    printf "%-34s %-6s | %-38s | %-38s\n" "$name" "$road" "$mine" "$theirs"
  done
done
