#!/usr/bin/env bash
# Fails, naming each file, when a C++ file of ours differs from what clang-format (Debian's, with the
# .clang-format at the root) makes of it. `make format` rewrites them.
#
#   check-format.sh [--fix]
#
# Our files are the git checkout's tracked and new (not ignored) files; outside a checkout (an
# unpacked source archive) they are the C++ files under native/, tests/ and bench/.
set -euo pipefail
cd "$(dirname "$0")/.."

formatter=${CLANG_FORMAT:-clang-format}
if ! command -v "$formatter" >/dev/null; then
    echo "check-format: $formatter not found (Debian package clang-format)" >&2
    exit 1
fi

pattern='\.(c|cc|cpp|h|hpp)$'
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    mapfile -t files < <(git ls-files --cached --others --exclude-standard | grep -E "$pattern" |
        while read -r f; do [ -f "$f" ] && echo "$f"; done)
else
    mapfile -t files < <(find native tests bench -type f -not -path '*/node_modules/*' |
        grep -E "$pattern" | sort)
fi

if [ "${1:-}" = "--fix" ]; then
    "$formatter" -i --style=file "${files[@]}"
    exit 0
fi

# One run over all files; each difference is reported as "<file>:<line>:<col>: warning: ...".
report=$("$formatter" --style=file --dry-run "${files[@]}" 2>&1 || true)
mapfile -t unformatted < <(printf '%s\n' "$report" | grep -E ': (warning|error): ' | cut -d: -f1 | sort -u)
if [ ${#unformatted[@]} -gt 0 ]; then
    echo "check-format: ${#unformatted[@]} of ${#files[@]} files are not formatted (make format fixes them):"
    printf '  %s\n' "${unformatted[@]}"
    exit 1
fi
echo "check-format: all ${#files[@]} files formatted"
