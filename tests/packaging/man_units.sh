#!/bin/sh
# The units ratlbone-host(8) shows are the ones the package installs: the
# manual's copy of each, line for line, is the unit in contrib/ without its
# comments, with the package's paths.
#   man_units.sh SOURCE_DIR
set -u
src="$1"
page="$src/docs/man/ratlbone-host.8"
status=0
for unit in ratlbone-telnet.socket ratlbone-telnet@.service; do
  expected=$(grep -v '^#' "$src/contrib/systemd/$unit" |
             sed 's#/usr/local/bin/#/usr/games/#; s#/usr/local/share/#/usr/share/#')
  shown=$(sed 's/\\-/-/g; s/\\\\/\\/g' "$page" |
          awk -v want="# $unit" '$0 == want { on = 1; next } on && (/^# / || /^\.fi/) { exit } on')
  # Blank lines at the end of either do not count.
  expected=$(printf '%s\n' "$expected" | sed -e :a -e '/^\n*$/{$d;N;ba' -e '}')
  shown=$(printf '%s\n' "$shown" | sed -e :a -e '/^\n*$/{$d;N;ba' -e '}')
  if [ "$expected" != "$shown" ]; then
    echo "ratlbone-host(8) shows $unit unlike contrib/systemd/$unit:"
    tmp=$(mktemp -d)
    printf '%s\n' "$expected" >"$tmp/contrib"
    printf '%s\n' "$shown" >"$tmp/manual"
    diff "$tmp/contrib" "$tmp/manual"
    rm -rf "$tmp"
    status=1
  fi
done
[ "$status" -eq 0 ] && echo "ratlbone-host(8) shows the units as they are installed"
exit "$status"
