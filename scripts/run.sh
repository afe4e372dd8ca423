#!/usr/bin/env bash
# Installs what is missing, builds the UI and the program, and starts it.
# Arguments are passed to the program.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

BUILD_DIR=${BUILD_DIR:-build}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$BUILD_DIR" --target lumetra
exec "$BUILD_DIR/src/shell/lumetra" "$@"
