#!/usr/bin/env bash
# Builds the release from scratch and writes dist/vesperin-1.1-win32.zip:
# builder.exe (which carries the viewer), the Chinese read-me 使用说明.txt,
# the page vesperin.html (opens and seals in any browser) and SHA256SUMS
# over the three.
#
#   bash scripts/package.sh
#
# The build directory build/package is made anew each time, with only the
# targets the package needs. The same commit gives the same bytes from any
# folder (scripts/check_reproducible.sh checks it): the entries' time in the
# zip is the commit's time, or $SOURCE_DATE_EPOCH when set.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
build=$root/build/package
dist=$root/dist
zip=$dist/vesperin-1.1-win32.zip

bash scripts/setup.sh --no-peers

if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  # A source tree without its history gets a fixed time instead.
  SOURCE_DATE_EPOCH=$(git -C "$root" log -1 --format=%ct 2>/dev/null || echo 1767225600)
fi
export SOURCE_DATE_EPOCH

rm -rf "$build"
cmake -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw-i686.cmake \
  -DCMAKE_BUILD_TYPE=MinSizeRel >/dev/null
# The strong viewer too: the zip does not carry it as a file of its own,
# but the page carries its image, and it is part of the release's
# reproducibility check.
cmake --build "$build" -j2 --target builder strong_viewer >/dev/null
python3 scripts/check_executables.py "$build/viewer.exe" "$build/builder.exe" "$build/strong_viewer.exe"
# The page, with the strong viewer of this build.
bash scripts/build_page.sh --viewer-from "$build" --build "$build" -o "$build/page/vesperin.html" >/dev/null

mkdir -p "$dist"
rm -f "$zip"
echo "package: $zip"
python3 scripts/make_package.py "$build/builder.exe" packaging/readme-zh.txt "$build/page/vesperin.html" "$zip"

# Every unzip tool at hand must read the same four names and intact data.
expected=$'builder.exe\n使用说明.txt\nvesperin.html\nSHA256SUMS'
listed=$(LC_ALL=C.UTF-8 unzip -Z1 "$zip")
if [ "$listed" != "$expected" ]; then
  echo "package: unzip lists: $listed" >&2
  exit 1
fi
LC_ALL=C.UTF-8 unzip -tq "$zip" >/dev/null
# 7-Zip (p7zip-full) is installed by set-up: its check never quietly drops out.
listed=$(LC_ALL=C.UTF-8 7z l -slt -ba "$zip" | sed -n 's/^Path = //p')
if [ "$listed" != "$expected" ]; then
  echo "package: 7z lists: $listed" >&2
  exit 1
fi
LC_ALL=C.UTF-8 7z t "$zip" >/dev/null
sha256sum "$zip"
