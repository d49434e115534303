#!/usr/bin/env bash
# Installs what building and testing need, when it is missing (Debian).
set -euo pipefail
# One package a line: what the build, the tests and their real servers need.
packages=(
  cmake
  ninja-build
  g++
  pkg-config
  libgtest-dev
  googletest
  libbenchmark-dev
  libvterm-dev
  faketime
  socat
)
need=()
have() { dpkg -s "$1" >/dev/null 2>&1; }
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
