#!/usr/bin/env bash
# Runs the third front end (list_entries, written against lookup/lookup.h alone) on the sample
# manuals and compares what it lists with expected.txt.
#
# Usage: run.sh LIST_ENTRIES MKMDF
set -eu
here=$(cd "$(dirname "$0")" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
sh "$here/../../tools/make-sample.sh" "$scratch" "$2" >"$scratch/mkmdf.log" 2>&1 || { cat "$scratch/mkmdf.log" >&2; exit 1; }
LC_ALL=C "$1" "$scratch/" >"$scratch/listed.txt"
if ! diff -u "$here/expected.txt" "$scratch/listed.txt"; then
  echo "list_entries lists otherwise than tests/face/expected.txt" >&2
  exit 1
fi
echo "list_entries: $(grep -c '^  ' "$scratch/listed.txt") entries listed as expected"
