#!/usr/bin/env bash
# Benchmarks of packaging (not tests), with makensis (Debian's nsis, zlib) as
# the reference in the same run:
#   - time of the whole packaging step, mksetup alone, against makensis, for
#     the sample and for a filler set of about 100 MB;
#   - peak memory of both at 100 MB and at 1 GB (100 files of 10 MB, made
#     only when the disk has room, and removed afterwards);
#   - setup.exe size against the NSIS installer's, with mksetup's default and
#     --best chunks;
#   - the engine's size;
#   - extraction under Wine against a bare uncompress+fwrite loop.
# Making the inputs is not timed. Every ratio is mksetup / makensis.
#   scripts/bench.sh [BUILD_DIR]     (default: build; it must have been built)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
host=$build/host
target=$build/target
data=$build/bench-data
jobs=2

echo "== preparing (not timed)"
"$root/scripts/install-deps.sh" nsis bc time
cmake --build "$build" -j$jobs >/dev/null
mksetup=$host/tools/mksetup
pad=$host/tools/pad_file
description=$root/product/zelvan.desc
built=$target/product/files
mkdir -p "$data"

# The engine packed into: the prebuilt one when this tree builds it, else a
# stripped do-nothing PE32 of the same toolchain, which takes the section the
# same way (the times and sizes of the payload do not depend on the engine).
engine=$(find "$target" -name setup-engine.exe -type f 2>/dev/null | head -n1)
if [ -n "$engine" ]; then
  engine_kind="prebuilt engine"
else
  engine=$data/stand-in-engine.exe
  engine_kind="stand-in engine (setup-engine.exe is not built in this tree)"
  echo 'int main(void) { return 0; }' >"$data/stand-in-engine.c"
  i686-w64-mingw32-gcc -O2 -s -mwindows "$data/stand-in-engine.c" -o "$engine"
fi
engine_size=$(stat -c %s "$engine")

# The sample's list with its built programs, and the large one: the sample's
# files at the top (the record needs its programs there) and 29 sets of files
# of the same names and sizes in set02..set30, each filler of its own seed, so
# that no two files are alike.
# The engine's uninstaller as the sample's build wrote it for its manifest:
# the same bytes mksetup packs for <uninstaller>, here a plain file that
# makensis and the filler sets can read too.
uninstaller=$target/product/setup.payload/uninstaller/qxuninst.exe
sed -e "s|@PRODUCT_BUILT@|$built|" -e "s|<uninstaller>|$uninstaller|" "$root/product/files.list" \
  >"$data/sample.list"
sample_pairs() { grep -Ev '^[[:space:]]*(#|$)' "$data/sample.list" | awk '{ print $1 "|" $2 }'; }
large=$data/large
if [ ! -f "$large/done" ]; then
  rm -rf "$large"
  for copy in $(seq 2 30); do
    pairs=()
    while IFS='|' read -r payload source; do
      case $source in /*) ;; *) source=$root/product/$source ;; esac
      pairs+=("$payload|$source")
    done < <(sample_pairs)
    sh "$root/bench/make_filler_set.sh" "$pad" "$large/$(printf 'set%02d' "$copy")" "$copy" "${pairs[@]}"
  done
  touch "$large/done"
fi
{
  cat "$data/sample.list"
  for copy in $(seq 2 30); do
    set=$(printf 'set%02d' "$copy")
    sample_pairs | while IFS='|' read -r payload _; do echo "$set/$payload $large/$set/$payload"; done
  done
} >"$data/large.list"

# An NSIS script that installs the same files from the same sources.
nsis_script() { # LIST OUT_EXE
  echo 'Unicode false'
  echo 'SetCompressor zlib'
  echo "OutFile \"$2\""
  echo 'InstallDir "$PROGRAMFILES\Zelvan7"'
  echo 'RequestExecutionLevel user'
  echo 'Section'
  grep -Ev '^[[:space:]]*(#|$)' "$1" | while read -r payload source; do
    case $source in /*) ;; *) source=$root/product/$source ;; esac
    dir=$(dirname "$payload")
    if [ "$dir" = . ]; then echo 'SetOutPath "$INSTDIR"'; else echo "SetOutPath \"\$INSTDIR\\${dir//\//\\}\""; fi
    echo "File \"/oname=$(basename "$payload")\" \"$source\""
  done
  echo 'SectionEnd'
}

now() { date +%s.%N; }
ratio() { printf "%.3f" "$(echo "scale=4; $1 / $2" | bc)"; }
# measure NAME COMMAND...: sets NAME_time (s) and NAME_kb (peak resident KB).
# Runs it $rounds times (default 1) and keeps the shortest time and the
# largest peak, so that a short run is not one scheduler hiccup.
measure() {
  local name=$1
  shift
  local t0 t1 best= peak=0 round
  for round in $(seq "${rounds:-1}"); do
    t0=$(now)
    /usr/bin/time -f %M -o "$data/peak" "$@" >/dev/null
    t1=$(now)
    local took kb
    took=$(echo "$t1 - $t0" | bc)
    kb=$(tail -n1 "$data/peak")
    if [ -z "$best" ] || [ "$(echo "$took < $best" | bc)" = 1 ]; then best=$took; fi
    [ "$kb" -gt "$peak" ] && peak=$kb
  done
  printf -v "${name}_time" '%.3f' "$best"
  printf -v "${name}_kb" '%s' "$peak"
}
chunk_bytes() { "$mksetup" --list "$1" | tail -n1 | sed -E 's/.* chunks of ([0-9]+) compressed bytes.*/\1/'; }

# pack SIZE LIST: mksetup (default and --best) and makensis on one list.
pack() {
  local size=$1 list=$2
  local out=$data/setup_$size.exe best=$data/setup_${size}_best.exe nsis=$data/nsis_$size.exe
  rm -f "$out" "$best" "$nsis"
  nsis_script "$list" "$nsis" >"$data/nsis_$size.nsi"
  measure mk "$mksetup" -q --engine "$engine" --base "$root/product" "$description" "$list" -o "$out"
  measure mkbest "$mksetup" -q --best --engine "$engine" --base "$root/product" "$description" "$list" \
    -o "$best"
  measure ns makensis -V1 "$data/nsis_$size.nsi"
  "$mksetup" --test "$out" >/dev/null
  "$mksetup" --test "$best" >/dev/null
  local files bytes
  files=$(grep -Evc '^[[:space:]]*(#|$)' "$list")
  bytes=$("$mksetup" --test "$out" | sed -E 's/OK: [0-9]+ files, ([0-9]+) bytes/\1/')
  local s_out s_best s_nsis
  s_out=$(stat -c %s "$out") s_best=$(stat -c %s "$best") s_nsis=$(stat -c %s "$nsis")
  printf '%s (%d files, %d bytes; times best of %s runs):\n' "$size" "$files" "$bytes" "${rounds:-1}"
  printf '  time    mksetup %s s (--best %s s), makensis %s s; ratio %s (--best %s)\n' \
    "$mk_time" "$mkbest_time" "$ns_time" "$(ratio "$mk_time" "$ns_time")" "$(ratio "$mkbest_time" "$ns_time")"
  printf '  memory  mksetup %s KB (--best %s KB), makensis %s KB; ratio %s (--best %s)\n' \
    "$mk_kb" "$mkbest_kb" "$ns_kb" "$(ratio "$mk_kb" "$ns_kb")" "$(ratio "$mkbest_kb" "$ns_kb")"
  printf '  size    setup.exe %d bytes (--best %d), NSIS %d bytes; ratio %s (--best %s)\n' \
    "$s_out" "$s_best" "$s_nsis" "$(ratio "$s_out" "$s_nsis")" "$(ratio "$s_best" "$s_nsis")"
  printf '  engine  setup.exe minus chunk bytes %d bytes\n' $((s_out - $(chunk_bytes "$out")))
  rm -f "$out" "$best" "$nsis"
}

echo "== packaging: mksetup -j$(nproc) against makensis (zlib), $engine_kind of $engine_size bytes"
rounds=5 pack sample "$data/sample.list"
rounds=3 pack large "$data/large.list"

# 1 GB: only with room for the set, the setup.exe and the NSIS installer.
need_kb=$((4 * 1024 * 1024))
free_kb=$(df -Pk "$data" | awk 'NR == 2 { print $4 }')
df -h "$data" | tail -n1
if [ "$free_kb" -lt "$need_kb" ]; then
  echo "1 GB: skipped, $((free_kb / 1024)) MB free of the $((need_kb / 1024)) MB it needs"
else
  gb=$data/gigabyte
  trap 'rm -rf "$gb"' EXIT
  mkdir -p "$gb"
  cp "$data/sample.list" "$data/gigabyte.list"
  for n in $(seq 1 100); do
    f=$(printf 'big/file%03d.bin' "$n")
    mkdir -p "$gb/big"
    "$pad" --out "$gb/$f" --size 10485760 --seed $((5000 + n))
    echo "$f $gb/$f" >>"$data/gigabyte.list"
  done
  out=$data/setup_gigabyte.exe nsis=$data/nsis_gigabyte.exe
  nsis_script "$data/gigabyte.list" "$nsis" >"$data/nsis_gigabyte.nsi"
  measure mk "$mksetup" -q --engine "$engine" --base "$root/product" "$description" "$data/gigabyte.list" \
    -o "$out"
  measure ns makensis -V1 "$data/nsis_gigabyte.nsi"
  printf '1 GB (168 files):\n'
  printf '  time    mksetup %s s, makensis %s s; ratio %s\n' "$mk_time" "$ns_time" "$(ratio "$mk_time" "$ns_time")"
  printf '  memory  mksetup %s KB, makensis %s KB; ratio %s\n' "$mk_kb" "$ns_kb" "$(ratio "$mk_kb" "$ns_kb")"
  printf '  size    setup.exe %d bytes, NSIS %d bytes; ratio %s\n' "$(stat -c %s "$out")" \
    "$(stat -c %s "$nsis")" "$(ratio "$(stat -c %s "$out")" "$(stat -c %s "$nsis")")"
  rm -rf "$gb" "$out" "$nsis"
  trap - EXIT
fi

echo "== extraction under Wine"
if cmake --build "$target" -j$jobs --target extract_bench_sample_packed extract_bench_large_packed \
  >/dev/null 2>&1 &&
  [ -f "$target/bench/bench_env.sh" ]; then
  . "$target/bench/bench_env.sh"
  "$root/scripts/wine-env.sh" up "$target/wine" >/dev/null
  trap '"$root/scripts/wine-env.sh" down "$target/wine" >/dev/null' EXIT
  for size in sample large; do
    rounds=5
    [ $size = large ] && rounds=2
    "$root/scripts/wine-run.sh" "$target/wine" "$bench_dir/packed/extract_bench_$size.exe" $size \
      'C:\payload-bench' $rounds | tr -d '\r'
  done
  "$root/scripts/wine-run.sh" "$target/wine" cmd /c rmdir /s /q 'C:\payload-bench' >/dev/null 2>&1 || true
else
  echo "extraction: the extraction benchmarks do not build in this tree; not measured"
fi
