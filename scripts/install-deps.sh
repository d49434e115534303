#!/usr/bin/env bash
# Installs what building and testing need, when it is missing (Debian).
#   install-deps.sh           everything: the build, the tests and their servers
#   install-deps.sh --build   only what building the programs needs
set -euo pipefail
# One package a line.
build_packages=(
  cmake
  ninja-build
  g++
  pkg-config
  fonts-dejavu-core
  libsodium-dev
  libsqlite3-dev
)
test_packages=(
  libgtest-dev
  googletest
  libbenchmark-dev
  libvterm-dev
  faketime
  socat
  websockify
  chromium
  libansilove-dev
  lintian
  man-db
  groff-base
  binkd
  strace
  openssh-server
  openssh-client
  systemd
  xinetd
  picocom
  inetutils-telnet
  python3
  adduser
  putty-tools
  glusterfs-server
  glusterfs-client
  fail2ban
  sqlite3
)
packages=("${build_packages[@]}")
[ "${1:-}" = --build ] || packages+=("${test_packages[@]}")
# The browser page and its test need node and npm. A node already on the
# PATH (with the npm that came with it) is used as it is: Debian's npm
# package conflicts with some node packages from elsewhere.
if [ "${1:-}" != --build ] && ! command -v node >/dev/null 2>&1; then
  packages+=(nodejs npm)
fi
need=()
# Installed for the machine's architecture (or for all), or for the one a
# name asks for ("libsodium-dev:arm64"); dpkg -s refuses a name installed
# for two architectures.
have() {
  local arch=${1#*:}
  [ "$arch" = "$1" ] && arch=$(dpkg --print-architecture)
  dpkg-query -W -f='${db:Status-Abbrev} ${Architecture}\n' "${1%%:*}" 2>/dev/null | grep -qE "^ii +($arch|all)\$"
}
for p in "${packages[@]}"; do
  have "$p" || need+=("$p")
done
if [ "${#need[@]}" -gt 0 ]; then
  echo "installing: ${need[*]}"
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO=sudo
  $SUDO apt-get -o DPkg::Lock::Timeout=600 update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get -o DPkg::Lock::Timeout=600 install -y -qq "${need[@]}"
fi
