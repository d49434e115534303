#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer, UBSan) and
# runs each for the given number of seconds (default 60) on its corpus in
# fuzz/corpus/<target>/. Usage: scripts/fuzz.sh [SECONDS] [TARGET...]
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"  # targets may change directory: every path they get is absolute
if ! command -v clang++ >/dev/null || ! dpkg -s libclang-rt-14-dev >/dev/null 2>&1; then
  SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq clang libclang-rt-14-dev
fi
secs="${1:-60}"
shift || true
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DRB_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-fuzz
targets=("$@")
if [ "${#targets[@]}" -eq 0 ]; then
  for f in fuzz/*_fuzz.cpp; do targets+=("$(basename "$f" .cpp)"); done
fi
status=0
for t in "${targets[@]}"; do
  corpus="$root/fuzz/corpus/$t"
  scratch="$root/build-fuzz/corpus-$t"
  findings="$root/build-fuzz/findings/$t"
  mkdir -p "$corpus" "$findings" "$scratch"
  echo "== $t ($secs s)"
  if ! "$root/build-fuzz/fuzz/$t" -max_total_time="$secs" -max_len=65536 -timeout=10 \
      -artifact_prefix="$findings/" "$scratch" "$corpus" \
      2>"$root/build-fuzz/$t.log"; then
    echo "   FINDING: see build-fuzz/$t.log and build-fuzz/findings/$t/"
    status=1
  else
    tail -n 1 "build-fuzz/$t.log"
  fi
done
exit $status
