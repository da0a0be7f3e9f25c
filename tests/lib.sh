# Helpers sourced by every end-to-end case script.

# Standard input with every LF turned into CR LF.
crlf() { sed 's/$/\r/'; }

# Standard input (UTF-8) in Shift-JIS.
sjis() { iconv -f UTF-8 -t CP932; }

# Standard input (UTF-8) in Shift-JIS with CR LF line ends.
sjis_crlf() { iconv -f UTF-8 -t CP932 | sed 's/$/\r/'; }

# Lists the files left in a directory, one per line, sorted ("(empty)" when none).
left_in() { local l; l=$(ls -A "$1" | LC_ALL=C sort); echo "${l:-(empty)}"; }

# Writes the worked example manual SAMPLE.MAN (189 bytes, CR LF) into the current directory.
sample_man() {
  printf '%s\r\n' "Sample Library Reference" "" "NAME" "    alpha, beta - compute things" \
    "SYNOPSIS" "" "                 - 1 -" "Sample Library Reference" "" "    int alpha(int n);" \
    "NAME" "    gamma - other things" "" >SAMPLE.MAN
}

# Writes its index SAMPLE.MDF; $1 (optional) replaces the skip section's lines.
sample_mdf() {
  local skip=${1-$'$BLANK_ONLY\n$PAGE_NUMBER\nSample Library Reference'}
  { echo "SAMPLE.MAN"; echo "# SKIP DATA"; [[ -n $skip ]] && printf '%s\n' "$skip"
    echo "# INDEX LIST"
    echo "     28    8 : alpha beta - compute things"
    echo "    155    3 : gamma - other things"; } | crlf >SAMPLE.MDF
}

# Runs "$@" and shows its standard output and error with the scratch path $T written as "$T".
masked() {
  local s
  "$@" >"$T/.masked_out" 2>"$T/.masked_err"
  s=$?
  sed "s#$T#\$T#g" "$T/.masked_out"
  sed "s#$T#\$T#g" "$T/.masked_err" >&2
  return $s
}

# Runs "$@" with standard output on a pseudo-terminal (discarded); passes its standard error
# through and returns its status.
on_tty() {
  local cmd
  cmd=$(printf '%q ' "$@")
  rm -f "$T/.tty_status"
  SHELL=/bin/bash script -qec "$cmd 2>'$T/.tty_err'; echo \$? >'$T/.tty_status'" /dev/null >/dev/null 2>&1 </dev/null
  cat "$T/.tty_err" >&2
  return "$(cat "$T/.tty_status" 2>/dev/null || echo 125)"
}

# Runs "$@" with standard output on a pseudo-terminal and writes what reached the terminal, byte
# for byte (the terminal's output processing is off, so a LF stays a LF), to standard output;
# passes its standard error through and returns its status.
tty_out() {
  local cmd
  cmd=$(printf '%q ' "$@")
  rm -f "$T/.tty_status"
  SHELL=/bin/bash script -qec "stty -opost -echo; $cmd 2>'$T/.tty_err'; echo \$? >'$T/.tty_status'" /dev/null 2>/dev/null </dev/null
  cat "$T/.tty_err" >&2
  return "$(cat "$T/.tty_status" 2>/dev/null || echo 125)"
}

# Runs "$@" with standard error on a pseudo-terminal and standard output into a file: writes
# that file to standard output and what reached the terminal (its output processing off, so a
# LF stays a LF) to standard error; returns its status.
tty_err() {
  local cmd
  cmd=$(printf '%q ' "$@")
  rm -f "$T/.tty_status"
  SHELL=/bin/bash script -qec "stty -opost -echo; $cmd >'$T/.tty_stdout'; echo \$? >'$T/.tty_status'" /dev/null \
    >"$T/.tty_term" 2>/dev/null </dev/null
  cat "$T/.tty_stdout"
  cat "$T/.tty_term" >&2
  return "$(cat "$T/.tty_status" 2>/dev/null || echo 125)"
}

# Runs "$@" with standard output and error on one pseudo-terminal and writes what reached it,
# byte for byte, to standard output; returns its status.
tty_both() {
  local cmd
  cmd=$(printf '%q ' "$@")
  rm -f "$T/.tty_status"
  SHELL=/bin/bash script -qec "stty -opost -echo; $cmd; echo \$? >'$T/.tty_status'" /dev/null 2>/dev/null </dev/null
  return "$(cat "$T/.tty_status" 2>/dev/null || echo 125)"
}

# Writes a pager script to $T/pager that logs each file name it is given (with $T masked) and
# the file's content to $T/pager.log, then exits with status ${1:-0}.
make_pager() {
  cat >"$T/pager" <<PAGER
#!/bin/sh
for f in "\$@"; do
  printf 'file: %s\n' "\$f" | sed "s#$T#\\\$T#g" >>"$T/pager.log"
  ls -l "\$f" | cut -c1-10 >>"$T/pager.log"
  cat "\$f" >>"$T/pager.log"
done
exit ${1:-0}
PAGER
  chmod +x "$T/pager"
}

# Runs "$@" with the fault-injection library preloaded ($FAULT_INJECT; the FAULT_* variables of
# tests/fault_inject.cpp, set for the call, choose the faults). A sanitizer's runtime then does
# not come first in the load order, which it is told to accept.
faulty() {
  env LD_PRELOAD="$FAULT_INJECT" ASAN_OPTIONS="verify_asan_link_order=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}" "$@"
}
