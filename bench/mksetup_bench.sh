#!/usr/bin/env bash
# Packing time and peak memory of mksetup against makensis (zlib) on the same
# files: the sample product and filler payloads of the given sizes. Not a
# test: it prints figures.
#   bench/mksetup_bench.sh BUILD_DIR [MEGABYTES...]     (default: 100 1000)
# The engine is the build's setup-engine.exe, or its setup.exe before that
# exists (any PE32 without a .payload section serves for the figures).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
shift || true
sizes=("$@")
[ ${#sizes[@]} -eq 0 ] && sizes=(100 1000)
"$root/scripts/install-deps.sh" nsis time bc

mksetup=$build/host/tools/mksetup
pad=$build/host/tools/pad_file
engine=$build/target/setup-engine.exe
[ -f "$engine" ] || engine=$build/target/setup.exe
work=$(mktemp -d "${TMPDIR:-/tmp}/mksetup-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

# Runs a command under /usr/bin/time; prints "<seconds> <peak KB>".
measure() {
  /usr/bin/time -f '%e %M' -o "$work/time" "$@" >/dev/null
  cat "$work/time"
}

# makensis on the same list: one File command a payload file.
nsis_script() {
  local list=$1 base=$2 out=$3
  echo 'Unicode false'
  echo 'SetCompressor zlib'
  echo "OutFile \"$out\""
  echo 'InstallDir "$PROGRAMFILES\Zelvan7"'
  echo 'RequestExecutionLevel user'
  echo 'Section'
  grep -v '^#' "$list" | while read -r payload source; do
    [ -n "$payload" ] || continue
    case $source in /*) ;; *) source=$base/$source ;; esac
    dir=$(dirname "$payload")
    if [ "$dir" = . ]; then echo 'SetOutPath "$INSTDIR"'; else echo "SetOutPath \"\$INSTDIR\\${dir//\//\\}\""; fi
    echo "File \"/oname=$(basename "$payload")\" \"$source\""
  done
  echo 'SectionEnd'
}

# bench NAME LIST BASE
bench() {
  local name=$1 list=$2 base=$3
  read -r mt mk < <(measure "$mksetup" -q "$root/product/zelvan.desc" "$list" --base "$base" \
    --engine "$engine" -o "$work/$name.exe")
  read -r bt bk < <(measure "$mksetup" -q --best "$root/product/zelvan.desc" "$list" \
    --base "$base" --engine "$engine" -o "$work/$name-best.exe")
  local size best
  size=$(stat -c %s "$work/$name.exe")
  best=$(stat -c %s "$work/$name-best.exe")
  nsis_script "$list" "$base" "$work/$name-nsis.exe" >"$work/$name.nsi"
  read -r nt nk < <(measure makensis -V1 "$work/$name.nsi")
  local nsize
  nsize=$(stat -c %s "$work/$name-nsis.exe")
  printf 'mksetup %s: %s s, peak %s KB, setup %s bytes; --best %s s, peak %s KB, %s bytes\n' \
    "$name" "$mt" "$mk" "$size" "$bt" "$bk" "$best"
  printf 'makensis %s: %s s, peak %s KB, %s bytes; mksetup/makensis: time %s, peak memory %s\n' \
    "$name" "$nt" "$nk" "$nsize" "$(echo "scale=2; $mt / $nt" | bc)" \
    "$(echo "scale=2; $mk / $nk" | bc)"
  rm -f "$work/$name.exe" "$work/$name-best.exe" "$work/$name-nsis.exe"
}

bench sample "$build/target/product/setup.payload/files.list" "$root/product"

# Filler payloads: files of 1 to 8 MB of program-like filler, plus the two
# files the sample description names.
for mb in "${sizes[@]}"; do
  dir=$work/filler$mb
  mkdir -p "$dir"
  {
    echo "zelvang.exe $build/target/product/files/zelvang.exe"
    echo "qxuninst.exe $build/target/product/files/qxuninst.exe"
  } >"$dir/files.list"
  total=0 n=0
  while [ $total -lt $((mb << 20)) ]; do
    n=$((n + 1))
    size=$(((n % 8 + 1) << 20))
    "$pad" --out "$dir/f$n.bin" --size $size --seed $n
    echo "data/f$n.bin f$n.bin" >>"$dir/files.list"
    total=$((total + size))
  done
  bench "${mb}MB" "$dir/files.list" "$dir"
  rm -rf "$dir"
done
