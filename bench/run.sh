#!/usr/bin/env bash
# Measures mkmdf and varek side by side with grep and wc on generated manuals (a dense one and
# one of prose) and the dense one's index, and prints one table: the median time of each, their
# ratio and the target ratio.
#
#   bench/run.sh [--smoke] [BUILD_DIR]
#
# BUILD_DIR (default build) holds mkmdf, varek and the benchmark tools (configured with
# -DVAREK_BENCH=ON); the manuals are generated into BUILD_DIR/bench. --smoke runs the whole
# benchmark once on small manuals, to keep it working; its times say little.
# Settings from the environment: BENCH_MB (size of the large manuals, default 200),
# BENCH_SMALL_MB (the small one, for the memory comparison, default 20), BENCH_RUNS (timed runs
# of each index build, default 15), BENCH_LOOKUP_RUNS (of each lookup, default 21).
set -euo pipefail

smoke=false
if [[ ${1-} == --smoke ]]; then
  smoke=true
  shift
fi
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
data=$build/bench

if $smoke; then
  large_mb=${BENCH_MB:-4} small_mb=${BENCH_SMALL_MB:-2} runs=${BENCH_RUNS:-1} lookup_runs=${BENCH_LOOKUP_RUNS:-1}
  micro_time=0.01
else
  large_mb=${BENCH_MB:-200} small_mb=${BENCH_SMALL_MB:-20} runs=${BENCH_RUNS:-15}
  lookup_runs=${BENCH_LOOKUP_RUNS:-21} micro_time=0.5
fi

# Our programs compare bytes; the tools they are measured against get the C locale too, the
# fastest setting for them (no multibyte decoding).
export LC_ALL=C

die() {
  echo "bench: $*" >&2
  exit 1
}

for tool in mkmdf varek varek-web varek-lsp gen_manual measure web_load lsp_load; do
  [[ -x $build/$tool ]] || die "$build/$tool is missing (configure with -DVAREK_BENCH=ON and build)"
done

# The Shift-JIS bytes of the entry heading 【名前】, as grep is given them.
name_heading=$(printf '\x81\x79\x96\xBC\x91\x4F\x81\x7A')

# Writes the manual of $2 MB and style $3 (dense or prose) into directory $1 unless the same
# generator already wrote it, then indexes it with mkmdf and checks that the index has one line,
# with the generated names, per generated entry.
prepare() {
  local dir=$1 mb=$2 style=$3 stamp
  mkdir -p "$dir"
  stamp="$mb $style $(cksum <"$build/gen_manual")"
  if [[ ! -f $dir/TARVIC.MAN || ! -f $dir/stamp || $(head -n 1 "$dir/stamp") != "$stamp" ]]; then
    rm -f "$dir/stamp"
    local stats
    stats=$("$build/gen_manual" "$dir/TARVIC.MAN" "$mb" "$style") || die "gen_manual failed"
    printf '%s\n%s\n' "$stamp" "$stats" >"$dir/stamp"
  fi
  (cd "$dir" && "$build/mkmdf" >/dev/null 2>mkmdf.err) || die "mkmdf failed in $dir: $(cat "$dir/mkmdf.err")"
  local entries listed
  entries=$(sed -n '2s/.*entries=\([0-9]*\).*/\1/p' "$dir/stamp")
  listed=$(tr -d '\r' <"$dir/TARVIC.MDF" | sed '1,/^# INDEX LIST$/d' | wc -l)
  [[ $listed == "$entries" ]] || die "$dir/TARVIC.MDF lists $listed entries, the manual has $entries"
  # Every names field holds the generated names and nothing else, so every entry can be found.
  listed=$(tr -d '\r' <"$dir/TARVIC.MDF" | grep -c -E '^ *[0-9]+ +[0-9]+ : (tv[A-Za-z0-9]+ )+- ' || true)
  [[ $listed == "$entries" ]] || die "only $listed of $entries names fields in $dir/TARVIC.MDF are generated names"
  [[ $(grep -c -F "$name_heading" "$dir/TARVIC.MAN") == "$entries" ]] ||
    die "grep does not count one heading per entry in $dir/TARVIC.MAN"
  warm "$dir/TARVIC.MAN" "$dir/TARVIC.MDF"
}

# The two states of the page cache that a manual may be in, each measured:
# - "read back": the files as a read from the disk leaves them in the page cache (in large
#   pages): dropped first with posix_fadvise(POSIX_FADV_DONTNEED) (dd iflag=nocache count=0),
#   then read once with cat;
# - "just written": a fresh `cp` of them beside the original (in small pages), as a manual just
#   copied in and indexed at once.
# Every command compared reads them from there.
warm() {
  local file
  for file in "$@"; do
    # Pages not yet written back cannot be dropped: the file is synced first.
    sync "$file" 2>/dev/null || true
    dd if="$file" iflag=nocache count=0 status=none 2>/dev/null || true
    cat "$file" >/dev/null
  done
}

# Makes $1/cp, a fresh copy of the manual and index of $1: the "just written" state.
fresh_copy() {
  mkdir -p "$1/cp"
  rm -f "$1/cp/TARVIC.MAN" "$1/cp/TARVIC.MDF"
  cp "$1/TARVIC.MAN" "$1/TARVIC.MDF" "$1/cp/"
}

large=$data/m$large_mb
prose=$data/p$large_mb
small=$data/m$small_mb
prepare "$large" "$large_mb" dense
prepare "$prose" "$large_mb" prose
prepare "$small" "$small_mb" dense
for manual in "$large" "$prose" "$small"; do fresh_copy "$manual"; done
# The directory of manual $1 in state $2 (read or cp).
in_state() { if [[ $2 == cp ]]; then echo "$1/cp"; else echo "$1"; fi; }
state_name() { if [[ $1 == cp ]]; then echo "just written"; else echo "read back"; fi; }

# The first name of index entries: entry number $1 (from 1) of the large index.
names_file=$data/names.txt
tr -d '\r' <"$large/TARVIC.MDF" | sed '1,/^# INDEX LIST$/d' | sed 's/^[^:]*: *//; s/ .*//' >"$names_file"
entry_count=$(wc -l <"$names_file")
name_at() { sed -n "${1}p" "$names_file"; }
first=$(name_at 1)
middle=$(name_at $(((entry_count + 1) / 2)))
last=$(name_at "$entry_count")
missing=tvNoSuchFunction
listing=socketopen
ten=()
for i in 0 1 2 3 4 5 6 7 8 9; do ten+=("$(name_at $((1 + i * (entry_count - 1) / 9)))"); done

# The page printed for the first name must be that entry.
page=$(cd "$large" && "$build/varek" - -l. "$first" | head -c 200 | tr -d '\r')
[[ $page == "$name_heading"* && $page == *"$first"* ]] || die "varek does not print the entry of $first"

# Runs measure over the given alternatives (separated by :::) in directory $1, $2 timed runs each.
results=()
measure_in() {
  local dir=$1 n=$2
  shift 2
  mapfile -t results < <("$build/measure" -n "$n" -C "$dir" -- "$@") || die "measure failed: $*"
}
field() { sed -n "s/.*\\b$1=\\([0-9.]*\\).*/\\1/p" <<<"$2"; }

table=()
missed=0
# One row: task, our command, its result line, the comparison, its result line, target ratio.
row() {
  local task=$1 ours=$2 ours_result=$3 theirs=$4 theirs_result=$5 target=$6
  local a b ratio verdict
  a=$(field median "$ours_result")
  b=$(field median "$theirs_result")
  ratio=$(awk -v a="$a" -v b="$b" 'BEGIN { printf "%.2f", a / b }')
  verdict=$(awk -v r="$ratio" -v t="$target" 'BEGIN { print (r <= t ? "met" : "MISSED") }')
  [[ $verdict == met ]] || missed=$((missed + 1))
  table+=("$(printf '| %s | `%s` | %.1f ms | `%s` | %.1f ms | %s | ≤ %s | %s |' "$task" "$ours" \
    "$(awk -v s="$a" 'BEGIN { print s * 1000 }')" "$theirs" "$(awk -v s="$b" 'BEGIN { print s * 1000 }')" \
    "$ratio" "$target" "$verdict")")
}

# Index builds: mkmdf against counting all lines (and, read back, the heading lines), on the
# dense manual and on the one of prose, in both states of the page cache, and on one processor
# (taskset -c 0: one thread), read back, against today's one-thread ratio of the mapped reader.
for manual in "$large" "$prose" "$small"; do
  kind=dense wc_target=0.9 one_target=1.9
  [[ $manual == "$prose" ]] && kind=prose wc_target=0.7 one_target=1.2
  mb=$large_mb
  [[ $manual == "$small" ]] && mb=$small_mb wc_target=1.0
  for state in read cp; do
    dir=$(in_state "$manual" "$state")
    measure_in "$dir" "$runs" "$build/mkmdf" ::: wc -l TARVIC.MAN ::: grep -c -F "$name_heading" TARVIC.MAN
    row "index build, $mb MB $kind, $(state_name "$state")" mkmdf "${results[0]}" "wc -l TARVIC.MAN" "${results[1]}" \
      "$wc_target"
    [[ $state == read && $manual != "$small" ]] &&
      row "index build, $mb MB $kind, $(state_name "$state")" mkmdf "${results[0]}" \
        "grep -c -F 【名前】 TARVIC.MAN" "${results[2]}" 0.8
  done
  if [[ $manual != "$small" ]]; then
    measure_in "$manual" "$runs" taskset -c 0 "$build/mkmdf" ::: taskset -c 0 wc -l TARVIC.MAN
    row "index build, $mb MB $kind, read back, one processor" "taskset -c 0 mkmdf" "${results[0]}" \
      "taskset -c 0 wc -l TARVIC.MAN" "${results[1]}" "$one_target"
  fi
done

# The dense manual once more with every "【名前】" line one byte off (名 as 命), so that no entry
# begins: its build reads and scans the same bytes and writes no index line. What it takes is
# the part of an index build that wc -l also does; the rest of the dense manual's build is the
# work of its entries and their index.
bare=$data/n$large_mb
mkdir -p "$bare"
if [[ ! -f $bare/TARVIC.MAN || ! -f $bare/stamp || $(cat "$bare/stamp") != "$(head -n 1 "$large/stamp")" ]]; then
  rm -f "$bare/stamp"
  sed "s/^$name_heading\r\$/$(printf '\x81\x79\x96\xBD\x91\x4F\x81\x7A')\r/" "$large/TARVIC.MAN" >"$bare/TARVIC.MAN"
  head -n 1 "$large/stamp" >"$bare/stamp"
fi
(cd "$bare" && "$build/mkmdf" >/dev/null 2>mkmdf.err) || die "mkmdf failed in $bare: $(cat "$bare/mkmdf.err")"
[[ $(tr -d '\r' <"$bare/TARVIC.MDF" | sed '1,/^# INDEX LIST$/d' | wc -l) == 0 ]] ||
  die "$bare/TARVIC.MDF lists entries"
[[ $(wc -c <"$bare/TARVIC.MAN") == $(wc -c <"$large/TARVIC.MAN") ]] || die "$bare/TARVIC.MAN differs in size"
warm "$bare/TARVIC.MAN"
measure_in "$bare" "$runs" "$build/mkmdf" ::: wc -l TARVIC.MAN
row "index build, $large_mb MB dense, no entry begins" mkmdf "${results[0]}" "wc -l TARVIC.MAN" "${results[1]}" 1.0

# Page lookups against grep finding the same names field (and stopping there, as varek does).
lookup() {
  local task=$1 name=$2
  measure_in "$large" "$lookup_runs" "$build/varek" - -l. "$name" ::: grep -F -m 1 " $name " TARVIC.MDF
  row "$task" "varek $name" "${results[0]}" "grep -F -m 1 ' $name ' TARVIC.MDF" "${results[1]}" 1.0
}
lookup "page lookup, first entry" "$first"
lookup "page lookup, middle entry" "$middle"
lookup "page lookup, last entry" "$last"
lookup "page lookup, missing keyword" "$missing"

measure_in "$large" "$lookup_runs" "$build/varek" -k -l. "$listing" ::: grep -i -F "$listing" TARVIC.MDF
row "listing, case folded" "varek -k $listing" "${results[0]}" "grep -i -F $listing TARVIC.MDF" "${results[1]}" 1.0

# Text mode on both manuals against the tool a programmer reaches for, counting the lines that
# hold the word in the manual file: ripgrep for ASCII words (the name of the middle entry, which
# stands in a few lines; a word of a quarter million lines), grep for a Japanese word (ハンドル, in
# Shift-JIS), which ripgrep takes only as UTF-8; in both states of the page cache, and on one
# processor (one thread) against today's one-thread ratio of the mapped reader.
text_word_ja=$(printf '\x83\x6E\x83\x93\x83\x68\x83\x8B')
command -v rg >/dev/null || die "ripgrep (rg) is missing: install Debian's ripgrep (tools/ensure-deps.sh bench)"
text_search() {
  local dir=$1 task=$2 word=$3 shown=$4 tool=$5 target=$6 one=${7-}
  measure_in "$dir" "$lookup_runs" $one "$build/varek" -t -l. "$word" ::: $one "$tool" -c -F "$word" TARVIC.MAN
  row "$task" "${one:+$one }varek -t $shown" "${results[0]}" "${one:+$one }$tool -c -F $shown TARVIC.MAN" \
    "${results[1]}" "$target"
}
# The index builds above wrote the indexes anew: both states made again.
for manual in "$large" "$prose"; do
  warm "$manual/TARVIC.MAN" "$manual/TARVIC.MDF"
  fresh_copy "$manual"
done
prose_names=$(tr -d '\r' <"$prose/TARVIC.MDF" | sed '1,/^# INDEX LIST$/d' | sed 's/^[^:]*: *//; s/ .*//')
prose_middle=$(sed -n "$((($(wc -l <<<"$prose_names") + 1) / 2))p" <<<"$prose_names")
for manual in "$large" "$prose"; do
  kind=dense rare=$middle one_rare=1.15 one_common=1.45
  [[ $manual == "$prose" ]] && kind=prose rare=$prose_middle one_rare=1.1 one_common=1.15
  for state in read cp; do
    dir=$(in_state "$manual" "$state")
    what="text search, $large_mb MB $kind, $(state_name "$state")"
    text_search "$dir" "$what, rare word" "$rare" "$rare" rg 0.8
    text_search "$dir" "$what, common word" int int rg 0.8
    text_search "$dir" "$what, Japanese word" "$text_word_ja" ハンドル grep 0.5
  done
  what="text search, $large_mb MB $kind, read back, one processor"
  text_search "$manual" "$what, rare word" "$rare" "$rare" rg "$one_rare" "taskset -c 0"
  text_search "$manual" "$what, common word" int int rg "$one_common" "taskset -c 0"
done

# Completion: bash completing a prefix that many names share, through the completion script,
# in a UTF-8 locale (varek converts what it lists); bash's own start is included. Compared with
# the `varek -k` run inside it. The target is an answer well under 100 ms.
complete_prefix=${middle%%[0-9]*}
complete_run=(env LC_ALL=C.UTF-8 PATH="$build:$PATH" bash --norc --noprofile -c \
  'source "$1"; COMP_LINE="varek -l. $2"; COMP_POINT=${#COMP_LINE}; _varek 2>/dev/null
   printf "%s\n" "${COMPREPLY[@]}"' _ "$root/completions/varek.bash" "$complete_prefix")
complete_count=$(cd "$large" && "${complete_run[@]}" | wc -l)
((complete_count > 1)) || die "completing $complete_prefix offers $complete_count names"
measure_in "$large" "$lookup_runs" "${complete_run[@]}" ::: \
  env LC_ALL=C.UTF-8 "$build/varek" -l. -k "^$complete_prefix"
complete_ms=$(awk -v s="$(field median "${results[0]}")" 'BEGIN { printf "%.1f", s * 1000 }')
complete_lookup_ms=$(awk -v s="$(field median "${results[1]}")" 'BEGIN { printf "%.1f", s * 1000 }')
complete_verdict=$(awk -v m="$complete_ms" 'BEGIN { print (m < 100 ? "met" : "MISSED") }')
[[ $complete_verdict == met ]] || missed=$((missed + 1))

greps=()
for name in "${ten[@]}"; do greps+=(grep -F -m 1 " $name " TARVIC.MDF ";;"); done
unset 'greps[${#greps[@]}-1]'
measure_in "$large" "$lookup_runs" "$build/varek" - -l. "${ten[@]}" ::: "${greps[@]}"
row "ten keywords in one run" "varek ${ten[0]} … ${ten[9]}" "${results[0]}" "10 × grep -F -m 1" "${results[1]}" 1.0

# varek-web on the dense manual (185,000 entries) and the prose one (39,500), from a client on
# the loopback (bench/web_load): names searches and entry pages from 8 clients at once (their
# 95th percentile), the first page of a text search against grep counting the word's lines,
# how soon the server answers after its start, and its peak memory over all of that.
web_requests=$((lookup_runs * 10))
web_run() {  # DIR CLIENTS REQUESTS PATH...: one line of web_load
  local dir=$1 clients=$2 requests=$3 result
  shift 3
  result=$("$build/web_load" -c "$clients" -n "$requests" -C "$dir" -- "$build/varek-web" -l. ::: "$@") ||
    die "web_load failed: $*"
  [[ $(field errors "$result") == 0 ]] || die "varek-web answered with errors: $result ($*)"
  echo "$result"
}
goal_row() {  # TASK OURS SECONDS TARGET_MS
  local ms verdict
  ms=$(awk -v s="$3" 'BEGIN { printf "%.1f", s * 1000 }')
  verdict=$(awk -v m="$ms" -v t="$4" 'BEGIN { print (m <= t ? "met" : "MISSED") }')
  [[ $verdict == met ]] || missed=$((missed + 1))
  table+=("$(printf '| %s | `%s` | %s ms | | | | ≤ %s ms | %s |' "$1" "$2" "$ms" "$4" "$verdict")")
}
web_peak() { local kb; kb=$(field maxrss_kb "$1"); ((kb > web_peak_kb)) && web_peak_kb=$kb; return 0; }
web_text() {  # DIR TASK WORD (as grep is given it) QUERY (UTF-8, URL-encoded) SHOWN
  local result
  result=$(web_run "$1" 1 "$lookup_runs" "/api/search?in=text&q=$4")
  web_peak "$result"
  measure_in "$1" "$lookup_runs" grep -c -F "$3" TARVIC.MAN
  row "$2" "varek-web /api/search?in=text&q=$5" "median=$(field median "$result")" "grep -c -F $5 TARVIC.MAN" \
    "${results[0]}" 1.5
}
# The page in headless Chromium (bench/web_keys.mjs): from a key in the search box to its
# results drawn, typing names one key at a time. Left out, with a note, where the browser or
# the browser tests' node packages are missing.
web_keys() {  # DIR KIND NAME...
  local dir=$1 kind=$2 pid line result
  shift 2
  if ! command -v node >/dev/null || [[ ! -x ${CHROMIUM:-/usr/bin/chromium-headless-shell} ||
    ! -f $root/tests/browser/node_modules/playwright-core/package.json ]]; then
    echo "bench: no headless Chromium or playwright-core: the key-to-results row is left out" >&2
    return 0
  fi
  (cd "$dir" && exec "$build/varek-web" -l. --listen 127.0.0.1:0) >"$data/web_keys.out" 2>&1 &
  pid=$!
  for _ in $(seq 100); do
    line=$(head -n 1 "$data/web_keys.out")
    [[ -n $line ]] && break
    sleep 0.05
  done
  [[ $line =~ ^varek-web:\ serving\ (http://[^ ]+)/$ ]] || { kill "$pid"; die "varek-web did not start: $line"; }
  result=$(node "$root/bench/web_keys.mjs" "${BASH_REMATCH[1]}" "$@") || { kill "$pid"; die "web_keys failed"; }
  kill "$pid"
  wait "$pid" || true
  goal_row "web page, key to results drawn, $kind, p95" "headless Chromium, one key at a time" \
    "$(field p95 "$result")" 60
}
for manual in "$large" "$prose"; do
  kind="$large_mb MB dense"
  [[ $manual == "$prose" ]] && kind="$large_mb MB prose"
  web_peak_kb=0
  web_names=()
  mapfile -t web_names < <(tr -d '\r' <"$manual/TARVIC.MDF" | sed '1,/^# INDEX LIST$/d' | sed 's/^[^:]*: *//; s/ .*//' |
    awk '{ n[NR] = $0 } END { for (i = 0; i < 10; i++) print n[1 + int(i * (NR - 1) / 9)] }')
  name_paths=()
  entry_paths=()
  for name in "${web_names[@]}"; do
    name_paths+=("/api/search?q=${name%%[0-9]*}" "/search?q=%5E$name")
    entry_paths+=("/m/TARVIC/$name" "/n/$name")
  done
  name_paths+=("/api/search?q=%E3%83%8F%E3%83%B3%E3%83%89%E3%83%AB")  # ハンドル
  web_result=$(web_run "$manual" 8 "$web_requests" "${name_paths[@]}")
  web_peak "$web_result"
  goal_row "web names search, $kind, 8 clients, p95" "varek-web /api/search?q=tvName…" "$(field p95 "$web_result")" 20
  goal_row "web ready to answer after start, $kind" "varek-web -l.; GET /" "$(field ready "$web_result")" 200
  web_result=$(web_run "$manual" 8 "$web_requests" "${entry_paths[@]}")
  web_peak "$web_result"
  goal_row "web entry page, $kind, 8 clients, p95" "varek-web /m/TARVIC/NAME" "$(field p95 "$web_result")" 20
  web_text "$manual" "web text search, first page, $kind, rare word" "${web_names[4]}" "${web_names[4]}" "${web_names[4]}"
  web_text "$manual" "web text search, first page, $kind, common word" int int int
  web_text "$manual" "web text search, first page, $kind, Japanese word" "$text_word_ja" \
    %E3%83%8F%E3%83%B3%E3%83%89%E3%83%AB ハンドル
  [[ $manual == "$large" ]] && web_keys "$manual" "$kind" "${web_names[@]}"
  web_verdict=$(awk -v k="$web_peak_kb" 'BEGIN { print (k <= 65536 ? "met" : "MISSED") }')
  [[ $web_verdict == met ]] || missed=$((missed + 1))
  table+=("$(printf '| peak memory (max. resident set) | `varek-web`, %s, all of the above | %.2f MB | | | | ≤ 64 MB | %s |' \
    "$kind" "$(awk -v k="$web_peak_kb" 'BEGIN { print k / 1024 }')" "$web_verdict")")
done

# Two editions compared: the prose manual and the same text on pages of another length (every
# page break moved), which must compare equal, against counting the lines of both; and the
# comparison's peak memory, which must not hold the two texts.
edition=$data/q$large_mb
mkdir -p "$edition"
if [[ ! -f $edition/TARVIC.MAN || ! -f $edition/stamp || $(cat "$edition/stamp") != "$(head -n 1 "$prose/stamp")" ]]; then
  rm -f "$edition/stamp"
  "$build/gen_manual" "$edition/TARVIC.MAN" "$large_mb" prose 41 >/dev/null || die "gen_manual failed"
  head -n 1 "$prose/stamp" >"$edition/stamp"
fi
(cd "$edition" && "$build/mkmdf" >/dev/null 2>mkmdf.err) || die "mkmdf failed in $edition: $(cat "$edition/mkmdf.err")"
warm "$edition/TARVIC.MAN" "$edition/TARVIC.MDF"
compare_status=0
compare_out=$("$build/varek" --compare "$prose" "$edition" 2>&1) || compare_status=$?
[[ $compare_status == 0 && -z $compare_out ]] ||
  die "the two editions do not compare equal (status $compare_status): $(head -c 500 <<<"$compare_out")"
measure_in "$data" "$lookup_runs" "$build/varek" --compare "p$large_mb" "q$large_mb" ::: \
  wc -l "p$large_mb/TARVIC.MAN" "q$large_mb/TARVIC.MAN"
row "two editions compared, $large_mb MB prose each, pages of 58 and 41 lines" \
  "varek --compare p$large_mb q$large_mb" "${results[0]}" "wc -l p$large_mb/TARVIC.MAN q$large_mb/TARVIC.MAN" \
  "${results[1]}" 3.0
compare_kb=$(field maxrss_kb "${results[0]}")
compare_verdict=$(awk -v k="$compare_kb" 'BEGIN { print (k <= 65536 ? "met" : "MISSED") }')
[[ $compare_verdict == met ]] || missed=$((missed + 1))
table+=("$(printf '| peak memory (max. resident set) | `varek --compare`, two %s MB editions | %.2f MB | | | | ≤ 64 MB | %s |' \
  "$large_mb" "$(awk -v k="$compare_kb" 'BEGIN { print k / 1024 }')" "$compare_verdict")")

# varek-lsp on the manual of prose, the real text's layout (39,500 entries), driven over a pipe
# as an editor drives it (bench/lsp_load): how soon initialize is answered after the start,
# the 95th percentile of hover, completion and signature help over 200 names of the manual in
# turn, and the server's peak memory over all of that.
lsp_names=$data/lsp-names.txt
tr -d '\r' <"$prose/TARVIC.MDF" | sed '1,/^# INDEX LIST$/d' | sed 's/^[^:]*: *//; s/ .*//' |
  awk '{ n[NR] = $0 } END { for (i = 0; i < 200; i++) print n[1 + int(i * (NR - 1) / 199)] }' >"$lsp_names"
lsp_result=$("$build/lsp_load" -n "$((lookup_runs * 10))" -f "$lsp_names" -C "$prose" -- "$build/varek-lsp" -l.) ||
  die "lsp_load failed"
[[ $(field errors "$lsp_result") == 0 && $(field signatures "$lsp_result") -gt 0 ]] ||
  die "varek-lsp answered without a result: $lsp_result"
lsp_kind="$large_mb MB prose"
goal_row "lsp initialize answered after start, $lsp_kind" "varek-lsp -l." "$(field initialize "$lsp_result")" 200
goal_row "lsp hover, $lsp_kind, p95" "textDocument/hover" "$(field hover_p95 "$lsp_result")" 5
goal_row "lsp completion, $lsp_kind, p95" "textDocument/completion" "$(field completion_p95 "$lsp_result")" 5
goal_row "lsp signature help, $lsp_kind, p95" "textDocument/signatureHelp" "$(field signature_p95 "$lsp_result")" 5
lsp_kb=$(field maxrss_kb "$lsp_result")
lsp_verdict=$(awk -v k="$lsp_kb" 'BEGIN { print (k <= 49152 ? "met" : "MISSED") }')
[[ $lsp_verdict == met ]] || missed=$((missed + 1))
table+=("$(printf '| peak memory (max. resident set) | `varek-lsp`, %s, all of the above | %.2f MB | | | | ≤ 48 MB | %s |' \
  "$lsp_kind" "$(awk -v k="$lsp_kb" 'BEGIN { print k / 1024 }')" "$lsp_verdict")")

# Peak memory of mkmdf and of text mode, which read the whole manual: bounded whatever its size
# (a few buffers and chunks or segments in flight), at most 16 MB. Each is measured alone, in
# the same way, since a resident set counts from that of the measuring process.
rss_cap_kb=16384
rss_row() {  # TASK COMMAND... (run in each of the manuals)
  local task=$1 big small_kb verdict
  shift
  measure_in "$small" "$runs" "$@"
  small_kb=$(field maxrss_kb "${results[0]}")
  for big in "$large" "$prose"; do
    measure_in "$big" "$runs" "$@"
    local kb
    kb=$(field maxrss_kb "${results[0]}")
    verdict=$(awk -v a="$kb" -v b="$small_kb" -v cap="$rss_cap_kb" 'BEGIN { print (a <= cap && b <= cap ? "met" : "MISSED") }')
    [[ $verdict == met ]] || missed=$((missed + 1))
    table+=("$(printf '| %s | `%s`, %s | %.2f MB | the same, %s MB dense | %.2f MB | | ≤ %d MB | %s |' "$task" "${*//$build\//}" \
      "$(basename "$big")" "$(awk -v k="$kb" 'BEGIN { print k / 1024 }')" "$small_mb" \
      "$(awk -v k="$small_kb" 'BEGIN { print k / 1024 }')" $((rss_cap_kb / 1024)) "$verdict")")
  done
}
rss_row "peak memory (max. resident set)" "$build/mkmdf"
rss_row "peak memory (max. resident set)" "$build/varek" -t -l. int

echo "Manuals: $large/TARVIC.MAN, $large_mb MB dense ($(sed -n 2p "$large/stamp")), index"
echo "$(wc -c <"$large/TARVIC.MDF") bytes; $prose/TARVIC.MAN, $large_mb MB prose ($(sed -n 2p "$prose/stamp")),"
echo "index $(wc -c <"$prose/TARVIC.MDF") bytes."
echo "Page cache: \"read back\": the files dropped from it (posix_fadvise DONTNEED, by dd iflag=nocache"
echo "count=0) and read once with cat before timing; \"just written\": a fresh cp of them. Every command"
echo "runs once untimed first. Locale C. Medians of $runs runs (index build) and $lookup_runs runs"
echo "(lookups); the commands of each row run interleaved. $(nproc) CPUs in the affinity mask (mkmdf and"
echo "varek -t take up to 4 threads on a manual of 64 MB or more, 2 from 32 MB), $(uname -sr);"
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)."
echo
echo "| Task | Ours | Median | Compared with | Median | Ratio | Target | |"
echo "|---|---|---|---|---|---|---|---|"
printf '%s\n' "${table[@]}"
echo
echo "Completion: \`varek $complete_prefix<Tab>\` in bash, $complete_count names offered: $complete_ms ms"
echo "(its \`varek -k '^$complete_prefix'\` alone: $complete_lookup_ms ms); target under 100 ms: $complete_verdict."
echo

# The microbenchmarks of the shared text code, when Google Benchmark was found.
for micro in text_reader_bench index_scan_bench; do
  if [[ -x $build/$micro ]]; then
    "$build/$micro" --benchmark_min_time="$micro_time" 2>/dev/null |
      awk '/^BM_/ { rate = $0; sub(/.*bytes_per_second=/, "", rate); printf "%-28s %s\n", $1, rate }' ||
      die "$micro failed"
  fi
done
echo
if ((missed > 0)); then
  echo "$missed target(s) missed."
else
  echo "All targets met."
fi
