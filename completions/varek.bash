# bash completion for varek: the names of index entries, manual:keyword and the switches.
#
# The names come from varek itself (`varek -k '^PREFIX'` through a pipe), and so do the index
# files whose names are offered before a ':' (`varek --manuals`), so that the directories, their
# order, aliases, wildcards and letter case of a lookup and of its completion agree.
#
# Every name goes to the line quoted here for the shell (printf %q, or for the quotes the word
# was begun with), with bash-completion loaded or not: readline's own quoting of file names
# (compopt -o filenames) leaves backquotes and a leading '~' as they are and adds a '/' to a
# name that is also a directory here. Nothing typed is ever evaluated: the words of the line
# are unquoted by hand, as the shell would unquote them.

# Picks, from the lines of `varek -k` on standard input, the names of the names field that
# begin with $VAREK_KEY (in ASCII letter case when $VAREK_FOLD is 1), each once, led by
# $VAREK_MANUAL, without their first $VAREK_SKIP bytes. Run with LC_ALL=C: it compares bytes.
# With $VAREK_SJIS 1 the lines are Shift-JIS and a letter is folded only where it begins a
# character; otherwise varek has converted them and a '?' stands for a character it could not
# convert: such names are left out, as are names with a NUL byte, which no command line can
# hold. Only names with a space on both sides count, as a lookup needs them.
_varek_names_awk='
function up(s,   r, i, c, t) {
  if (!sjis) return toupper(s)
  for (i = 1; i <= length(s); i++) {
    c = substr(s, i, 1); t = substr(s, i + 1, 1)
    if ((c >= "\201" && c <= "\237" || c >= "\340" && c <= "\374") &&
        t >= "\100" && t <= "\374" && t != "\177") { r = r c t; i++ } else r = r toupper(c)
  }
  return r
}
BEGIN {
  key = ENVIRON["VAREK_KEY"]; fold = ENVIRON["VAREK_FOLD"] == 1; sjis = ENVIRON["VAREK_SJIS"] == 1
  manual = ENVIRON["VAREK_MANUAL"]; skip = ENVIRON["VAREK_SKIP"] + 1
  n = length(key); if (fold) key = up(key)
}
{
  sub(/^[^:]*:/, ""); sub(/-.*/, "")
  k = split($0, w, / /)
  for (i = 2; i < k; i++) {
    if (w[i] == "" || seen[w[i]]++ || index(w[i], "\0") || (!sjis && index(w[i], "?"))) continue
    h = substr(w[i], 1, n)
    if ((fold ? up(h) : h) == key) print substr(manual w[i], skip)
  }
}'

# Sets REPLY to the character set varek reads keywords in and converts what it lists to:
# VCHARSET when set, else the locale's codeset unless it is ASCII or a Shift-JIS one. Empty
# means the manuals' own bytes.
_varek_charset() {
  if [[ -v VCHARSET ]]; then REPLY=$VCHARSET; return; fi
  REPLY=$(locale charmap 2>/dev/null)
  # A locale that is not installed reads as ASCII; varek then takes the codeset from its name
  # (after the '.', up to an '@'), and so do we.
  if [[ $REPLY == ANSI_X3.4-1968 ]]; then
    local name=${LC_ALL:-${LC_CTYPE:-$LANG}}
    if [[ $name == *.* ]]; then REPLY=${name#*.} REPLY=${REPLY%%@*}; fi
  fi
  case ${REPLY^^} in ANSI_X3.4-1968 | *SJIS* | *SHIFT*JIS* | CP932 | WINDOWS-31J) REPLY= ;; esac
}

# Prints the names that complete the word $1 ([manual:]prefix), without their first $2 bytes:
# $3 is 1 when letter case is folded, the rest the varek command with the switches of the
# command line.
_varek_names() {
  local word=$1 skip=$2 fold=$3 manual= key=$1 sjis=1 REPLY
  shift 3
  if [[ $word == *:* ]]; then manual=${word%%:*}: key=${word#*:}; fi
  _varek_charset
  [[ $REPLY ]] && sjis=0
  VCHARSET=$REPLY "$@" -k "$manual^$key" 2>/dev/null |
    VAREK_KEY=$key VAREK_FOLD=$fold VAREK_SJIS=$sjis \
      VAREK_MANUAL=$manual VAREK_SKIP=$skip LC_ALL=C awk "$_varek_names_awk"
}


# Prints the names of the aliases of VALIAS that begin with $VAREK_KEY in ASCII letter case.
# The pairs as varek reads them, in one pass over the pieces between commas: a name runs up to
# the next ':' (commas included), its manual from there to the next ','; the list ends at the
# first pair with an empty name or manual, or without a ':'. Run with LC_ALL=C.
_varek_aliases_awk='
BEGIN {
  n = split(ENVIRON["VALIAS"], p, ","); key = tolower(ENVIRON["VAREK_KEY"])
  for (i = 1; i <= n; i++) {
    c = index(p[i], ":")
    if (!c) { name = name p[i] ","; continue }
    name = name substr(p[i], 1, c - 1)
    if (name == "" || c == length(p[i])) break
    if (index(tolower(name), key) == 1) print name
    name = ""
  }
}'

# Prints the base names of the index files (*.MDF in any letter case, without the extension)
# in the lines of `varek --manuals` on standard input. A line begins with the index file's path
# as varek names it, in raw bytes, then a tab: the path runs up to the first ".MDF" and tab,
# its base name from its last '/'. Run with LC_ALL=C.
_varek_index_names_awk='
{
  i = index(tolower($0), ".mdf\t")
  if (i < 2) next
  name = substr($0, 1, i - 1); sub(/.*\//, "", name)
  if (name != "") print name
}'

# Prints "name:" for each alias of VALIAS and each index file (its base name, in lower case
# when it holds no lower-case letter) that begins with $1 in any letter case, each once,
# without its first $2 characters. The rest is the varek command with the switches of the
# command line: varek names the index files itself (`varek --manuals '$1*:'`, in search order),
# so that they come from the directories of a lookup: -l<dir> alone, or VAREK (else MAN), its
# own directory (for the installed varek, the data directory in its place) and the current
# one. The manual part makes varek read only the index files that begin with $1; but when an
# alias has that name, varek would take the alias: then it lists them all. A name led by '-'
# or '/' would make a switch, not a keyword: it is left out.
_varek_manuals() {
  local prefix=${1,,} skip=$2 select=$1*: name
  shift 2
  local -a names
  local - IFS=$'\n'
  set -f
  names=($(VAREK_KEY=$prefix LC_ALL=C awk "$_varek_aliases_awk"))
  for name in "${names[@]}"; do [[ ${name,,} == "$prefix*" ]] && select=; done
  names+=($(VCHARSET= "$@" --manuals ${select:+"$select"} 2>/dev/null |
    LC_ALL=C awk "$_varek_index_names_awk"))
  set +f
  local -A seen
  for name in "${names[@]}"; do
    [[ ${name,,} == "$prefix"* && $name != [-/]* && -z ${seen[${name,,}]-} ]] || continue
    seen[${name,,}]=1
    [[ $name == *[a-z]* ]] || name=${name,,}
    printf '%s:\n' "${name:skip}"
  done
}

# Sets REPLY to the shell word $1 with its quoting removed as the shell removes it when the
# command runs: backslashes, '...', "..." and $'...'; nothing is expanded, so a '~' or a '$VAR'
# stays as typed. _varek_open is left at the quote still open at the end (', " or $ for $'),
# else empty.
_varek_unquote() {
  local s=$1 c n=${#1} i r= q= body
  for ((i = 0; i < n; i++)); do
    c=${s:i:1}
    if [[ $q == "'" ]]; then
      if [[ $c == "'" ]]; then q=; else r+=$c; fi
    elif [[ $q == '"' ]]; then
      if [[ $c == '"' ]]; then
        q=
      elif [[ $c == '\' && ${s:i+1:1} == [\$\`\"\\] ]]; then
        r+=${s:i+1:1}
        ((++i))
      elif [[ $c == '\' && ${s:i+1:1} == $'\n' ]]; then
        ((++i))
      else
        r+=$c
      fi
    elif [[ $c == '$' && ${s:i+1:1} == "'" ]]; then
      # $'...': its escapes as the shell reads them.
      body= q=$
      ((++i))
      while ((++i < n)); do
        c=${s:i:1}
        [[ $c == "'" ]] && { q=; break; }
        body+=$c
        [[ $c == '\' ]] && ((++i < n)) && body+=${s:i:1}
      done
      r+=${body@E}
    elif [[ $c == [\'\"] ]]; then
      q=$c
    elif [[ $c == '$' && ${s:i+1:1} == '"' ]]; then
      : # $"...": a translated text, which the shell leaves as it stands without a catalogue
    elif [[ $c == '\' ]]; then
      ((++i))
      [[ ${s:i:1} == $'\n' ]] || r+=${s:i:1}
    else
      r+=$c
    fi
  done
  REPLY=$r _varek_open=$q
}

# Sets _varek_words to the words of the command line text $1 as typed (quotes kept), split at
# the blanks that are not quoted; when the text ends in such a blank the last word is empty.
_varek_split() {
  local s=$1 c n=${#1} i w= q= started=
  _varek_words=()
  for ((i = 0; i < n; i++)); do
    c=${s:i:1}
    if [[ -z $q && $c == [[:blank:]$'\n'] ]]; then
      [[ $started ]] && _varek_words+=("$w")
      w= started=
      continue
    fi
    w+=$c started=1
    if [[ $q == [\'$] ]]; then
      [[ $c == "'" ]] && q=
      [[ $q == $ && $c == '\' ]] && ((++i < n)) && w+=${s:i:1}
    elif [[ $q == '"' ]]; then
      [[ $c == '"' ]] && q=
      [[ $c == '\' ]] && ((++i < n)) && w+=${s:i:1}
    elif [[ $c == '$' && ${s:i+1:1} == "'" ]]; then
      q=$ w+="'"
      ((++i))
    elif [[ $c == [\'\"] ]]; then
      q=$c
    elif [[ $c == '\' ]]; then
      ((++i < n)) && w+=${s:i:1}
    fi
  done
  _varek_words+=("$w")
}

# Quotes each element of COMPREPLY for the shell, to follow text that leaves quote $1 open
# (', ", $ for $'...', empty for none): what the shell then hands to varek is the name.
_varek_quote() {
  local out
  case $1 in
    "'") COMPREPLY=("${COMPREPLY[@]//\'/\'\\\'\'}") ;;
    '$') COMPREPLY=("${COMPREPLY[@]//\\/\\\\}") && COMPREPLY=("${COMPREPLY[@]//\'/\\\'}") ;;
    '"')
      COMPREPLY=("${COMPREPLY[@]//\\/\\\\}")
      COMPREPLY=("${COMPREPLY[@]//\$/\\\$}")
      COMPREPLY=("${COMPREPLY[@]//\`/\\\`}")
      COMPREPLY=("${COMPREPLY[@]//\"/\\\"}")
      # A '!' in double quotes would keep a backslash: it stands outside them.
      COMPREPLY=("${COMPREPLY[@]//!/\"\\!\"}")
      ;;
    *)
      ((${#COMPREPLY[@]})) || return
      printf -v out '%q\n' "${COMPREPLY[@]}"
      local IFS=$'\n' -
      set -f
      COMPREPLY=($out)
      ;;
  esac
}

_varek() {
  local cur words cword
  # bash-completion completes what follows a redirection itself.
  if declare -F _init_completion >/dev/null; then
    _init_completion -n : || return
  fi

  # The words of the line as the shell will hand them to varek, and the word before the
  # cursor. Of that word, bash replaces only what follows its last word break (COMP_WORDBREAKS,
  # an open quote), $2: the part before it stays, and the candidates leave it out.
  local -a after
  local typed before open skip bytes i w
  _varek_split "${COMP_LINE:COMP_POINT}"
  after=("${_varek_words[@]}")
  [[ ${COMP_LINE:COMP_POINT:1} == [[:blank:]] ]] || after=("${after[@]:1}")
  _varek_split "${COMP_LINE:0:COMP_POINT}"
  typed=${_varek_words[-1]}
  words=()
  for ((i = 0; i < ${#_varek_words[@]} - 1; i++)); do
    _varek_unquote "${_varek_words[i]}"
    words+=("$REPLY")
  done
  for i in "${after[@]}"; do
    _varek_unquote "$i"
    words+=("$REPLY")
  done
  _varek_unquote "$typed"
  cur=$REPLY
  before=
  ((${#2} < ${#typed})) && before=${typed:0:${#typed}-${#2}}
  _varek_unquote "$before"
  open=$_varek_open skip=${#REPLY}
  _varek_bytes "$REPLY"
  bytes=$REPLY

  if [[ $cur =~ ^-[kicatKICAT]*[lL] ]]; then
    local head=${BASH_REMATCH[0]} d dot=
    # A '~' after -l is a directory's name: compgen would take it for the home directory.
    [[ ${cur#"$head"} == \~* ]] && dot=./
    COMPREPLY=()
    while IFS= read -r d; do
      d=$head${d#"$dot"}
      COMPREPLY+=("${d:skip}")
    done < <(compgen -d -S / -- "$dot${cur#"$head"}")
    compopt -o filenames -o nospace # quoted as file names are
    return
  fi
  if [[ $cur == -* ]]; then
    COMPREPLY=()
    for w in $(compgen -W '-k -t -a -i -c -l --manuals --help --version' -- "$cur"); do COMPREPLY+=("${w:skip}"); done
    [[ ${COMPREPLY[*]} == -l ]] && compopt -o nospace
    return
  fi
  [[ $cur == /* ]] && return # a word led by '/' is a switch to varek

  # The varek the shell would run, and the switches on the line as varek reads them.
  local prog=${words[0]} fold=1 s
  local -a switches
  [[ ${_varek_words[0]} == '~/'* ]] && prog=$HOME/${prog#\~/}
  prog=$(type -P -- "$prog") || return
  for w in "${words[@]:1}"; do
    [[ $w == [-/]* ]] || continue
    # Whole arguments that would make varek print something else than the names.
    [[ $w == --help || $w == --version || $w == --manuals ]] && continue
    switches+=("$w")
    s=${w:1}
    while [[ $s ]]; do
      case ${s:0:1} in
        [cC]) fold=0 ;;
        [iI]) fold=1 ;;
        [lL]) break ;; # the rest is the directory
      esac
      s=${s:1}
    done
  done

  # One candidate a line (read this way, not with mapfile, which reads a pipe a byte at a time).
  local IFS=$'\n' -
  set -f
  COMPREPLY=($(_varek_names "$cur" "$bytes" "$fold" "$prog" "${switches[@]}"))
  [[ $cur == *:* ]] || COMPREPLY+=($(_varek_manuals "$cur" "$skip" "$prog" "${switches[@]}"))
  _varek_quote "$open"
  [[ ${#COMPREPLY[@]} == 1 && ${COMPREPLY[0]} == *: ]] && compopt -o nospace
} && complete -F _varek varek

# Sets REPLY to the length of $1 in bytes.
_varek_bytes() {
  local LC_ALL=C
  REPLY=${#1}
}
