#!/usr/bin/env bash
# Imaging benchmark: our module against libvips on the same files in the
# same run. Usage: bench/run_imaging.sh [build-dir] [jpeg-count]
# Both sides run on one thread (VIPS_CONCURRENCY=1), as our loader does.
set -euo pipefail
build=${1:-build}
count=${2:-8}
bench="$build/bin/zv_bench_imaging"
[ -x "$bench" ] || { echo "build zv_bench_imaging first ($bench)"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export VIPS_CONCURRENCY=1

echo "making inputs: $count 24 MP JPEGs (half with an embedded thumbnail), 2 TIFF, 2 BMP"
"$bench" make "$work/in" "$count"
# Today's phones and the web: two of each made from the camera pictures.
echo "and 2 each of HEIC, PNG, WebP and JPEG XL made from them"
for n in 1 2; do
  src=$(ls "$work"/in/IMG_*.JPG | sed -n ${n}p)
  convert "$src" "$work/PHONE_$n.png"
  heif-enc -q 85 "$work/PHONE_$n.png" -o "$work/in/PHONE_$n.heic" >/dev/null
  cwebp -quiet -q 85 "$work/PHONE_$n.png" -o "$work/in/WEB_$n.webp"
  cjxl "$work/PHONE_$n.png" "$work/in/NEW_$n.jxl" -d 1 >/dev/null 2>&1
  mv "$work/PHONE_$n.png" "$work/in/DRAWING_$n.png"
done
convert -size 8x8 xc:gray "$work/tiny.jpg"
mkdir -p "$work/vout"

now() { date +%s.%N; }
# Wall seconds of a command, best of 3 (the machine is shared).
best3() {
  local best=
  for _ in 1 2 3; do
    local t0 t1; t0=$(now); "$@" >/dev/null 2>&1; t1=$(now)
    best=$(awk -v a="$best" -v b="$(awk -v x="$t0" -v y="$t1" 'BEGIN{print y-x}')" 'BEGIN{print (a==""||b<a)?b:a}')
  done
  echo "$best"
}
peak_kb() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1; }

files_of() { # kind -> files
  case $1 in
    jpg-exifthumb) for f in "$work"/in/IMG_*.JPG; do n=${f##*_}; n=${n%.JPG}; (( n % 2 == 0 )) && echo "$f"; done ;;
    jpg-plain) for f in "$work"/in/IMG_*.JPG; do n=${f##*_}; n=${n%.JPG}; (( n % 2 == 1 )) && echo "$f"; done ;;
    tif) ls "$work"/in/*.tif ;;
    bmp) ls "$work"/in/*.bmp ;;
    heic | png | webp | jxl) ls "$work"/in/*."$1" ;;
  esac
}

vstart=$(best3 vipsthumbnail "$work/tiny.jpg" -s 90x90 -o "$work/vout/%s.jpg")
printf "\nvipsthumbnail start-up %.1f ms (subtracted below)\n" "$(awk -v s="$vstart" 'BEGIN{print s*1000}')"

for box in 90 180; do
  echo
  echo "== thumbnails into ${box}x${box} (ms per image, median of 3 runs for ours) =="
  for r in 1 2 3; do "$bench" thumbs "$work/in" "$box" > "$work/ours.$box.$r"; done
  printf "%-15s %10s %10s %8s\n" kind ours vips ratio
  for kind in jpg-exifthumb jpg-plain tif bmp heic png webp jxl; do
    ours=$(cat "$work"/ours.$box.* | awk -v k="$kind" '$2==k{print $3}' | sort -n | awk '{a[NR]=$1} END{print a[int((NR+1)/2)]}')
    mapfile -t fl < <(files_of "$kind")
    t=$(best3 vipsthumbnail "${fl[@]}" -s "${box}x${box}" -o "$work/vout/%s.jpg")
    vips=$(awk -v t="$t" -v s="$vstart" -v n="${#fl[@]}" 'BEGIN{print (t-s)*1000/n}')
    printf "%-15s %10.2f %10.2f %8.2f\n" "$kind" "$ours" "$vips" "$(awk -v a="$ours" -v b="$vips" 'BEGIN{print a/b}')"
  done
  ours_total=$(for r in 1 2 3; do awk '$1=="total"{print $2}' "$work/ours.$box.$r"; done | sort -n | sed -n 2p)
  t=$(best3 vipsthumbnail "$work"/in/* -s "${box}x${box}" -o "$work/vout/%s.jpg")
  vips_total=$(awk -v t="$t" -v s="$vstart" 'BEGIN{print (t-s)*1000}')
  printf "%-15s %10.1f %10.1f %8.2f\n" "whole folder" "$ours_total" "$vips_total" "$(awk -v a="$ours_total" -v b="$vips_total" 'BEGIN{print a/b}')"
  printf "peak memory, whole folder: ours %s KB, vipsthumbnail %s KB\n" \
    "$(peak_kb "$bench" thumbs "$work/in" "$box")" \
    "$(peak_kb vipsthumbnail "$work"/in/* -s "${box}x${box}" -o "$work/vout/%s.jpg")"
done

echo
echo "== print file: red-eye, balance, brightness, contrast, scale 0.443, JPEG q90, metadata kept =="
src=$(ls "$work"/in/IMG_*.JPG | head -1)
ours_ms=$(for r in 1 2 3; do "$bench" print "$src" "$work/print.jpg" | awk '{print $2}'; done | sort -n | sed -n 2p)
ours_peak=$(peak_kb "$bench" print "$src" "$work/print.jpg")
vstart2=$(best3 vips copy "$work/tiny.jpg" "$work/vout/t.v")
# libvips has no red-eye or colour-balance tool: its run reduces and
# encodes only (metadata kept by default), so it does less than ours.
t2=$(best3 vips resize "$src" "$work/vout/print2.jpg[Q=90]" 0.443 --kernel cubic)
vips2_ms=$(awk -v t="$t2" -v s="$vstart2" 'BEGIN{print (t-s)*1000}')
vips_peak=$(peak_kb vips resize "$src" "$work/vout/print2.jpg[Q=90]" 0.443 --kernel cubic)
printf "ours %.1f ms, vips resize %.1f ms (ratio %.2f)\n" \
  "$ours_ms" "$vips2_ms" "$(awk -v a="$ours_ms" -v b="$vips2_ms" 'BEGIN{print a/b}')"
printf "peak memory: ours %s KB, vips resize %s KB (ratio %.2f)\n" "$ours_peak" "$vips_peak" \
  "$(awk -v a="$ours_peak" -v b="$vips_peak" 'BEGIN{print a/b}')"
identify -format "print file %wx%h, " "$work/print.jpg"
identify -verbose "$work/print.jpg" | grep -E "exif:(Make|Model|PixelXDimension)" | tr -s ' ' | tr '\n' ' '
echo

echo
echo "== thumbnail floor: a 24 MP JPEG without EXIF thumbnail, the bare 1/8 DCT-scaled decode against ours (ms) =="
plain=$(files_of jpg-plain | head -1)
"$bench" floor "$plain" 9

echo
echo "== an order's preparation: 40 print files with edits, one worker against the dispatch's workers =="
workers=$(nproc); ((workers > 4)) && workers=4
mkdir -p "$work/order"
for f in $(files_of jpg-plain) $(files_of jpg-exifthumb); do ln -s "$f" "$work/order/$(basename "$f")"; done
for w in 1 "$workers" 1 "$workers"; do "$bench" prepare "$work/order" 40 "$w"; done
