#!/usr/bin/env bash
# Builds if needed, lays out a demo node directory with the default content and
# a sample configuration, and plays a LOCAL game there.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/build.sh" >/dev/null
demo="$root/demo"
mkdir -p "$demo"
for f in "$root"/build/assets/*; do
  n=$(basename "$f")
  # The configuration is the sysop's once it exists: never overwrite it.
  [ "$n" = RATLBONE.CFG ] && [ -f "$demo/$n" ] && continue
  cp "$f" "$demo/$n"
done
cd "$demo"
exec "$root/build/ratlbone" LOCAL
