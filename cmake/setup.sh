#!/usr/bin/env bash
# Installs what building and testing need, from Debian's packages and npm. Idempotent and quick when
# everything is there. Uses sudo when not run as root.
set -euo pipefail
cd "$(dirname "$0")/.."

PACKAGES=(
    build-essential cmake ninja-build pkg-config git python3 python3-pefile
    g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 mingw-w64-x86-64-dev
    wine wine64 xvfb xauth x11-utils icoutils
    googletest nlohmann-json3-dev libbrotli-dev libssl-dev libpng-dev
)
# Areas add their packages in cmake/packages-*.txt (one name a line).
for list in cmake/packages-*.txt; do
    [ -f "$list" ] || continue
    while read -r name; do
        [ -n "$name" ] && [ "${name#\#}" = "$name" ] && PACKAGES+=("$name")
    done <"$list"
done

as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

missing=()
for p in "${PACKAGES[@]}"; do
    status=$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null || true)
    [ "$status" = "installed" ] || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "setup: installing ${missing[*]}"
    as_root env DEBIAN_FRONTEND=noninteractive apt-get update -qq
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# npm packages of the page tests and of the documentation check, where those areas exist.
for project in tests/page tests/docs; do
    [ -f "$project/package.json" ] || continue
    if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
        as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq nodejs npm >/dev/null
    fi
    if [ ! -d "$project/node_modules" ] || [ "$project/package-lock.json" -nt "$project/node_modules" ]; then
        (cd "$project" && npm ci --no-audit --no-fund --loglevel=error)
    fi
done
echo "setup: ready"
