#!/usr/bin/env bash
# Runs the varek commands that the README shows in its sections "Quick start" and "Daily use"
# against the sample manuals, and fails on one that finds nothing.
#
# The commands are taken from the code blocks of those sections (lines indented by four spaces,
# or inside ``` fences): a line that begins with `varek `, `../varek ` (the quick start's, run in
# build/demo) or NAME=value assignments and then `varek `. Its comment begins at two or more
# blanks followed by '#'. A line with `<Tab>` shows the completion and is left out; every other
# line of those blocks is not a varek command and is left out too.
#
# Each command runs through bash in a directory of the sample manuals (tools/make-sample.sh),
# with VAREK naming it as the README's `export VAREK=~/manuals` does, VCHARSET=UTF-8 (the
# README's keywords are UTF-8) and its output to a pipe. It must write something to standard
# output, nothing to standard error, and end with status 0; and each of its keyword arguments,
# run alone with the same switches, must find something too, so that one keyword of several
# cannot find nothing unseen.
#
# Usage: readme_examples.sh VAREK MKMDF [REPO]    (REPO defaults to this script's repository)
set -u
if [[ $# -lt 2 || $# -gt 3 ]]; then
  echo "usage: readme_examples.sh VAREK MKMDF [REPO]" >&2
  exit 2
fi
mkmdf_bin=$(realpath "$2")
repo=${3:-$(cd "$(dirname "$0")/.." && pwd)}
sections=("Quick start" "Daily use")

# varek runs as a copy of its own, so that no index file beside the built one is searched.
T=$(mktemp -d "${TMPDIR:-/tmp}/varek-readme.XXXXXX")
trap 'rm -rf "$T"' EXIT
mkdir "$T/bin" && cp "$1" "$T/bin/varek" || exit 1
varek_bin=$T/bin/varek
if ! sh "$repo/tools/make-sample.sh" "$T/manuals" "$mkmdf_bin" >"$T/make-sample.log" 2>&1; then
  cat "$T/make-sample.log" >&2
  exit 1
fi

# The commands of one section $1 of the README, one a line, comments removed.
commands() {
  SECTION=$1 awk '
    /^## / { inside = (substr($0, 4) == ENVIRON["SECTION"]); fence = 0; next }
    !inside { next }
    /^```/ { fence = !fence; next }
    {
      if (fence) line = $0
      else if (/^    /) line = substr($0, 5)
      else next
      if (line ~ /<Tab>/) next
      if (line !~ /^([A-Za-z_][A-Za-z0-9_]*=[^ ]* +)*(\.\.\/)?varek /) next
      sub(/  +#.*$/, "", line)
      print line
    }' "$repo/README.md"
}

# The varek that the commands run: the built one, with each keyword argument also run alone.
# Writes what went wrong to $T/problems.
varek() {
  local arg
  local -a switches=() keywords=()
  for arg; do
    case $arg in
      --help | --version) keywords=(); break ;;
      [-/]*) switches+=("$arg") ;;
      *) keywords+=("$arg") ;;
    esac
  done
  if ((${#keywords[@]} > 1)); then
    for arg in "${keywords[@]}"; do
      [[ -n $("$varek_bin" "${switches[@]}" "$arg" 2>/dev/null | head -c 1) ]] ||
        echo "  the keyword '$arg' alone finds nothing" >>"$T/problems"
    done
  fi
  "$varek_bin" "$@"
}
../varek() { varek "$@"; }

failed=0 total=0
for section in "${sections[@]}"; do
  mapfile -t lines < <(commands "$section")
  if ((${#lines[@]} == 0)); then
    echo "--- FAIL: no varek command found in the README's section '$section'"
    failed=$((failed + 1))
    continue
  fi
  for line in "${lines[@]}"; do
    total=$((total + 1))
    : >"$T/problems"
    (cd "$T/manuals" && unset MAN VALIAS VPAGER PAGER && export VAREK=$T/manuals VCHARSET=UTF-8 &&
      eval "$line") >"$T/out" 2>"$T/err"
    status=$?
    [[ -s $T/out ]] || echo "  it printed nothing" >>"$T/problems"
    [[ -s $T/err ]] && echo "  standard error: $(head -c 300 "$T/err")" >>"$T/problems"
    ((status == 0)) || echo "  status $status" >>"$T/problems"
    if [[ -s $T/problems ]]; then
      echo "--- FAIL ($section): $line"
      cat "$T/problems"
      failed=$((failed + 1))
    fi
  done
done
echo "README examples: $((total - failed)) of $total found something"
((failed == 0))
