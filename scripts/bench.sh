#!/usr/bin/env bash
# Builds the native tree in build/bench (Release), runs the cipher benchmark
# once and prints ns/byte per operation and size, then checks two bounds:
#   - per-byte cost at 1 MiB is at most 1.5 x the cost at 1 KiB (linear);
#   - the cipher costs at most 3 x a plain hex encode/decode of the same bytes.
# Then the strong readers' cost per MB of a hostile stanza at 1 and 5 MB,
# bounded the same way: at most 1.5 x per MB at 5 MB what it is at 1 MB.
# Exits non-zero when a bound fails. Each figure is the least thread CPU time
# of five repetitions, so other work on the machine does not blur the ratios.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build/bench"

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j"$(nproc)" --target cipher_bench reader_bench >/dev/null

json="$build/cipher_bench.json"
"$build/cipher_bench" --benchmark_format=json --benchmark_out="$json" \
    --benchmark_out_format=json --benchmark_min_time=0.1 --benchmark_repetitions=5 >/dev/null
readers="$build/reader_bench.json"
"$build/reader_bench" --benchmark_format=json --benchmark_out="$readers" \
    --benchmark_out_format=json --benchmark_min_time=0.1 --benchmark_repetitions=5 >/dev/null

python3 - "$json" "$readers" <<'EOF'
import json
import sys

runs = json.load(open(sys.argv[1]))["benchmarks"]
readers = json.load(open(sys.argv[2]))["benchmarks"]
ns_per_byte = {}  # (operation, size) -> least ns per plain byte
for r in runs:
    if r.get("run_type", "iteration") != "iteration":
        continue
    name, size = r["run_name"].split("/")[:2]
    op = name.removeprefix("BM_")
    scale = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}[r["time_unit"]]
    value = r["cpu_time"] * scale / int(size)
    key = (op, int(size))
    ns_per_byte[key] = min(value, ns_per_byte.get(key, value))

ops = ["Encipher", "Decipher", "HexEncode", "HexDecode"]
sizes = sorted({s for _, s in ns_per_byte})
label = {1 << 10: "1 KiB", 1 << 16: "64 KiB", 1 << 20: "1 MiB"}

print("ns per plain byte")
print(f"{'':12}" + "".join(f"{label.get(s, s):>10}" for s in sizes))
for op in ops:
    print(f"{op:12}" + "".join(f"{ns_per_byte[(op, s)]:10.3f}" for s in sizes))

failed = False
def check(what, value, bound):
    global failed
    ok = value <= bound
    failed |= not ok
    print(f"{what:44} {value:6.2f}  (bound {bound})  {'ok' if ok else 'FAILED'}")

print()
small, large = 1 << 10, 1 << 20
for op in ["Encipher", "Decipher"]:
    check(f"{op} per byte, 1 MiB / 1 KiB", ns_per_byte[(op, large)] / ns_per_byte[(op, small)], 1.5)
for op, base in [("Encipher", "HexEncode"), ("Decipher", "HexDecode")]:
    for s in sizes:
        check(f"{op} / {base} at {label.get(s, s)}", ns_per_byte[(op, s)] / ns_per_byte[(base, s)], 3)

print()
print("strong readers, a junk stanza: microseconds per MB of file (least CPU time of five)")
per_mb = {}
for r in readers:
    if r.get("run_type", "iteration") != "iteration":
        continue
    name, size = r["run_name"].split("/")[:2]
    scale = {"ns": 1e-3, "us": 1.0, "ms": 1e3, "s": 1e6}[r["time_unit"]]
    value = r["cpu_time"] * scale / (int(size) / 1e6)
    key = (name.removeprefix("BM_"), int(size))
    per_mb[key] = min(value, per_mb.get(key, value))
for op in sorted({op for op, _ in per_mb}):
    print(f"{op:20} 1 MB: {per_mb[(op, 1000000)]:10.1f}   5 MB: {per_mb[(op, 5000000)]:10.1f}")
    check(f"{op} per MB, 5 MB / 1 MB", per_mb[(op, 5000000)] / per_mb[(op, 1000000)], 1.5)

sys.exit(1 if failed else 0)
EOF
