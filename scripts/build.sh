#!/usr/bin/env bash
# Configures and builds into build/ (the door, slbtool, the assets, the tests).
set -euo pipefail
cd "$(dirname "$0")/.."
if ! command -v cmake >/dev/null || ! command -v ninja >/dev/null; then
  scripts/install-deps.sh
fi
[ -f build/build.ninja ] || cmake -S . -B build -G Ninja "$@"
cmake --build build
