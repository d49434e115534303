#!/usr/bin/env bash
# Configures and builds into build/ (the door, slbtool, the assets, the tests).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --build
[ -f build/build.ninja ] || cmake -S . -B build -G Ninja "$@"
cmake --build build
