#!/usr/bin/env bash
# Drives completions/varek.bash and completions/_varek in real interactive shells inside tmux:
# bash with bash-completion, bash without it, and zsh -f with compinit. Each case types a
# command line, presses Tab and compares the line that results and the matches listed with
# what is expected, in all three shells.
#
# Usage: run.sh VAREK [CASE-PATTERN]; DEBUG=1 shows the last screen of each shell, KEEP=1
# leaves the scratch directory and the tmux server (socket $T/tmux.sock) for a look. For the
# cases of an installed varek, the program is built for a prefix and installed there: in
# $VAREK_STAGE when set (the build is kept, and only redone where the sources changed), else in
# the scratch directory; VAREK_CXX names the compiler for it.
set -u
varek_bin=$(realpath "$1") filter=${2:-}
src=$(cd "$(dirname "$0")/../.." && pwd)
bash_completion=/usr/share/bash-completion/bash_completion
wait_limit=100 # polls of 0.05 s before a shell counts as hung

missing=""
command -v tmux >/dev/null || missing="$missing tmux"
command -v zsh >/dev/null || missing="$missing zsh"
[[ -f $bash_completion ]] || missing="$missing bash-completion"
if [[ -n $missing ]]; then
  echo "completion tests need these packages:$missing (make check installs them as root)" >&2
  exit 1
fi

T=$(mktemp -d "${TMPDIR:-/tmp}/varek-completion.XXXXXX")
sock=$T/tmux.sock
trap '[[ -n ${KEEP:-} ]] && exit; tm kill-server 2>/dev/null; sleep 0.1; rm -rf "$T"' EXIT
source "$src/tests/lib.sh"

# The fixture: two manuals in the manual directory (one index named in lower case), a third
# beside the varek program, a fourth in a directory for -l, and a directory without any.
mkdir -p "$T/man" "$T/bin" "$T/other" "$T/empty" "$T/work/sub dir" "$T/link"
cp "$varek_bin" "$T/bin/varek"
index() { # FILE TITLE "names|description"...
  local file=$1 title=$2 entry
  shift 2
  { printf '%s\n# SKIP DATA\n# INDEX LIST\n' "$title"
    for entry; do printf '%7d%5d : %s - %s\n' 0 1 "${entry%%|*}" "${entry#*|}"; done
  } | sjis_crlf >"$file"
}
index "$T/man/TARVIC.MDF" TARVIC.MAN 'strcpy strncpy|文字列をコピーする' 'strlen|文字列の長さ: 数える' \
  'strcat|文字列をつなぐ - 後ろに' 'StrUpper|大文字にする' 'memcpy memmove|メモリをコピーする' \
  '文字列長 文字数|日本語の名前' 'version|版'
# A name with a byte pair that no character set holds, beside a name that converts.
printf '%7d%5d : %s - %s\r\n' 0 1 $'str\x85\x40bad strtok' 'split' >>"$T/man/TARVIC.MDF"
index "$T/man/grafix.mdf" GRAFIX.MAN 'gline|線を引く' 'version|版' 'strokeText|文字を描く'
index "$T/bin/LOCAL.MDF" LOCAL.MAN 'localtime|時刻'
index "$T/other/OTHER.MDF" OTHER.MAN 'strdup|複製'
# Names that the shell would take apart, expand or run unless completion quotes them: entries
# of ZOO.MDF, index files and aliases. Each begins with its own letter, so that the letter
# completes it alone. A file in work/ matches the glob name, a file 'pwned' is what any of
# them would leave behind if it ran.
hostile_names=('a$(touch${IFS}pwned)x' 'b`touch${IFS}pwned`x' "c'q\"d" 'd;touch${IFS}pwned' 'e&f|g'
  'f<g>h' 'g?[x]*' $'h\tt' '~root' '=ls' 'i!x' 'j${IFS}' 'k\n')
mkdir -p "$T/more/hostile" "$T/more/switchy" "$T/more/my dir" "$T/more/~/sub" "$T/more/\$D"
for name in "${hostile_names[@]}"; do printf '%7d%5d : %s - %s\r\n' 0 1 "$name" hostile; done |
  { printf 'ZOO.MAN\r\n# SKIP DATA\r\n# INDEX LIST\r\n'; cat; } >"$T/more/hostile/ZOO.MDF"
cp "$T/more/hostile/ZOO.MDF" "$T/more/hostile/m\$(touch\${IFS}pwned)x.MDF"
cp "$T/more/hostile/ZOO.MDF" "$T/more/hostile/n'q\"d;x.mdf"
: >"$T/work/gzxy"
# Manual names led by '-' or '/' beside one that completion offers.
index "$T/more/switchy/-dash.MDF" DASH.MAN 'zeta|z'
index "$T/more/switchy/zz.MDF" ZZ.MAN 'zeta|z'
# Quoted -l directories, a '~' inside -l and a directory named $D.
index "$T/more/my dir/KW.MDF" KW.MAN 'kwalpha|a'
index "$T/more/~/sub/KW.MDF" KW.MAN 'kwtilde|a'
index "$T/more/\$D/KW.MDF" KW.MAN 'kwdollar|a'
# 10,000 aliases (120 KB, near the most that one variable of the environment can hold), for
# the time a Tab takes with them.
for ((i = 0; i < 10000; i++)); do printf 'a%04d:TARVIC,' "$i"; done |
  { printf 'export VALIAS='; cat; echo; } >"$T/valias.sh"
: >"$T/man/NOTES.TXT"
mkdir "$T/man/FOLDER.MDF"

# An installed layout, as `make install` leaves it: a varek built for a prefix and installed
# there, so that, run from <prefix>/bin, it searches <prefix>/share/varek in place of its own
# directory. Manuals in that data directory, in one named in VAREK and in the current
# directory, and one beside the installed program, which it does not search.
stage=${VAREK_STAGE:-$T/more/stage}
prefix=$stage/prefix
if ! { cmake -S "$src" -B "$stage/build" -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_TESTING=OFF \
  ${VAREK_CXX:+-DCMAKE_CXX_COMPILER="$VAREK_CXX"} && cmake --build "$stage/build" -j "$(nproc)" &&
  cmake --install "$stage/build"; } >"$T/stage.log" 2>&1; then
  cat "$T/stage.log" >&2
  echo "completion: could not install varek under $prefix" >&2
  exit 1
fi
data=$prefix/share/varek
# What goes into a kept stage is removed with the scratch directory.
trap '[[ -n ${KEEP:-} ]] && exit; tm kill-server 2>/dev/null; sleep 0.1
  rm -f "$data/QUARTZ.MDF" "$prefix/bin/QUIET.MDF"; rm -rf "$T"' EXIT
mkdir -p "$T/more/q" "$T/more/qcwd"
index "$data/QUARTZ.MDF" QUARTZ.MAN 'quartzname|データ'
index "$T/more/q/QUILL.MDF" QUILL.MAN 'quillname|環境'
index "$T/more/qcwd/QUEUE.MDF" QUEUE.MAN 'queuename|現在'
index "$prefix/bin/QUIET.MDF" QUIET.MAN 'quietname|プログラムの隣'

cat >"$T/bashinit" <<INIT
[[ \$1 == bc ]] && source $bash_completion
source $src/completions/varek.bash
bind 'set show-all-if-ambiguous on'
varek() { printf '[%s]' "\$@" >$T/args.new && mv $T/args.new $T/args; }
bind -x '"\C-t": printf "%s\n" "\$READLINE_LINE" >$T/line.new && mv $T/line.new $T/line'
PS1='@@ '
INIT
cat >"$T/zshinit" <<INIT
fpath=($src/completions \$fpath)
autoload -Uz compinit && compinit -u -D
unsetopt listambiguous
zstyle ':completion:*' verbose no
dump_line() { print -r -- "\$BUFFER" >$T/line.new && mv $T/line.new $T/line }
zle -N dump_line && bindkey '^T' dump_line
varek() { printf '[%s]' "\$@" >$T/args.new && mv $T/args.new $T/args }
PS1='@@ '
INIT

# tmux commands run with the shells' clean environment: a new window takes that of its client.
tm() { env -i PATH="$T/bin:/usr/bin:/bin" HOME="$T" TERM=xterm LANG=C.UTF-8 tmux -u -S "$sock" "$@"; }
# Waits for file $1 to appear.
await() {
  local n=0
  until [[ -e $1 ]]; do
    ((++n > wait_limit)) && return 1
    sleep 0.05
  done
}
# The screen of window $1 once it stops changing.
screen() {
  local a b n=0
  a=$(tm capture-pane -p -t "$1")
  while :; do
    sleep 0.05
    b=$(tm capture-pane -p -t "$1")
    [[ $a == "$b" ]] && break
    a=$b
    ((++n > wait_limit)) && break
  done
  printf '%s\n' "$a"
}

# The shells start in work/, where a name run by mistake would leave its file.
shells=(bash bash-plain zsh)
tm -f /dev/null new-session -d -c "$T/work" -x 200 -y 50 -n bash 'bash --norc --noprofile -i'
tm new-window -d -c "$T/work" -n bash-plain 'bash --norc --noprofile -i'
tm new-window -d -c "$T/work" -n zsh 'zsh -f -i'
tm send-keys -t bash -l "source $T/bashinit bc" && tm send-keys -t bash Enter
tm send-keys -t bash-plain -l "source $T/bashinit" && tm send-keys -t bash-plain Enter
tm send-keys -t zsh -l "source $T/zshinit" && tm send-keys -t zsh Enter

passed=0 failed=0
# In shell $1, in $T/work with VAREK set to $T/man, runs SETUP $2, types LINE $3 and Tab, and
# sets got_line to the line that results and took to the milliseconds till then; 1 when the
# shell does not answer.
complete_in() {
  local sh=$1 setup=$2 line=$3 start
  rm -f "$T/line" "$T/ready" "$T/args" "$T/work/pwned"
  tm send-keys -t "$sh" C-e C-u
  tm send-keys -t "$sh" -l "cd $T/work; unset VALIAS VCHARSET MAN; export VAREK=$T/man PATH=$T/bin:/usr/bin:/bin; $setup; printf '\\033[H\\033[2J'; : >$T/ready"
  tm send-keys -t "$sh" Enter
  await "$T/ready" || { echo "--- FAIL [$sh] $line: the shell did not run the setup"; return 1; }
  tm send-keys -t "$sh" -l "$line"
  start=$(date +%s%N)
  tm send-keys -t "$sh" Tab C-t
  await "$T/line" || { echo "--- FAIL [$sh] $line: no answer"; return 1; }
  took=$((($(date +%s%N) - start) / 1000000))
  got_line=$(<"$T/line")
}

# check SETUP LINE EXPECTED-LINE EXPECTED-MATCHES: in each shell, runs SETUP, types LINE and
# Tab; the line must then read EXPECTED-LINE and the matches listed (sorted, blank-separated)
# be EXPECTED-MATCHES.
check() {
  local setup=$1 line=$2 want_line=$3 want_list=$4 sh got_line got_list took
  [[ -n $filter && $line != *$filter* ]] && return
  for sh in "${shells[@]}"; do
    complete_in "$sh" "$setup" "$line" || { ((++failed)); continue; }
    got_list=$(screen "$sh" | grep -v '^@@' | tr -s ' ' '\n' | grep -v '^$' | LC_ALL=C sort | tr '\n' ' ')
    got_list=${got_list% }
    if [[ $got_line == "$want_line" && $got_list == "$want_list" && ! -e $T/work/pwned ]]; then
      ((++passed))
    else
      ((++failed))
      echo "--- FAIL [$sh] setup: $setup; typed: $line"
      echo "  line:    got '$got_line', want '$want_line'"
      echo "  matches: got '$got_list', want '$want_list'"
      [[ -e $T/work/pwned ]] && echo "  and it ran a command that the line holds"
    fi
  done
}

# check_run SETUP LINE ARGUMENT...: in each shell, runs SETUP, types LINE, Tab and Enter; the
# line must have been completed, and the command must have run varek (a function that records
# its arguments) with exactly the ARGUMENTs, and nothing else.
check_run() {
  local setup=$1 line=$2 sh got_line took got_args want_args= w
  [[ -n $filter && $line != *$filter* ]] && return
  for w in "${@:3}"; do want_args+="[$w]"; done
  for sh in "${shells[@]}"; do
    complete_in "$sh" "$setup" "$line" || { ((++failed)); continue; }
    tm send-keys -t "$sh" Enter
    if await "$T/args"; then
      got_args=$(<"$T/args")
    else
      # The line was left in an open quote, or the shell still runs what it holds: C-c ends
      # that (and drops the keys typed after it, so the next case waits for it).
      got_args='(varek did not run)'
      tm send-keys -t "$sh" C-c
      sleep 0.5
    fi
    if [[ $got_line != "$line" && $got_args == "$want_args" && ! -e $T/work/pwned ]]; then
      ((++passed))
    else
      ((++failed))
      echo "--- FAIL [$sh] setup: $setup; typed: $line"
      echo "  line:      '$got_line'"
      echo "  arguments: got '$got_args', want '$want_args'"
      [[ -e $T/work/pwned ]] && echo "  and it ran a command that the name holds"
    fi
  done
}

# check_time SETUP LINE MS: in each shell, runs SETUP, types LINE and Tab; the line must change
# within MS milliseconds.
check_time() {
  local setup=$1 line=$2 limit=$3 sh got_line took
  [[ -n $filter && $line != *$filter* ]] && return
  for sh in "${shells[@]}"; do
    if complete_in "$sh" "$setup" "$line" && [[ $got_line != "$line" ]] && ((took <= limit)); then
      ((++passed))
      [[ -n ${DEBUG:-} ]] && echo "[$sh] $line: $took ms"
    else
      ((++failed))
      echo "--- FAIL [$sh] setup: $setup; typed: $line: line '${got_line-}' after ${took-?} ms, limit $limit ms"
    fi
  done
}
source "$src/tests/completion/cases.sh"
[[ -n ${DEBUG:-} ]] && for sh in "${shells[@]}"; do echo "== $sh"; screen $sh; done
echo "completion: $passed passed, $failed failed"
[[ $failed == 0 ]]
