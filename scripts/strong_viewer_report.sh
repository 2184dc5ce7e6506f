#!/usr/bin/env bash
# Prints what the strong viewer costs. Every strong sealed file carries
# strong_viewer.exe whole:
#   - its size against the 71,680 bytes the build allows and the 49,664 of
#     the earlier release's viewer image it aims at, ASLR and DEP;
#   - the section budget, as scripts/viewer_report.sh prints the classic
#     viewer's: code, data, imports, resources, relocations, headers and the
#     padding up to each section's 512-byte file alignment;
#   - what each part costs: the code of each function of the program,
#     attributed to the part and the file that define it (blst, the strong
#     core, the classic core, the Win32 layer and its GUI part, the program
#     itself), from a copy linked without stripping; the data of blst's
#     tables and of the rest; the imports by DLL;
#   - with --timings, under Wine (tests/e2e/measure_strong_viewer.py): the
#     time from start to the opened letter against a loopback relay, as a
#     ratio to the classic viewer's against a loopback time server, runs
#     interleaved (medians).
#
#   scripts/strong_viewer_report.sh [--build] [--timings [--runs N]]
#
# Uses build/win32 as it stands; --build (or a missing program) builds it
# there first. Exits non-zero when strong_viewer.exe is over 71,680 bytes,
# lacks ASLR or DEP, or a measurement does not come about.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$root/build/win32
runs=3
force_build=0
timings=0
while [ $# -gt 0 ]; do
  case $1 in
    --build) force_build=1 ;;
    --timings) timings=1 ;;
    --runs) runs=$2; shift ;;
    *) echo "usage: $0 [--build] [--timings [--runs N]]" >&2; exit 64 ;;
  esac
  shift
done

exe=$build/strong_viewer.exe
if [ "$force_build" = 1 ] || [ ! -f "$exe" ]; then
  cmake -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw-i686.cmake \
    -DCMAKE_BUILD_TYPE=MinSizeRel >/dev/null
  cmake --build "$build" -j2 --target strong_viewer >/dev/null
fi

# The same link without stripping, for the functions' addresses: the link
# command CMake wrote, with -s left out and another output.
unstripped=$build/strong_viewer.unstripped.exe
link=$(grep -E 'g\+\+' "$build/CMakeFiles/strong_viewer.dir/link.txt" | sed -e 's/ -s / /' \
  -e "s#-o strong_viewer.exe#-o $unstripped#" -e 's#-Wl,--out-implib,[^ ]*##' -e "s#-Wl,-Map=[^ ]*#-Wl,-Map=$build/strong_viewer.unstripped.map#")
(cd "$build" && eval "$link")

status=0
python3 - "$exe" "$unstripped" "$build" <<'PY' || status=1
import collections, re, struct, subprocess, sys
from pathlib import Path

LIMIT, AIM = 71680, 49664
exe, unstripped, build = Path(sys.argv[1]), Path(sys.argv[2]), Path(sys.argv[3])
data = exe.read_bytes()
size = len(data)
pe = struct.unpack_from("<I", data, 0x3C)[0]
sections, optional_size = struct.unpack_from("<HH", data, pe + 6)[0], struct.unpack_from("<H", data, pe + 20)[0]
optional = pe + 24
dll_characteristics = struct.unpack_from("<H", data, optional + 70)[0]
headers = struct.unpack_from("<I", data, optional + 60)[0]
table = optional + optional_size
header_used = table + 40 * sections
kind = {".text": "code", ".rdata": "data", ".data": "data", ".bss": "data", ".idata": "imports",
        ".rsrc": "resources", ".reloc": "relocations"}
budget = {}
padding = headers - header_used
for i in range(sections):
    entry = table + 40 * i
    name = data[entry:entry + 8].rstrip(b"\0").decode()
    virtual, _, raw, _ = struct.unpack_from("<IIII", data, entry + 8)
    used = min(virtual, raw)
    row = budget.setdefault(kind.get(name, "other"), [0, 0])
    row[0] += used
    row[1] += raw
    padding += raw - used
aslr, dep = dll_characteristics & 0x40, dll_characteristics & 0x100
print(f"strong_viewer.exe: {size} bytes ({size / 1024:.1f} KiB)")
print(f"  allowed {LIMIT}: {'yes' if size <= LIMIT else 'NO'} ({LIMIT - size:+d} bytes)")
print(f"  aim {AIM} (the earlier release's viewer): {'yes' if size <= AIM else 'not yet'} ({AIM - size:+d} bytes)")
print(f"  ASLR (dynamic base): {'yes' if aslr else 'NO'}, DEP (NX compatible): {'yes' if dep else 'NO'}")
print("section budget (bytes used / bytes in the file):")
print(f"  {'headers':<12} {header_used:6d} / {headers:6d}")
for name in ("code", "data", "imports", "resources", "relocations", "other"):
    if name in budget:
        print(f"  {name:<12} {budget[name][0]:6d} / {budget[name][1]:6d}")
print(f"  {'padding':<12} {padding:6d}   (alignment to 512 bytes: a section shrinks the file only when it")
print(f"  {'':<12} {'':6}     crosses a 512-byte step)")

# -- code by part: each function's bytes (to the next symbol), attributed
# to the archive member or object that defines its name.
def nm(*args):
    return subprocess.run(["i686-w64-mingw32-nm", *args], capture_output=True, text=True, check=True).stdout

PARTS = {"libvesperin_blst.a": "blst", "libvesperin_strong.a": "strong core (strong/)",
         "libvesperin_seal.a": "classic core (seal/)", "libvesperin_runtime.a": "runtime (runtime/)",
         "libvesperin_letters.a": "the letters (letters/)", "libvesperin_monocypher.a": "Monocypher",
         "libvesperin_win.a": "Win32 layer (win/)", "libvesperin_gui.a": "its GUI part (win/gui/)"}
defined = {}

def symbols_of(path, part):
    """name -> (part, source file) for the symbols a file or an archive's
    members define, static ones included (objdump -t lists them)."""
    member = Path(path).name
    out = subprocess.run(["i686-w64-mingw32-objdump", "-t", str(path)], capture_output=True, text=True,
                         check=True).stdout
    for line in out.splitlines():
        m = re.match(r"^(\S+\.obj):\s+file format", line)
        if m:
            member = Path(m.group(1)).name
            continue
        m = re.match(r"^\[\s*\d+\]\(sec\s+(\d+)\).*\(scl\s+([23])\).*0x[0-9a-f]+ (\S+)$", line)
        if m and int(m.group(1)) > 0:
            defined.setdefault(m.group(3), (part, member.replace(".obj", "")))

for archive, part in PARTS.items():
    symbols_of(build / archive, part)
for obj in sorted((build / "CMakeFiles" / "vesperin_platform.dir" / "win").glob("*.obj")):
    symbols_of(obj, "Win32 layer (win/)")
for obj in sorted((build / "CMakeFiles" / "strong_viewer.dir" / "strong_viewer").glob("*.obj")):
    symbols_of(obj, "the program (strong_viewer/)")

text_start = text_end = None
for line in subprocess.run(["i686-w64-mingw32-objdump", "-h", str(unstripped)], capture_output=True, text=True,
                           check=True).stdout.splitlines():
    f = line.split()
    if len(f) > 3 and f[1] == ".text":
        text_start, text_end = int(f[3], 16), int(f[3], 16) + int(f[2], 16)
symbols = sorted({(int(f[0], 16), f[2]) for f in (l.split() for l in nm("-n", str(unstripped)).splitlines())
                  if len(f) == 3 and f[1] in "tT" and text_start <= int(f[0], 16) < text_end})
by_part = collections.Counter()
by_file = collections.Counter()
for (address, name), following in zip(symbols, symbols[1:] + [(text_end, None)]):
    base = re.sub(r"\.(isra|constprop|part|lto_priv|cold)\.\d+", "", name)
    part, where = defined.get(base, defined.get(name, ("libraries and import thunks", "libgcc, msvcrt")))
    by_part[part] += following[0] - address
    by_file[(part, where)] += following[0] - address
code_total = sum(by_part.values())
print(f"code by part ({code_total} bytes; a function inlined into another counts where it went):")
for part, n in by_part.most_common():
    print(f"  {n:6d}  {part}")
print("the largest files:")
for (part, where), n in by_file.most_common(16):
    print(f"  {n:6d}  {where:<28} {part}")

# -- data: blst's tables by name from the map, the rest as one.
blst_data = other_data = 0
section = None
for line in (build / "strong_viewer.unstripped.map").read_text(errors="replace").split(
        "Linker script and memory map", 1)[1].splitlines():
    m = re.match(r"^ (\.\S+)\s+0x[0-9a-f]+\s+0x([0-9a-f]+)\s+(\S+)", line)
    if m:
        name, length, where = m.group(1), int(m.group(2), 16), m.group(3)
    else:
        alone = re.match(r"^ (\.\S+)\s*$", line)
        if alone:
            section = alone.group(1)
            continue
        m = re.match(r"^\s+0x[0-9a-f]+\s+0x([0-9a-f]+)\s+(\S+)", line)
        if not m or section is None:
            continue
        name, length, where = section, int(m.group(1), 16), m.group(2)
    if not name.startswith((".rdata", ".data")):
        continue
    if "blst" in where:
        blst_data += length
    else:
        other_data += length
print(f"data: blst's tables {blst_data} bytes, the rest (texts, the core's tables) {other_data} bytes")

# -- imports by DLL.
dlls = collections.Counter()
current = None
for line in subprocess.run(["i686-w64-mingw32-objdump", "-p", str(exe)], capture_output=True, text=True,
                           check=True).stdout.splitlines():
    m = re.match(r"\s*DLL Name: (\S+)", line)
    if m:
        current = m.group(1)
    elif current and re.match(r"\s+[0-9a-f]+\s+\d+\s+\S+$", line):
        dlls[current] += 1
print("imports: " + ", ".join(f"{dll} {n}" for dll, n in dlls.items()))
sys.exit(0 if size <= LIMIT and aslr and dep else 1)
PY

if [ "$timings" = 1 ]; then
  echo "time to open under Wine (median of $runs, runs interleaved):"
  export E2E_DRIVER=${E2E_DRIVER:-$build/e2e_driver.exe}
  timeout 1200 python3 "$root/tests/e2e/measure_strong_viewer.py" --runs "$runs" || status=$?
fi
exit "$status"
