#!/usr/bin/env bash
# Prints what the viewer costs: the size of viewer.exe (every sealed file
# carries it whole) against the 49,664-byte viewer image of the earlier
# release and against 32 KiB, then, under Wine (tests/e2e/measure_viewer.py),
# the time from start to "取网络时间失败！" with a time server that never
# answers and the time from start to the opened main window with one that
# answers at once, each the median of three runs.
#
#   scripts/viewer_report.sh [--build] [--runs N]
#
# Uses build/win32 as it stands; --build (or a missing viewer.exe) builds
# the viewer and the test driver there first. Exits non-zero when viewer.exe
# is larger than 49,664 bytes, when the failure message takes 20 s or more,
# or when a measurement does not come about.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$root/build/win32
earlier=49664
target=$((32 * 1024))
runs=3
force_build=0
while [ $# -gt 0 ]; do
  case $1 in
    --build) force_build=1 ;;
    --runs) runs=$2; shift ;;
    *) echo "usage: $0 [--build] [--runs N]" >&2; exit 64 ;;
  esac
  shift
done

viewer=$build/viewer.exe
if [ "$force_build" = 1 ] || [ ! -f "$viewer" ] || [ ! -f "$build/e2e_driver.exe" ]; then
  if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw-i686.cmake \
      -DCMAKE_BUILD_TYPE=MinSizeRel >/dev/null
  fi
  cmake --build "$build" -j2 --target viewer e2e_driver >/dev/null
fi

size=$(stat -c %s "$viewer")
status=0
python3 - "$size" "$earlier" "$target" <<'EOF'
import sys
size, earlier, target = map(int, sys.argv[1:])
yes = lambda ok: "yes" if ok else "NO"
print(f"viewer.exe: {size} bytes ({size / 1024:.1f} KiB)")
print(f"ratio to the earlier viewer image ({earlier} bytes): {size / earlier:.3f}")
print(f"no larger than {earlier} bytes: {yes(size <= earlier)}")
print(f"within 32 KiB ({target} bytes): {yes(size <= target)}")
EOF
if [ "$size" -gt "$earlier" ]; then
  echo "viewer_report: viewer.exe is larger than the earlier viewer image" >&2
  status=1
fi

echo "timings under Wine (median of $runs):"
export E2E_DRIVER=${E2E_DRIVER:-$build/e2e_driver.exe}
# Bounded: the measurements end by themselves well before this.
timeout 900 python3 "$root/tests/e2e/measure_viewer.py" --runs "$runs" --viewer "$viewer" || status=$?
exit "$status"
