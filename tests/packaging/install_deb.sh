#!/bin/sh
# The .deb on this machine, as a sysop installs it (run as root): it makes the
# account and the door folder, its units verify and are hardened, the telnet
# unit's own command serves the real telnet client, a reinstall keeps the
# sysop's settings and a purge keeps the players' files. Everything the test
# made is taken away again at the end, so the next run starts as this one did.
#   install_deb.sh BUILD_DIR SOURCE_DIR
set -u
build="$1"
here="$2/tests/packaging"
folder=/var/lib/ratlbone
units=/usr/lib/systemd/system
# Left by a run that made the account and the folder, until it took them away.
mark=/var/lib/.ratlbone-package-test

# 77: skipped (ctest's SKIP_RETURN_CODE), except where CI must run it.
skip() {
  echo "skipped: $*"
  [ "${CI:-}" = true ] && exit 1
  exit 77
}
fail() {
  echo "FAILED: $*"
  exit 1
}

[ "$(id -u)" -eq 0 ] || skip "the package test installs the .deb and must run as root"
for t in apt-get dpkg runuser systemd-analyze systemd-socket-activate telnet python3 flock; do
  command -v "$t" >/dev/null || skip "$t is not installed"
done

# One run at a time on a machine: the package and its folder are the machine's.
mkdir -p /run/lock
exec 9>/run/lock/ratlbone-package-test.lock
flock 9

tmp=$(mktemp -d)
host_pid=
cleanup() {
  [ -n "$host_pid" ] && kill "$host_pid" 2>/dev/null
  if [ -e "$mark" ]; then
    dpkg -s ratlbone >/dev/null 2>&1 && apt-get -o DPkg::Lock::Timeout=300 purge -y -qq ratlbone >/dev/null 2>&1
    rm -rf "$folder"
    getent passwd ratlbone >/dev/null && userdel ratlbone
    getent group ratlbone >/dev/null && groupdel ratlbone
    rm -f "$mark"
  fi
  rm -rf "$tmp"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

# A run that died half-way left its mark: take away what it made first.
[ -e "$mark" ] && cleanup && tmp=$(mktemp -d)
if dpkg -s ratlbone 2>/dev/null | grep -q '^Status: install ok'; then
  skip "ratlbone is installed on this machine already; the test leaves a sysop's package alone"
fi
if [ -e "$folder" ] || getent passwd ratlbone >/dev/null || getent group ratlbone >/dev/null; then
  skip "$folder or the account ratlbone is there already; the test leaves a sysop's table alone"
fi

if ! cpack --config "$build/CPackConfig.cmake" -G DEB -B "$tmp" >"$tmp/cpack.log" 2>&1; then
  cat "$tmp/cpack.log"
  fail "cpack"
fi
deb=$(ls "$tmp"/*.deb)
touch "$mark"
install_deb() {
  apt-get -o DPkg::Lock::Timeout=300 install -y -qq --no-install-recommends "$deb" >"$tmp/apt.log" 2>&1 ||
    { cat "$tmp/apt.log"; fail "apt-get install $(basename "$deb")"; }
}
install_deb
echo "ok: installed $(basename "$deb")"

# The account and the folder.
IFS=: read -r _ _ uid gid _ home shell <<EOT
$(getent passwd ratlbone)
EOT
[ -n "$uid" ] || fail "no account ratlbone"
[ "$uid" -lt 1000 ] || fail "ratlbone is not a system account (uid $uid)"
[ "$home" = "$folder" ] && [ "$shell" = /usr/sbin/nologin ] || fail "ratlbone's home $home, shell $shell"
[ "$(stat -c '%U:%G %a' "$folder")" = "ratlbone:ratlbone 750" ] ||
  fail "$folder is $(stat -c '%U:%G %a' "$folder")"
for f in RATLBONE.CFG RATLBONE.SLB RATLBONE.HPS RATLBONE.ANS RATLBONE.ASC; do
  [ "$(stat -c '%U:%G' "$folder/$f" 2>/dev/null)" = ratlbone:ratlbone ] || fail "$folder/$f is missing or not ratlbone's"
done
[ "$(sed -n '2{s/\r$//;p}' "$folder/RATLBONE.CFG")" = Y ] || fail "RATLBONE.CFG is not set up for several nodes"
# A table without a BBS names no BBS to its callers: "Closing the <line 10>
# Door and Returning to <line 3>"; its folder is written as Linux writes it.
cfg_line() { sed -n "$1{s/\r\$//;p}" "$folder/RATLBONE.CFG"; }
[ "$(cfg_line 3)" = "The Rattle-Bones Table" ] && [ "$(cfg_line 10)" = "Rattle-Bones" ] ||
  fail "RATLBONE.CFG names the board \"$(cfg_line 3)\" and its software \"$(cfg_line 10)\""
[ "$(cfg_line 6)" = "./" ] || fail "RATLBONE.CFG's drop-file folder is \"$(cfg_line 6)\""
echo "ok: the account ratlbone and $folder with the default content, multi-node on"

# The units as systemd sees them.
out=$(systemd-analyze verify "$units/ratlbone-telnet.socket" "$units/ratlbone-raw.socket" "$units/ratlbone-rlogin.socket" \
                             "$units/ratlbone-web.service" 2>&1) || fail "systemd-analyze verify: $out"
[ -z "$out" ] || fail "systemd-analyze verify: $out"
for s in ratlbone-telnet@.service ratlbone-raw@.service ratlbone-rlogin@.service ratlbone-web.service; do
  rating=$(systemd-analyze security --offline=yes "$units/$s" 2>&1 | tail -n 1)
  echo "$rating" | grep -qE ' (PERFECT|SAFE|OK) ' || fail "$s: $rating"
  echo "ok: $rating"
done

# A reinstall keeps the sysop's own settings.
sed -i '3s/^[^\r]*/The Package Test BBS/' "$folder/RATLBONE.CFG"
install_deb
[ "$(sed -n '3{s/\r$//;p}' "$folder/RATLBONE.CFG")" = "The Package Test BBS" ] || fail "a reinstall replaced RATLBONE.CFG"
echo "ok: a reinstall keeps RATLBONE.CFG"

# The telnet unit's own command, as its user with its umask, under systemd's
# inetd-style starter; the real telnet client signs up and reaches the title.
exec_start=$(sed -n 's/^ExecStart=//p' "$units/ratlbone-telnet@.service")
umask_=$(sed -n 's/^UMask=//p' "$units/ratlbone-telnet@.service")
user=$(sed -n 's/^User=//p' "$units/ratlbone-telnet@.service")
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
# The starter hands the host only TERM, PATH and HOME: the test's time zone
# goes on to it, as the machine's own would.
zone=${TZ:+-E TZ}
runuser -u "$user" -- sh -c "umask ${umask_:-022}; cd $folder && exec systemd-socket-activate --inetd -a -l 127.0.0.1:$port $zone $exec_start" \
  >"$tmp/host.log" 2>&1 &
host_pid=$!
for _ in $(seq 100); do
  python3 -c "import socket; socket.create_connection(('127.0.0.1', $port), 1)" 2>/dev/null && break
  sleep 0.1
done
python3 "$here/telnet_title.py" "$port" "Pat Package" "package-password" >"$tmp/call.txt" 2>&1  ||
  { cat "$tmp/call.txt" "$tmp/host.log"; fail "the telnet caller did not reach the title"; }
echo "ok: $exec_start, as $user under systemd-socket-activate, brought telnet to the title"
kill "$host_pid"
wait "$host_pid" 2>/dev/null
host_pid=
for _ in $(seq 100); do
  [ -e "$folder/RATLBONE.ACC" ] && break
  sleep 0.1
done
[ "$(stat -c '%U %a' "$folder/RATLBONE.ACC" 2>/dev/null)" = "ratlbone 600" ] ||
  fail "the new caller's account file: $(stat -c '%U %a' "$folder/RATLBONE.ACC" 2>&1)"

# Purged, the package is gone and the players' files stay.
find "$folder" -type f | sort >"$tmp/before.txt"
apt-get -o DPkg::Lock::Timeout=300 purge -y -qq ratlbone >"$tmp/purge.log" 2>&1 || { cat "$tmp/purge.log"; fail "purge"; }
[ ! -e /usr/games/ratlbone ] && [ ! -e "$units/ratlbone-telnet.socket" ] || fail "the purged package left its programs"
find "$folder" -type f | sort >"$tmp/after.txt"
cmp -s "$tmp/before.txt" "$tmp/after.txt" || { diff "$tmp/before.txt" "$tmp/after.txt"; fail "the purge took players' files"; }
grep -q "Pat Package" "$folder/RATLBONE.ACC" || fail "the caller's account is gone after the purge"
[ "$(sed -n '3{s/\r$//;p}' "$folder/RATLBONE.CFG")" = "The Package Test BBS" ] || fail "the purge changed RATLBONE.CFG"
echo "ok: purged; the $(wc -l <"$tmp/after.txt") files in $folder stay"
echo "1 passed, 0 failed"
