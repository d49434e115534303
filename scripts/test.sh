#!/usr/bin/env bash
# Installs what the tests need, builds everything and runs every test; the
# arm64 build and its suites under qemu run beside the native suite (skip
# them with RB_CROSS=no).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
cross_pid=""
if [ "${RB_CROSS:-yes}" != no ]; then
  mkdir -p build-arm64
  scripts/cross.sh arm64 --test >build-arm64/cross.log 2>&1 &
  cross_pid=$!
fi
status=0
(cd build && ctest --output-on-failure -j "$(nproc)" --timeout 300) || status=$?
if [ -n "$cross_pid" ]; then
  if ! wait "$cross_pid"; then
    status=1
    cat build-arm64/cross.log
    echo "arm64: the cross build or its suites failed (build-arm64/cross.log)"
  else
    tail -n 8 build-arm64/cross.log
  fi
fi
exit "$status"
