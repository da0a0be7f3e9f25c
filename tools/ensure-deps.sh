#!/bin/sh
# Makes sure the build tools are present: installs them with apt-get when run as root on a
# Debian-like system, otherwise names the packages to install. With the argument "bench" it also
# wants Google Benchmark, for the microbenchmarks of `make bench`.
missing=""
command -v cmake >/dev/null 2>&1 || missing="$missing cmake"
command -v g++ >/dev/null 2>&1 || missing="$missing g++"
command -v make >/dev/null 2>&1 || missing="$missing make"
[ -f /usr/include/gtest/gtest.h ] || missing="$missing libgtest-dev"
command -v groff >/dev/null 2>&1 || missing="$missing groff-base"
if [ "${1-}" = bench ] && [ ! -f /usr/include/benchmark/benchmark.h ]; then
  missing="$missing libbenchmark-dev"
fi
[ -z "$missing" ] && exit 0
if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null 2>&1; then
  echo "Installing:$missing" >&2
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq && apt-get install -y -qq $missing >/dev/null || exit 1
  exit 0
fi
echo "Missing build tools. Install these packages first:$missing" >&2
exit 1
