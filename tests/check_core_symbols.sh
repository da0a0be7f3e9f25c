#!/usr/bin/env bash
# The core of a lookup writes nothing: the library of lookup/ must call no function of the
# output, the pager, the terminal, the temporary files or standard output and error. Lists the
# undefined symbols of its objects (nm -u) and fails on any such call.
#
# Usage: check_core_symbols.sh LIBRARY
set -euo pipefail
lib=$1
[[ -f $lib ]] || { echo "no library $lib" >&2; exit 2; }
# Function names, demangled, without their parameter lists or symbol versions.
names=$(nm -u -C "$lib" | sed -n 's/^ *U //p' | sed 's/(.*//; s/@.*//' | sort -u)
[[ -n $names ]] || { echo "nm listed no undefined symbol in $lib" >&2; exit 2; }
forbidden='^(write|writev|fwrite|printf|fprintf|vfprintf|dprintf|puts|fputs|putchar|fputc|perror|isatty|ttyname'
forbidden+='|iconv|iconv_open|popen|system|fork|vfork|execv.*|execl.*|posix_spawn.*|tcgetattr|ioctl'
forbidden+='|stdout|stderr|std::cout|std::cerr|std::basic_ostream.*'
forbidden+='|host_write_all|host_run_shell|host_std(out|err)_is_terminal|host_temp_dir|host_catch_termination'
forbidden+='|writer_.*|out_.*|message|flush_standard_output|filter_for_terminal|finish_for_terminal'
forbidden+='|convert_to_terminal|finish_to_terminal|.*temp_file.*)$'
if hits=$(grep -E "$forbidden" <<<"$names"); then
  echo "the lookup core calls what writes or shows:" >&2
  echo "$hits" >&2
  exit 1
fi
echo "core symbols: $(wc -l <<<"$names") undefined, none of output, pager or terminal"
