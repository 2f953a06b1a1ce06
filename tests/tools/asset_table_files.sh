#!/usr/bin/env bash
# The asset table takes the page folder's tracked files only: an untracked file, an editor's backup
# or a swap file lying in the folder stays out of the program. Outside a git checkout every file
# counts except hidden files and editor leftovers.
#
#   asset_table_files.sh <asset_table program>
set -euo pipefail
tool=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
checks=0

# The keys of the rows of a generated table, one a line, sorted.
keys() {
    sed -n 's/^    {"\(\/[^"]*\)", STORED_[0-9]*},$/\1/p' "$1" | sort
}

expect_keys() {
    local what=$1 table=$2 expected=$3 got
    checks=$((checks + 1))
    got=$(keys "$table" | tr '\n' ' ')
    if [ "$got" != "$expected" ]; then
        echo "FAIL $what: rows [$got], expected [$expected]"
        failures=$((failures + 1))
    else
        echo "ok   $what: [$got]"
    fi
}

make_page() {
    mkdir -p "$1/brand" "$1/.cache"
    echo '<!doctype html><title>x</title>' >"$1/index.html"
    echo 'console.log(1);' >"$1/main.js"
    echo 'png' >"$1/brand/logo.png"
}

# A checkout: two tracked files, one tracked file deleted in the working tree, and leftovers.
repo=$work/repo
make_page "$repo/src"
echo 'gone' >"$repo/src/gone.css"
git -C "$repo" init -q
git -C "$repo" add src
git -C "$repo" -c user.name=t -c user.email=t@t commit -qm page
rm "$repo/src/gone.css"
echo 'draft' >"$repo/src/draft.js"
cp "$repo/src/index.html" "$repo/src/index.html~"
echo 'swap' >"$repo/src/.main.js.swp"
echo 'new' >"$repo/src/brand/new.png"
"$tool" "$repo/src" "$work/tracked.cpp" 2>"$work/tracked.err"
expect_keys "checkout" "$work/tracked.cpp" "/brand/logo.png /index.html /main.js "
checks=$((checks + 1))
if [ -s "$work/tracked.err" ]; then
    echo "FAIL checkout: the step wrote $(cat "$work/tracked.err")"
    failures=$((failures + 1))
fi

# A tracked file's working-tree content is what goes in: adding a file to the index brings it in.
git -C "$repo" add src/brand/new.png
"$tool" "$repo/src" "$work/added.cpp" 2>/dev/null
expect_keys "after git add" "$work/added.cpp" "/brand/logo.png /brand/new.png /index.html /main.js "

# No checkout: every file but the hidden ones and the backups, and the step says so.
plain=$work/plain
make_page "$plain/src"
echo 'x' >"$plain/src/.cache/state"
cp "$plain/src/index.html" "$plain/src/index.html~"
echo 'swap' >"$plain/src/.main.js.swp"
echo 'bak' >"$plain/src/styles.css.bak"
echo 'lock' >"$plain/src/#main.js#"
GIT_CEILING_DIRECTORIES=$work "$tool" "$plain/src" "$work/plain.cpp" 2>"$work/plain.err"
expect_keys "no checkout" "$work/plain.cpp" "/brand/logo.png /index.html /main.js "
checks=$((checks + 1))
if ! grep -q "not a git checkout" "$work/plain.err"; then
    echo "FAIL no checkout: the step did not say it took the folder's files"
    failures=$((failures + 1))
fi

echo "$((checks - failures)) passed, $failures failed"
[ "$failures" -eq 0 ]
