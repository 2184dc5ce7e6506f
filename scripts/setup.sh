#!/usr/bin/env bash
# Installs everything the build and the tests need on a Debian 12 machine.
# Safe to run again: it only installs what is missing.
#
#   bash scripts/setup.sh [--no-peers]
#
# --no-peers leaves out what only the tests need: the test peers' npm
# packages, the browser the page is tested in and the page's test driver
# (the release build, which clones the source anew, needs none of them).
set -euo pipefail
peers_wanted=yes
[ "${1:-}" = "--no-peers" ] && peers_wanted=no

need=(cmake make g++ clang libclang-rt-14-dev libgtest-dev libbenchmark-dev libcli11-dev nlohmann-json3-dev tzdata
      g++-mingw-w64-i686 binutils-mingw-w64-i686 wine wine32:i386 xvfb x11-apps
      imagemagick locales fonts-wqy-zenhei fonts-wine python3
      zlib1g-dev unzip p7zip-full   # zlib: the age vectors come compressed, and the native command line's CRC-32 for short runs; the package's zip is checked with Info-ZIP unzip and 7-Zip
      libcurl4-openssl-dev          # vesperin open's HTTP client on Linux
      libsodium-dev libssl-dev      # the reference implementations the differential fuzzer checks the primitives against; OpenSSL's is the native command line's ChaCha20-Poly1305
      valgrind                      # the constant-time check of what touches secrets
      age                           # the recovery key's interoperability tests: age-keygen and age
      gcc-multilib                  # the end-to-end tests' clock shim for Wine's 32-bit processes
      wasi-libc libc++-14-dev-wasm32 libclang-rt-14-dev-wasm32   # the page's WebAssembly core,
      binaryen)                     # and the wasm-opt its build runs (cmake/wasm.cmake)
# The page's tests run in Debian's Chromium, never in a browser downloaded by npm.
[ "$peers_wanted" = yes ] && need+=(chromium)

as_root() { if [ "$(id -u)" = 0 ]; then "$@"; else sudo "$@"; fi; }

missing=()
for p in "${need[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    as_root dpkg --add-architecture i386
  fi
  as_root env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# Wine takes its ANSI code page from the locale: zh_CN.UTF-8 gives code page
# 936 (GBK), en_US.UTF-8 gives 1252 (the tests' E2E_LOCALE). A locale that
# is not generated makes Wine fall back to ASCII file names. localedef adds
# one locale to the archive without rebuilding the others, which programs
# running meanwhile may be using.
for loc in zh_CN en_US; do
  if ! locale -a 2>/dev/null | grep -qi "^$loc\.utf-\?8\$"; then
    echo "setup: generating the $loc.UTF-8 locale"
    grep -q "^$loc.UTF-8 UTF-8" /etc/locale.gen 2>/dev/null || echo "$loc.UTF-8 UTF-8" | as_root tee -a /etc/locale.gen >/dev/null
    as_root localedef -i "$loc" -c -f UTF-8 -A /usr/share/locale/locale.alias "$loc.UTF-8"
  fi
done

# Node.js builds the page (its bundler, esbuild) and runs the strong seal's
# test peers (tests/peers: a loopback relay of a test chain, and drivers of
# tlock-js and age-encryption). Debian's packages serve where the machine
# has no Node.js of its own. Each npm package's dependencies are pinned by
# its committed lock file and installed again whenever it is newer than the
# last install, or when the last install left out what is wanted now.
install_node() {
  if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
    echo "setup: installing Node.js and npm"
    as_root env DEBIAN_FRONTEND=noninteractive apt-get update -qq
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends nodejs npm >/dev/null
  fi
  if [ "$(node -p 'process.versions.node.split(".")[0]')" -lt 20 ]; then
    echo "setup: warning: the page's build and the test peers are made for Node.js 20 or later, this is $(node --version)" >&2
  fi
}

# npm_packages DIR WHAT
npm_packages() {
  local dir=$1 what=$2
  local stamp=$dir/node_modules/.vesperin-installed
  if [ ! -f "$stamp" ] || [ "$dir/package-lock.json" -nt "$stamp" ]; then
    echo "setup: installing the npm packages of $what"
    # puppeteer-core drives the installed Chromium and downloads no browser.
    (cd "$dir" && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error)
    touch "$stamp"
  fi
}

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
install_node
npm_packages "$root/web" "the page"
if [ "$peers_wanted" = yes ]; then
  npm_packages "$root/tests/peers" "the test peers"
  npm_packages "$root/tests/page" "the page's tests"
fi
echo "setup: ready"
