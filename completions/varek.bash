# bash completion for varek: the names of index entries, manual:keyword and the switches.
#
# The names come from varek itself (`varek -k '^PREFIX'` through a pipe), so that the
# directories, aliases, wildcards and letter case of a lookup and of its completion agree; only
# the manual names offered before a ':' are gathered here, from the same directories.

# Picks, from the lines of `varek -k` on standard input, the names of the names field that
# begin with $VAREK_KEY (in ASCII letter case when $VAREK_FOLD is 1), each once, led by
# $VAREK_MANUAL. Run with LC_ALL=C: it compares bytes. With $VAREK_SJIS 1 the lines are
# Shift-JIS and a letter is folded only where it begins a character; otherwise varek has
# converted them and a '?' stands for a character it could not convert: such names are left
# out, as are names with a NUL byte, which no command line can hold. Only names with a space
# on both sides count, as a lookup needs them.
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
  manual = ENVIRON["VAREK_MANUAL"]; n = length(key); if (fold) key = up(key)
}
{
  sub(/^[^:]*:/, ""); sub(/-.*/, "")
  k = split($0, w, / /)
  for (i = 2; i < k; i++) {
    if (w[i] == "" || seen[w[i]]++ || index(w[i], "\0") || (!sjis && index(w[i], "?"))) continue
    h = substr(w[i], 1, n)
    if ((fold ? up(h) : h) == key) print manual w[i]
  }
}'

# Sets REPLY to the character set varek reads keywords in and converts what it lists to:
# VCHARSET when set, else the locale's codeset unless it is ASCII or a Shift-JIS one. Empty
# means the manuals' own bytes.
_varek_charset() {
  if [[ -v VCHARSET ]]; then REPLY=$VCHARSET; return; fi
  REPLY=$(locale charmap 2>/dev/null)
  case ${REPLY^^} in ANSI_X3.4-1968 | *SJIS* | *SHIFT*JIS* | CP932 | WINDOWS-31J) REPLY= ;; esac
}

# Prints the names that complete the word $1 ([manual:]prefix): $2 is 1 when letter case is
# folded, the rest the varek command with the switches of the command line.
_varek_names() {
  local word=$1 fold=$2 manual= key=$1 sjis=1 REPLY
  shift 2
  if [[ $word == *:* ]]; then manual=${word%%:*}: key=${word#*:}; fi
  _varek_charset
  [[ $REPLY ]] && sjis=0
  VCHARSET=$REPLY "$@" -k "$manual^$key" 2>/dev/null |
    VAREK_KEY=$key VAREK_FOLD=$fold VAREK_SJIS=$sjis \
      VAREK_MANUAL=$manual LC_ALL=C awk "$_varek_names_awk"
}

# Prints "name:" for each alias of VALIAS and each index file (*.MDF in any letter case, its
# base name in lower case) that begins with $1 in any letter case, each once. $2: the varek
# program; $3: 1 when -l is on the line, $4 its directory. varek cannot list these, so the
# directories are those it searches: -l<dir> alone, or VAREK (else MAN), its own directory
# (symbolic links resolved) and the current directory; an empty directory is the current one.
_varek_manuals() {
  local prefix=${1,,} rest=${VALIAS-} name f d shopts
  local -a dirs names
  if [[ $3 == 1 ]]; then
    dirs=("${4:-.}")
  else
    if [[ -v VAREK ]]; then dirs=("${VAREK:-.}"); elif [[ -v MAN ]]; then dirs=("${MAN:-.}"); fi
    f=$(readlink -f -- "$2") && dirs+=("${f%/*}/")
    dirs+=(.)
  fi
  # The pairs of VALIAS as varek reads them: name:manual separated by ',', up to the first
  # pair with an empty name or manual.
  while [[ $rest == [!:]*:* ]]; do
    name=${rest%%:*} rest=${rest#*:}
    [[ -z $rest || $rest == ,* ]] && break
    names+=("$name")
    [[ $rest == *,* ]] || break
    rest=${rest#*,}
  done
  local -
  set +f
  shopts=$(shopt -p nullglob dotglob failglob)
  shopt -s nullglob
  shopt -u dotglob failglob
  for d in "${dirs[@]}"; do
    for f in "$d"/*.[Mm][Dd][Ff]; do
      f=${f##*/}
      [[ -f $d/$f && ${#f} -gt 4 ]] && names+=("${f:0:-4}")
    done
  done
  eval "$shopts"
  local -A seen
  for name in "${names[@]}"; do
    [[ ${name,,} == "$prefix"* && -z ${seen[${name,,}]-} ]] || continue
    seen[${name,,}]=1
    [[ $name == *[a-z]* ]] || name=${name,,}
    printf '%s:\n' "$name"
  done
}

_varek() {
  local cur words cword
  if declare -F _init_completion >/dev/null; then
    _init_completion -n : || return
  else
    # Without bash-completion: the word before the cursor and the words of the line, split
    # at blanks only (bash's own words break manual:keyword at the ':').
    cur=${COMP_LINE:0:COMP_POINT}
    cur=${cur##*[[:space:]]}
    read -ra words <<<"$COMP_LINE"
  fi

  if [[ $cur =~ ^-[kicKIC]*[lL] ]]; then
    local head=${BASH_REMATCH[0]} d
    COMPREPLY=()
    while IFS= read -r d; do COMPREPLY+=("$head$d"); done < <(compgen -d -S / -- "${cur#"$head"}")
    compopt -o filenames -o nospace # quoted as file names are
    return
  fi
  if [[ $cur == -* ]]; then
    COMPREPLY=($(compgen -W '-k -i -c -l' -- "$cur"))
    [[ ${COMPREPLY[*]} == -l ]] && compopt -o nospace
    return
  fi
  [[ $cur == /* ]] && return # a word led by '/' is a switch to varek

  # The varek the shell would run, and the switches on the line as varek reads them.
  local prog=${words[0]/#\~\//$HOME/} fold=1 lset=0 ldir= w s
  local -a switches
  prog=$(type -P -- "$prog") || return
  for w in "${words[@]:1}"; do
    [[ $w == [-/]* ]] || continue
    switches+=("$w")
    s=${w:1}
    while [[ $s ]]; do
      case ${s:0:1} in
        [cC]) fold=0 ;;
        [iI]) fold=1 ;;
        [lL]) lset=1 ldir=${s:1}; break ;;
      esac
      s=${s:1}
    done
  done

  # One candidate a line (read this way, not with mapfile, which reads a pipe a byte at a time).
  local IFS=$'\n' -
  set -f
  COMPREPLY=($(_varek_names "$cur" "$fold" "$prog" "${switches[@]}"))
  [[ $cur == *:* ]] || COMPREPLY+=($(_varek_manuals "$cur" "$prog" "$lset" "$ldir"))
  [[ ${#COMPREPLY[@]} == 1 && ${COMPREPLY[0]} == *: ]] && compopt -o nospace

  # The part up to the last ':' is not part of the word bash replaces.
  if declare -F __ltrim_colon_completions >/dev/null; then
    __ltrim_colon_completions "$cur"
  elif [[ $cur == *:* && $COMP_WORDBREAKS == *:* ]]; then
    local colon_word=${cur%"${cur##*:}"}
    COMPREPLY=("${COMPREPLY[@]#"$colon_word"}")
  fi
} && complete -F _varek varek
