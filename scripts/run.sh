#!/usr/bin/env bash
# Sets everything up, builds both programs and starts the builder under Wine.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

bash scripts/setup.sh
cmake -S . -B build/win32 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw-i686.cmake \
    -DCMAKE_BUILD_TYPE=MinSizeRel >/dev/null
cmake --build build/win32 -j"$(nproc)" >/dev/null
echo "run: built build/win32/builder.exe and build/win32/viewer.exe"
exec python3 scripts/launch_builder.py
