#!/usr/bin/env bash
# The first screen of a folder, the window thread while it loads, and the
# peak memory after paging through a big folder.
#   1. 500 24 MP JPEGs with an embedded EXIF thumbnail, and 500 without: time
#      from the folder change to the last visible thumbnail painted, in the
#      folder grid alone at 1600 x 1000 and in the main window's folder pane,
#      against vipsthumbnail -s 90 on the same visible files in the same run
#      (one thread each, as our loader; vipsthumbnail's start-up on a tiny
#      file is subtracted). Runs alternate; best of three.
#   2. zv_bench_window paging through 2000 6 MP JPEGs: peak memory and ticks.
#   3. zv_bench_window paging through the 500 without a thumbnail: ticks of a
#      10 ms timer and what the window thread ran during the longest gaps.
# The inputs are made once into $ZV_FIRST_SCREEN_DIR (default
# /tmp/zv_first_screen) and reused: one file of each kind, hard-linked.
# Usage: bench/run_first_screen.sh [build-dir] [rounds]
set -euo pipefail
build=${1:-build}
rounds=${2:-3}
window="$build/bin/zv_bench_window"
imaging="$build/bin/zv_bench_imaging"
for b in "$window" "$imaging"; do
  [ -x "$b" ] || { echo "build $(basename "$b") first ($b)"; exit 1; }
done
data=${ZV_FIRST_SCREEN_DIR:-/tmp/zv_first_screen}
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
export VIPS_CONCURRENCY=1

if [ ! -f "$data/done" ]; then
  echo "making inputs in $data"
  mkdir -p "$data"/{src,exif,plain,many}
  "$imaging" make "$data/src" 2 # IMG_1000 has an EXIF thumbnail, IMG_1001 not
  convert -size 8x8 xc:gray "$data/tiny.jpg"
  convert "$data/src/IMG_1001.JPG" -resize 3000x2000 -quality 90 "$data/small6.jpg"
  for i in $(seq -w 0 499); do
    ln -f "$data/src/IMG_1000.JPG" "$data/exif/IMG_$i.JPG"
    ln -f "$data/src/IMG_1001.JPG" "$data/plain/IMG_$i.JPG"
  done
  for i in $(seq -w 0 1999); do ln -f "$data/small6.jpg" "$data/many/IMG_$i.JPG"; done
  touch "$data/done"
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/vout"

now() { date +%s.%N; }
load() { cut -d' ' -f1-3 /proc/loadavg; }
vips_ms() { # files... -> wall ms of one vipsthumbnail run
  local t0 t1; t0=$(now)
  vipsthumbnail -s 90 -o "$work/vout/%s.jpg" "$@" >/dev/null 2>&1
  t1=$(now)
  awk -v a="$t0" -v b="$t1" 'BEGIN{printf "%.1f\n", (b-a)*1000}'
}
min() { sort -n | head -1; }

start=$(for _ in 1 2 3; do vips_ms "$data/tiny.jpg"; done | min)
echo "vipsthumbnail start-up (one tiny file, best of 3): $start ms, subtracted from the vips figures"

for where in --grid pane; do
  flag=$([ "$where" = --grid ] && echo --grid || true)
  echo
  echo "== first screen, $([ "$where" = --grid ] && echo "folder grid alone, 1600 x 1000" || echo "main window 1600 x 1000, folder pane") =="
  printf "%-6s %5s %10s %10s %7s  %s\n" kind files ours_ms vips_ms ratio "1-min load of each round"
  for kind in plain exif; do
    : >"$work/ours.$kind"; : >"$work/vips.$kind"; : >"$work/load.$kind"
    for r in $(seq "$rounds"); do
      # shellcheck disable=SC2086
      "$window" --first-screen $flag "$data/$kind" >"$work/run" 2>/dev/null || echo "(not all visible loaded)"
      awk '$1=="first-screen-ms"{print $2}' "$work/run" >>"$work/ours.$kind"
      mapfile -t files < <(awk '$1=="file"{print $2}' "$work/run")
      vips_ms "${files[@]}" >>"$work/vips.$kind"
      load | cut -d' ' -f1 >>"$work/load.$kind"
    done
    ours=$(min <"$work/ours.$kind")
    vips=$(min <"$work/vips.$kind")
    vips=$(awk -v v="$vips" -v s="$start" 'BEGIN{printf "%.1f", v-s}')
    printf "%-6s %5d %10s %10s %7.2f  %s\n" "$kind" "${#files[@]}" "$ours" "$vips" \
      "$(awk -v a="$ours" -v b="$vips" 'BEGIN{print a/b}')" "$(paste -sd' ' "$work/load.$kind")"
  done
done

echo
echo "== paging through 2000 6 MP JPEGs in the main window (load $(load)) =="
"$window" "$data/many" 2>/dev/null
echo
echo "== paging through 500 24 MP JPEGs without a thumbnail in the main window (load $(load)) =="
"$window" "$data/plain" 2>/dev/null
echo "load average after: $(load)"
