#!/usr/bin/env bash
# Builds if needed, lays out a demo node directory with the default content and
# a sample configuration, and plays a LOCAL game there.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
# The build's own chatter (the test targets it leaves out, say) stays in a
# log; only a failed build shows it.
log="$(mktemp)"
[ -x "$root/build/ratlbone" ] || echo "Building Rattle-Bones (a minute or two the first time)..."
if ! "$root/scripts/build.sh" >"$log" 2>&1; then
  cat "$log" >&2
  rm -f "$log"
  exit 1
fi
rm -f "$log"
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
