#!/usr/bin/env bash
# Runs every command that the README's section "In the browser" and varek-web(1)'s EXAMPLES
# show, against the sample manuals in ~/manuals of a scratch home, and fails on one that does
# not work as shown.
#
# Every command runs in the scratch home with VAREK=~/manuals, as the README's quick start sets
# it. The README's commands are the lines of that section's code blocks (indented by four spaces)
# that begin with varek-web, curl or w3m, their comment (two blanks and '#') removed; the
# manual page's are the lines between .EX and .EE of its EXAMPLES, with "\-" read as "-".
# A varek-web command must print its ready line and end with status 0 on SIGTERM, with nothing
# on standard error; where it names no --listen, "--listen 127.0.0.1:0" is added, so that the
# test never depends on the default port being free (the default itself is held by the unit
# tests of the options). curl and w3m talk to a varek-web serving ~/manuals: their address
# 127.0.0.1:8637 is replaced by that server's; each must print something, write nothing to
# standard error and end with status 0, and what it prints must name strcpy or strc.
#
# Usage: examples.sh VAREK-WEB MKMDF [REPO]    (REPO defaults to this script's repository)
set -u
skipped=77
if [[ $# -lt 2 || $# -gt 3 ]]; then
  echo "usage: examples.sh VAREK-WEB MKMDF [REPO]" >&2
  exit 2
fi
web_bin=$(realpath "$1") mkmdf_bin=$(realpath "$2")
repo=${3:-$(cd "$(dirname "$0")/../.." && pwd)}
for tool in curl w3m; do
  command -v $tool >/dev/null ||
    { echo "examples.sh needs $tool (make check installs it as root)" >&2; exit $skipped; }
done

T=$(mktemp -d "${TMPDIR:-/tmp}/varek-web-examples.XXXXXX")
servers=()
cleanup() {
  local pid
  for pid in "${servers[@]}"; do kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null; done
  rm -rf "$T"
}
trap cleanup EXIT
mkdir -p "$T/home" "$T/bin" && cp "$web_bin" "$T/bin/varek-web" || exit 1
if ! sh "$repo/tools/make-sample.sh" "$T/home/manuals" "$mkmdf_bin" >"$T/make-sample.log" 2>&1; then
  cat "$T/make-sample.log" >&2
  exit 1
fi

# The README's commands of the section "In the browser".
readme_commands() {
  awk '
    /^## / { inside = (substr($0, 4) == "In the browser"); next }
    inside && /^    (varek-web|curl|w3m) / {
      line = substr($0, 5); sub(/  +#.*$/, "", line); print line
    }' "$repo/README.md"
}
# The manual page's commands of EXAMPLES.
man_commands() {
  awk '
    /^\.SH / { inside = ($2 == "EXAMPLES"); next }
    inside && /^\.EX/ { block = 1; next }
    inside && /^\.EE/ { block = 0; next }
    inside && block { gsub(/\\-/, "-"); print }' "$repo/man/varek-web.1.in"
}

# Starts the varek-web command $1 in the scratch home; sets $pid and $address ("" when it
# printed no ready line within 5 seconds).
start() {
  local line=$1 ready
  [[ $line == *--listen* ]] || line="$line --listen 127.0.0.1:0"
  (cd "$T/home" && export HOME=$T/home PATH=$T/bin:$PATH VAREK=$T/home/manuals && unset MAN VALIAS &&
    eval "exec $line") >"$T/out" 2>"$T/err" &
  pid=$!
  servers+=("$pid")
  address=""
  for _ in $(seq 50); do
    ready=$(head -n 1 "$T/out")
    if [[ $ready =~ ^varek-web:\ serving\ (http://127\.0\.0\.1:[0-9]+)/$ ]]; then
      address=${BASH_REMATCH[1]}
      return
    fi
    kill -0 "$pid" 2>/dev/null || return
    sleep 0.1
  done
}

failed=0 total=0
fail() {
  echo "--- FAIL ($1): $2"
  sed 's/^/  /' "$T/problems"
  failed=$((failed + 1))
}
mapfile -t readme < <(readme_commands)
mapfile -t manual < <(man_commands)
((${#readme[@]} > 0)) || { echo "--- FAIL: no command in the README's section 'In the browser'"; failed=1; }
((${#manual[@]} > 0)) || { echo "--- FAIL: no command in varek-web(1)'s EXAMPLES"; failed=1; }

# The server that curl and w3m talk to.
start "varek-web -l ~/manuals"
client_address=$address
[[ -n $client_address ]] || { echo "--- FAIL: varek-web -l ~/manuals does not serve: $(cat "$T/err")"; exit 1; }

for source in README "varek-web(1)"; do
  if [[ $source == README ]]; then lines=("${readme[@]}"); else lines=("${manual[@]}"); fi
  for line in "${lines[@]}"; do
    total=$((total + 1))
    : >"$T/problems"
    case $line in
      varek-web*)
        start "$line"
        if [[ -z $address ]]; then
          echo "  no ready line; standard error: $(head -c 300 "$T/err")" >>"$T/problems"
        else
          # The page serves the sample manuals.
          curl -s "$address/" | grep -q '>TARVIC<' || echo "  $address/ lists no TARVIC" >>"$T/problems"
        fi
        kill -TERM "$pid" 2>/dev/null
        wait "$pid"
        status=$?
        ((status == 0)) || echo "  status $status after SIGTERM" >>"$T/problems"
        [[ -s $T/err ]] && echo "  standard error: $(head -c 300 "$T/err")" >>"$T/problems"
        ;;
      curl* | w3m*)
        (cd "$T/home" && export HOME=$T/home && eval "${line//http:\/\/127.0.0.1:8637/$client_address}") \
          </dev/null >"$T/out" 2>"$T/err"
        status=$?
        ((status == 0)) || echo "  status $status" >>"$T/problems"
        [[ -s $T/err ]] && echo "  standard error: $(head -c 300 "$T/err")" >>"$T/problems"
        grep -q 'strc' "$T/out" || echo "  its output names no strc: $(head -c 300 "$T/out")" >>"$T/problems"
        ;;
      *)
        echo "  not a command this test knows how to run" >>"$T/problems"
        ;;
    esac
    [[ -s $T/problems ]] && fail "$source" "$line"
  done
done
echo "varek-web examples: $((total - failed)) of $total work as shown"
((failed == 0))
