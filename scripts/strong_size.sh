#!/usr/bin/env bash
# The size of the strong viewer's decrypting half: builds the probe
# (tests/size/strong_probe.cpp: strong file reader, beacon verification,
# tlock decryption, age header and STREAM, scrypt, on blst) for MinGW i686
# the way the viewers are built, then prints its size against the strong
# viewer's limit and aim, its sections, and the code each input and the
# largest functions bring (from the link map). With WINE=1 it also runs the
# probe under Wine, which opens the Go implementation's quicknet file with
# round 12040883's published signature (exit code 0).
#
#   scripts/strong_size.sh
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build/win32"
cmake -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw-i686.cmake \
    -DCMAKE_BUILD_TYPE=MinSizeRel >/dev/null 2>&1
cmake --build "$build" -j2 --target strong_probe >/dev/null
exe="$build/strong_probe.exe"
size=$(stat -c %s "$exe")
printf 'strong_probe.exe: %d bytes (strong viewer: limit 65536, aim 49664)\n\n' "$size"
echo "sections (bytes):"
i686-w64-mingw32-objdump -h "$exe" | while read -r idx name size rest; do
    if [[ "$idx" =~ ^[0-9]+$ ]]; then printf '  %-8s %6d\n' "$name" "$((16#$size))"; fi
done
echo
echo "code and data by input (bytes kept after --gc-sections):"
python3 - "$build/strong_probe.map" <<'PY'
import re, sys, collections
by_input = collections.Counter()
by_symbol = []
section = None
kept = False  # the map lists the discarded input sections first
for line in open(sys.argv[1], errors="replace"):
    if line.startswith("Linker script and memory map"):
        kept = True
    if not kept:
        continue
    m = re.match(r"^ (\.\S+)\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s+(\S+)", line)
    if not m:
        m2 = re.match(r"^ (\.\S+)\s*$", line)
        section = m2.group(1) if m2 else section
        m = re.match(r"^\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s+(\S+)", line)
        if not m or section is None:
            continue
        name, size, where = section, int(m.group(2), 16), m.group(3)
    else:
        name, size, where = m.group(1), int(m.group(3), 16), m.group(4)
    if size == 0 or name.startswith((".debug", ".idata", ".reloc")):
        continue
    if not name.startswith((".text", ".rdata", ".data", ".bss")):
        continue
    short = re.sub(r"^/tmp/\S+ltrans\S*", "our code (after link-time optimisation)", where)
    short = re.sub(r".*/", "", short)
    short = re.sub(r"\.(cpp|c)\.obj\)?$", "", short.replace("(", " ").replace(")", ""))
    by_input[short] += size
    by_symbol.append((size, name, short))
for where, size in by_input.most_common(15):
    print(f"  {size:7d}  {where}")
print()
print("largest sections (function or data, with -ffunction-sections):")
for size, name, where in sorted(by_symbol, reverse=True)[:15]:
    print(f"  {size:7d}  {name[:60]:60s} {where}")
PY
if [ "${WINE:-0}" = 1 ]; then
    prefix="${WINEPREFIX:-$root/build/wine-probe}"
    mkdir -p "$prefix"
    start=$(date +%s.%N)
    status=0
    WINEPREFIX="$prefix" WINEDEBUG=-all timeout 300 wine "$exe" >"$build/strong_probe.log" 2>&1 || status=$?
    end=$(date +%s.%N)
    printf '\nunder Wine: exit code %d (0: the quicknet file opened), %.2f s including Wine start-up\n' \
        "$status" "$(echo "$end - $start" | bc)"
    [ "$status" -eq 0 ]
fi
