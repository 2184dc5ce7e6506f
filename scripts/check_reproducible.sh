#!/usr/bin/env bash
# Checks that the current commit builds to the same bytes wherever and
# whenever it is built: clones it twice into folders of different names
# (one full clone, one of depth 1), runs scripts/package.sh in each with a
# different time zone, umask and locale, and compares viewer.exe,
# strong_viewer.exe, builder.exe, the page (and the WebAssembly core inside
# it) and the zip byte for byte. Also fails when a clone's path shows up in
# the programs. Prints each file's SHA-256 and the verdict.
#
#   bash scripts/check_reproducible.sh
#   bash scripts/check_reproducible.sh --against build/package
#
# --against compares one clone's build with a package this work tree built
# (scripts/package.sh, here, in this folder, time zone and umask), when the
# work tree holds nothing uncommitted: the same folders, zones, umasks and
# locales differ, with one build fewer. With uncommitted work it falls back
# to two clones.
#
# Only committed work is checked. Everything happens under one temporary
# folder, removed at the end; each build runs in its own process group,
# ended on interruption, and is bounded in time.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
commit=$(git -C "$root" rev-parse HEAD)
against=
if [ "${1:-}" = --against ]; then
  against=$(cd "$2" && pwd)
fi
if [ -n "$(git -C "$root" status --porcelain --untracked-files=no)" ]; then
  echo "check_reproducible: uncommitted changes are not part of the check"
  if [ -n "$against" ]; then
    echo "check_reproducible: $against holds them, so two clean clones are compared instead"
    against=
  fi
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/vesperin-reproducible.XXXXXX")
child=
cleanup() {
  if [ -n "$child" ]; then
    kill -- "-$child" 2>/dev/null || true
    wait "$child" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

started=$SECONDS

# clone NAME DEPTH: the commit, checked out in $work/NAME (DEPTH 0 = all history).
clone() {
  local dir=$work/$1
  if [ "$2" = 0 ]; then
    git clone -q --no-checkout "$root" "$dir"
  else
    git init -q "$dir"
    git -C "$dir" fetch -q --depth "$2" "file://$root" "$commit"
  fi
  git -C "$dir" -c advice.detachedHead=false checkout -q "$commit"
}

# build NAME TZ UMASK LOCALE: package.sh in that clone and that environment.
build() {
  local dir=$work/$1 status=0
  echo "build in $dir (TZ=$2, umask $3, $4)"
  (cd "$dir" && umask "$3" && TZ=$2 LC_ALL=$4 setsid timeout 900 bash scripts/package.sh \
     >"$work/$1.log" 2>&1) &
  child=$!
  wait "$child" || status=$?
  child=
  if [ "$status" != 0 ]; then
    tail -20 "$work/$1.log" >&2
    echo "check_reproducible: package.sh failed in $dir ($status)" >&2
    exit 1
  fi
}

second=a-second-clone-in-a-longer-folder-name
if [ -n "$against" ]; then
  # The package this tree built, as the first build: its folder is this tree's.
  first_root=$(cd "$against/../.." && pwd)
  echo "first: the build in $against (this work tree, at commit $commit)"
  clone "$second" 1
  build "$second" America/New_York 077 zh_CN.UTF-8
else
  first_root=$work/first
  clone first 0
  clone "$second" 1
  build first Asia/Shanghai 022 C.UTF-8
  build "$second" America/New_York 077 zh_CN.UTF-8
fi

verdict=same
for file in build/package/viewer.exe build/package/strong_viewer.exe build/package/builder.exe \
    build/package/wasm/page_core.wasm build/package/page/vesperin.html dist/vesperin-1.1-win32.zip; do
  a=$first_root/$file
  b=$work/$second/$file
  echo "$file"
  echo "  $(sha256sum <"$a" | cut -d' ' -f1)  first"
  echo "  $(sha256sum <"$b" | cut -d' ' -f1)  second"
  if ! cmp -s "$a" "$b"; then
    verdict=different
    echo "  DIFFERENT: $(cmp -l "$a" "$b" 2>/dev/null | wc -l) bytes differ; $(cmp "$a" "$b" 2>&1 | head -1)"
  fi
  case $file in
    *.exe|*.wasm|*.html)
      if grep -q -a -F "$work" "$a" "$b" || grep -q -a -F "$first_root" "$a" "$b"; then
        verdict=different
        echo "  holds the path of the folder it was built in"
      fi ;;
  esac
done

echo "commit $commit, $((SECONDS - started)) s"
if [ "$verdict" = same ]; then
  echo "reproducible: the two builds are byte-identical"
else
  echo "NOT reproducible" >&2
  exit 1
fi
