#!/usr/bin/env bash
# Kill soak: scripted sessions on several nodes sharing one game directory
# (multi-node on), each killed with SIGKILL at a random moment (some are let
# finish), with an occasional SETUP run rewriting the configuration. The
# sessions walk through the days of two months and a half (with libfaketime),
# so daily maintenance and month rollovers are killed too. Afterwards the
# files must be whole:
#   RATLBONE.DAT  a multiple of 570 bytes; every record one player's, named
#                 once, with counts that agree with each other
#   RATLBONE.CHP  exactly 1390 bytes, its day champions pointing at records
#                 that carry their names
#   RATLBONE.RES  a multiple of 114 bytes
#   bulletins     complete score cards (or absent), never half written
#   RATLBONE.CFG  fourteen CR LF lines, the game's own lines unchanged
#   RATLBONE.LOG  whole three-line entries
# and a last session, not killed, must play normally on what is left.
#
# Usage: scripts/kill_soak.sh [SESSIONS] [NODES]   (defaults 200 and 4)
# Env:   RB_BUILD=dir (default build), SEED=n, KEEP=1 to keep the directory.
# Needs python3; libfaketime for the walk through the days (optional).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
sessions="${1:-200}"
nodes="${2:-4}"
build="$(cd "${RB_BUILD:-$root/build}" 2>/dev/null && pwd)" || { echo "no build directory" >&2; exit 2; }
door="$build/ratlbone"
[ -x "$door" ] || { echo "no door at $door (run scripts/build.sh)" >&2; exit 2; }
for f in RATLBONE.SLB RATLBONE.HPS; do
  [ -f "$build/assets/$f" ] || { echo "no $build/assets/$f" >&2; exit 2; }
done
seed_used="${SEED:-$$}"
RANDOM=$seed_used

faketime_lib=""
for p in /usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1 /usr/lib/aarch64-linux-gnu/faketime/libfaketime.so.1 \
         /usr/lib/faketime/libfaketime.so.1; do
  [ -r "$p" ] && { faketime_lib="$p"; break; }
done

dir="$(mktemp -d "${TMPDIR:-/tmp}/rb-soak-XXXXXX")"
if [ -z "${KEEP:-}" ]; then trap 'rm -rf "$dir"' EXIT; fi
cp "$build/assets/RATLBONE.SLB" "$build/assets/RATLBONE.HPS" "$dir/"
cfg_lines=("1" "Y" "The Rusty Anchor BBS" "Sam Sysop" "DOOR.SYS" "$dir/" "LOG"
           "$dir/SCORES.ASC" "$dir/SCORES.ANS" "Wildcat" "soak comment 0000" "5" "0" "31")
printf '%s\r\n' "${cfg_lines[@]}" > "$dir/RATLBONE.CFG"
printf '%s\n' "${cfg_lines[@]}" > "$dir/expected.cfg"

# Each node has its own callers, so no two live sessions share a player.
names_of_node() { local k=$1; for i in 1 2 3 4 5; do echo "NODE$k PLAYER$i"; done; }

write_door_sys() {  # path name minutes
  local lines=() i
  for i in $(seq 1 52); do lines+=(""); done
  lines[0]="COM1:"; lines[1]="38400"; lines[9]="$2"; lines[18]="$3"; lines[19]="GR"
  printf '%s\r\n' "${lines[@]}" > "$1"
}

# A caller's keys with the pauses a person leaves between them. The door drops
# keys typed ahead of some of its pauses, so the pace is generous.
caller_keys() {
  local steps=$((RANDOM % 8)) s
  sleep 1.2; printf ' '          # title (or the FOSSIL notice)
  sleep 0.4; printf ' '          # title
  sleep 0.4; printf '1'          # opening menu: play
  sleep 2.3                      # a new player's loan notice
  for ((s = 0; s < steps; s++)); do
    case $((RANDOM % 6)) in
      0) printf 'B'; sleep 0.3; printf '%d\r' $((RANDOM % 40 + 1)) ;;
      1) printf '%s' "$(echo 2 4 6 8 | cut -d' ' -f$((RANDOM % 4 + 1)))" ;;
      2|3) printf ' '; sleep 1.6 ;;
      4) printf 'C' ;;
      5) printf 'H'; sleep 0.4; printf 'A'; sleep 0.3 ;;
    esac
    sleep 0.35
  done
  printf 'D'; sleep 0.4
  case $((RANDOM % 3)) in
    0) printf 'P' ;;                                          # play on: the caller then hangs up
    1) printf 'Q'; sleep 0.4; printf 'N' ;;                   # quit
    2) printf 'Q'; sleep 0.4; printf 'Y'; sleep 0.6; printf 'A '; sleep 0.4; printf ' ' ;;  # standings
  esac
  sleep 1.5
}

# SETUP: Up from the first field wraps to the comment, which is typed over.
setup_keys() {
  sleep 0.6; printf '\033[A'
  sleep 0.3; printf 'soak comment %04d' "$1"
  sleep 0.3; printf '\033'
  sleep 0.4; printf 'Y'
  sleep 3.6
}

date_of_round() {  # 2025-03-20 plus r days, at 20:00
  date -d "2025-03-20 +$1 days" '+%Y-%m-%d 20:00:00'
}

# Running and not yet a zombie.
alive() {
  local st
  st="$(cut -d' ' -f3 "/proc/$1/stat" 2>/dev/null)" || return 1
  [ -n "$st" ] && [ "$st" != Z ]
}

run_one() {  # node round session_number
  local k=$1 r=$2 n=$3 env=(env) pid life killed=0
  [ -n "$faketime_lib" ] && env=(env "LD_PRELOAD=$faketime_lib" "FAKETIME=@$(date_of_round "$r")")
  cd "$dir"
  # env execs the door, so $! is the door itself: the kill below is by its id.
  if [ $((RANDOM % 12)) -eq 0 ]; then
    "${env[@]}" "$door" SETUP < <(setup_keys "$n") >/dev/null 2>>"$dir/stderr.txt" &
    pid=$!
    life=5
  else
    local name; name="$(names_of_node "$k" | sed -n "$((RANDOM % 5 + 1))p")"
    mkdir -p "$dir/node$k"
    write_door_sys "$dir/node$k/DOOR.SYS" "$name" 30
    "${env[@]}" "$door" FOSSIL "$dir/node$k/DOOR.SYS" < <(caller_keys) >/dev/null 2>>"$dir/stderr.txt" &
    pid=$!
    life=11
  fi
  # A kill at a random moment of the session's life, or none when the
  # session ends first.
  local wait_ms=$((RANDOM * 1200 * life / 32768))
  local deadline=$(( $(date +%s%3N) + wait_ms ))
  while alive "$pid" && [ "$(date +%s%3N)" -lt "$deadline" ]; do sleep 0.05; done
  if alive "$pid"; then
    kill -KILL "$pid" 2>/dev/null || true
    killed=1
  fi
  wait "$pid" 2>/dev/null || true
  echo "$killed" >> "$dir/kills.txt"
}

echo "soak in $dir: $sessions sessions on $nodes nodes, seed $seed_used" \
     "${faketime_lib:+(days walk with faketime)}" >&2
n=0
round=0
while [ "$n" -lt "$sessions" ]; do
  for ((k = 1; k <= nodes && n < sessions; k++)); do
    n=$((n + 1))
    run_one "$k" "$round" "$n" &
  done
  wait
  round=$((round + 1))
  printf '\r%d/%d sessions' "$n" "$sessions" >&2
done
echo >&2

# One last session, not killed, on what the soak left. Its player may have
# gone broke in the soak: the borrow question ignores the roll and the menu
# keys, its N declines, and a second N answers the standings question that
# follows (after a normal quit it arrives when the door has ended).
final_env=(env)
[ -n "$faketime_lib" ] && final_env=(env "LD_PRELOAD=$faketime_lib" "FAKETIME=@$(date_of_round "$round")")
write_door_sys "$dir/node1/DOOR.SYS" "NODE1 PLAYER1" 30
( cd "$dir" && { trap '' PIPE; sleep 1.2; printf ' '; sleep 0.4; printf ' '; sleep 0.4; printf '1'; sleep 2.3;
                 printf ' '; sleep 1.6; printf 'D'; sleep 0.4; printf 'Q'; sleep 0.4; printf 'N'; sleep 0.4;
                 printf 'N' 2>/dev/null || true; sleep 1.5; } |
  "${final_env[@]}" "$door" FOSSIL "$dir/node1/DOOR.SYS" > "$dir/final.out" 2>>"$dir/stderr.txt" ) &&
  final=0 || final=$?
echo "  last session, not killed: exit code $final" >&2

python3 - "$dir" "$nodes" <<'EOF'
import os, re, struct, sys

d, nodes = sys.argv[1], int(sys.argv[2])
problems, notes = [], []
def path(n): return os.path.join(d, n)
def read(n):
    with open(path(n), "rb") as f: return f.read()

kills = read("kills.txt").split()
notes.append(f"{len(kills)} sessions, {kills.count(b'1')} killed")

names = {f"NODE{k} PLAYER{i}" for k in range(1, nodes + 1) for i in range(1, 6)}

# RATLBONE.DAT: 570-byte records.
def player(rec):
    name = rec[0:30].decode("latin-1")
    daily = struct.unpack_from("<32q", rec, 30)
    month_score, = struct.unpack_from("<q", rec, 286)
    days_played, wins = struct.unpack_from("<2h", rec, 294)
    allowed = struct.unpack_from("<32h", rec, 298)
    played = struct.unpack_from("<32h", rec, 362)
    free, = struct.unpack_from("<h", rec, 426)
    last = rec[428:438].decode("latin-1")
    flags = struct.unpack_from("<32h", rec, 438)
    extra, = struct.unpack_from("<h", rec, 502)
    losses = struct.unpack_from("<32h", rec, 504)
    loans, = struct.unpack_from("<h", rec, 568)
    return dict(name=name, daily=daily, score=month_score, days=days_played, allowed=allowed,
                played=played, last=last, flags=flags, extra=extra, loans=loans)

recs = []
if os.path.exists(path("RATLBONE.DAT")):
    dat = read("RATLBONE.DAT")
    if len(dat) % 570:
        problems.append(f"RATLBONE.DAT is {len(dat)} bytes, not a multiple of 570")
    recs = [player(dat[i:i + 570]) for i in range(0, len(dat) - len(dat) % 570, 570)]
seen = set()
for i, p in enumerate(recs, 1):
    n = p["name"].rstrip(" ")
    where = f"record {i} ({n!r})"
    if n not in names: problems.append(f"{where}: not a name any session used")
    if n in seen: problems.append(f"{where}: a second record for the same player")
    seen.add(n)
    if p["flags"][0] or p["played"][0] or p["daily"][0]: problems.append(f"{where}: slot 0 in use")
    if any(f not in (0, -1) for f in p["flags"]): problems.append(f"{where}: a played flag other than 0/-1")
    if p["days"] != sum(1 for f in p["flags"] if f == -1):
        problems.append(f"{where}: days played {p['days']} but {sum(1 for f in p['flags'] if f == -1)} days flagged")
    if any(a != 5 for a in p["allowed"][1:]): problems.append(f"{where}: hands allowed not 5 on every day")
    if any(h < 0 or h > 5 for h in p["played"]): problems.append(f"{where}: hands played out of 0..5")
    if p["loans"] < 0 or p["loans"] % 500: problems.append(f"{where}: loans {p['loans']}")
    if p["score"] % 10000: problems.append(f"{where}: a money value with cents")
    if p["extra"] != 0: problems.append(f"{where}: extra days used without extra days")
    lp = p["last"]
    if len(lp) != 10 or lp[2] != "-" or lp[5] != "-": problems.append(f"{where}: last played {lp!r}")
    elif p["flags"][int(lp[3:5])] != -1: problems.append(f"{where}: the last day played is not flagged")
notes.append(f"RATLBONE.DAT: {len(recs)} players")

# RATLBONE.CHP: one 1390-byte record.
if os.path.exists(path("RATLBONE.CHP")):
    chp = read("RATLBONE.CHP")
    if len(chp) != 1390:
        problems.append(f"RATLBONE.CHP is {len(chp)} bytes, not 1390")
    else:
        recno = struct.unpack_from("<32h", chp, 102)
        maint, = struct.unpack_from("<h", chp, 1384)
        if not 1 <= maint <= 31: problems.append(f"RATLBONE.CHP: maintenance day {maint}")
        for day in range(1, 32):
            r = recno[day]
            nm = chp[166 + 30 * day:196 + 30 * day].decode("latin-1")
            if r == 0: continue
            if r > len(recs): problems.append(f"day {day} champion is record {r} of {len(recs)}")
            elif recs[r - 1]["name"] != nm: problems.append(f"day {day} champion {nm!r} is not record {r}")
else:
    problems.append("no RATLBONE.CHP")

if os.path.exists(path("RATLBONE.RES")) and len(read("RATLBONE.RES")) % 114:
    problems.append("RATLBONE.RES is not a multiple of 114 bytes")

# The bulletins: whole score cards.
for name, ansi in (("SCORES.ANS", True), ("SCORES.ASC", False)):
    if not os.path.exists(path(name)): continue
    b = read(name)
    lines = b.split(b"\r\n")
    ok = b.endswith(b"\r\n") and b"Rattle-Bones Score Card" in b
    ok = ok and (b.startswith(b"\x1b[2J") if ansi else b.startswith(b"\x0c"))
    ok = ok and (lines[-2] == b"\x1b[0m" if ansi else lines[-2].endswith(b"\xdf" * 79))
    rows = len(lines) - 1 - (12 if ansi else 11)
    ok = ok and 0 <= rows <= 10
    if not ok: problems.append(f"{name} is not a whole score card ({len(b)} bytes)")

# The configuration: fourteen lines; only the comment changes.
cfg = read("RATLBONE.CFG")
want = read("expected.cfg").decode().split("\n")[:14]
got = cfg.split(b"\r\n")
if not cfg.endswith(b"\r\n") or len(got) != 15:
    problems.append(f"RATLBONE.CFG has {len(got) - 1} lines or a torn end")
else:
    for i in range(14):
        line = got[i].decode("latin-1")
        if i == 10:
            if not line.startswith("SOAK COMMENT") and not line.lower().startswith("soak comment"):
                problems.append(f"configuration comment {line!r}")
        elif line.upper() != want[i].upper() and not (i == 5 and line.upper() == want[i].upper() + "\\"):
            problems.append(f"configuration line {i + 1} is {line!r}, was {want[i]!r}")

# The activity log: whole entries.
if os.path.exists(path("RATLBONE.LOG")):
    log = read("RATLBONE.LOG")
    lines = log.split(b"\r\n")
    if not log.endswith(b"\r\n") or (len(lines) - 1) % 3:
        problems.append("RATLBONE.LOG ends inside an entry")
    else:
        for i in range(0, len(lines) - 1, 3):
            if lines[i] != b"=" * 58 or not lines[i + 1].startswith(b"IN: ") or not lines[i + 2].startswith(b"OUT: "):
                problems.append(f"RATLBONE.LOG entry at line {i + 1} is torn"); break
        notes.append(f"RATLBONE.LOG: {(len(lines) - 1) // 3} entries")

if os.path.exists(path("RATLBONE.ERR")):
    notes.append("RATLBONE.ERR: " + read("RATLBONE.ERR").decode("latin-1").strip().replace("\r\n", " | "))
leftovers = [f for f in os.listdir(d) if f.startswith(".")]
if leftovers: notes.append(f"{len(leftovers)} temporary files left by killed writers: {' '.join(sorted(leftovers)[:6])}")
final = read("final.out")
if b"Closing the" not in final or b"Please notify SYSOP" in final:
    text = re.sub(rb"\x1b\[[0-9;?]*[A-Za-z]", b" ", final).decode("cp437", "replace")
    text = " ".join(text.split())
    problems.append("the last session did not play to its end; it showed: ..." + text[-600:])

for n in notes: print("  " + n)
if problems:
    print("PROBLEMS:")
    for p in problems: print("  " + p)
    sys.exit(1)
print("all files whole")
EOF
