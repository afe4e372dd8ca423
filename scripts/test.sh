#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test.
# Exits non-zero when anything fails.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
scripts/check-layers.sh

BUILD_DIR=${BUILD_DIR:-build}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$BUILD_DIR"

# UI component tests (the build above installed the UI's npm packages).
(cd ui && { [[ -d node_modules ]] || npm ci --no-audit --no-fund; } && npm test)

# C++ tests, then the end-to-end tests, which start their own Xvfb display.
ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$(nproc)"

# Every change is fuzzed a little: each reader of order files for 30 seconds.
scripts/fuzz.sh 30
