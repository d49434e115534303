#!/usr/bin/env bash
# Installs what the tests need, builds everything and runs every test. The
# cross builds and their suites (arm64 under qemu, Windows under wine) run
# beside the native suite; RB_CROSS=no leaves them out.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
cross=()
if [ "${RB_CROSS:-yes}" != no ]; then
  scripts/cross.sh deps  # one apt run before the builds start side by side
  for target in arm64 windows; do
    mkdir -p "build-$target"
    scripts/cross.sh "$target" --test >"build-$target/cross.log" 2>&1 &
    cross+=("$target:$!")
  done
fi
status=0
(cd build && ctest --output-on-failure --no-tests=error -j "$(nproc)" --timeout 300) || status=$?
for c in "${cross[@]}"; do
  target=${c%%:*}
  if wait "${c#*:}"; then
    echo "$target:"
    grep -E '^[0-9]+% tests passed|^\[  (PASSED|FAILED)  \]' "build-$target/cross.log" || tail -n 6 "build-$target/cross.log"
  else
    status=1
    cat "build-$target/cross.log"
    echo "$target: the cross build or its suites failed (build-$target/cross.log)"
  fi
done
exit "$status"
