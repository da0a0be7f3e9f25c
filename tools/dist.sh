#!/usr/bin/env bash
# Writes the release tarball varek-VERSION.tar.gz of the committed tree (HEAD) into DIR and
# prints its path. VERSION is the project version of CMakeLists.txt. Every file in it carries
# the commit's time and gzip stores no name or time of its own, so one commit always gives the
# same bytes.
#
# Usage: dist.sh [DIR]    (DIR defaults to build/ of this repository)
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd -P)
if [[ $# -gt 1 ]]; then
  echo "usage: dist.sh [DIR]" >&2
  exit 2
fi
out_dir=${1:-$repo/build}
version=$(sed -n 's/^project(varek .*VERSION \([0-9][0-9.]*\).*/\1/p' "$repo/CMakeLists.txt")
if [[ -z $version ]]; then
  echo "dist.sh: no project version in $repo/CMakeLists.txt" >&2
  exit 1
fi
# An unpacked tarball may lie inside another clone: only a clone of this tree itself will do.
top=$(git -C "$repo" rev-parse --show-toplevel 2>/dev/null || true)
if [[ $top != "$repo" ]] || ! git -C "$repo" rev-parse --verify -q HEAD >/dev/null; then
  echo "dist.sh: $repo is not a git clone with a commit; the tarball is made from one" >&2
  exit 1
fi
name=varek-$version
if [[ -n $(git -C "$repo" status --porcelain --untracked-files=no) ]]; then
  echo "dist.sh: uncommitted changes are left out of $name.tar.gz" >&2
fi

mkdir -p "$out_dir"
# Written beside the target and renamed over it, so that a failed run leaves no half tarball.
tmp=$(mktemp "$out_dir/.$name.tar.gz.XXXXXX")
trap 'rm -f "$tmp"' EXIT
git -C "$repo" -c tar.umask=022 archive --format=tar --prefix="$name/" HEAD | gzip -9 -n >"$tmp"
chmod 644 "$tmp"
mv "$tmp" "$out_dir/$name.tar.gz"
trap - EXIT
echo "$out_dir/$name.tar.gz"
