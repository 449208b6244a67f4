#!/usr/bin/env bash
# Installs what building and testing need, where a fresh machine lacks it.
set -euo pipefail
needed=(cmake g++ make libgtest-dev libgmock-dev clang llvm)
# llvm brings llvm-ar and llvm-ranlib, which CMake takes for clang's link-time-optimised archives.
missing=()
for pkg in "${needed[@]}"; do
    dpkg -s "$pkg" >/dev/null 2>&1 || missing+=("$pkg")
done
if [ ${#missing[@]} -gt 0 ]; then
    apt-get update && apt-get install -y "${missing[@]}"
fi

# The games referee runs on node with chess.js from the npm registry. A node that came
# with its own npm must not get Debian's npm on top, so ask for the commands, not packages.
tools=()
command -v node >/dev/null 2>&1 || tools+=(nodejs)
command -v npm >/dev/null 2>&1 || tools+=(npm)
if [ ${#tools[@]} -gt 0 ]; then
    apt-get update && apt-get install -y "${tools[@]}"
fi
referee="$(dirname "$0")/../tests/referee"
[ -f "$referee/node_modules/chess.js/package.json" ] || (cd "$referee" && npm ci --no-audit --no-fund)
