#!/usr/bin/env bash
# Runs the end-to-end tests under Wine: builds the test driver and the
# harness's sample program, then runs tests/e2e/test_*.py, which start the
# built programs in a private Wine prefix on a private Xvfb display.
#
#   scripts/e2e.sh [PATTERN ...]     e.g. scripts/e2e.sh test_harness MessageBox
#
# E2E_LOCALE chooses the locale Wine runs under and so its ANSI code page:
# zh_CN.UTF-8 (the default, code page 936) or en_US.UTF-8 (1252), e.g.
#   E2E_LOCALE=en_US.UTF-8 scripts/e2e.sh test_harness
#
# The programs under test come from the cross build directory build/win32
# (or $E2E_BIN_DIR); tests of a program that is not built are skipped.
# The last line printed is "N passed, N failed[, N skipped]". Options of
# tests/e2e/run.py pass through (--jobs N, --wine-only, --list).
#
# E2E_BUILD_ONLY=1 builds the helpers and the command line and runs nothing;
# E2E_NO_BUILD=1 builds nothing (two runs side by side, after one that built).
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
out=$repo/build/e2e
src=$repo/tests/e2e
mkdir -p "$out"

# Rebuilds $1 from the sources $2... when one of them is newer.
stale() {
  local target=$1; shift
  [ -f "$target" ] || return 0
  for f in "$@"; do [ "$f" -nt "$target" ] && return 0; done
  return 1
}

build_helpers() {
if [ -z "${E2E_DRIVER:-}" ]; then
  # The cross build's target when its configuration has it, else our own build.
  if grep -qs e2e_driver "$repo/build/win32/Makefile" "$repo/build/win32/build.ninja"; then
    cmake --build "$repo/build/win32" --target e2e_driver >/dev/null
    export E2E_DRIVER=$repo/build/win32/e2e_driver.exe
  else
    if stale "$out/e2e_driver.exe" "$src/driver.c"; then
      i686-w64-mingw32-gcc -O2 -Wall -Wextra -Werror -static-libgcc -s \
        -o "$out/e2e_driver.exe" "$src/driver.c"
    fi
    export E2E_DRIVER=$out/e2e_driver.exe
  fi
fi

sample=$src/sample
if stale "$out/sample.exe" "$sample/sample.c" "$sample/sample.rc" "$sample/sample.h"; then
  i686-w64-mingw32-windres -c 65001 -I "$sample" "$sample/sample.rc" -O coff -o "$out/sample.res"
  i686-w64-mingw32-gcc -Os -Wall -Wextra -Werror -finput-charset=UTF-8 -fexec-charset=GBK \
    -mwindows -static-libgcc -s -o "$out/sample.exe" "$sample/sample.c" "$out/sample.res" \
    -lole32 -loleaut32 -luuid
fi

# The fault tests' helper that holds a file open without sharing.
if stale "$out/holdfile.exe" "$src/holdfile.c"; then
  i686-w64-mingw32-gcc -O2 -Wall -Wextra -Werror -municode -static-libgcc -s -o "$out/holdfile.exe" "$src/holdfile.c"
fi

# The clock shim that sets a Wine program's wall clock back to a recorded
# round's moment (a 32-bit Linux library: gcc -m32, from gcc-multilib,
# which set-up installs; without it the run stops rather than skip its tests).
if stale "$out/slowclock.so" "$src/slowclock.c"; then
  gcc -m32 -O2 -Wall -Wextra -Werror -shared -fPIC -o "$out/slowclock.so" "$src/slowclock.c" -ldl
fi

# Wine's code page 936 table, for comparing the native converter's with it.
if stale "$out/cp936_table.exe" "$src/cp936_table.c"; then
  i686-w64-mingw32-gcc -O2 -Wall -Wextra -Werror -static-libgcc -s -o "$out/cp936_table.exe" "$src/cp936_table.c"
fi

# The native command line, which writes the viewer's sealed files: built
# around the viewer.exe under test (up to date when nothing changed) and the
# strong viewer the build makes; a build without it (only some targets made)
# gives the command line's own tests a stand-in program (the yardstick
# dialog) at the head of their strong seals, which they read and open but
# never run. And the native tool that wraps other implementations' age files
# as strong sealed files for the strong viewer's tests.
viewer_exe=${E2E_BIN_DIR:-$repo/build/win32}/viewer.exe
strong_viewer_exe=${E2E_BIN_DIR:-$repo/build/win32}/strong_viewer.exe
[ -f "$strong_viewer_exe" ] || strong_viewer_exe=${E2E_BIN_DIR:-$repo/build/win32}/minimal_dialog.exe
if [ -z "${E2E_VESPERIN:-}" ] && [ -f "$viewer_exe" ]; then
  cmake -S "$repo" -B "$repo/build/native" -DVESPERIN_VIEWER_EXE="$viewer_exe" \
    -DVESPERIN_STRONG_VIEWER_EXE="$strong_viewer_exe" >/dev/null &&
    cmake --build "$repo/build/native" -j2 --target vesperin strong_wrap_tool hostile_zip_tool >/dev/null
fi
}

if [ "${E2E_NO_BUILD:-}" != 1 ]; then
  build_helpers
fi
[ "${E2E_BUILD_ONLY:-}" = 1 ] && exit 0
if [ -z "${E2E_DRIVER:-}" ]; then
  if [ -f "$repo/build/win32/e2e_driver.exe" ]; then
    export E2E_DRIVER=$repo/build/win32/e2e_driver.exe
  else
    export E2E_DRIVER=$out/e2e_driver.exe
  fi
fi

dir=${E2E_BIN_DIR:-$repo/build/win32}
for exe in viewer.exe strong_viewer.exe builder.exe; do
  [ -f "$dir/$exe" ] || echo "e2e: $exe not found in $dir: its tests are skipped"
done

# E2E_COMPLETE=1 (the test command) runs the whole suite: a program or page
# missing there is a failure, never a reason to skip its tests.
if [ "${E2E_COMPLETE:-}" = 1 ]; then
  missing=()
  for f in "$dir/viewer.exe" "$dir/strong_viewer.exe" "$dir/builder.exe" "$dir/vesperin.exe" \
      "${E2E_VESPERIN:-$repo/build/native/vesperin}" "$repo/build/native/strong_wrap_tool" \
      "$repo/build/page-test/vesperin.html" "$out/slowclock.so" "$out/holdfile.exe" "$out/cp936_table.exe"; do
    [ -f "$f" ] || missing+=("$f")
  done
  if ! cmp -s "$repo/build/page-test/viewer-image.exe" "$dir/strong_viewer.exe"; then
    missing+=("the page of build/page-test with this strong_viewer.exe inside")
  fi
  if [ ${#missing[@]} -gt 0 ]; then
    printf 'e2e: the whole suite needs %s\n' "${missing[@]}" >&2
    exit 1
  fi
fi

export E2E_LOCALE=${E2E_LOCALE:-zh_CN.UTF-8}
exec python3 "$src/run.py" "$@"
