#!/usr/bin/env bash
# The browser tests of varek-web: makes the sample manuals with MKMDF in a scratch directory and
# runs web.test.mjs (node's test runner), which serves them with VAREK-WEB on a free port of
# 127.0.0.1 and drives Debian's headless Chromium through playwright-core.
#
# Usage: run.sh VAREK-WEB MKMDF. SHOTS=DIR keeps the screenshots there: those of docs/screens/
# (start, results, entry, text; light and dark; desktop and phone) and varek-web.png of the
# entry page, docs/varek-web.png; CHROMIUM names the browser (default
# /usr/bin/chromium-headless-shell); KEEP=1 leaves the scratch directory.
# Without the browser, the font, node or the node packages it names them and exits 77, which
# CTest counts as skipped (make check installs or names them before it runs CTest).
set -u
skipped=77
if [[ $# -ne 2 ]]; then
  echo "usage: run.sh VAREK-WEB MKMDF" >&2
  exit 2
fi
web_bin=$(realpath "$1") mkmdf_bin=$(realpath "$2")
here=$(cd "$(dirname "$0")" && pwd)
src=$(cd "$here/../.." && pwd)
chromium=${CHROMIUM:-/usr/bin/chromium-headless-shell}

missing=""
command -v node >/dev/null || missing="$missing nodejs"
[[ -x $chromium ]] || missing="$missing chromium-headless-shell"
fc-list 2>/dev/null | grep -q IPAGothic || missing="$missing fonts-ipafont-gothic"
if [[ -n $missing ]]; then
  echo "browser tests need these packages:$missing (make check installs them as root)" >&2
  exit $skipped
fi
if [[ ! -f $here/node_modules/playwright-core/package.json ]]; then
  echo "browser tests need playwright-core: (cd tests/browser && npm ci) (make check does it as root)" >&2
  exit $skipped
fi

# The browser's profile and every other temporary file go into the scratch directory, which
# is removed at the end whatever happens.
T=$(mktemp -d "${TMPDIR:-/tmp}/varek-browser.XXXXXX")
trap '[[ -n ${KEEP:-} ]] && echo "kept $T" >&2 || rm -rf "$T"' EXIT
mkdir "$T/manuals" "$T/tmp" "$T/shots"
sh "$src/tools/make-sample.sh" "$T/manuals" "$mkmdf_bin" >"$T/mkmdf.log" 2>&1 ||
  { cat "$T/mkmdf.log" >&2; echo "run.sh: the sample manuals could not be made" >&2; exit 1; }
# The sample manuals alone, for the screenshots of docs/.
sh "$src/tools/make-sample.sh" "$T/sample" "$mkmdf_bin" >"$T/mkmdf.log" 2>&1 ||
  { cat "$T/mkmdf.log" >&2; echo "run.sh: the sample manuals could not be made" >&2; exit 1; }
sjis_crlf() { iconv -f UTF-8 -t CP932 | LC_ALL=C sed 's/$/\r/'; }
# The sample manuals and a manual of the system's calls (UNIX.MAN, indexed by mkmdf), where a
# name's own entry stands after entries that hold the name or list it: the ranking's cases.
sh "$src/tools/make-sample.sh" "$T/ranked" "$mkmdf_bin" >"$T/mkmdf.log" 2>&1 ||
  { cat "$T/mkmdf.log" >&2; echo "run.sh: the sample manuals could not be made" >&2; exit 1; }
{ printf '%s\n' 'Unix Reference' '' \
    '【名前】' '  a64l, l64a - base-64 の ASCII 文字列と long を変換する' '【書式】' '  long a64l(const char *s);' '' \
    '【名前】' '  pciconfig_read, pciconfig_write - PCI の設定を読み書きする' '【書式】' \
    '  int pciconfig_read(unsigned long bus, unsigned long dfn);' '' \
    '【名前】' '  pread, pwrite - 位置を指定して読み書きする' '【書式】' \
    '  ssize_t pread(int fd, void *buf, size_t count, off_t offset);' '' \
    '【名前】' '  process_vm_readv - 他のプロセスのメモリを読む' '【書式】' \
    '  ssize_t process_vm_readv(pid_t pid, const struct iovec *local);' '' \
    '【名前】' '  read - ファイルディスクリプターから読み込む' '【書式】' '  #include <unistd.h>' \
    '  ssize_t read(int fd, void *buf, size_t count);' '【解説】' '  fd から最大 count バイトを buf に読み込む。' '' \
    '【名前】' '  bcmp, bcopy, bzero, memccpy, memchr, memcmp, memcpy, memmove, memset - バイト列の操作' '【解説】'
  for i in $(seq 1 120); do printf '  バイト列を扱う関数の説明、その %d。\n' "$i"; done
  printf '%s\n' '' \
    '【名前】' '  memcpy - メモリ領域をコピーする' '【書式】' '  #include <string.h>' \
    '  void *memcpy(void *dest, const void *src, size_t n);' '【解説】' '  src から n バイトを dest にコピーする。' '' \
    '【名前】' '  strcpy, stpcpy - 文字列をコピーする' '【書式】' '  #include <string.h>' \
    '  char *strcpy(char *dest, const char *src);' '  char *stpcpy(char *dest, const char *src);' '【解説】' \
    '  src の文字列を dest にコピーする。dest は コピーを受け取るのに十分な大きさでなければ' '  ならない。' \
    '【使用例】' '    char buf[8];' '    strcpy(buf, "abc");' '【関連項目】' '  bcopy(3), memccpy(3), memcpy(3), memmove(3)'
} | sjis_crlf >"$T/ranked/UNIX.MAN"
(cd "$T/ranked" && "$mkmdf_bin" UNIX.MAN >"$T/mkmdf.log" 2>&1) ||
  { cat "$T/mkmdf.log" >&2; echo "run.sh: UNIX.MAN could not be indexed" >&2; exit 1; }
# A manual of 250 one-line entries, bulk001 to bulk250, so that a search has a second page.
{ printf 'Bulk Manual\n'
  for i in $(seq -f %03g 1 250); do printf 'bulk%s 一括の項目\n' "$i"; done; } | sjis_crlf >"$T/manuals/BULK.MAN"
# Entries begin after "Bulk Manual" CR LF (13 bytes); each line is 20 bytes in Shift-JIS.
{ printf '%s\n' BULK.MAN '# SKIP DATA' '# INDEX LIST'
  for i in $(seq 1 250); do printf '%7d%5d : bulk%03d - 一括の項目\n' $((13 + (i - 1) * 20)) 1 "$i"; done; } |
  sjis_crlf >"$T/manuals/BULK.MDF"
# A manual of 2,345 one-line entries, leaf0001 to leaf2345, so that its browse page has three
# pages. Entries begin after "Leaf Manual" CR LF (13 bytes); each line is 19 bytes.
{ printf 'Leaf Manual\n'
  for i in $(seq -f %04g 1 2345); do printf 'leaf%s 葉の項目\n' "$i"; done; } | sjis_crlf >"$T/manuals/LEAF.MAN"
{ printf '%s\n' LEAF.MAN '# SKIP DATA' '# INDEX LIST'
  for i in $(seq 1 2345); do printf '%7d%5d : leaf%04d - 葉の項目\n' $((13 + (i - 1) * 19)) 1 "$i"; done; } |
  sjis_crlf >"$T/manuals/LEAF.MDF"
# A manual of one entry, with its index written by hand: colour and bold escape
# sequences, a control byte, and a see-also name that only another manual has.
printf '%b\n' 'Color Manual' '' '【名前】' '  tint - 色を付ける' '【解説】' \
  '  \033[1m太字\033[0m と \033[31m赤い字\033[0m と \033[7m反転\033[0m、\033[1;32m緑の太字\033[0m、\001 は制御文字。' \
  '【参照】' '  strcpy' | sjis_crlf >"$T/manuals/COLOR.MAN"
# The entry begins after "Color Manual" CR LF CR LF (16 bytes) and has 6 lines.
printf '%s\n' COLOR.MAN '# SKIP DATA' '$BLANK_ONLY' '# INDEX LIST' \
  "$(printf '%7d%5d : %s' 16 6 'tint - 色を付ける')" | sjis_crlf >"$T/manuals/COLOR.MDF"

status=0
(cd "$here" && env -u VAREK -u MAN -u VALIAS TMPDIR="$T/tmp" VAREK_WEB="$web_bin" \
  MANUALS="$T/manuals" SAMPLE="$T/sample" RANKED="$T/ranked" SHOTS="$T/shots" CHROMIUM="$chromium" \
  node --test web.test.mjs) || status=$?
if [[ -n ${SHOTS:-} ]]; then
  mkdir -p "$SHOTS" && cp "$T"/shots/*.png "$SHOTS"/ 2>/dev/null
fi
exit $status
