#!/usr/bin/env bash
# Runs every benchmark program (named *_bench) of both builds: the Linux ones natively, the Windows
# ones under Wine in a private session that is stopped again at the end. Benchmarks print figures;
# they assert nothing.
set -euo pipefail
cd "$(dirname "$0")/.."

shopt -s nullglob
for program in build/linux/bin/*_bench; do
    echo "== $(basename "$program") (Linux)"
    "$program"
done

windows=(build/windows/bin/*_bench.exe)
if [ ${#windows[@]} -gt 0 ]; then
    state=build/windows/bench-session
    bash cmake/wine-session.sh start "$state" >/dev/null
    trap 'bash cmake/wine-session.sh stop "$state" >/dev/null' EXIT
    CORVANE_WINE_STATE=$(cd "$state" && pwd)
    export CORVANE_WINE_STATE
    for program in "${windows[@]}"; do
        echo "== $(basename "$program") (Windows, under Wine)"
        bash cmake/wine-run.sh "$program"
    done
fi
