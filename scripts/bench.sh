#!/usr/bin/env bash
# Benchmarks of the payload (not tests): the build step for the sample payload
# and for one about 30 times larger, makensis (zlib) on the same files when it
# is installed, the engine's size, extraction under Wine against a bare
# uncompress+fwrite loop, and mksetup's time and peak memory on the sample and
# on 100 MB and 1 GB payloads (bench/mksetup_bench.sh).
#   scripts/bench.sh [BUILD_DIR]     (default: build; it must have been built)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
target=$build/target
jobs=2

echo "== preparing (not timed)"
# makensis is the reference the build step is measured against.
"$root/scripts/install-deps.sh" nsis bc
cmake --build "$build" -j$jobs >/dev/null
cmake --build "$target" -j$jobs --target bench_setup_sample bench_setup_large \
  extract_bench_sample_packed extract_bench_large_packed >/dev/null
. "$target/bench/bench_env.sh"

now() { date +%s.%N; }
elapsed() { echo "$2 - $1" | bc; }

echo "== engine size"
# The engine alone: setup-engine.exe, which carries no payload. Each
# section's share shows where the bytes go (.reloc is what ASLR costs).
printf 'engine: %d bytes; sections (in memory):' "$(stat -c %s "$engine")"
while read -r index name size _; do
  [[ $index =~ ^[0-9]+$ ]] && printf ' %s %d' "$name" $((16#$size))
done < <(i686-w64-mingw32-objdump -h "$engine")
echo

echo "== build step"
for size in sample large; do
  gen=$bench_dir/bench_setup_$size.payload
  if [ $size = sample ]; then base=$product_dir; else base=$bench_dir; fi
  exe=$bench_dir/bench_setup_$size.exe
  t0=$(now)
  summary=$("$mksetup" --engine "$engine" --base "$base" "$description" "$gen/files.list" -o "$exe")
  t1=$(now)
  total=$(stat -c %s "$exe")
  printf 'build %s: %s\n' $size "$summary"
  printf 'build %s: mksetup %.2f s; setup %d bytes, engine %d bytes\n' \
    $size "$(elapsed $t0 $t1)" "$total" "$(stat -c %s "$engine")"

  if command -v makensis >/dev/null; then
    nsi=$bench_dir/nsis_$size.nsi
    {
      echo 'Unicode false'
      echo 'SetCompressor zlib'
      echo "OutFile \"$bench_dir/nsis_$size.exe\""
      echo 'InstallDir "$PROGRAMFILES\Zelvan7"'
      echo 'RequestExecutionLevel user'
      echo 'Section'
      while IFS=$'\t' read -r payload source; do
        dir=$(dirname "$payload")
        if [ "$dir" = . ]; then echo 'SetOutPath "$INSTDIR"'; else echo "SetOutPath \"\$INSTDIR\\${dir//\//\\}\""; fi
        echo "File \"/oname=$(basename "$payload")\" \"$source\""
      done <"$gen/payload_files.txt"
      echo 'SectionEnd'
    } >"$nsi"
    t3=$(now)
    makensis -V1 "$nsi" >/dev/null
    t4=$(now)
    nsis_time=$(elapsed $t3 $t4)
    nsis_size=$(stat -c %s "$bench_dir/nsis_$size.exe")
    printf 'build %s: makensis (zlib) %.2f s, %d bytes\n' $size "$nsis_time" "$nsis_size"
    printf 'build %s: mksetup / makensis %.2f, setup / NSIS size %.3f\n' \
      $size "$(echo "scale=4; $(elapsed $t0 $t1) / $nsis_time" | bc)" \
      "$(echo "scale=4; $total / $nsis_size" | bc)"
  else
    echo "build $size: makensis not installed (Debian package nsis); no reference measured"
  fi
done

echo "== extraction under Wine"
"$root/scripts/wine-env.sh" up "$target/wine" >/dev/null
trap '"$root/scripts/wine-env.sh" down "$target/wine" >/dev/null' EXIT
for size in sample large; do
  rounds=5
  [ $size = large ] && rounds=2
  "$root/scripts/wine-run.sh" "$target/wine" "$bench_dir/packed/extract_bench_$size.exe" $size \
    'C:\payload-bench' $rounds | tr -d '\r'
done
"$root/scripts/wine-run.sh" "$target/wine" cmd /c rmdir /s /q 'C:\payload-bench' >/dev/null 2>&1 || true

echo "== packing with mksetup (time and peak memory against makensis)"
"$root/bench/mksetup_bench.sh" "$build"
