#!/usr/bin/env python3
"""A letter with files against Debian's age: CPU time and peak memory.

For each size (MiB of files, 100 and 16 by default) it makes a letter of a
few words and four files of random bytes, then runs, RUNS times each,
interleaved, and prints the medians:

  vesperin seal --strong --attach ... --recovery-key R   against  age -e -r R
  vesperin open --identity KEY --files DIR -o WORDS      against  age -d -i KEY -o out.zip
                                                         and      age -d ... + unzip -d DIR

age works on the very archive vesperin seals (taken out of the sealed file
with `vesperin export` and `age -d`), so both sides encrypt and decrypt the
same bytes. CPU is user + system seconds of the process (its rusage, through
/usr/bin/time); peak is its largest resident set, also as a multiple of
the letter's size ("copies": how many copies of the letter it held at
once). The age + unzip row adds both programs' CPU and takes the larger
peak. The ratios are vesperin's CPU over age's.

  python3 scripts/bench_letters.py [--runs N] [--bin build/native/vesperin] [MIB ...]

It measures and prints; it decides nothing (no timed test: see
docs/measuring.md).
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def run(argv, cwd):
    """(CPU seconds, peak RSS bytes, wall seconds) of one run; fails loudly.

    The command runs under /usr/bin/time, which gives its peak: a child this
    script started itself would report this script's own peak when that is
    larger (the largest resident set outlives exec). The CPU seconds are
    wait4's for time, which add those of the command it waited for, to the
    microsecond."""
    record = os.path.join(cwd, ".time")
    start = time.monotonic()
    with tempfile.TemporaryFile() as error:
        process = subprocess.Popen(["/usr/bin/time", "-o", record, "-f", "%M"] + argv, cwd=cwd,
                                   stdout=subprocess.DEVNULL, stderr=error)
        _, status, usage = os.wait4(process.pid, 0)
        process.returncode = os.waitstatus_to_exitcode(status)
        wall = time.monotonic() - start
        if process.returncode != 0:
            error.seek(0)
            sys.exit(f"failed ({process.returncode}): {' '.join(argv)}\n{error.read().decode(errors='replace')}")
    with open(record) as f:
        peak_kib = f.read().split()[-1]
    return usage.ru_utime + usage.ru_stime, int(peak_kib) * 1024, wall


def same_file(a, b):
    with open(a, "rb") as x, open(b, "rb") as y:
        while True:
            p, q = x.read(1 << 20), y.read(1 << 20)
            if p != q:
                return False
            if not p:
                return True


def make_letter(folder, mib):
    """The words and four files of random bytes, 40, 30, 20 and 10 % of `mib` MiB."""
    total = mib * 1024 * 1024
    with open(os.path.join(folder, "letter.txt"), "w", encoding="utf-8") as f:
        f.write("给小雨：十八岁生日快乐。照片和录音在信里。\n")
    files = []
    for i, share in enumerate([40, 30, 20, 10]):
        path = os.path.join(folder, f"file{i + 1}.bin")
        with open(path, "wb") as f:
            left = total * share // 100
            while left > 0:
                n = min(left, 1 << 20)
                f.write(os.urandom(n))
                left -= n
        files.append(path)
    return files


def fresh(path):
    if os.path.isdir(path):
        shutil.rmtree(path)
    elif os.path.exists(path):
        os.remove(path)


def measure(mib, runs, vesperin, work):
    folder = os.path.join(work, f"{mib}MiB")
    os.makedirs(folder)
    files = make_letter(folder, mib)
    subprocess.run(["age-keygen", "-o", "key.txt"], cwd=folder, check=True, capture_output=True)
    recipient = subprocess.run(["age-keygen", "-y", "key.txt"], cwd=folder, check=True,
                               capture_output=True, text=True).stdout.strip()
    seal = [vesperin, "seal", "letter.txt", "--strong", "--opens", "2030-05-01T09:00"] + \
        [arg for f in files for arg in ("--attach", os.path.basename(f))] + \
        ["--recovery-key", recipient, "-o", "sealed.exe"]
    run(seal, folder)
    # The archive vesperin sealed, for age to encrypt and decrypt alike.
    run([vesperin, "export", "sealed.exe", "-o", "letter.age"], folder)
    run(["age", "-d", "-i", "key.txt", "-o", "letter.zip", "letter.age"], folder)
    letter_bytes = os.path.getsize(os.path.join(folder, "letter.zip"))

    steps = {
        "vesperin seal": (lambda: fresh(os.path.join(folder, "sealed.exe")), [seal]),
        "age -e": (lambda: fresh(os.path.join(folder, "x.age")),
                   [["age", "-e", "-r", recipient, "-o", "x.age", "letter.zip"]]),
        "vesperin open": (lambda: (fresh(os.path.join(folder, "out")), fresh(os.path.join(folder, "words.txt"))),
                          [[vesperin, "open", "sealed.exe", "--identity", "key.txt", "--files", "out",
                            "-o", "words.txt"]]),
        "age -d": (lambda: fresh(os.path.join(folder, "out.zip")),
                   [["age", "-d", "-i", "key.txt", "-o", "out.zip", "letter.age"]]),
        "age -d + unzip": (lambda: (fresh(os.path.join(folder, "out.zip")), fresh(os.path.join(folder, "unz"))),
                           [["age", "-d", "-i", "key.txt", "-o", "out.zip", "letter.age"],
                            ["unzip", "-q", "-d", "unz", "out.zip"]]),
    }
    figures = {name: [] for name in steps}
    for _ in range(runs):  # interleaved, so a busy moment of the machine falls on all alike
        for name, (clean, commands) in steps.items():
            clean()
            cpu = peak = wall = 0.0
            for argv in commands:
                c, p, w = run(argv, folder)
                cpu, peak, wall = cpu + c, max(peak, p), wall + w
            figures[name].append((cpu, peak, wall))
    # vesperin's open gave back what age's did.
    for path in files:
        if not same_file(os.path.join(folder, "out", os.path.basename(path)), path):
            sys.exit("vesperin open gave other bytes than were sealed")

    medians = {name: tuple(statistics.median(f[k] for f in rows) for k in range(3))
               for name, rows in figures.items()}
    print(f"\n{mib} MiB of files: the archive is {letter_bytes:,} bytes; medians of {runs} runs")
    print(f"{'':16}{'CPU s':>8}{'wall s':>8}{'peak MiB':>10}{'copies':>8}{'CPU x age':>11}")
    against = {"vesperin seal": "age -e", "vesperin open": "age -d"}
    for name in steps:
        cpu, peak, wall = medians[name]
        ratio = ""
        if name in against:
            ratio = f"{cpu / medians[against[name]][0]:11.2f}"
        print(f"{name:16}{cpu:8.3f}{wall:8.3f}{peak / 2**20:10.1f}{peak / letter_bytes:8.2f}{ratio}")
    print(f"{'open / (age -d + unzip)':24} CPU x {medians['vesperin open'][0] / medians['age -d + unzip'][0]:.2f}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("mib", nargs="*", type=int, default=[100, 16])
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--bin", default=os.path.join(ROOT, "build", "native", "vesperin"))
    args = parser.parse_args()
    if not os.access(args.bin, os.X_OK):
        sys.exit(f"no {args.bin}: build the native command line first (docs/building.md)")
    for tool in ("age", "age-keygen", "unzip"):
        if shutil.which(tool) is None:
            sys.exit(f"no {tool}: scripts/setup.sh installs it")
    print(f"vesperin: {args.bin}")
    print("age: " + subprocess.run(["age", "--version"], capture_output=True, text=True).stdout.strip())
    with tempfile.TemporaryDirectory(prefix="vesperin-bench-letters.") as work:
        for mib in args.mib:
            measure(mib, args.runs, os.path.abspath(args.bin), work)


if __name__ == "__main__":
    main()
