#!/usr/bin/env bash
# Upload benchmark: an order sent to labserver by our client and by curl
# making the same requests with the same bytes to the same server in the
# same run. Four roads: whole files and parts (1 MB) over loopback, then
# whole files and parts over a 20 Mbit/s link with 80 ms round trips
# (labserver --read-rate 2500000 --latency 40), reported as the share of
# the link each side used.
# Usage: bench/run_upload.sh [build-dir] [file-count] [megabytes-per-file] [link-file-count]
set -euo pipefail
build=${1:-build}
count=${2:-100}
mb=${3:-5}
link_count=${4:-8}
here=$(cd "$(dirname "$0")/.." && pwd)
bench="$build/bin/zv_bench_upload"
server="$build/bin/labserver"
[ -x "$bench" ] && [ -x "$server" ] || { echo "build zv_bench_upload and labserver first ($build)"; exit 1; }
work=$(mktemp -d)
pid=
cleanup() { [ -n "$pid" ] && kill "$pid" 2>/dev/null; wait 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT

mkdir -p "$work/in"
"$bench" make "$work/in" "$count" "$mb"
all_files=("$work"/in/*.jpg)
version="5F0B2C71-8E4A-4D36-9A1E-3C7D2B9F6E04-47"
partkb=1024
rate=2500000 # 20 Mbit/s
one_way_ms=40 # 80 ms round trips

# Starts labserver with POST_PART_SIZE set to $1 (empty: none), a fresh
# store and the further server options given after it.
start_server() {
  [ -n "$pid" ] && { kill "$pid"; wait "$pid" 2>/dev/null || true; }
  rm -rf "$work/data" "$work/store"
  cp -r "$here/labserver/data" "$work/data"
  sed -i '/^POST_PART_SIZE=/d' "$work/data/config.ini"
  [ -n "$1" ] && sed -i "s/^\[config\]$/[config]\nPOST_PART_SIZE=$1/" "$work/data/config.ini"
  shift
  coproc LAB { exec "$server" --data "$work/data" --store "$work/store" --port 0 "$@"; }
  pid=$LAB_PID
  read -r port <&"${LAB[0]}"
  address="http://127.0.0.1:$port/"
}

# The parts the client cuts (the last one empty when the size divides);
# cut beforehand for curl, the cutting not timed.
for f in "${all_files[@]}"; do
  cut="$work/cut/$(basename "$f")"; mkdir -p "$cut"
  size=$(stat -c %s "$f"); n=$((size / (partkb * 1024) + 1))
  for ((j = 1; j <= n; j++)); do
    dd if="$f" of="$cut/$j" bs=$((partkb * 1024)) skip=$((j - 1)) count=1 status=none
  done
done

# curl: one process, one request after the other on a kept connection
# (--next), HTTP/1.0 like the client. "plain": one upload per file and
# nothing else. "whole": the client's requests for whole files, the part
# size asked once, then per file its status and the upload. "parts": the
# same with each file sent as the client sends it when the server asks for
# parts of $partkb kB. Prints the seconds taken.
run_curl() {
  local mode=$1 order; order=$("$bench" open "$address" "${names[@]}")
  local common=(-s -o /dev/null --http1.0 -H "Connection: Keep-Alive" -H "Expect:")
  local args=("${common[@]}" -d "command=GetConfigVal&zvver=$version&id=POST_PART_SIZE&partner_id=0" "${address}zv.php")
  [ "$mode" = plain ] && args=()
  local upload=(-F command=SendOrderFile -F "zvver=$version" -F login=demo -F password=demo -F "order_id=$order"
                -F partner_id=0)
  for f in "${files[@]}"; do
    local name; name=$(basename "$f")
    [ ${#args[@]} = 0 ] || args+=(--next)
    if [ "$mode" != plain ]; then
      args+=("${common[@]}" -d "command=GetFileStatus&zvver=$version&id=$order&name=$name&partner_id=0"
             "${address}zv.php" --next)
    fi
    if [ "$mode" = parts ]; then
      local cut="$work/cut/$name" k j
      k=$(ls "$cut" | wc -l)
      for ((j = 1; j <= k; j++)); do
        ((j == 1)) || args+=(--next)
        args+=("${common[@]}" "${upload[@]}" -F "filename=$name" -F "orderfile=@$cut/$j" -F "part_index=$j"
               -F "nb_parts=$k" "${address}zv.php")
      done
    else
      args+=("${common[@]}" "${upload[@]}" -F "filename=$name" -F "orderfile=@$f" "${address}zv.php")
    fi
  done
  local t0 t1; t0=$(date +%s.%N); curl "${args[@]}"; t1=$(date +%s.%N)
  awk -v a="$t0" -v b="$t1" 'BEGIN{printf "%.3f", b-a}'
}

# Our client, as the dispatch drives it; prints "seconds bytes peak-kB failed".
run_client() {
  local order; order=$("$bench" open "$address" "${names[@]}")
  "$bench" send "$address" "$order" "${files[@]}"
}

use_files() { # first N files
  files=("${all_files[@]:0:$1}")
  names=(); for f in "${files[@]}"; do names+=("$(basename "$f")"); done
  total=$(du -cb "${files[@]}" | tail -1 | cut -f1)
}

# Alternating runs, best of two for each side: the store's writes of the
# run before (page cache write-back) must not count against one side only.
best() { awk -v a="$1" -v b="$2" 'BEGIN{print (a<b)?a:b}'; }
best_client() { # two client lines -> the faster one
  read -r s1 _ <<<"$1"; read -r s2 _ <<<"$2"
  if awk -v a="$s1" -v b="$s2" 'BEGIN{exit !(a<=b)}'; then echo "$1"; else echo "$2"; fi
}

# Loopback: the client against curl making the same requests, and against
# curl making only the uploads.
loopback() { # label part-size same-requests-mode
  start_server "$2"
  local c1 c2 p1 p2 k1 k2
  c1=$(run_curl plain); p1=$(run_curl "$3"); k1=$(run_client); k2=$(run_client); p2=$(run_curl "$3"); c2=$(run_curl plain)
  read -r sec bytes peak failed <<<"$(best_client "$k1" "$k2")"
  awk -v l="$1" -v s="$sec" -v c="$(best "$c1" "$c2")" -v q="$(best "$p1" "$p2")" -v b="$bytes" -v p="$peak" -v f="$failed" 'BEGIN{
    printf "%-22s client %5.2f s %6.1f MB/s | curl same requests %5.2f s %6.1f MB/s ratio %.2f | curl uploads only %5.2f s ratio %.2f | client peak RSS %.1f MB | failed %d\n",
      l, s, b/1048576/s, q, b/1048576/q, q/s, c, c/s, p/1024, f }'
}

# Over the link: both sides as shares of what the link can carry.
link() { # label part-size same-requests-mode
  start_server "$2" --read-rate "$rate" --latency "$one_way_ms"
  local p1 p2 k1 k2
  p1=$(run_curl "$3"); k1=$(run_client); k2=$(run_client); p2=$(run_curl "$3")
  read -r sec bytes _ failed <<<"$(best_client "$k1" "$k2")"
  awk -v l="$1" -v s="$sec" -v q="$(best "$p1" "$p2")" -v b="$bytes" -v r="$rate" -v f="$failed" 'BEGIN{
    printf "%-22s client %5.2f s = %.2f of the link | curl same requests %5.2f s = %.2f of the link | client/curl %.2f | failed %d\n",
      l, s, b/s/r, q, b/q/r, q/s, f }'
}

use_files "$count"
printf 'loopback order: %d files, %.1f MB; over the link: %d files\n' "$count" "$(awk -v b="$total" 'BEGIN{print b/1048576}')" "$link_count"
loopback "loopback whole" "" whole
loopback "loopback parts (1 MB)" "-$partkb" parts
use_files "$link_count"
link "80 ms 20 Mbit/s whole" "" whole
link "80 ms 20 Mbit/s parts" "-$partkb" parts
