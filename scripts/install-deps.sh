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
