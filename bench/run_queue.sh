#!/usr/bin/env bash
# The send queue beside the window thread: an order of photo-sized files sent
# on the calling thread (the reference) and then through the send queue while
# that thread ticks every 10 ms, over a link held to 2.5 MB/s; the longest
# tick gap, the rate ratio, and the memory of 5 queued orders of 500 files.
# Usage: bench/run_queue.sh [build-dir] [file-count] [megabytes-per-file]
set -euo pipefail
build=${1:-build}
count=${2:-8}
mb=${3:-2}
here=$(cd "$(dirname "$0")/.." && pwd)
[ -x "$build/bin/zv_bench_queue" ] && [ -x "$build/bin/zv_bench_upload" ] && [ -x "$build/bin/labserver" ] ||
  { echo "build zv_bench_queue, zv_bench_upload and labserver first ($build)"; exit 1; }
work=$(mktemp -d)
pid=
cleanup() { [ -n "$pid" ] && kill "$pid" 2>/dev/null; wait 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT
mkdir -p "$work/in"
"$build/bin/zv_bench_upload" make "$work/in" "$count" "$mb"
cp -r "$here/labserver/data" "$work/data"
sed -i '/^POST_PART_SIZE=/d' "$work/data/config.ini"
coproc LAB { exec "$build/bin/labserver" --data "$work/data" --store "$work/store" --port 0 --read-rate 2500000; }
pid=$LAB_PID
read -r port <&"${LAB[0]}"
echo "order: $count files of $mb MB, link 2.5 MB/s"
"$build/bin/zv_bench_queue" "http://127.0.0.1:$port/" "$work"/in/*.jpg
