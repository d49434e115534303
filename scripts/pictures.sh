#!/usr/bin/env bash
# Makes every picture the README and the guides show, from the built door and
# its default screen library:
#   scripts/pictures.sh [OUT_DIR]     (default docs/pictures; RB_BUILD names the build, default build/)
# The game, the standings and the SETUP and EDIT forms come from scripted
# sessions of build/ratlbone, read back through the tests' terminal emulator
# (build/tests/rb_pictures); the screen beside its source in docs/screens.md
# is rendered by `slbtool png`. Both draw with libansilove's VGA font.
# The browser page on a phone (phone.png, phone-turned.png) comes from the
# browser test in chromium instead:
#   cd build && RB_PICTURE_DIR="$PWD/../docs/pictures" ctest -R Web.FitsEveryScreen
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${RB_BUILD:-$root/build}"
out="${1:-$root/docs/pictures}"
for f in "$build/slbtool" "$build/tests/rb_pictures" "$build/assets/RATLBONE.SLB"; do
  if [ ! -e "$f" ]; then
    echo "pictures.sh: $f is missing: build with the test packages (scripts/install-deps.sh, libansilove-dev)" >&2
    exit 1
  fi
done
mkdir -p "$out"
"$build/tests/rb_pictures" "$out" >/dev/null
"$build/slbtool" png "$build/assets/RATLBONE.SLB" 44 "$out/screen-044.png"
"$build/slbtool" png --mono "$build/assets/RATLBONE.SLB" 44 "$out/screen-044-mono.png"
status=0
for p in title title-picture menu board standings setup edit screen-044 screen-044-mono; do
  if [ "$(head -c 4 "$out/$p.png" 2>/dev/null | tail -c 3)" != PNG ]; then
    echo "pictures.sh: $out/$p.png was not made" >&2
    status=1
  fi
done
[ "$status" -eq 0 ] && echo "pictures in $out"
exit "$status"
