#!/bin/sh
# Makes the bundled sample manuals in DIR as the programs read them (Shift-JIS, CR LF line
# ends), then builds the index of the Tarvic manual there with mkmdf. The GRAFIX manual comes
# with a hand-written index of its own.
#
# Usage: make-sample.sh DIR [MKMDF]    (MKMDF defaults to build/mkmdf of this repository)
set -eu
repo=$(cd "$(dirname "$0")/.." && pwd)
if [ $# -lt 1 ] || [ $# -gt 2 ]; then
  echo "usage: make-sample.sh DIR [MKMDF]" >&2
  exit 2
fi
dir=$1
mkmdf=${2:-$repo/build/mkmdf}
case $mkmdf in /*) ;; *) mkmdf=$(pwd)/$mkmdf ;; esac
if [ ! -x "$mkmdf" ]; then
  echo "make-sample.sh: no mkmdf program at $mkmdf (build it first: make)" >&2
  exit 1
fi
mkdir -p "$dir"

# UTF-8 with LF in, Shift-JIS with CR LF out; sed works on bytes in the C locale.
to_dos() {
  iconv -f UTF-8 -t CP932 "$repo/sample/$1" >"$dir/$2.tmp"
  LC_ALL=C sed 's/$/\r/' "$dir/$2.tmp" >"$dir/$2"
  rm -f "$dir/$2.tmp"
}
to_dos tarvic.man.txt TARVIC.MAN
to_dos grafix.man.txt GRAFIX.MAN
to_dos grafix.mdf.txt GRAFIX.MDF

cd "$dir"
"$mkmdf"
