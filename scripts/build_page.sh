#!/usr/bin/env bash
# Builds the page vesperin.html: the WebAssembly core (CMake, clang for
# wasm32, in BUILD/wasm), then web/build.mjs, which bundles the page's
# modules and puts the core and the strong viewer's image inside it.
#
#   bash scripts/build_page.sh [--viewer FILE | --viewer-from WIN32_BUILD] [--build DIR] [--fixture] [-o OUT]
#
# --viewer FILE  the strong viewer's image the page's Windows files start
#                with; without it the page makes age files only
# --viewer-from WIN32_BUILD
#                the release's choice: the strong viewer built in that
#                MinGW build folder (configured and built here as needed)
# --build DIR    where the core is built (default build)
# --fixture      the test-only core whose default relays are others
#                (page_core_fixture in cmake/wasm.cmake): the page's tests
#                see the page follow the core's list
# -o OUT         the page (default DIR/page/vesperin.html)
#
# The same sources and image give the same bytes wherever they are built.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$root/build
viewer=
viewer_from=
out=
core=page_core
while [ $# -gt 0 ]; do
  case $1 in
    --viewer) viewer=$2; shift 2 ;;
    --viewer-from) viewer_from=$2; shift 2 ;;
    --build) build=$2; shift 2 ;;
    --fixture) core=page_core_fixture; shift ;;
    -o) out=$2; shift 2 ;;
    *) echo "build_page: unknown argument $1" >&2; exit 2 ;;
  esac
done
[ -n "$out" ] || out=$build/page/vesperin.html

if [ -n "$viewer_from" ]; then
  if [ ! -f "$viewer_from/CMakeCache.txt" ]; then
    cmake -S "$root" -B "$viewer_from" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw-i686.cmake" \
      -DCMAKE_BUILD_TYPE=MinSizeRel >/dev/null
  fi
  cmake --build "$viewer_from" -j2 --target strong_viewer >/dev/null
  viewer=$viewer_from/strong_viewer.exe
fi

cmake -S "$root" -B "$build/wasm" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-wasm32.cmake" \
  -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build/wasm" -j2 --target "$core" >/dev/null
mkdir -p "$(dirname "$out")"
node "$root/web/build.mjs" --core "$build/wasm/$core.wasm" ${viewer:+--viewer "$viewer"} --out "$out"
