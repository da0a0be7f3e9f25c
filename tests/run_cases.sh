#!/usr/bin/env bash
# Runs every end-to-end case under tests/cases/<feature>/<case>/ and diffs its results.
#
# A case directory holds `cmd`, a shell script run by bash in a fresh scratch directory, and
# the expected `stdout`, `stderr` and `status` of that script (a missing file means empty output
# or status 0). Files under `files/` are copied into the scratch directory first. The script
# runs with a clean environment: PATH, HOME, LC_ALL=C, the programs' paths in BIN_VAREK and
# BIN_MKMDF (copies in $PROG, a directory of their own), the scratch directory in $T, the
# repository's tests/ folder in $TESTS, the built manual pages' directory in $PAGES, and
# tests/lib.sh sourced.
#
# Usage: run_cases.sh VAREK MKMDF [CASE-DIR-PATTERN]; UPDATE=1 rewrites the expected files.
# PAGES (default: man/ beside VAREK, where the build puts them) names the built manual pages.
# E2E_EMULATOR (e.g. /usr/bin/qemu-aarch64) runs programs built for another processor: each
# copy is then NAME.bin, and NAME a script that runs it through the emulator, which gives the
# program its own path as the host would (/proc/self/exe), so it still finds files beside it.
# E2E_SKIP lists case names (feature/case, separated by blanks) that are reported, not run.
# FAULT_INJECT names the fault-injection library (tests/fault_inject.cpp) that cases preload
# through `faulty` (tests/lib.sh); without it, a case that uses it is reported, not run.
set -u
varek_bin=$1 mkmdf_bin=$2 filter=${3:-}
tests_dir=$(cd "$(dirname "$0")" && pwd)
pages_dir=${PAGES:-$(dirname "$varek_bin")/man}
[[ -d $pages_dir ]] && pages_dir=$(cd "$pages_dir" && pwd)
scratch_root=$(mktemp -d "${TMPDIR:-/tmp}/varek-e2e.XXXXXX")
trap 'chmod -R u+rwx "$scratch_root" 2>/dev/null; rm -rf "$scratch_root"' EXIT

# The rows of the expected file $1 that a diff against $2 touches, one "row: TITLE" line each,
# for the cases that print their results as rows under "== TITLE" lines (the hardening
# batteries): the diff alone shows the lines, not the row they belong to.
failed_rows() {
  diff "$1" "$2" | awk -v want="$1" '
    BEGIN {
      while ((getline line < want) > 0) {
        n++
        if (line ~ /^== /) title = substr(line, 4)
        row[n] = title
      }
    }
    /^[0-9]/ {
      split($0, sides, /[acd]/)
      split(sides[1], range, ",")
      first = range[1]; last = (2 in range) ? range[2] : range[1]
      if ($0 ~ /^[0-9,]+a/) { first = first < 1 ? 1 : first; last = first }
      for (i = first; i <= last; i++)
        if (row[i] != "" && !(row[i] in shown)) { shown[row[i]] = 1; print "row: " row[i] }
    }'
}

passed=0 failed=0 skipped=0 failures=()
for case_dir in "$tests_dir"/cases/*/*/; do
  case_dir=${case_dir%/}
  name=${case_dir#"$tests_dir"/cases/}
  [[ -n $filter && $name != *$filter* ]] && continue
  [[ -f $case_dir/cmd ]] || continue
  if [[ " ${E2E_SKIP:-} " == *" $name "* ]] || { [[ -z ${FAULT_INJECT:-} ]] && grep -q faulty "$case_dir/cmd"; }; then
    echo "skipped: $name"
    skipped=$((skipped + 1))
    continue
  fi
  t=$scratch_root/${name//\//_}
  mkdir -p "$t/prog" "$t/work"
  if [[ -n ${E2E_EMULATOR:-} ]]; then
    for prog in varek mkmdf; do
      bin=${prog}_bin
      cp "${!bin}" "$t/prog/$prog.bin"
      printf '#!/bin/sh\nexec %s -0 "$0" "$0.bin" "$@"\n' "$E2E_EMULATOR" >"$t/prog/$prog"
      chmod +x "$t/prog/$prog"
    done
  else
    cp "$varek_bin" "$t/prog/varek"
    cp "$mkmdf_bin" "$t/prog/mkmdf"
  fi
  [[ -d $case_dir/files ]] && cp -R "$case_dir/files/." "$t/work/"
  (cd "$t/work" && env -i PATH=/usr/local/bin:/usr/bin:/bin HOME="$t" LC_ALL=C \
      BIN_VAREK="$t/prog/varek" BIN_MKMDF="$t/prog/mkmdf" PROG="$t/prog/" T="$t" \
      TESTS="$tests_dir" PAGES="$pages_dir" CASE="$case_dir" FAULT_INJECT="${FAULT_INJECT:-}" \
      ASAN_OPTIONS="${ASAN_OPTIONS:-}" UBSAN_OPTIONS="${UBSAN_OPTIONS:-}" \
      bash -c 'source "$TESTS/lib.sh"; source "$CASE/cmd"' \
      >"$t.stdout" 2>"$t.stderr" </dev/null)
  echo $? >"$t.status"
  ok=1
  for f in stdout stderr status; do
    got=$t.$f
    want=$case_dir/$f
    if [[ ${UPDATE:-} == 1 ]]; then
      if [[ $f == status && $(cat "$got") == 0 ]] || [[ $f != status && ! -s $got ]]; then
        rm -f "$want"
      else
        cp "$got" "$want"
      fi
      continue
    fi
    file_ok=1
    if [[ -f $want ]]; then
      cmp -s "$got" "$want" || file_ok=0
    elif [[ $f == status ]]; then
      [[ $(cat "$got") == 0 ]] || file_ok=0
    else
      [[ -s $got ]] && file_ok=0
    fi
    if [[ $file_ok == 0 ]]; then
      ok=0
      echo "--- FAIL $name: $f differs"
      if [[ -f $want ]]; then
        failed_rows "$want" "$got" | head -20
        diff <(cat -A "$want") <(cat -A "$got") | head -40
      else
        echo "(expected empty / 0)"; cat -A "$got" | head -40
      fi
    fi
  done
  if [[ $ok == 1 ]]; then passed=$((passed + 1)); else failed=$((failed + 1)); failures+=("$name"); fi
done
for f in "${failures[@]}"; do echo "failed: $f"; done
echo "e2e: $passed passed, $failed failed$( ((skipped == 0)) || echo ", $skipped skipped")"
[[ $failed == 0 ]]
