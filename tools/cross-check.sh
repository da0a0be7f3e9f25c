#!/usr/bin/env bash
# Builds both programs and the unit tests for other processors with Debian's cross compilers,
# runs the unit tests and the end-to-end cases under qemu-user, and checks that mkmdf and varek
# give the bytes of the native build on the sample manuals and on a generated manual.
#
#   tools/cross-check.sh [ARCH...]      (default: aarch64 s390x; the native build is build/)
#
# aarch64 is little-endian, s390x big-endian. The target programs are linked statically and
# run through qemu-ARCH by name, so no binfmt_misc registration and no target libraries are
# needed. GoogleTest is built for the target from Debian's googletest source package. varek-web
# is left out (-DVAREK_WEB=OFF): the target has no libmicrohttpd to link statically, and its
# pages need the CP932 conversion that a static cross build cannot load; so is varek-lsp
# (-DVAREK_LSP=OFF), whose every answer needs that conversion too. Run as
# root on Debian, the script installs the packages it needs; otherwise it names them. Build
# directories: build-cross-ARCH/. CROSS_MB sets the size of the generated manual (default 4).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
arches=("$@")
((${#arches[@]} > 0)) || arches=(aarch64 s390x)
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
native=${NATIVE_BUILD:-build}
mb=${CROSS_MB:-4}
gtest_source=/usr/src/googletest

die() {
  echo "cross-check: $*" >&2
  exit 1
}

# The Debian packages: a cross compiler per processor, qemu-user, GoogleTest's sources.
missing=""
for arch in "${arches[@]}"; do
  case $arch in
    aarch64 | s390x) ;;
    *) die "unknown processor '$arch' (aarch64 or s390x)" ;;
  esac
  command -v "$arch-linux-gnu-g++" >/dev/null 2>&1 || missing="$missing g++-$arch-linux-gnu"
  command -v "qemu-$arch" >/dev/null 2>&1 || case $missing in *qemu-user*) ;; *) missing="$missing qemu-user" ;; esac
done
[[ -f $gtest_source/CMakeLists.txt ]] || missing="$missing googletest"
command -v iconv >/dev/null 2>&1 || missing="$missing libc-bin"
if [[ -n $missing ]]; then
  if [[ $(id -u) == 0 ]] && command -v apt-get >/dev/null 2>&1; then
    echo "Installing:$missing" >&2
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq && apt-get install -y -qq $missing >/dev/null || die "apt-get failed"
  else
    die "missing packages; install these first:$missing"
  fi
fi

# The native build, whose outputs the targets must reproduce, with the manual generator.
sh tools/ensure-deps.sh
cmake -S . -B "$native" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVAREK_BENCH=ON >/dev/null
cmake --build "$native" -j "$jobs" --target mkmdf varek gen_manual >/dev/null

# The inputs compared: the two sample manuals and a generated one, each indexed in a
# directory of its own.
work=$(mktemp -d "${TMPDIR:-/tmp}/varek-cross.XXXXXX")
trap 'rm -rf "$work"' EXIT
inputs=$work/in
mkdir -p "$inputs/samples" "$inputs/generated"
sh tools/make-sample.sh "$inputs/samples" "$native/mkmdf" >/dev/null
rm -f "$inputs/samples/TARVIC.MDF"
# An edition of the Tarvic sample whose synopses name their parameters otherwise.
mkdir "$inputs/edition"
LC_ALL=C sed 's/dst/dest/g' "$inputs/samples/TARVIC.MAN" >"$inputs/edition/TARVIC.MAN"
"$native/gen_manual" "$inputs/generated/TARVIC.MAN" "$mb" >/dev/null

# Runs the programs of directory $1 (through emulator $2, empty for none) over copies of the
# inputs in $3: every index, a few lookups (pages, listings, folded and not) and the comparison
# of the Tarvic sample with an edition of it.
outputs() {
  local bin=$1 emu=$2 out=$3
  # The C locale: the bytes then depend on no locale of the host (a native run could convert
  # for a UTF-8 one, which the target's C library cannot load).
  local run=(env LC_ALL=C)
  [[ -n $emu ]] && run+=("$emu")
  cp -R "$inputs/." "$out/"
  (cd "$out/samples" && "${run[@]}" "$bin/mkmdf" >mkmdf.out 2>&1)
  (cd "$out/generated" && "${run[@]}" "$bin/mkmdf" >mkmdf.out 2>&1)
  local name
  name=$(tr -d '\r' <"$out/generated/TARVIC.MDF" | sed '1,/^# INDEX LIST$/d' | sed -n '100s/^[^:]*: *//p' | cut -d' ' -f1)
  (cd "$out/samples" && env -u VCHARSET "${run[@]}" "$bin/varek" - -l. strcpy >strcpy.out 2>&1;
    env -u VCHARSET "${run[@]}" "$bin/varek" -k -l. str >str.out 2>&1;
    env -u VCHARSET "${run[@]}" "$bin/varek" - -l. grafix:version >version.out 2>&1 || true)
  (cd "$out/edition" && "${run[@]}" "$bin/mkmdf" >mkmdf.out 2>&1;
    env -u VCHARSET "${run[@]}" "$bin/varek" --compare ../samples/TARVIC.MDF TARVIC.MDF >compare.out 2>&1 || true)
  (cd "$out/generated" && env -u VCHARSET "${run[@]}" "$bin/varek" - -l. "$name" >page.out 2>&1;
    env -u VCHARSET "${run[@]}" "$bin/varek" -k -l. socketopen >listing.out 2>&1;
    env -u VCHARSET "${run[@]}" "$bin/varek" -kc -l. SocketOpen >exact.out 2>&1 || true)
}

# The end-to-end cases that cannot pass under qemu-user for reasons of the emulation alone:
# Debian's cross C libraries have no gconv modules of the target, so varek's iconv knows no
# terminal character set (every case with a VCHARSET conversion, and the hints, whose names go
# to a UTF-8 terminal); and the lost exec failure
# of posix_spawn (above) hides "Can't execute shell". The pager's signal case fails about one run
# in ten under qemu-user alone (varek's wait for the signalled pager there sometimes ends before
# the pager does; never in native runs), so it is left to those. The comparison's cases write in
# a UTF-8 locale: the comparison's bytes are compared with the native build's below instead.
qemu_skips="charset/conversion charset/locale charset/not-installed charset/pager-and-errors hardening/arguments hardening/manuals \
  hardening/terminal varek/hints varek/pager-failures varek/pager-signals compare/pairs"

mkdir "$work/native"
outputs "$root/$native" "" "$work/native"

for arch in "${arches[@]}"; do
  build=build-cross-$arch
  mkdir -p "$build"
  cat >"$build/toolchain.cmake" <<EOT
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR $arch)
set(CMAKE_CXX_COMPILER $arch-linux-gnu-g++)
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-$arch)
EOT
  echo "== $arch: build"
  { cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/$build/toolchain.cmake" -Wno-dev \
      -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVAREK_GTEST_SOURCE="$gtest_source" -DVAREK_WEB=OFF -DVAREK_LSP=OFF &&
    cmake --build "$build" -j "$jobs"; } >"$build/build.log" 2>&1 ||
    { tail -50 "$build/build.log"; die "$arch: the build failed (all of it in $build/build.log)"; }
  emu=$(command -v "qemu-$arch")
  echo "== $arch: unit tests under qemu"
  # qemu-user runs a vfork-style clone as a fork, so glibc's posix_spawn cannot hand an exec
  # failure (E2BIG here) back to the parent, which sees the child's status 127 instead: the
  # one test of that is left to native runs. The statically linked C library of the target
  # reads the host's locale files, which are not made for it, so no UTF-8 locale can be set
  # and the test of the locale's codeset is left to native runs too, with the tests that convert
  # through iconv (the builder's Shift-JIS texts, the output's conversion across pieces, and the
  # core's catalog, entry text and folding tests, which write their fixtures in UTF-8 and
  # convert them to Shift-JIS), which has no modules for the target.
  "$emu" "$build/unit_tests" --gtest_brief=1 \
    --gtest_filter=-Platform.ShellRunsAndQuotes:Platform.LocaleCodeset:Build.HeadingsAreTheShiftJisBytes:Build.ShiftJisMessages:Output.FilterThenConversionAcrossPieces:Catalog.*:EntryText.*:Fold.*
  echo "== $arch: end-to-end cases under qemu"
  E2E_EMULATOR=$emu E2E_SKIP="$qemu_skips" bash tests/run_cases.sh "$build/varek" "$build/mkmdf"
  echo "== $arch: the native build's bytes"
  mkdir "$work/$arch"
  outputs "$root/$build" "$emu" "$work/$arch"
  diff -r "$work/native" "$work/$arch" || die "$arch gives other bytes than the native build"
  echo "$arch: same bytes as the native build"
done
echo "cross-check: ${arches[*]} passed"
