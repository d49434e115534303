#!/bin/sh
# Builds the .deb from a finished build and holds it to Debian's policy:
# lintian may print notes, but no error.
#   lintian.sh BUILD_DIR
set -u
build="$1"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
if ! cpack --config "$build/CPackConfig.cmake" -G DEB -B "$tmp" >"$tmp/cpack.log" 2>&1; then
  cat "$tmp/cpack.log"
  exit 1
fi
deb=$(ls "$tmp"/*.deb)
lintian --tag-display-limit 0 --info "$deb" >"$tmp/lintian.log" 2>&1
cat "$tmp/lintian.log"
if grep -q '^E: ' "$tmp/lintian.log"; then
  echo "lintian: errors in $(basename "$deb")"
  exit 1
fi
# The layout a sysop and Debian expect.
dpkg-deb -c "$deb" >"$tmp/contents.txt"
for f in usr/games/ratlbone usr/share/man/man6/ratlbone.6.gz usr/share/man/man1/slbtool.1.gz \
         usr/share/doc/ratlbone/copyright usr/share/doc/ratlbone/changelog.gz usr/share/ratlbone/RATLBONE.SLB; do
  if ! grep -q " \./$f\( \|$\)" "$tmp/contents.txt"; then
    echo "missing from the package: /$f"
    exit 1
  fi
done
# The recipes a sysop copies from the package name where the package put things.
mkdir "$tmp/root"
dpkg-deb -x "$deb" "$tmp/root"
if grep -rn "/usr/local" "$tmp/root/usr/share/doc/ratlbone/examples"; then
  echo "the package's recipes name /usr/local, where it installs nothing"
  exit 1
fi
for p in $(grep -rhoE "/usr/(games|share)/ratlbone[-a-z/]*" "$tmp/root/usr/share/doc/ratlbone/examples" | sort -u); do
  if [ ! -e "$tmp/root$p" ]; then
    echo "a recipe names $p, which the package does not have"
    exit 1
  fi
done
echo "lintian: no errors"
