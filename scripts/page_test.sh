#!/usr/bin/env bash
# The page in a real browser: builds the page for the tests, then runs
# tests/page/ with Node's test runner in Debian's Chromium (headless),
# against loopback relays of the test chain.
#
#   bash scripts/page_test.sh [NODE TEST OPTIONS...]   e.g. --test-name-pattern=classic
#   bash scripts/page_test.sh --build-only              the page and the command line only
#   bash scripts/page_test.sh --release BUILD [...]     tests the release's page, BUILD/page/vesperin.html
#                                                       with its strong viewer BUILD/strong_viewer.exe
#                                                       (what scripts/package.sh made), building no page
#
# The page is built with the strong viewer's image, build/win32/strong_viewer.exe,
# as the release builds it, so the page's Windows files are checked byte for
# byte and open in the strong viewer (tests/e2e/test_page_letters.py).
# Classic and strong rows seal with the command line, build/native/vesperin;
# a letter past the horizon is wrapped by the tests' build/native/strong_wrap_tool.
# A second page, fixture.html, is built around a test-only core with other
# default relays, to see the page take its relays from its core.
# Both are built here when missing, as the test command builds them.
# PAGE_PICTURES=docs refreshes the README's pictures in docs/images/page.
# PAGE_NO_BUILD=1 tests the pages an earlier --build-only made, building and
# copying nothing (the end-to-end tests may be reading them meanwhile).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
out=$root/build/page-test
mkdir -p "$out"

release=
if [ "${1:-}" = --release ]; then
  release=$2
  shift 2
fi

if [ "${PAGE_NO_BUILD:-}" = 1 ]; then
  for f in "$out/vesperin.html" "$out/fixture.html" "$out/viewer-image.exe"; do
    [ -f "$f" ] || { echo "page_test: $f is missing: run with --build-only first" >&2; exit 1; }
  done
elif [ ! -f build/win32/strong_viewer.exe ] || [ ! -x build/native/vesperin ] || [ ! -x build/native/strong_wrap_tool ]; then
  echo "page_test: building the Windows programs and the command line"
  cmake -S . -B build/win32 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw-i686.cmake -DCMAKE_BUILD_TYPE=MinSizeRel >/dev/null
  cmake --build build/win32 -j2 >/dev/null
  cmake -S . -B build/native -DVESPERIN_VIEWER_EXE="$root/build/win32/viewer.exe" \
    -DVESPERIN_STRONG_VIEWER_EXE="$root/build/win32/strong_viewer.exe" >/dev/null
  cmake --build build/native -j2 --target vesperin strong_wrap_tool >/dev/null
fi
if [ "${PAGE_NO_BUILD:-}" = 1 ]; then
  :
elif [ -n "$release" ]; then
  cp "$release/strong_viewer.exe" "$out/viewer-image.exe"
  cp "$release/page/vesperin.html" "$out/vesperin.html"
else
  cp build/win32/strong_viewer.exe "$out/viewer-image.exe"
  bash scripts/build_page.sh --viewer "$out/viewer-image.exe" -o "$out/vesperin.html"
fi

# The same page around the test-only core whose default relays are others
# (built beside the release's core when testing a release: only the core's
# exports are compiled again).
if [ "${PAGE_NO_BUILD:-}" != 1 ]; then
  bash scripts/build_page.sh --fixture --build "${release:-$root/build}" --viewer "$out/viewer-image.exe" \
    -o "$out/fixture.html" >/dev/null
fi

[ "${1:-}" = --build-only ] && exit 0

export PAGE_HTML=$out/vesperin.html PAGE_VIEWER_IMAGE=$out/viewer-image.exe VESPERIN=$root/build/native/vesperin
export FIXTURE_PAGE_HTML=$out/fixture.html
# One file at a time: each drives its own browser and relays on 2 shared cores.
exec node --test --test-concurrency=1 "$@" tests/page/
