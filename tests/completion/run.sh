#!/usr/bin/env bash
# Drives completions/varek.bash and completions/_varek in real interactive shells inside tmux:
# bash with bash-completion, bash without it, and zsh -f with compinit. Each case types a
# command line, presses Tab and compares the line that results and the matches listed with
# what is expected, in all three shells.
#
# Usage: run.sh VAREK [CASE-PATTERN]; DEBUG=1 shows the last screen of each shell, KEEP=1
# leaves the scratch directory and the tmux server (socket $T/tmux.sock) for a look.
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
: >"$T/man/NOTES.TXT"
mkdir "$T/man/FOLDER.MDF"

cat >"$T/bashinit" <<INIT
[[ \$1 == bc ]] && source $bash_completion
source $src/completions/varek.bash
bind 'set show-all-if-ambiguous on'
bind -x '"\C-t": printf "%s\n" "\$READLINE_LINE" >$T/line'
PS1='@@ '
INIT
cat >"$T/zshinit" <<INIT
fpath=($src/completions \$fpath)
autoload -Uz compinit && compinit -u -D
unsetopt listambiguous
zstyle ':completion:*' verbose no
dump_line() { print -r -- "\$BUFFER" >$T/line }
zle -N dump_line && bindkey '^T' dump_line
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

shells=(bash bash-plain zsh)
tm -f /dev/null new-session -d -x 200 -y 50 -n bash 'bash --norc --noprofile -i'
tm new-window -d -n bash-plain 'bash --norc --noprofile -i'
tm new-window -d -n zsh 'zsh -f -i'
tm send-keys -t bash -l "source $T/bashinit bc" && tm send-keys -t bash Enter
tm send-keys -t bash-plain -l "source $T/bashinit" && tm send-keys -t bash-plain Enter
tm send-keys -t zsh -l "source $T/zshinit" && tm send-keys -t zsh Enter

passed=0 failed=0
# check SETUP LINE EXPECTED-LINE EXPECTED-MATCHES: in each shell, in $T/work with VAREK set
# to $T/man, runs SETUP, types LINE and Tab; the line must then read EXPECTED-LINE and the
# matches listed (sorted, blank-separated) be EXPECTED-MATCHES.
check() {
  local setup=$1 line=$2 want_line=$3 want_list=$4 sh got_line got_list
  [[ -n $filter && $line != *$filter* ]] && return
  for sh in "${shells[@]}"; do
    rm -f "$T/line" "$T/ready"
    tm send-keys -t "$sh" C-e C-u
    tm send-keys -t "$sh" -l "cd $T/work; unset VALIAS VCHARSET MAN; export VAREK=$T/man; $setup; printf '\\033[H\\033[2J'; : >$T/ready"
    tm send-keys -t "$sh" Enter
    await "$T/ready" || { echo "--- FAIL [$sh] $line: the shell did not run the setup"; ((++failed)); continue; }
    tm send-keys -t "$sh" -l "$line"
    tm send-keys -t "$sh" Tab C-t
    if ! await "$T/line"; then
      echo "--- FAIL [$sh] $line: no answer"; ((++failed)); continue
    fi
    got_line=$(<"$T/line")
    got_list=$(screen "$sh" | grep -v '^@@' | tr -s ' ' '\n' | grep -v '^$' | LC_ALL=C sort | tr '\n' ' ')
    got_list=${got_list% }
    if [[ $got_line == "$want_line" && $got_list == "$want_list" ]]; then
      ((++passed))
    else
      ((++failed))
      echo "--- FAIL [$sh] setup: $setup; typed: $line"
      echo "  line:    got '$got_line', want '$want_line'"
      echo "  matches: got '$got_list', want '$want_list'"
    fi
  done
}
source "$src/tests/completion/cases.sh"
[[ -n ${DEBUG:-} ]] && for sh in "${shells[@]}"; do echo "== $sh"; screen $sh; done
echo "completion: $passed passed, $failed failed"
[[ $failed == 0 ]]
