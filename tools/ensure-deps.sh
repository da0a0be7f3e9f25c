#!/bin/sh
# Makes sure the build tools are present: installs them with apt-get when run as root on a
# Debian-like system, otherwise names the packages to install. With the argument "bench" it also
# wants Google Benchmark, for the microbenchmarks of `make bench`, and ripgrep, which `make bench`
# measures text mode against; with "fuzz" it also wants clang++ and its libFuzzer runtime, for
# `make fuzz` and `make fuzz-smoke`; with "deb" it also wants the Debian package tools and the
# Build-Depends of debian/control, for `make deb`; with "test" also the shells and tmux that the
# completion tests drive, for the browser tests headless Chromium, a Japanese font, node and
# npm, and the node packages of tests/browser (npm ci from its lockfile), curl and w3m for the
# examples of varek-web(1), and for the editor tests of varek-lsp Neovim and Emacs with eglot.
repo=$(cd "$(dirname "$0")/.." && pwd)
missing=""
build_deps=""
node_modules=""
# The oldest node that the browser tests' playwright-core runs on.
node_major_least=20
# Whether tests/browser/node_modules holds the playwright-core of the lockfile.
browser_modules_current() {
  node -e 'const [lock, installed] = process.argv.slice(1).map((f) => require(f));
    process.exit(lock.packages["node_modules/playwright-core"].version === installed.version ? 0 : 1)' \
    "$repo/tests/browser/package-lock.json" \
    "$repo/tests/browser/node_modules/playwright-core/package.json" 2>/dev/null
}
# Whether the node on PATH is new enough for the browser tests.
node_new_enough() {
  node -e 'process.exit(Number(process.versions.node.split(".")[0]) >= Number(process.argv[1]) ? 0 : 1)' \
    "$node_major_least"
}
command -v cmake >/dev/null 2>&1 || missing="$missing cmake"
command -v g++ >/dev/null 2>&1 || missing="$missing g++"
command -v make >/dev/null 2>&1 || missing="$missing make"
[ -f /usr/include/gtest/gtest.h ] || missing="$missing libgtest-dev"
# varek-web's HTTP library, found through pkg-config; varek-lsp's JSON library.
[ -f /usr/include/microhttpd.h ] || missing="$missing libmicrohttpd-dev"
[ -f /usr/include/nlohmann/json.hpp ] || missing="$missing nlohmann-json3-dev"
command -v pkg-config >/dev/null 2>&1 || missing="$missing pkgconf"
command -v groff >/dev/null 2>&1 || missing="$missing groff-base"
if [ "${1-}" = test ]; then
  command -v tmux >/dev/null 2>&1 || missing="$missing tmux"
  command -v zsh >/dev/null 2>&1 || missing="$missing zsh"
  [ -f /usr/share/bash-completion/bash_completion ] || missing="$missing bash-completion"
  [ -x /usr/bin/chromium-headless-shell ] || missing="$missing chromium-headless-shell"
  [ -f /usr/share/fonts/opentype/ipafont-gothic/ipag.ttf ] || missing="$missing fonts-ipafont-gothic"
  command -v node >/dev/null 2>&1 || missing="$missing nodejs"
  command -v npm >/dev/null 2>&1 || missing="$missing npm"
  # The clients of varek-web(1)'s examples, which tests/web/examples.sh runs.
  command -v curl >/dev/null 2>&1 || missing="$missing curl"
  command -v w3m >/dev/null 2>&1 || missing="$missing w3m"
  browser_modules_current || node_modules=stale
  # The editors that the tests of varek-lsp drive: Neovim, and Emacs with eglot.
  command -v nvim >/dev/null 2>&1 || missing="$missing neovim"
  command -v emacs >/dev/null 2>&1 || missing="$missing emacs-nox"
  [ -d /usr/share/emacs/site-lisp/elpa-src ] && ls -d /usr/share/emacs/site-lisp/elpa-src/eglot-* >/dev/null 2>&1 ||
    missing="$missing elpa-eglot"
fi
if [ "${1-}" = bench ] && [ ! -f /usr/include/benchmark/benchmark.h ]; then
  missing="$missing libbenchmark-dev"
fi
# Text mode is measured against ripgrep.
if [ "${1-}" = bench ] && ! command -v rg >/dev/null 2>&1; then
  missing="$missing ripgrep"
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
if [ "${1-}" = deb ]; then
  command -v dpkg-buildpackage >/dev/null 2>&1 || missing="$missing dpkg-dev"
  command -v lintian >/dev/null 2>&1 || missing="$missing lintian"
  # dpkg-checkbuilddeps names what of Build-Depends is missing; apt-get build-dep installs it.
  if ! command -v dpkg-checkbuilddeps >/dev/null 2>&1; then
    build_deps="debhelper and the rest of Build-Depends in debian/control"
  elif ! unmet=$(cd "$repo" && dpkg-checkbuilddeps 2>&1); then
    build_deps=${unmet#*Unmet build dependencies: }
  fi
fi
# A node too old for the browser tests is named, whoever runs this: Debian 12's own is 18.
node_too_old() {
  echo "The browser tests need node $node_major_least or newer; this one is $(node --version)." >&2
  exit 1
}
if [ -n "$node_modules" ] && command -v node >/dev/null 2>&1 && ! node_new_enough; then
  node_too_old
fi
[ -z "$missing" ] && [ -z "$build_deps" ] && [ -z "$node_modules" ] && exit 0
if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null 2>&1; then
  export DEBIAN_FRONTEND=noninteractive
  # apt-get's own output (debconf's notes among it) is shown only when it fails.
  log=$(mktemp) || exit 1
  trap 'rm -f "$log"' EXIT
  quiet_apt_get() { apt-get "$@" >"$log" 2>&1 || { cat "$log" >&2; exit 1; }; }
  if [ -n "$missing" ] || [ -n "$build_deps" ]; then
    quiet_apt_get update -qq
  fi
  if [ -n "$missing" ]; then
    echo "Installing:$missing" >&2
    quiet_apt_get install -y -qq $missing
  fi
  if [ -n "$build_deps" ]; then
    echo "Installing the package's build dependencies: $build_deps" >&2
    (cd "$repo" && quiet_apt_get build-dep -y -qq ./) || exit 1
  fi
  if [ -n "$node_modules" ]; then
    node_new_enough || node_too_old
    echo "Installing the browser tests' node packages: npm ci in tests/browser" >&2
    (cd "$repo/tests/browser" && npm ci --no-audit --no-fund >"$log" 2>&1) || { cat "$log" >&2; exit 1; }
  fi
  exit 0
fi
[ -n "$missing" ] && echo "Missing build tools. Install these packages first:$missing" >&2
[ -n "$build_deps" ] &&
  echo "Missing build dependencies ($build_deps). Install them first: sudo apt-get build-dep ./" >&2
[ -n "$node_modules" ] &&
  echo "Missing the browser tests' node packages. Install them first: (cd tests/browser && npm ci)" >&2
exit 1
