#!/usr/bin/env bash
# Sets everything up and runs every test: the core's unit tests (natively,
# with AddressSanitizer and UBSan), the strong seal's test peers (a loopback
# relay of a test chain, tlock-js, age-encryption), the Windows build, the
# page in headless Chromium and the check that the published page is what
# the sources build, the release package and its reproducibility, a short
# run of every fuzzer, and the end-to-end tests of the real programs under
# Wine, in a Chinese and an English locale.
#
#   bash scripts/test.sh                  everything (CI runs this)
#   bash scripts/test.sh --changed        the stages a change touches (against
#                                         main, uncommitted work included), for
#                                         the working loop
#   bash scripts/test.sh --only A,B       the named stages (--list names them)
#
# Each stage prints its lines under "=== name"; the run ends with each
# stage's minutes, the slowest end-to-end tests and the total. Stages that
# mostly wait (the end-to-end tests and the page's) run side by side once
# everything they need is built; each builds nothing the others build.
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

# ---- which stages ----

all_stages=(build unit peers package page-check fuzz reproducible e2e-zh e2e-en page)
mode=all
only=
case "${1:-}" in
  --changed) mode=changed ;;
  --only) mode=only; only=${2:-} ;;
  --list) printf '%s\n' "${all_stages[@]}"; exit 0 ;;
  "") ;;
  *) echo "test: unknown option $1 (--changed, --only A,B, --list)" >&2; exit 2 ;;
esac

declare -A wanted=()
e2e_patterns=()   # --changed: the end-to-end modules a change touches; empty for all
if [ "$mode" = all ]; then
  for s in "${all_stages[@]}"; do wanted[$s]=1; done
elif [ "$mode" = only ]; then
  IFS=, read -r -a names <<<"$only"
  for s in "${names[@]}"; do
    if [[ " ${all_stages[*]} " != *" $s "* ]]; then echo "test: no stage \"$s\" (--list names them)" >&2; exit 2; fi
    wanted[$s]=1
  done
else
  # shellcheck source=scripts/changed_stages.sh
  source scripts/changed_stages.sh
  choose_changed_stages   # fills wanted[] and e2e_patterns from the files changed against main
fi

# ---- running stages, timed ----

passed=0
failed=0
failures=()
timing=()   # "minutes name" per stage, in the order they ended
logs=$root/build/test-logs
rm -rf "$logs"
mkdir -p "$logs"
run_started=$SECONDS

minutes() { awk -v s="$1" 'BEGIN { printf "%.1f", s / 60 }'; }

record() {  # record NAME STATUS SECONDS
  if [ "$2" = 0 ]; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    failures+=("$1")
  fi
  timing+=("$(minutes "$3") min  $1$([ "$2" = 0 ] || echo '  (FAILED)')")
}

step() {  # step NAME COMMAND...: runs one stage here and counts it
  local name=$1 started=$SECONDS status=0
  shift
  echo "=== $name"
  "$@" || status=$?
  record "$name" "$status" $((SECONDS - started))
}

# Stages started with `beside` run in the background, their lines kept in a
# log each and printed whole when `join` collects them, in the order begun.
side_names=()
side_pids=()
beside() {  # beside NAME COMMAND...
  local name=$1 file=$logs/$(echo "$1" | tr -c 'A-Za-z0-9\n' '-').log
  shift
  (
    started=$SECONDS
    status=0
    "$@" >"$file" 2>&1 || status=$?
    echo "$status $((SECONDS - started))" >"$file.result"
  ) &
  side_names+=("$name")
  side_pids+=($!)
}
join() {
  local i name file
  for i in "${!side_pids[@]}"; do
    name=${side_names[$i]}
    file=$logs/$(echo "$name" | tr -c 'A-Za-z0-9\n' '-').log
    wait "${side_pids[$i]}"
    echo "=== $name"
    cat "$file"
    read -r status seconds <"$file.result" || { status=1; seconds=0; }
    record "$name" "$status" "$seconds"
  done
  side_names=()
  side_pids=()
}
# Ends the stages running beside when the run is interrupted.
trap 'for p in "${side_pids[@]}"; do kill -- -"$p" 2>/dev/null || kill "$p" 2>/dev/null; done; exit 130' INT TERM

# ---- the stages ----

step "set-up (what is missing is installed)" bash scripts/setup.sh
[ "$failed" -eq 0 ] || exit 1

# The Windows programs first: the native command line embeds the viewers,
# so the native build that follows builds it once, around these.
windows_build() {
  cmake -S . -B build/win32 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw-i686.cmake \
    -DCMAKE_BUILD_TYPE=MinSizeRel >/dev/null &&
    cmake --build build/win32 -j"$(nproc)" &&
    python3 scripts/check_executables.py build/win32/viewer.exe build/win32/builder.exe \
      build/win32/strong_viewer.exe build/win32/vesperin.exe
}

# The core's unit tests and the native command line with the viewers of
# this build inside (the end-to-end and page tests use it as it is).
unit_tests() {
  local viewers=()
  if [ -f build/win32/viewer.exe ]; then
    viewers=(-DVESPERIN_VIEWER_EXE="$root/build/win32/viewer.exe"
             -DVESPERIN_STRONG_VIEWER_EXE="$root/build/win32/strong_viewer.exe")
  fi
  cmake -S . -B build/native -DCMAKE_BUILD_TYPE=Debug "${viewers[@]}" >/dev/null &&
    cmake --build build/native -j"$(nproc)" &&
    (cd build/native && ctest --output-on-failure -j"$(nproc)")
}

e2e() {  # e2e LOCALE [run.py options...]
  local locale=$1
  shift
  env E2E_COMPLETE="$([ ${#e2e_patterns[@]} -eq 0 ] && echo 1)" E2E_LOCALE="$locale" E2E_NO_BUILD=1 \
    E2E_ARTIFACTS="$root/build/e2e/artifacts/$locale" bash scripts/e2e.sh "$@" "${e2e_patterns[@]}"
}

# The page of this run's package when the package was made in this run,
# else one built from build/win32.
prepare_beside() {
  E2E_BUILD_ONLY=1 bash scripts/e2e.sh &&
    if [ -n "${wanted[package]:-}" ]; then
      bash scripts/page_test.sh --release build/package --build-only
    else
      bash scripts/page_test.sh --build-only
    fi
}

page_tests() {
  if [ -n "${wanted[package]:-}" ]; then
    PAGE_NO_BUILD=1 bash scripts/page_test.sh --release build/package
  else
    PAGE_NO_BUILD=1 bash scripts/page_test.sh
  fi
}

# How many processes each locale's end-to-end tests take: they mostly wait
# on windows and bounded time-outs, so more than the cores serve.
e2e_jobs=${E2E_JOBS:-3}

[ -n "${wanted[build]:-}" ] && step "Windows build (MinGW-w64, i686)" windows_build
[ -n "${wanted[unit]:-}" ] && step "unit tests (native, ASan + UBSan) and the command line vesperin" unit_tests
[ -n "${wanted[peers]:-}" ] && step "test peers (Node: the relay, tlock-js, age-encryption)" node --test tests/peers/
# The release zip next: the page it carries is the one the published page
# is checked against and the page's tests drive, so the page's core is built
# once here rather than once for each; the end-to-end tests check this
# commit's package.
[ -n "${wanted[package]:-}" ] && step "release package (dist/vesperin-1.1-win32.zip)" bash scripts/package.sh
[ -n "${wanted[page-check]:-}" ] && step "the published page docs/vesperin.html is what the sources build" \
  bash scripts/publish_page.sh --check build/package
# The reproducibility check builds one clean clone of the commit elsewhere
# and compares it with the package just built here.
[ -n "${wanted[reproducible]:-}" ] && step "reproducible release (a clean clone of the commit against this build)" \
  bash scripts/check_reproducible.sh --against build/package
[ -n "${wanted[fuzz]:-}" ] && step "fuzzers (short run)" bash scripts/fuzz.sh 10

# What the stages beside each other share is built first, here, so that
# none of them builds while another reads: the end-to-end tests' helpers
# and the command line (scripts/e2e.sh), the page of this package for
# its tests and for the end-to-end tests that open its letters.
if [ -n "${wanted[e2e-zh]:-}${wanted[e2e-en]:-}${wanted[page]:-}" ]; then
  step "what the end-to-end and page tests share (built once)" prepare_beside
fi

# What mostly waits runs side by side: the whole suite under a Chinese
# system's code page (936) and, under an English one's (1252), every test
# that runs a Windows program (the others cannot see the code page), and
# the page in Chromium.
[ -n "${wanted[e2e-zh]:-}" ] && beside "end-to-end tests under Wine, zh_CN.UTF-8" e2e zh_CN.UTF-8 --jobs "$e2e_jobs"
[ -n "${wanted[e2e-en]:-}" ] && beside "end-to-end tests under Wine, en_US.UTF-8 (those that run a Windows program)" \
  e2e en_US.UTF-8 --jobs "$e2e_jobs" --wine-only
# The page's classic rows seal with the command line, so it comes after it.
[ -n "${wanted[page]:-}" ] && beside "the page in headless Chromium (loopback relays of the test chain)" page_tests
join

echo
echo "Where the time went:"
for t in "${timing[@]}"; do echo "  $t"; done
slowest=$(cat "$logs"/end-to-end-tests-under-Wine-*.log 2>/dev/null |
  sed -n 's/^\(ok\|FAIL\|ERR\|skip\) *\([^ ]*\) (\([0-9.]*\) s)$/\3 \2/p' | sort -rn | head -10)
if [ -n "$slowest" ]; then
  echo "The slowest end-to-end tests (both locales):"
  while read -r s id; do printf '  %6.1f s  %s\n' "$s" "$id"; done <<<"$slowest"
fi
echo "total: $(minutes $((SECONDS - run_started))) min"
echo
for f in "${failures[@]}"; do echo "FAILED: $f"; done
echo "stages: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
