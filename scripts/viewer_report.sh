#!/usr/bin/env bash
# Prints what the viewer costs. Every sealed file carries viewer.exe whole:
#   - its size against the 24 KiB the build allows, the 22 KiB aimed at and
#     the 49,664-byte viewer image of the earlier release;
#   - where the bytes go: code, data, imports, resources, relocations,
#     headers and the padding up to each section's 512-byte file alignment;
#   - under Wine (tests/e2e/measure_viewer.py), the time from start to
#     "取网络时间失败！" with a time server that never answers, the time from
#     start to the opened main window with one that answers at once, and the
#     latter as a ratio to a minimal dialog program's start (medians).
#
#   scripts/viewer_report.sh [--build] [--runs N] [--no-timings]
#
# Uses build/win32 as it stands; --build (or a missing program) builds the
# viewer, the yardstick and the test driver there first. Exits non-zero when
# viewer.exe is larger than 24,576 bytes, when the failure message takes
# 20 s or more, or when a measurement does not come about.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$root/build/win32
runs=3
force_build=0
timings=1
while [ $# -gt 0 ]; do
  case $1 in
    --build) force_build=1 ;;
    --runs) runs=$2; shift ;;
    --no-timings) timings=0 ;;
    *) echo "usage: $0 [--build] [--runs N] [--no-timings]" >&2; exit 64 ;;
  esac
  shift
done

viewer=$build/viewer.exe
if [ "$force_build" = 1 ] || [ ! -f "$viewer" ] || [ ! -f "$build/e2e_driver.exe" ] ||
   [ ! -f "$build/minimal_dialog.exe" ]; then
  cmake -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw-i686.cmake \
    -DCMAKE_BUILD_TYPE=MinSizeRel >/dev/null
  cmake --build "$build" -j2 --target viewer e2e_driver minimal_dialog >/dev/null
fi

status=0
python3 - "$viewer" <<'PY' || status=1
import struct, sys

LIMIT, AIM, EARLIER = 24576, 22528, 49664
data = open(sys.argv[1], "rb").read()
size = len(data)
pe = struct.unpack_from("<I", data, 0x3C)[0]
sections, optional_size = struct.unpack_from("<HH", data, pe + 6)[0], struct.unpack_from("<H", data, pe + 20)[0]
optional = pe + 24
dll_characteristics = struct.unpack_from("<H", data, optional + 70)[0]
headers = struct.unpack_from("<I", data, optional + 60)[0]  # SizeOfHeaders
table = optional + optional_size
header_used = table + 40 * sections

kind = {".text": "code", ".rdata": "data", ".data": "data", ".bss": "data", ".idata": "imports",
        ".rsrc": "resources", ".reloc": "relocations"}
budget = {}   # kind -> [bytes used, bytes in the file]
padding = headers - header_used
for i in range(sections):
    entry = table + 40 * i
    name = data[entry:entry + 8].rstrip(b"\0").decode()
    virtual, _, raw, _ = struct.unpack_from("<IIII", data, entry + 8)
    used = min(virtual, raw)  # .bss takes no file bytes
    row = budget.setdefault(kind.get(name, "other"), [0, 0])
    row[0] += used
    row[1] += raw
    padding += raw - used

print(f"viewer.exe: {size} bytes ({size / 1024:.1f} KiB)")
print(f"  allowed {LIMIT}: {'yes' if size <= LIMIT else 'NO'} ({LIMIT - size:+d} bytes)")
print(f"  aim {AIM}: {'yes' if size <= AIM else 'not yet'} ({AIM - size:+d} bytes)")
print(f"  ratio to the earlier viewer image ({EARLIER} bytes): {size / EARLIER:.3f}")
print(f"  ASLR (dynamic base): {'yes' if dll_characteristics & 0x40 else 'NO'}, "
      f"DEP (NX compatible): {'yes' if dll_characteristics & 0x100 else 'NO'}")
print("section budget (bytes used / bytes in the file):")
print(f"  {'headers':<12} {header_used:6d} / {headers:6d}")
for name in ("code", "data", "imports", "resources", "relocations", "other"):
    if name in budget:
        used, raw = budget[name]
        print(f"  {name:<12} {used:6d} / {raw:6d}")
print(f"  {'padding':<12} {padding:6d}   (alignment to 512 bytes; a section shrinks the file only")
print(f"  {'':<12} {'':6}     when it crosses a 512-byte step)")
sys.exit(0 if size <= LIMIT and dll_characteristics & 0x140 == 0x140 else 1)
PY

if [ "$timings" = 1 ]; then
  echo "timings under Wine (median of $runs):"
  export E2E_DRIVER=${E2E_DRIVER:-$build/e2e_driver.exe}
  # Bounded: the measurements end by themselves well before this.
  timeout 900 python3 "$root/tests/e2e/measure_viewer.py" --runs "$runs" --viewer "$viewer" \
    --minimal "$build/minimal_dialog.exe" || status=$?
fi
exit "$status"
