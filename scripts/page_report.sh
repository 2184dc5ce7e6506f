#!/usr/bin/env bash
# Prints the page's size (whole, gzipped, and its parts) and its time from
# a file chosen to the letter shown, in headless Chromium against a loopback
# relay of the test chain, for strong files with and without a password and
# a classic file, beside `vesperin open` on the same files.
#
#   bash scripts/page_report.sh [RUNS]     (default 5 runs of each, the median shown)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bash "$root/scripts/page_test.sh" --build-only >/dev/null
export PAGE_HTML=$root/build/page-test/vesperin.html PAGE_VIEWER_IMAGE=$root/build/page-test/viewer-image.exe
export VESPERIN=$root/build/native/vesperin
node "$root/tests/page/measure.mjs" "${1:-5}"
echo
echo "published page docs/vesperin.html: $(wc -c <"$root/docs/vesperin.html") bytes," \
  "gzip -9 $(gzip -9c "$root/docs/vesperin.html" | wc -c) bytes"
