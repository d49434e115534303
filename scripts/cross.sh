#!/usr/bin/env bash
# Builds the door for another machine with Debian's cross tools, installing
# them first when missing.
#   cross.sh arm64 [--test]   64-bit ARM Linux into build-arm64/: every program
#                             and the arm64 .deb (lintian-checked); --test runs
#                             the suites under qemu-aarch64. Installing
#                             libc6:arm64 upgrades this machine's libc6
#                             packages to its version (the script says so)
#   cross.sh deps             only installs what both cross builds need
#   cross.sh windows [--test] Windows x64 into build-windows/ with MinGW-w64:
#                             ratlbone.exe and slbtool.exe, statically linked,
#                             and their .zip; --test runs its tests under wine
#                             (in a private, throw-away WINEPREFIX), and
#                             whole sessions through bbs.exe with callers on
#                             this side (build/tests/rb_wine_e2e, built by
#                             scripts/build.sh first when missing)
# The arm64 whole-process tests compare the door's bytes with the machine's own
# build in build/ when it is there (scripts/build.sh makes it).
set -euo pipefail
cd "$(dirname "$0")/.."
target="${1:-}"
run_tests=no
[ "${2:-}" = --test ] && run_tests=yes

# Installing needs root: as root the script runs apt itself, otherwise
# through sudo, and a machine with neither (a minimal Debian has no sudo)
# is told so before anything starts.
SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "cross.sh installs Debian packages: run it as root (or install sudo)" >&2; exit 1; }
  SUDO=sudo
fi
# Installed for the machine's architecture (or for all), or for the one a
# name asks for ("libsodium-dev:arm64"); dpkg -s refuses a name installed
# for two architectures.
have() {
  local arch=${1#*:}
  [ "$arch" = "$1" ] && arch=$(dpkg --print-architecture)
  dpkg-query -W -f='${db:Status-Abbrev} ${Architecture}\n' "${1%%:*}" 2>/dev/null | grep -qE "^ii +($arch|all)\$"
}
install_missing() {
  local need=()
  for p in "$@"; do have "$p" || need+=("$p"); done
  [ "${#need[@]}" -eq 0 ] && return 0
  echo "installing: ${need[*]}"
  $SUDO apt-get -o DPkg::Lock::Timeout=600 update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get -o DPkg::Lock::Timeout=600 install -y -qq "${need[@]}"
}

# What the emulated suites leave to the native one: the host's tests (the
# host, and sshd and xinetd, start the arm64 programs themselves, which
# the kernel cannot run without a binfmt entry for qemu, and this machine has
# none), the browser test (the same, through websockify), a time-out test
# whose sped-up fake clock does not reach a program inside the emulator, the
# tests that inject faults with strace (it would trace the emulator, not the
# door), the package test (it installs this machine's own .deb) and the
# crowd of a thousand doors (a thousand emulators at once prove nothing the
# native crowd does not).
arm64_native_only='^(HostInetd|HostInetdOpenInternet|HostXinetd|HostCommandLine|HostSsh|HostRlogin|HostRloginTunnel|HostAttacker|TelnetClient|Web|LeagueKill|LeagueHubKill|LeagueBulletinsKill|MaintenanceLock|DurableFiles|DeniedFile)\.|^ClusterFolder\.AStaleHandle|^Folders/Crowd\.|^Timeouts\.TimeUsedUp|^Packaging\.DebInstalls'

# apt keeps a library installed for two architectures at one version: when
# libc6:arm64 is newer than this machine's libc6, installing it upgrades the
# machine's libc6 and its kin to match. Said before it happens.
libc_note() {
  have libc6:arm64 && return 0
  $SUDO apt-get -o DPkg::Lock::Timeout=600 update -qq
  local native cross
  native=$(dpkg-query -W -f='${Version}' libc6 2>/dev/null || true)
  cross=$(apt-cache policy libc6:arm64 2>/dev/null | sed -n 's/^ *Candidate: //p')
  echo "note: installing libc6:arm64 ${cross:-}: apt keeps libc6 at one version for both architectures,"
  if [ -n "$cross" ] && [ -n "$native" ] && dpkg --compare-versions "$cross" gt "$native"; then
    echo "note: so this machine's libc6 $native (with libc-bin, libc6-dev and the like) is upgraded to $cross"
  else
    echo "note: so this machine's libc6 $native is upgraded to match should it be older"
  fi
}

arm64_deps() {
  scripts/install-deps.sh
  dpkg --print-foreign-architectures | grep -qx arm64 || $SUDO dpkg --add-architecture arm64
  libc_note
  install_missing g++-aarch64-linux-gnu qemu-user libc6:arm64 libsodium-dev:arm64 libsqlite3-dev:arm64 \
          libgtest-dev:arm64 libvterm-dev:arm64 libansilove-dev:arm64
}
windows_deps() { install_missing cmake ninja-build g++-mingw-w64-x86-64-posix wine wine64 googletest; }

case "$target" in
  deps)
    arm64_deps
    windows_deps
    ;;
  arm64)
    arm64_deps
    native=()
    [ -x build/ratlbone ] && native=(-DRB_NATIVE_BUILD="$PWD/build")
    [ -f build-arm64/build.ninja ] ||
      cmake -S . -B build-arm64 -G Ninja -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/aarch64-linux-gnu.cmake" "${native[@]}"
    cmake --build build-arm64
    qemu-aarch64 build-arm64/ratlbone --version
    (cd build-arm64 && cpack -G DEB >cpack.log 2>&1) || { cat build-arm64/cpack.log; exit 1; }
    deb=$(ls build-arm64/ratlbone_*_arm64.deb)
    lintian --tag-display-limit 0 "$deb" | tee build-arm64/lintian.log
    if grep -q '^E: ' build-arm64/lintian.log; then echo "lintian: errors in $deb"; exit 1; fi
    echo "$deb"
    if [ "$run_tests" = yes ]; then
      cd build-arm64
      ctest --output-on-failure -j "${CROSS_JOBS:-$(nproc)}" --timeout 300 -E "$arm64_native_only"
    fi
    ;;
  windows)
    windows_deps
    # wine runs slbtool.exe for the build and the tests after it: a prefix of
    # its own, thrown away at the end, no display and no chatter.
    WINEPREFIX=$(mktemp -d)
    export WINEPREFIX WINEDEBUG=-all DISPLAY=
    trap 'wineserver -k 2>/dev/null || true; rm -rf "$WINEPREFIX"' EXIT
    wineboot -i >/dev/null 2>&1 || true
    [ -f build-windows/build.ninja ] ||
      cmake -S . -B build-windows -G Ninja -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/x86_64-w64-mingw32.cmake"
    cmake --build build-windows
    wine build-windows/ratlbone.exe --version
    ls build-windows/ratlbone-*-windows-x64.zip
    if [ "$run_tests" = yes ]; then
      (cd build-windows && ctest --output-on-failure -j "${CROSS_JOBS:-$(nproc)}" --timeout 300)
      # Whole sessions: the door under bbs.exe, its callers on this side,
      # read through the machine's own build's terminal emulator.
      [ -x build/tests/rb_wine_e2e ] || scripts/build.sh
      # Late in the evening in the zone ctest gives the other suites.
      zone=$(cmake -DRB_PRINT_ZONE=1 -P tests/support/away_from_midnight.cmake)
      if [ -n "$zone" ]; then export TZ="$zone"; fi
      RB_WINDOWS_BUILD="$PWD/build-windows" timeout 300 build/tests/rb_wine_e2e
    fi
    ;;
  *)
    echo "usage: $0 arm64|windows [--test], or $0 deps" >&2
    exit 2
    ;;
esac
