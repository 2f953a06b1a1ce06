#!/usr/bin/env bash
# Runs every benchmark program of the Linux build (build/linux/bin/*_bench) and prints its
# figures. Benchmarks assert nothing; a program that fails to run makes the script fail.
set -euo pipefail
cd "$(dirname "$0")/.."
status=0
for program in build/linux/bin/*_bench; do
    [ -x "$program" ] || continue
    echo "== $(basename "$program")"
    "$program" || status=1
done
exit $status
