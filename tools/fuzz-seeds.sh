#!/usr/bin/env bash
# Makes the seed inputs of the fuzz targets in DIR/<target>/ from the test fixtures: the sample
# manuals and index, the worked example of tests/lib.sh, the manuals written inline by the
# end-to-end cases, and the VALIAS values and varek command lines that the cases use.
#
# Usage: fuzz-seeds.sh DIR
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
[[ $# == 1 ]] || { echo "usage: fuzz-seeds.sh DIR" >&2; exit 2; }
out=$1
rm -rf "$out"
for t in text_reader index_line page text_search alias options build terminal_filter render handlers server; do
  mkdir -p "$out/fuzz_$t"
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export LC_ALL=C

dos() { iconv -f UTF-8 -t CP932 | sed 's/$/\r/'; }
seed() { cat >"$out/fuzz_$1/$2"; }  # standard input becomes seed $2 of target $1

# Whole files, as the programs read them.
for f in tarvic.man grafix.man grafix.mdf; do dos <"$repo/sample/$f.txt" >"$work/$f"; done
(cd "$work" && source "$repo/tests/lib.sh" && sample_man && sample_mdf)
head -c 4000 "$work/tarvic.man" | seed text_reader tarvic-start
for f in grafix.man grafix.mdf SAMPLE.MAN SAMPLE.MDF; do seed text_reader "$f" <"$work/$f"; done
for f in grafix.mdf SAMPLE.MDF; do seed page "$f" <"$work/$f"; done
# The text search takes its rules, keyword and entries from the input's ends, its manual from
# the rest.
head -c 4000 "$work/tarvic.man" | seed text_search tarvic-start
seed text_search SAMPLE.MAN <"$work/SAMPLE.MAN"
split -b 12000 "$work/tarvic.man" "$out/fuzz_build/tarvic-"

# Each index line by itself, as read (CR LF as one newline).
n=0
for f in grafix.mdf SAMPLE.MDF; do
  sed -n 's/\r$//; /^ *[0-9][0-9]* *[0-9][0-9]* :/p' "$work/$f" | while IFS= read -r line; do
    n=$((n + 1)); printf '%s\n' "$line" | seed index_line "$f-$n"
  done
done

# The manuals that the cases write with here-documents ending in a line MAN.
for cmd in "$repo"/tests/cases/*/*/cmd; do
  name=$(basename "$(dirname "$cmd")")
  awk -v dir="$work/man" -v name="$name" '
    /<<.?MAN.?$/ { body = 1; n++; file = dir "-" name "-" n; printf "" >file; next }
    body && /^MAN$/ { body = 0; close(file); next }
    body { print >file }' "$cmd"
done
for f in "$work"/man-*; do
  [[ -e $f ]] || continue
  dos <"$f" >"$f.dos" 2>/dev/null || continue
  seed build "${f##*/}" <"$f.dos"
  seed text_reader "${f##*/}" <"$f.dos"
done

# VALIAS values and varek command lines of the cases (arguments separated by NUL bytes, after
# a first byte for parse_options' manual directory setting).
grep -ho "VALIAS=[^ ;]*" -r "$repo/tests/cases" | sed "s/^VALIAS=//; s/^'//; s/'$//" | sort -u |
  while IFS= read -r value; do n=$((n + 1)); printf '%s' "$value" | seed alias "case-$n"; done
grep -ho '"$BIN_VAREK" [^;|&>]*' -r "$repo/tests/cases" | sed 's/^"$BIN_VAREK" //' | sort -u |
  while IFS= read -r line; do
    n=$((n + 1)); { printf '\1'; printf '%s' "$line" | tr ' ' '\0'; } | seed options "case-$n"
  done

# Control sequences of every kind that the terminal cases hold.
printf '\33[1;31mred\33[0m \33]0;title\7 \33]52;c;eA==\33\\ \33[2J\r\177\0\t\n\33[12' |
  seed terminal_filter controls

# varek-web: an entry's text with styles, controls and see-also sections; request targets.
head -c 4000 "$work/tarvic.man" | seed render tarvic-start
printf '\33[1;31mred\33[0m \201\171\216\121\217\306\201\172\n  strcat, memcpy(3)\n\33[4m\1\n' | seed render styles
n=0
for target in / '/search?q=str' '/api/search?q=%EF%BD%93&in=text&m=T&page=2' /m/T/strcpy /n/strcat \
  '/n/..%2Fx' '/n/%FF' /static/app.js; do
  n=$((n + 1)); { printf '\1\1'; printf '%s' "$target"; } | seed handlers "target-$n"
done

# varek-lsp: a whole session as a client sends it (after a first byte for the size of the
# pieces it is fed in), and the same with a bad header and a cancelled request in it.
frame() { local LC_ALL=C; printf 'Content-Length: %d\r\n\r\n%s' "${#1}" "$1"; }
session() {
  frame '{"jsonrpc":"2.0","id":1,"method":"initialize","params":{"capabilities":{"general":{"positionEncodings":["utf-8"]},"textDocument":{"hover":{"contentFormat":["markdown"]},"completion":{"completionItem":{"resolveSupport":{"properties":["documentation"]}}}}}}}'
  frame '{"jsonrpc":"2.0","method":"initialized","params":{}}'
  frame '{"jsonrpc":"2.0","method":"textDocument/didOpen","params":{"textDocument":{"uri":"file:///a.c","languageId":"c","version":1,"text":"int f(void)\n{\n  strcpy(a, b);\n  memcpy(d, (s), \"x,\");\n  str\n}\n"}}}'
  frame '{"jsonrpc":"2.0","id":2,"method":"textDocument/hover","params":{"textDocument":{"uri":"file:///a.c"},"position":{"line":2,"character":4}}}'
  frame '{"jsonrpc":"2.0","id":3,"method":"textDocument/completion","params":{"textDocument":{"uri":"file:///a.c"},"position":{"line":4,"character":5}}}'
  frame '{"jsonrpc":"2.0","id":4,"method":"completionItem/resolve","params":{"label":"strcpy","data":{"m":0,"e":0,"g":1}}}'
  frame '{"jsonrpc":"2.0","id":5,"method":"textDocument/signatureHelp","params":{"textDocument":{"uri":"file:///a.c"},"position":{"line":3,"character":12}}}'
  frame '{"jsonrpc":"2.0","method":"textDocument/didChange","params":{"textDocument":{"uri":"file:///a.c","version":2},"contentChanges":[{"range":{"start":{"line":4,"character":5},"end":{"line":4,"character":5}},"text":"cpy("}]}}'
  frame '{"jsonrpc":"2.0","id":6,"method":"textDocument/signatureHelp","params":{"textDocument":{"uri":"file:///a.c"},"position":{"line":4,"character":9}}}'
}
{ printf '\7'; session; frame '{"jsonrpc":"2.0","id":9,"method":"shutdown"}'; frame '{"jsonrpc":"2.0","method":"exit"}'; } |
  seed server session
{ printf '\77'; session; printf 'Content-Length: x\r\n\r\n{}'; frame '{"jsonrpc":"2.0","id":7,"method":"textDocument/hover","params":{"textDocument":{"uri":"file:///a.c"},"position":{"line":2,"character":4}}}'
  frame '{"jsonrpc":"2.0","method":"$/cancelRequest","params":{"id":7}}'; } | seed server faults
