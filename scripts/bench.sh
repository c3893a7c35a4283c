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
#   scripts/bench.sh [BUILD_DIR [SECTION...]]   (default: build, which must have
#                    been built; sections packaging, real and extraction, all by default;
#                    real-sample, real-wine or real-headers for one set of "real")
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
sections=" ${*:2} "
[ "$sections" = "  " ] && sections=" packaging real extraction "
want() { [[ $sections == *" $1 "* ]]; }
want_set() { want real || want "real-$1"; }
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

# An NSIS script that installs the same files from the same sources, with
# the compressor given (default zlib). Like an author's script it changes the
# output folder only where the next file's folder differs.
nsis_script() { # LIST OUT_EXE [COMPRESSOR]
  echo 'Unicode false'
  echo "SetCompressor ${3:-zlib}"
  echo "OutFile \"$2\""
  echo 'InstallDir "$PROGRAMFILES\Zelvan7"'
  echo 'RequestExecutionLevel user'
  echo 'Section'
  local last=
  grep -Ev '^[[:space:]]*(#|$)' "$1" | while read -r payload source; do
    case $source in /*) ;; *) source=$root/product/$source ;; esac
    dir=$(dirname "$payload")
    if [ "$dir" != "$last" ]; then
      if [ "$dir" = . ]; then echo 'SetOutPath "$INSTDIR"'; else echo "SetOutPath \"\$INSTDIR\\${dir//\//\\}\""; fi
      last=$dir
    fi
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

if want packaging; then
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
fi

# ---- Real software, the same on every machine with this build's packages:
#   wine     Wine's 32-bit Windows programs (*.exe) and its libraries under
#            200 KB (*.dll), flat as Wine keeps them (package libwine:i386);
#   headers  every header under 64 KB of the mingw-w64 C headers
#            (mingw-w64-common), the mingw C++ library (g++-mingw-w64-i686-posix)
#            and the native one (libstdc++-12-dev): thousands of small files,
#            the two C++ trees mostly byte-identical.
# Both in sorted order; the versions, counts and a digest of the list are
# printed, so that two runs can tell whether they measured the same files.
# Each set also holds the uninstaller the record needs (as a plain file, the
# same bytes for NSIS) and, for headers, Wine's notepad.exe as the product's
# program.
wine_windows=/usr/lib/i386-linux-gnu/wine/i386-windows
bench_desc=$root/bench/bench.desc
set_lists() {
  {
    echo "qxuninst.exe $uninstaller"
    find "$wine_windows" -maxdepth 1 -type f \( -name '*.exe' -o \( -name '*.dll' -size -204800c \) \) \
      -printf '%f\n' | LC_ALL=C sort | while read -r f; do echo "$f $wine_windows/$f"; done
  } >"$data/wine.list"
  {
    echo "qxuninst.exe $uninstaller"
    echo "notepad.exe $wine_windows/notepad.exe"
    local tree prefix
    for tree in "mingw /usr/share/mingw-w64/include" \
      "mingw-c++ /usr/lib/gcc/i686-w64-mingw32/12-posix/include/c++" \
      "c++ /usr/include/c++/12"; do
      prefix=${tree%% *}
      tree=${tree#* }
      (cd "$tree" && find . -type f -size -65536c -printf '%P\n' | LC_ALL=C sort) |
        while read -r f; do echo "$prefix/$f $tree/$f"; done
    done
  } >"$data/headers.list"
}
# files and bytes of a list, and a digest of its payload paths and sizes.
describe_list() { # LIST
  grep -Ev '^[[:space:]]*(#|$)' "$1" | while read -r payload source; do
    case $source in /*) ;; *) source=$root/product/$source ;; esac
    echo "$payload $(stat -c %s "$source")"
  done >"$data/described"
  printf '%d files, %d bytes, list digest %s' "$(wc -l <"$data/described")" \
    "$(awk '{ s += $2 } END { print s }' "$data/described")" "$(sha256sum <"$data/described" | cut -c1-16)"
}

have_lzma=
if "$mksetup" --help 2>&1 | grep -q -- '--lzma'; then have_lzma=1; fi

# pack_set NAME DESC LIST: sizes, packing times and peak memory of mksetup
# (default, --best, --lzma) and makensis (zlib, /SOLID lzma), one run each;
# keeps $data/real_NAME.exe, nsis_zlib_NAME.exe and nsis_lzma_NAME.exe for
# the install times.
pack_set() {
  local name=$1 desc=$2 list=$3
  local out=$data/real_$name.exe best=$data/real_${name}_best.exe lz=$data/real_${name}_lzma.exe
  local nz=$data/nsis_zlib_$name.exe nl=$data/nsis_lzma_$name.exe
  rm -f "$out" "$best" "$lz" "$nz" "$nl"
  nsis_script "$list" "$nz" zlib >"$data/nsis_zlib_$name.nsi"
  nsis_script "$list" "$nl" '/SOLID lzma' >"$data/nsis_lzma_$name.nsi"
  measure mk "$mksetup" -q --engine "$engine" --base "$root/product" "$desc" "$list" -o "$out"
  measure mkbest "$mksetup" -q --best --engine "$engine" --base "$root/product" "$desc" "$list" -o "$best"
  measure nz makensis -V1 "$data/nsis_zlib_$name.nsi"
  measure nl makensis -V1 "$data/nsis_lzma_$name.nsi"
  "$mksetup" --test "$out" >/dev/null
  local s_out s_best s_nz s_nl
  s_out=$(stat -c %s "$out") s_best=$(stat -c %s "$best") s_nz=$(stat -c %s "$nz") s_nl=$(stat -c %s "$nl")
  printf '%s (%s):\n' "$name" "$(describe_list "$list")"
  printf '  size    setup.exe %d, --best %d' "$s_out" "$s_best"
  if [ -n "$have_lzma" ]; then
    measure mklz "$mksetup" -q --lzma --engine "$engine" --base "$root/product" "$desc" "$list" -o "$lz"
    printf ', --lzma %d' "$(stat -c %s "$lz")"
  fi
  printf '; NSIS zlib %d, NSIS /SOLID lzma %d bytes\n' "$s_nz" "$s_nl"
  printf '          ratios to NSIS zlib: default %s, --best %s' "$(ratio "$s_out" "$s_nz")" \
    "$(ratio "$s_best" "$s_nz")"
  [ -n "$have_lzma" ] && printf ', --lzma %s' "$(ratio "$(stat -c %s "$lz")" "$s_nz")"
  printf ', NSIS lzma %s\n' "$(ratio "$s_nl" "$s_nz")"
  printf '          ratios to NSIS /SOLID lzma: default %s, --best %s' "$(ratio "$s_out" "$s_nl")" \
    "$(ratio "$s_best" "$s_nl")"
  [ -n "$have_lzma" ] && printf ', --lzma %s' "$(ratio "$(stat -c %s "$lz")" "$s_nl")"
  printf '\n'
  printf '  pack    mksetup %s s (--best %s s), makensis zlib %s s; ratio %s (--best %s)\n' \
    "$mk_time" "$mkbest_time" "$nz_time" "$(ratio "$mk_time" "$nz_time")" "$(ratio "$mkbest_time" "$nz_time")"
  printf '  memory  mksetup %s KB (--best %s KB), makensis zlib %s KB; ratio %s (--best %s)\n' \
    "$mk_kb" "$mkbest_kb" "$nz_kb" "$(ratio "$mk_kb" "$nz_kb")" "$(ratio "$mkbest_kb" "$nz_kb")"
  if [ -n "$have_lzma" ]; then
    printf '  lzma    mksetup --lzma %s s %s KB, makensis /SOLID lzma %s s %s KB; ratios time %s, memory %s\n' \
      "$mklz_time" "$mklz_kb" "$nl_time" "$nl_kb" "$(ratio "$mklz_time" "$nl_time")" "$(ratio "$mklz_kb" "$nl_kb")"
  else
    printf '  lzma    mksetup has no --lzma in this tree; makensis /SOLID lzma %s s %s KB\n' "$nl_time" "$nl_kb"
  fi
  rm -f "$best"
}

# Seconds from the birth of the first file below DIR to the last change of
# the last one: what the installer spent on the files, without its start,
# its questions or anything after (read from the files' own stamps, so the
# robot's polling is not in it). Falls back to the first change where the
# file system keeps no birth time.
install_span() { # DIR
  find "$1" -type f -exec stat -c '%.9W %.9Z' {} + |
    awk 'NR == 1 { lo = $1; hi = $2; nob = 0 }
         { if ($1 == 0) { nob = 1; $1 = $2 } if ($1 < lo) lo = $1; if ($2 > hi) hi = $2 }
         END { printf "%.3f%s", hi - lo, nob ? " (no birth times)" : "" }'
}
best_of() { # VALUES... -> the smallest
  printf '%s\n' "$@" | sed 's/ .*//' | sort -g | head -n1
}

# install_set NAME LIST: installs setup.exe (no arguments, progress window on,
# answered by the robot) and both NSIS installers (/S /D=) in a prefix of
# the benchmark's own, round by round in turn, best of 3.
install_set() {
  local name=$1 list=$2
  local files
  files=$(grep -Evc '^[[:space:]]*(#|$)' "$list")
  local drive=$wine_state/prefix/drive_c
  local ours_dir="$drive/Program Files/Benchset"
  local ours=() lzs=() nzs=() nls=() nz_whole=() nl_whole=() round t0 t1 kind exe
  for round in 1 2 3; do
    # setup.exe of each method into the folder the record proposes, with no
    # remembered one instead.
    for exe in real_$name real_${name}_lzma; do
      [ -f "$data/$exe.exe" ] || continue
      rm -rf "$ours_dir" "$drive/windows/benchset.ini"
      mkdir -p "$ours_dir"
      "$root/scripts/wine-run.sh" "$wine_state" "$robot" "Z:${data//\//\\}\\$exe.exe" 600 |
        tr -d '\r' || { echo "install: $exe.exe did not install" >&2; exit 1; }
      [ "$(find "$ours_dir" -type f | wc -l)" = "$files" ] ||
        { echo "install: $exe.exe left $(find "$ours_dir" -type f | wc -l) of $files files" >&2; exit 1; }
      if [ $exe = real_$name ]; then ours+=("$(install_span "$ours_dir")"); else lzs+=("$(install_span "$ours_dir")"); fi
    done
    rm -rf "$drive/nsis-zlib" "$drive/nsis-lzma"
    for kind in zlib lzma; do
      t0=$(now)
      "$root/scripts/wine-run.sh" "$wine_state" "Z:${data//\//\\}\\nsis_${kind}_$name.exe" /S "/D=C:\\nsis-$kind" \
        >/dev/null
      t1=$(now)
      [ "$(find "$drive/nsis-$kind" -type f | wc -l)" = "$files" ] ||
        { echo "install: NSIS $kind of $name did not install every file" >&2; exit 1; }
      if [ $kind = zlib ]; then
        nzs+=("$(install_span "$drive/nsis-zlib")")
        nz_whole+=("$(printf '%.3f' "$(echo "$t1 - $t0" | bc)")")
      else
        nls+=("$(install_span "$drive/nsis-lzma")")
        nl_whole+=("$(printf '%.3f' "$(echo "$t1 - $t0" | bc)")")
      fi
    done
  done
  rm -rf "$ours_dir" "$drive/nsis-zlib" "$drive/nsis-lzma"
  local o z l
  o=$(best_of "${ours[@]}") z=$(best_of "${nzs[@]}") l=$(best_of "${nls[@]}")
  printf '  install setup.exe (progress window) %s s; NSIS /S zlib %s s, /SOLID lzma %s s, first file to last, best of 3%s\n' \
    "$o" "$z" "$l" "$(case "${ours[0]}" in *birth*) echo ' (change times only)' ;; esac)"
  printf '          ratios: to NSIS zlib %s, to NSIS lzma %s; NSIS whole silent runs %s s (zlib), %s s (lzma)\n' \
    "$(ratio "$o" "$z")" "$(ratio "$o" "$l")" "$(best_of "${nz_whole[@]}")" "$(best_of "${nl_whole[@]}")"
  if [ ${#lzs[@]} -gt 0 ]; then
    local lz
    lz=$(best_of "${lzs[@]}")
    printf '  install setup.exe --lzma (progress window) %s s; ratio to NSIS /SOLID lzma %s, to NSIS zlib %s\n' \
      "$lz" "$(ratio "$lz" "$l")" "$(ratio "$lz" "$z")"
  fi
}

if want real || want real-sample || want real-wine || want real-headers; then
  echo "== real software: mksetup and makensis on the same files; installs under Wine"
  dpkg-query -W -f='  ${Package} ${Version}\n' libwine:i386 mingw-w64-common g++-mingw-w64-i686-posix \
    libstdc++-12-dev 2>/dev/null || true
  set_lists
  robot=$target/bench/install_robot.exe
  wine_state=$data/wine-install
  installs=
  if cmake --build "$target" -j$jobs --target install_robot >/dev/null 2>&1 && [ -f "$robot" ]; then
    "$root/scripts/wine-env.sh" up "$wine_state" >/dev/null
    trap '"$root/scripts/wine-env.sh" down "$wine_state" >/dev/null' EXIT
    installs=1
  else
    echo "install: the robot does not build in this tree; install times not measured"
  fi
  want_set sample && pack_set sample "$description" "$data/sample.list"
  for set in wine headers; do
    want_set $set || continue
    pack_set $set "$bench_desc" "$data/$set.list"
    [ -n "$installs" ] && install_set $set "$data/$set.list"
  done
  rm -f "$data"/real_*.exe "$data"/nsis_zlib_*.exe "$data"/nsis_lzma_*.exe
  if [ -n "$installs" ]; then
    "$root/scripts/wine-env.sh" down "$wine_state" >/dev/null
    trap - EXIT
  fi
fi

if want extraction; then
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
fi
