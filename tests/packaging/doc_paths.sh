#!/bin/sh
# The guides, the manual pages and the package agree: every unit they name
# is one the package installs, units live in /usr/lib/systemd/system (or a
# prefix's lib/systemd/system), the programs in /usr/games or a prefix's
# bin/, and ratlbone-host(8) documents every option `ratlbone-host --help`
# lists.
#   doc_paths.sh SOURCE_DIR [RATLBONE_HOST]
set -u
src="$1"
host="${2:-}"
docs="$src/README.md $src/docs/hosting.md $src/docs/sysop-guide.md $src/docs/man/ratlbone.6 $src/docs/man/ratlbone-host.8 $src/docs/man/slbtool.1"
status=0
wrong() {
  echo "$*"
  status=1
}

# Plain text of the manual pages: roff's escaped hyphens as hyphens.
text() { sed 's/\\-/-/g' "$@"; }

# /lib/systemd/system with no /usr (or prefix) before it is not where the
# package puts its units.
bare=$(text $docs | grep -nE '(^|[[:space:]`(])/lib/systemd/system' || true)
[ -z "$bare" ] || wrong "a unit folder without /usr: $bare"
# The programs: /usr/games (the .deb) or bin/ under a prefix, never /usr/bin.
usrbin=$(text $docs | grep -nE '/usr/bin/(ratlbone|slbtool)' || true)
[ -z "$usrbin" ] || wrong "a program in /usr/bin: $usrbin"

# Every unit named is one in contrib/ (which the package installs).
for unit in $(text $docs | grep -oE 'ratlbone-[a-z]+(@?\.service|\.socket)' | sort -u); do
  [ -e "$src/contrib/systemd/$unit" ] || [ -e "$src/contrib/websockify/$unit" ] ||
    wrong "the docs name $unit, which the package does not install"
done

# Every option of the host's usage is in its manual page.
if [ -n "$host" ]; then
  page=$(text "$src/docs/man/ratlbone-host.8")
  for opt in $("$host" --help | grep -oE '(^|[[:space:]\[])--[a-z-]+' | tr -d ' [' | sort -u); do
    printf '%s\n' "$page" | grep -q -- "$opt" || wrong "ratlbone-host(8) does not document $opt"
  done
  for via in $("$host" --help | sed -n 's/.*--via \([a-z|]*\).*/\1/p' | head -n 1 | tr '|' ' '); do
    printf '%s\n' "$page" | grep -q -- "--via $via" || wrong "ratlbone-host(8) does not document --via $via"
  done
fi

[ "$status" -eq 0 ] && echo "the guides, the manual pages and the package name the same paths and units"
exit "$status"
