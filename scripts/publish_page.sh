#!/usr/bin/env bash
# The page as the repository publishes it, docs/vesperin.html, for any
# static host: built as the release builds it, with the strong viewer of
# the MinGW build in build/win32.
#
#   bash scripts/publish_page.sh           writes docs/vesperin.html
#   bash scripts/publish_page.sh --check   fails when docs/vesperin.html is
#                                          not what the sources build
#   bash scripts/publish_page.sh --check BUILD
#                                          the same against the page the
#                                          release build in BUILD made
#                                          (scripts/package.sh: build/package)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
if [ "${1:-}" = --check ] && [ -n "${2:-}" ]; then
  built=$2/page/vesperin.html
else
  built=$root/build/publish/vesperin.html
  bash "$root/scripts/build_page.sh" --viewer-from "$root/build/win32" --build "$root/build/publish" -o "$built" >/dev/null
fi
if [ "${1:-}" = --check ]; then
  if ! cmp -s "$built" "$root/docs/vesperin.html"; then
    echo "publish_page: docs/vesperin.html is not what the sources build; run bash scripts/publish_page.sh and commit it" >&2
    exit 1
  fi
  echo "publish_page: docs/vesperin.html is what the sources build ($(wc -c <"$built") bytes)"
else
  cp "$built" "$root/docs/vesperin.html"
  echo "publish_page: wrote docs/vesperin.html ($(wc -c <"$built") bytes)"
fi
