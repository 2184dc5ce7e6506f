#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, ASan + UBSan) in build/fuzz and runs
# each for a given number of seconds on a copy of its seed corpus, so a run
# never grows the corpus in the repository.
#
#   scripts/fuzz.sh [seconds per target, default 10] [target ...]
#
# Prints one line per target (executions, executions per second, findings:
# crash-, leak-, timeout- and oom- artifacts: a unit slower than 5 s counts)
# and a final "N passed, N failed".
# A target with a finding fails; its artifacts are kept and their directory
# named. Exits non-zero on any failure. Needs clang and libclang-rt-14-dev
# (scripts/setup.sh installs them).
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build/fuzz"
seconds="${1:-10}"
shift || true
if ! [[ "$seconds" =~ ^[0-9]+$ ]] || [ "$seconds" -lt 1 ]; then
    echo "fuzz: seconds must be a positive whole number" >&2
    exit 2
fi

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DVESPERIN_FUZZ=ON >/dev/null
cmake --build "$build" -j"$(nproc)" >/dev/null

if [ $# -gt 0 ]; then
    targets=("$@")
else
    targets=()
    for src in "$root"/tests/fuzz/fuzz_*.cpp; do
        targets+=("$(basename "$src" .cpp)")
    done
fi

# Longest input per target: sealed files need room for an image and a
# message; texts and header blocks stay short.
max_len_of() {
    case "$1" in
        fuzz_sealed_file | fuzz_inspect) echo 65536 ;;
        fuzz_decipher | fuzz_notes_open) echo 16384 ;;
        fuzz_network_date | fuzz_drand_json) echo 4096 ;;
        # Room for a stanza body well past the reader's bound (16 KiB),
        # so a reader that is not linear shows as a slow unit.
        fuzz_age_header | fuzz_strong_file) echo 262144 ;;
        fuzz_text_to_datetime) echo 256 ;;
        fuzz_identity_file) echo 8192 ;;   # age-keygen writes under 200 bytes an identity
        fuzz_bech32) echo 512 ;;           # a recipient has 62 characters, an identity 74
        # Archives of a few entries, and room for hundreds of small ones:
        # a reader that is not linear shows as a slow unit.
        fuzz_zip) echo 131072 ;;
        *) echo 4096 ;;
    esac
}

work="$(mktemp -d "${TMPDIR:-/tmp}/vesperin-fuzz.XXXXXX")"
keep=0
trap '[ "$keep" = 1 ] || rm -rf "$work"' EXIT

# One target's run: its line in $work/<target>/line, "ok" or "FAILED" in
# $work/<target>/verdict.
run_target() {
    local target=$1
    local bin="$build/$target"
    local dir="$work/$target"
    mkdir -p "$dir/corpus" "$dir/artifacts"
    if [ -d "$root/tests/fuzz/corpus/$target" ]; then
        cp "$root/tests/fuzz/corpus/$target"/* "$dir/corpus/" 2>/dev/null || true
    fi
    # A unit slower than 5 s or larger than 2 GB is a finding: readers stay
    # linear and bounded in their input, so a slow input is a fault too.
    local args=(-max_total_time="$seconds" -max_len="$(max_len_of "$target")" -timeout=5
          -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$dir/artifacts/")
    local dict="$root/tests/fuzz/dict/$target.dict"
    [ -f "$dict" ] && args+=(-dict="$dict")

    local status=0
    if [ -x "$bin" ]; then
        # The outer bound holds even if the fuzzer ignored its own time limit.
        timeout --kill-after=10 $((seconds + 60)) "$bin" "${args[@]}" "$dir/corpus" >"$dir/log" 2>&1 || status=$?
    else
        echo "no such target" >"$dir/log"
        status=127
    fi

    count() { find "$dir/artifacts" -maxdepth 1 -name "$1-*" | wc -l; }
    local crashes leaks timeouts ooms findings execs rate verdict
    crashes=$(count crash)
    leaks=$(count leak)
    timeouts=$(count timeout)
    ooms=$(count oom)
    findings=$((crashes + leaks + timeouts + ooms))

    execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$dir/log" | tail -1)
    rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$dir/log" | tail -1)
    if [ -z "$execs" ]; then  # no final stats after a crash: the last status line
        execs=$(grep -o '^#[0-9]*' "$dir/log" | tail -1 | tr -d '#')
    fi

    verdict=ok
    if [ "$findings" -gt 0 ] || [ "$status" -ne 0 ]; then
        verdict="FAILED (exit $status; artifacts and log in $dir)"
    fi
    printf '%-24s executions %10s  exec/s %7s  findings %d (crash %d, leak %d, timeout %d, oom %d)  %s\n' \
        "$target" "${execs:-?}" "${rate:-?}" "$findings" "$crashes" "$leaks" "$timeouts" "$ooms" "$verdict" \
        >"$dir/line"
}

# As many targets at once as there are cores: each fuzzer runs on one, so
# each still gets its whole time to itself.
jobs=${FUZZ_JOBS:-$(nproc)}
running=0
for target in "${targets[@]}"; do
    if [ "$running" -ge "$jobs" ]; then
        wait -n || true
        running=$((running - 1))
    fi
    run_target "$target" &
    running=$((running + 1))
done
wait

passed=0
failed=0
for target in "${targets[@]}"; do
    if [ -f "$work/$target/line" ]; then
        cat "$work/$target/line"
    else
        echo "$target: no result (the run ended early)"
    fi
    if grep -q ' ok$' "$work/$target/line" 2>/dev/null; then
        passed=$((passed + 1))
    else
        failed=$((failed + 1))
        keep=1
    fi
done

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
