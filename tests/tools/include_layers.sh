#!/usr/bin/env bash
# The portable folders under native/src/ are layers: each folder's includes point only to itself and
# to folders below it, so the code reads top-down. Fails on an include that points up the order or
# to a folder the order does not know, and names the file and line.
#   include_layers.sh [source folder]
set -uo pipefail
top=${1:-$(cd "$(dirname "$0")/../.." && pwd)}
src=$top/native/src
# Bottom first. platform/ sits above all of them and is not checked here.
order=(base shell core brotli clipboard launch card tray app check)

failed=0
declare -A rank
for i in "${!order[@]}"; do rank[${order[$i]}]=$i; done
for dir in "$src"/*/; do
    name=$(basename "$dir")
    [ "$name" = platform ] && continue
    if [ -z "${rank[$name]+x}" ]; then
        echo "native/src/$name: a folder the layer order does not know; add it to $0"
        failed=1
    fi
done
for folder in "${order[@]}"; do
    [ -d "$src/$folder" ] || continue
    while IFS=: read -r file line text; do
        target=$(sed -E 's/.*#include "([^/"]+)\/.*/\1/' <<<"$text")
        [ "$target" = "$folder" ] && continue
        if [ -z "${rank[$target]+x}" ]; then
            echo "${file#"$top"/}:$line: includes $target/, which is no portable folder"
            failed=1
        elif [ "${rank[$target]}" -gt "${rank[$folder]}" ]; then
            echo "${file#"$top"/}:$line: $folder/ includes $target/, which sits above it"
            failed=1
        fi
    done < <(grep -n -H -E '#include "[^/"]+/' "$src/$folder"/* 2>/dev/null)
done
[ $failed -eq 0 ] && echo "native/src: every include points down (${order[*]})"
exit $failed
