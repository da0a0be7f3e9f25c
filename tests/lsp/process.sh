#!/usr/bin/env bash
# varek-lsp as a process: what it writes and its exit status for whole streams on its standard
# input, as an editor or a broken pipe leaves them (the sessions themselves are unit tests of
# lsp/). Every case is one stream, its expected status, and the texts that its standard output
# and standard error must hold; a failing case is named, and all are run.
#
# Usage: process.sh VAREK-LSP
set -uo pipefail
[[ $# == 1 ]] || { echo "usage: process.sh VAREK-LSP" >&2; exit 2; }
lsp=$1
export LC_ALL=C  # ${#1} counts bytes
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
unset VAREK MAN VALIAS

frame() { printf 'Content-Length: %d\r\n\r\n%s' "${#1}" "$1"; }
init='{"jsonrpc":"2.0","id":1,"method":"initialize","params":{"capabilities":{}}}'
shutdown='{"jsonrpc":"2.0","id":9,"method":"shutdown"}'
exit_note='{"jsonrpc":"2.0","method":"exit"}'

failed=0
# check NAME STATUS STDOUT-PART STDERR-PART: the last run's status and output.
check() {
  local name=$1 status=$2 out=$3 err=$4 problems=""
  [[ $got_status == "$status" ]] || problems+=" status $got_status, not $status;"
  [[ -z $out ]] || grep -qF -- "$out" "$work/out" || problems+=" no '$out' on standard output;"
  if [[ -z $err ]]; then
    [[ ! -s $work/err ]] || problems+=" standard error: $(head -c 200 "$work/err");"
  else
    grep -qF -- "$err" "$work/err" || problems+=" no '$err' on standard error;"
  fi
  if [[ -n $problems ]]; then
    echo "FAILED $name:$problems"
    failed=$((failed + 1))
  else
    echo "ok $name"
  fi
}
run() { "$lsp" "$@" >"$work/out" 2>"$work/err"; got_status=$?; }

run --version </dev/null
check "--version" 0 "varek-lsp " ""
run --help </dev/null
check "--help" 0 "Usage: varek-lsp" ""
run --bogus </dev/null
check "an unknown argument" 1 "" "varek-lsp: unknown argument '--bogus'"

{ frame "$init"; frame "$shutdown"; frame "$exit_note"; } >"$work/in"
run -l "$work" <"$work/in"
check "shutdown, then exit" 0 '"id":9,"jsonrpc":"2.0","result":null' ""

{ frame "$init"; frame "$exit_note"; } >"$work/in"
run -l "$work" <"$work/in"
check "exit without shutdown" 1 '"id":1' ""

{ frame "$init"; frame "$shutdown"; } >"$work/in"
run -l "$work" <"$work/in"
check "the end of input after shutdown" 0 '"id":9' ""

{ frame "$init"; printf 'Content-Length: 40\r\n\r\n{"jsonrpc"'; } >"$work/in"
run -l "$work" <"$work/in"
check "the end of input inside a message" 1 '"id":1' "varek-lsp: the input ended inside a message"

{ frame "$init"; printf 'Content-Type: x\r\n\r\n{}'; frame "$shutdown"; frame "$exit_note"; } >"$work/in"
run -l "$work" <"$work/in"
check "a header without Content-Length, then the stream resynchronised" 0 '"code":-32700' \
  "varek-lsp: bad message header: a message header without Content-Length"
grep -qF '"id":9,"jsonrpc":"2.0","result":null' "$work/out" || { echo "FAILED: no answer after the bad header"; failed=$((failed + 1)); }

{ frame "$init"; printf 'Content-Length: 5\r\n\r\n'; } >"$work/in"
printf 'garbage' >>"$work/in"
run -l "$work" <"$work/in"
check "a body that is no JSON, then bytes that end inside a header" 1 '"code":-32700' \
  "varek-lsp: the input ended inside a message"

{ frame "$init"; printf '{"not":"framed"}'; } >"$work/in"
run -l "$work" <"$work/in"
check "a body without a header, and nothing after it" 1 '"code":-32700' \
  "varek-lsp: the input ended without another message header after a bad one"

# A body of 70 MB, over the limit: refused without being held (the peak memory stays below the
# body's size, where GNU time is there to tell it), and the stream goes on.
measure=()
[[ -x /usr/bin/time ]] && measure=(/usr/bin/time -f '%M' -o "$work/rss")
{ frame "$init"; printf 'Content-Length: 70000000\r\n\r\n'; head -c 70000000 /dev/zero; frame "$shutdown"; frame "$exit_note"; } |
  "${measure[@]}" "$lsp" -l "$work" >"$work/out" 2>"$work/err"
got_status=$?
check "a message of 70 MB" 0 '"code":-32600' "varek-lsp: refused a message of 70000000 bytes"
if [[ -s $work/rss ]] && (($(tail -1 "$work/rss") > 65536)); then
  echo "FAILED: the refused message was held in memory ($(tail -1 "$work/rss") KB)"
  failed=$((failed + 1))
fi

echo "varek-lsp as a process: $failed failed"
[[ $failed == 0 ]]
