#!/usr/bin/env bash
# Replays a fuzz target's committed corpus, each input once, in a fixed order: the deterministic
# check that `make test` runs. Open-ended exploration is `make fuzz` (run.sh).
#   replay.sh <bin folder> <target>
# Prints one line (inputs replayed, or the input that failed); the exit status is non-zero on a finding
# or an empty corpus.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
bin=$(cd "$1" && pwd)
target=$2
name=${target#fuzz_}
corpus=$here/corpus/$name

mapfile -t inputs < <(find "$corpus" -type f | LC_ALL=C sort)
if [ ${#inputs[@]} -eq 0 ]; then
    echo "$target: no committed inputs in $corpus"
    exit 1
fi
work=$(dirname "$bin")/fuzz-work/$target
mkdir -p "$work"
log=$work/replay.log
# Given files rather than folders, libFuzzer runs each of them once and does not mutate.
"$bin/$target" -timeout=30 -rss_limit_mb=2048 "${inputs[@]}" >"$log" 2>&1
result=$?
ran=$(grep -a -c '^Executed ' "$log")
if [ $result -eq 0 ] && [ "$ran" -eq ${#inputs[@]} ]; then
    echo "$target: ${#inputs[@]} committed inputs replayed, no finding"
    exit 0
fi
echo "$target: FINDING on replay (exit $result, $ran of ${#inputs[@]} inputs ran)"
grep -a -E -B1 -A1 "oracle:|ERROR: AddressSanitizer|runtime error|^Running: " "$log" | tail -n 12
echo "  full log: $log"
exit 1
