#!/usr/bin/env bash
# Every `make <target>` that README.md names has a rule of its own in the Makefile and a dry run
# (`make -n`) that succeeds: a merge that drops a documented command fails here.
#   readme_commands.sh [source folder]
set -uo pipefail
top=${1:-$(cd "$(dirname "$0")/../.." && pwd)}
cd "$top" || exit 1
# A make running this test must not hand its flags or jobserver to the dry runs.
unset MAKEFLAGS MFLAGS MAKELEVEL MAKEOVERRIDES

targets=$(grep -o -E '`make [a-z][a-z0-9-]*' README.md | awk '{print $2}' | sort -u)
if [ -z "$targets" ]; then
    echo "README.md names no make target"
    exit 1
fi
rules=$(make -p -n -f Makefile -q 2>/dev/null | awk -F: '/^[a-z][a-z0-9-]*:/ && !/:=/ {print $1}' | sort -u)
failed=0
count=0
for target in $targets; do
    count=$((count + 1))
    if ! grep -qx "$target" <<<"$rules"; then
        echo "make $target: README names it, the Makefile has no rule for it"
        failed=1
        continue
    fi
    if ! out=$(make -n "$target" 2>&1); then
        echo "make $target: dry run failed:"
        tail -n 5 <<<"$out" | sed 's/^/  /'
        failed=1
    elif grep -q "Nothing to be done for '$target'" <<<"$out"; then
        echo "make $target: the rule does nothing"
        failed=1
    else
        echo "make $target: ok"
    fi
done
echo "$count documented make targets checked"
exit $failed
