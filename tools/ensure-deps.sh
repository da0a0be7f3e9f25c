#!/bin/sh
# Makes sure the build tools are present: installs them with apt-get when run as root on a
# Debian-like system, otherwise names the packages to install. With the argument "bench" it also
# wants Google Benchmark, for the microbenchmarks of `make bench`; with "fuzz" it also wants
# clang++ and its libFuzzer runtime, for `make fuzz` and `make fuzz-smoke`; with "test" also
# the shells and tmux that the completion tests drive.
missing=""
command -v cmake >/dev/null 2>&1 || missing="$missing cmake"
command -v g++ >/dev/null 2>&1 || missing="$missing g++"
command -v make >/dev/null 2>&1 || missing="$missing make"
[ -f /usr/include/gtest/gtest.h ] || missing="$missing libgtest-dev"
command -v groff >/dev/null 2>&1 || missing="$missing groff-base"
if [ "${1-}" = test ]; then
  command -v tmux >/dev/null 2>&1 || missing="$missing tmux"
  command -v zsh >/dev/null 2>&1 || missing="$missing zsh"
  [ -f /usr/share/bash-completion/bash_completion ] || missing="$missing bash-completion"
fi
if [ "${1-}" = bench ] && [ ! -f /usr/include/benchmark/benchmark.h ]; then
  missing="$missing libbenchmark-dev"
fi
# Whether clang++ links a libFuzzer target (the runtime comes in a package of its own).
links_fuzzer() {
  dir=$(mktemp -d) || return 1
  printf '%s\n' '#include <cstddef>' '#include <cstdint>' \
    'extern "C" int LLVMFuzzerTestOneInput(const uint8_t*, size_t) { return 0; }' >"$dir/t.cpp"
  clang++ -fsanitize=fuzzer,address,undefined "$dir/t.cpp" -o "$dir/t" >/dev/null 2>&1
  status=$?
  rm -rf "$dir"
  return $status
}
if [ "${1-}" = fuzz ]; then
  if ! command -v clang++ >/dev/null 2>&1; then
    missing="$missing clang libclang-rt-dev"
  elif ! links_fuzzer; then
    major=$(clang++ -dumpversion | cut -d. -f1)
    missing="$missing libclang-rt-$major-dev"
  fi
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
