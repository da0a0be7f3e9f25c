# Helpers of the hardening cases, sourced by their cmd scripts after tests/lib.sh.
#
# Each row of a battery runs one command and shows its standard output and error (through
# $ROW_SHOW, `cat -v` by default), its exit status, every file outside the temporary
# directories that it created, changed or removed, and any file it left in $T/tmp.

ROW_SHOW=${ROW_SHOW:-cat -v}
mkdir -p "$T/tmp"

# Every path under $T with its type, mode, size, modification time and link target, except
# the temporary directories ($T/tmp*) and the files the test helpers keep in $T itself.
# Directories are listed with their modification time too, so that a file made and removed
# again inside one shows; the helpers' own files live in $T, whose time is left out.
state() {
  (cd "$T" && find . -mindepth 1 \( -path './tmp*' -o -path './.*' -o -path ./pager.log \) -prune -o \
    -printf '%p\t%y %m %s %T@ %l\n' | sort)
}

# Names each path whose line differs between two state listings.
changes() {
  join -t $'\t' -a1 -a2 -e '(none)' -o 0,1.2,2.2 <(echo "$1") <(echo "$2") |
    awk -F'\t' '$2 != $3 { print ($2 == "(none)" ? "created: " : $3 == "(none)" ? "removed: " : "changed: ") $1 }'
}

# Runs "$@" as one row titled $title.
row() {
  local title=$1 before after status
  shift
  echo "== $title"
  before=$(state)
  { "$@"; } 2>&1 | $ROW_SHOW
  status=${PIPESTATUS[0]}
  after=$(state)
  echo "status $status"
  changes "$before" "$after"
  if [[ -n $(ls -A "$T/tmp") ]]; then echo "left in \$T/tmp: $(left_in "$T/tmp")"; fi
}

# Shows each run of 16 or more equal bytes in standard input as [BYTE * N].
squeeze() {
  awk '{
    out = ""; n = length($0)
    for (i = 1; i <= n; i = j) {
      c = substr($0, i, 1)
      for (j = i + 1; j <= n && substr($0, j, 1) == c; j++) {}
      out = out (j - i >= 16 ? "[" c " * " (j - i) "]" : substr($0, i, j - i))
    }
    print out
  }'
}

# N bytes from a generator seeded with 42, every byte value (NUL included) or, with a second
# argument, only the bytes not listed in it (a tr set). The generator is the minimal standard
# one (x * 16807 mod 2^31 - 1, exact in any awk's numbers), not awk's rand(), whose sequence
# differs between mawk and gawk.
random_bytes() {
  awk -v n="$1" 'BEGIN { x = 42
    for (i = 0; i < n; i++) { x = (x * 16807) % 2147483647; printf "%c", int(x / 8388608) % 256 } }' |
    if [[ -n ${2:-} ]]; then tr -d "$2"; else cat; fi
}

# $T/as-user runs its arguments as an unprivileged user when we are root, since root may read
# and write any file; as a program of its own it also runs under on_tty.
cat >"$T/as-user" <<'AS_USER'
#!/bin/sh
[ "$(id -u)" = 0 ] && exec setpriv --reuid=65534 --regid=65534 --clear-groups "$@"
exec "$@"
AS_USER
chmod +x "$T/as-user"
as_user() { "$T/as-user" "$@"; }

# Lets the unprivileged user of as_user reach $T and everything in it.
open_to_user() {
  if [[ $(id -u) == 0 ]]; then chmod 755 "$T/.." && chmod -R a+rX "$T"; fi
}
