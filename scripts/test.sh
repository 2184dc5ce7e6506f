#!/usr/bin/env bash
# Sets everything up and runs every test: the core's unit tests (natively,
# with AddressSanitizer and UBSan), the strong seal's test peers (a loopback
# relay of a test chain, tlock-js, age-encryption), the Windows build, the
# page in headless Chromium and the check that the published page is what
# the sources build, the release package and its reproducibility, a short
# run of every fuzzer, and the end-to-end tests of the real programs under
# Wine, in a Chinese and an English locale.
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

bash scripts/setup.sh || exit 1

passed=0
failed=0
failures=()
step() {  # step NAME COMMAND...: runs one stage and counts it
    local name=$1
    shift
    echo "=== $name"
    if "$@"; then
        passed=$((passed + 1))
    else
        failed=$((failed + 1))
        failures+=("$name")
    fi
}

unit_tests() {
    cmake -S . -B build/native -DCMAKE_BUILD_TYPE=Debug >/dev/null &&
        cmake --build build/native -j"$(nproc)" &&
        (cd build/native && ctest --output-on-failure -j"$(nproc)")
}

windows_build() {
    cmake -S . -B build/win32 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw-i686.cmake \
        -DCMAKE_BUILD_TYPE=MinSizeRel >/dev/null &&
        cmake --build build/win32 -j"$(nproc)" &&
        python3 scripts/check_executables.py build/win32/viewer.exe build/win32/builder.exe \
            build/win32/strong_viewer.exe build/win32/vesperin.exe
}

# The native command line embeds both viewers, so it comes after the
# Windows build, which makes them.
native_vesperin() {
    cmake -S . -B build/native -DVESPERIN_VIEWER_EXE="$root/build/win32/viewer.exe" \
        -DVESPERIN_STRONG_VIEWER_EXE="$root/build/win32/strong_viewer.exe" >/dev/null &&
        cmake --build build/native -j"$(nproc)" --target vesperin
}

step "unit tests (native, ASan + UBSan)" unit_tests
step "test peers (Node: the relay, tlock-js, age-encryption)" node --test tests/peers/
step "Windows build (MinGW-w64, i686)" windows_build
step "command line vesperin (native, embedding the Windows viewer)" native_vesperin
# The release zip next: the page it carries is the one the published page
# is checked against and the page's tests drive, so the page's core is built
# once here rather than once for each; the end-to-end tests check this
# commit's package.
step "release package (dist/vesperin-1.1-win32.zip)" bash scripts/package.sh
step "the published page docs/vesperin.html is what the sources build" \
    bash scripts/publish_page.sh --check build/package
# The page's classic rows seal with the command line, so it comes after it.
step "the page in headless Chromium (loopback relays of the test chain)" \
    bash scripts/page_test.sh --release build/package
step "reproducible release (two clean clones of the commit)" bash scripts/check_reproducible.sh
step "fuzzers (short run)" bash scripts/fuzz.sh 10
# The whole suite under a Chinese system's code page (936) and an English
# one's (1252): the programs must read and write the same bytes on both.
for locale in zh_CN.UTF-8 en_US.UTF-8; do
    step "end-to-end tests under Wine, $locale" \
        env E2E_COMPLETE=1 E2E_LOCALE="$locale" E2E_ARTIFACTS="$root/build/e2e/artifacts/$locale" bash scripts/e2e.sh
done

echo
for f in "${failures[@]}"; do echo "FAILED: $f"; done
echo "stages: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
