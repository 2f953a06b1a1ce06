#!/usr/bin/env bash
# Runs fuzz targets one after another, each for the given time, starting from the committed seed
# corpus and the inputs earlier runs of this build folder found:
#   run.sh <bin folder> <seconds> [target...]      (all targets when none is named)
# Prints one line per target (inputs tried, coverage, findings); a finding's input is kept under
# <build>/fuzz-work/<target>/ and the exit status is non-zero.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
bin=$(cd "$1" && pwd)
seconds=$2
shift 2
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
    for corpus in "$here"/corpus/*/; do targets+=("fuzz_$(basename "$corpus")"); done
fi
work=$(dirname "$bin")/fuzz-work

status=0
for target in "${targets[@]}"; do
    name=${target#fuzz_}
    mkdir -p "$work/$target/corpus" "$work/$target/findings"
    log=$work/$target/last-run.log
    options=(-max_total_time="$seconds" -print_final_stats=1 -timeout=30 -rss_limit_mb=2048
             -artifact_prefix="$work/$target/findings/")
    [ -f "$here/$name.dict" ] && options+=(-dict="$here/$name.dict")
    started=$(date +%s)
    "$bin/$target" "${options[@]}" "$work/$target/corpus" "$here/corpus/$name" >"$log" 2>&1
    result=$?
    elapsed=$(($(date +%s) - started))
    inputs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
    # libFuzzer's last status line: edges covered, features, corpus size.
    read -r cov ft corp < <(grep -a -o 'cov: [0-9]* ft: [0-9]* corp: [0-9]*' "$log" | tail -n 1 |
                               awk '{print $2, $4, $6}')
    edges=$(sed -n 's/^INFO: Loaded 1 modules *(\([0-9]*\) inline 8-bit counters.*/\1/p' "$log" |
                head -n 1)
    coverage="no coverage line"
    [ -n "${cov:-}" ] && coverage="coverage $cov of ${edges:-?} edges, $ft features, corpus $corp"
    if [ $result -eq 0 ]; then
        echo "$target: ${inputs:-?} inputs in ${elapsed} s, $coverage, no finding"
    else
        status=1
        echo "$target: FINDING after ${elapsed} s (exit $result), $coverage"
        grep -a -E -A1 "oracle:|ERROR: AddressSanitizer|runtime error|Test unit written" "$log" | grep -v "^--" | head -n 12
        echo "  full log: $log"
    fi
done
exit $status
