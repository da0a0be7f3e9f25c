#!/usr/bin/env bash
# Builds the libFuzzer targets with clang++ in build-fuzz/ and runs each of them for SECONDS
# seconds (default 3), one after the other, from seeds made of the test fixtures
# (tools/fuzz-seeds.sh) and the corpus that earlier runs left in build-fuzz/corpus/.
# A crash, a sanitizer report or a failed check ends the run with status 1; the input that
# caused it is kept in build-fuzz/crashes/ and the fuzzer's log in build-fuzz/logs/.
#
# Usage: fuzz.sh [SECONDS]        (FUZZ_BUILD names another build directory)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-3}
build=${FUZZ_BUILD:-build-fuzz}

sh tools/ensure-deps.sh fuzz
cmake -S . -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVAREK_FUZZ=ON >/dev/null
targets=()
for source in common/*_fuzz.cpp lookup/*_fuzz.cpp varek/*_fuzz.cpp builder/*_fuzz.cpp web/*_fuzz.cpp lsp/*_fuzz.cpp; do
  stem=${source##*/}
  targets+=("fuzz_${stem%_fuzz.cpp}")
done
cmake --build "$build" -j "${JOBS:-$(nproc 2>/dev/null || echo 2)}" --target "${targets[@]}" >/dev/null
bash tools/fuzz-seeds.sh "$build/seeds"
mkdir -p "$build/crashes" "$build/logs"

# Inputs up to this size: the builder's and reader's interesting inputs hold lines longer
# than one piece and name texts of up to 1023 bytes.
max_len() {
  case $1 in
    fuzz_build) echo 16384 ;;
    fuzz_text_reader | fuzz_server) echo 8192 ;;
    *) echo 4096 ;;
  esac
}

failed=0
for t in "${targets[@]}"; do
  mkdir -p "$build/corpus/$t"
  log=$build/logs/$t.log
  if "$build/$t" -max_total_time="$seconds" -max_len="$(max_len "$t")" -len_control=0 \
       -artifact_prefix="$build/crashes/$t-" "$build/corpus/$t" "$build/seeds/$t" >"$log" 2>&1; then
    echo "$t: $(grep -o 'Done [0-9]* runs in [0-9]* second(s)' "$log" | tail -1), no failure"
  else
    failed=$((failed + 1))
    echo "$t: FAILED; log in $log"
    grep -E '^(==[0-9]+==ERROR|SUMMARY|failed:|op [0-9])|Test unit written to' "$log" | head -10
  fi
done
[[ $failed == 0 ]]
