#!/usr/bin/env bash
# Drives the built varek-lsp from real editors, headless, over the sample manuals (both of
# them, every entry, as tools/make-sample.sh makes them): Neovim (nvim --headless with
# nvim_test.lua) and Emacs with eglot (emacs --batch with eglot_test.el). Each opens a C file
# that calls strcpy and memcpy, asks for hover, completion and signature help as the editor
# asks for them, and checks what comes back; Neovim also rebuilds the index with mkmdf while
# the server runs and finds the entry that the rebuild added.
#
# Usage: run.sh VAREK-LSP MKMDF
# Ends with 0 when both editors passed, 77 (skipped, for CTest) when neither editor is
# installed, 1 otherwise. Every editor run is bounded by a timeout.
set -euo pipefail
[[ $# == 2 ]] || { echo "usage: run.sh VAREK-LSP MKMDF" >&2; exit 2; }
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
lsp=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
mkmdf=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
# How long one editor may take for its whole script.
editor_timeout=60

have_nvim=false have_emacs=false
command -v nvim >/dev/null && have_nvim=true
command -v emacs >/dev/null && emacs --batch --eval "(require 'eglot)" >/dev/null 2>&1 && have_emacs=true
if ! $have_nvim && ! $have_emacs; then
  echo "editors: neither nvim nor emacs with eglot is installed (Debian: neovim, emacs-nox elpa-eglot): skipped"
  exit 77
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export LC_ALL=C.UTF-8 HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data \
  XDG_STATE_HOME=$work/state XDG_CACHE_HOME=$work/cache
mkdir -p "$HOME"
unset VAREK MAN VALIAS
manuals=$work/manuals
sh "$repo/tools/make-sample.sh" "$manuals" "$mkmdf" >"$work/make-sample.log" 2>&1 ||
  { cat "$work/make-sample.log" >&2; exit 1; }

# The manual as it will be after an edit: one more entry at its end, tvrebuilt, which the
# Neovim script makes current (copied over the manual, mkmdf run) while the server runs.
{
  iconv -f UTF-8 -t CP932 "$repo/sample/tarvic.man.txt"
  printf '【名前】\n  tvrebuilt - 索引を作り直したあとに現れる\n【書式】\n  int tvrebuilt(int when);\n' |
    iconv -f UTF-8 -t CP932
} | sed 's/$/\r/' >"$work/TARVIC.MAN.next"
printf 'cp %q %q && cd %q && %q >/dev/null 2>&1' "$work/TARVIC.MAN.next" "$manuals/TARVIC.MAN" "$manuals" \
  "$mkmdf" >"$work/rebuild.sh"

cat >"$work/use.c" <<'C'
#include <tvstring.h>

void copy(char *dst, const char *src, char *buf)
{
    strcpy(dst, src);
    memcpy(buf, src, 4);
    strc
    tvrebuilt(1);
}
C

export VAREK_LSP_BIN=$lsp VAREK_LSP_MANUALS=$manuals VAREK_LSP_SOURCE=$work/use.c VAREK_LSP_REBUILD=$work/rebuild.sh
failed=0
run_editor() {  # NAME COMMAND...
  local name=$1 status=0
  shift
  (cd "$work" && timeout "$editor_timeout" "$@") >"$work/$name.log" 2>&1 || status=$?
  if [[ $status == 0 ]] && grep -q "^$name: ok$" "$work/$name.log"; then
    echo "$name: ok"
  else
    echo "$name: FAILED (status $status)"
    sed 's/^/  /' "$work/$name.log"
    failed=$((failed + 1))
  fi
}
if $have_nvim; then
  run_editor nvim nvim --headless --clean -n -u NONE -c "luafile $here/nvim_test.lua"
else
  echo "nvim: not installed (Debian: neovim): skipped"
fi
if $have_emacs; then
  run_editor emacs emacs --batch -l "$here/eglot_test.el"
else
  echo "emacs: not installed with eglot (Debian: emacs-nox elpa-eglot): skipped"
fi
[[ $failed == 0 ]]
