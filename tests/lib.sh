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
