#!/usr/bin/env bash
# Builds the Debian source and binary packages from the release tarball of the committed tree
# in DIR (emptied first), checks them with lintian and prints the path of the binary package.
# DEB_BUILD_OPTIONS (nocheck, parallel=N, ...) passes through to the build.
#
# Usage: deb.sh [DIR]    (DIR defaults to build/deb of this repository)
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
if [[ $# -gt 1 ]]; then
  echo "usage: deb.sh [DIR]" >&2
  exit 2
fi
out=${1:-$repo/build/deb}
rm -rf "$out"
mkdir -p "$out"
out=$(cd "$out" && pwd)

tarball=$(bash "$repo/tools/dist.sh" "$out")
name=$(basename "$tarball" .tar.gz)
version=${name#varek-}
tar -xzf "$tarball" -C "$out"
src=$out/$name
# The package's upstream version is the project version; a changelog left behind is a mistake.
package_version=$(cd "$src" && dpkg-parsechangelog -SVersion)
if [[ ${package_version%-*} != "$version" ]]; then
  echo "deb.sh: debian/changelog is at $package_version, the project at $version:" \
    "add a changelog entry (dch -v $version-1)" >&2
  exit 1
fi
cp "$tarball" "$out/varek_$version.orig.tar.gz"

(cd "$src" && dpkg-buildpackage -us -uc)
arch=$(dpkg --print-architecture)
# lintian keeps its temporary files in DIR: in the temporary directory it leaves some behind.
# (The build itself keeps the host's: its tests run as another user there when run as root.)
mkdir -p "$out/lintian-tmp"
TMPDIR="$out/lintian-tmp" lintian --fail-on error,warning "$out/varek_${package_version}_$arch.changes"
rm -rf "$out/lintian-tmp"
echo "$out/varek_${package_version}_$arch.deb"
