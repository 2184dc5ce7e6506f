#!/usr/bin/env bash
# The long series of the write races under Wine: two builders sealing into
# one folder, two programs saving data.txt at once, two vesperin.exe sealing
# into one file, and builders and vesperin.exe killed in the middle of a
# write, each trial checked as the end-to-end tests check it. The tests run
# a few trials of each; this runs many and prints every outcome with its
# count, and the seed that repeats the series.
#
#   scripts/trials.sh [TRIALS [KILLS [SEED]]]     defaults: 100 30, a new seed
#
# TRIALS is the number of trials of each table (sealing, saving and the
# console's sealing), KILLS the number of killed writes of each program.
set -euo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export E2E_TRIALS=${1:-100}
export E2E_KILLS=${2:-30}
export E2E_SEED=${3:-$(od -An -N4 -tu4 /dev/urandom | tr -d ' ')}
echo "trials: $E2E_TRIALS sealing, $E2E_TRIALS saving, $E2E_TRIALS console sealing, $E2E_KILLS killed writes each; seed $E2E_SEED"
started=$(date +%s)
status=0
bash "$repo/scripts/e2e.sh" test_write_races 2>&1 || status=$?
echo "trials: done in $(( $(date +%s) - started )) s (seed $E2E_SEED)"
exit "$status"
