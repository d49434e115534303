#!/usr/bin/env bash
# Builds the benchmarks (-DRB_BENCH=ON, Release) and prints one table of the
# door's costs, each figure beside its bound. Takes a few minutes (the
# host's hundred, then thousand, callers, then two hundred rlogin callers,
# sit at the menu for 10 s each).
# Usage: bench/run.sh            (builds into build-bench/)
#        BUILD_DIR=dir bench/run.sh
#        bench/run.sh --crowd    also 10,000 rlogin callers on this machine
#                                (RB_BENCH_CROWD=N for another number; a few
#                                minutes more, and 20,000 processes: see
#                                docs/hosting.md, "Limits a big host meets")
# Needs cmake, ninja, Google Benchmark (libbenchmark-dev) and python3.
set -euo pipefail
if [ "${1:-}" = "--crowd" ]; then export RB_BENCH_CROWD="${RB_BENCH_CROWD:-10000}"; fi
cd "$(dirname "$0")/.."
build="${BUILD_DIR:-build-bench}"
cmake -S . -B "$build" -G Ninja -DRB_BENCH=ON -DRB_TESTS=OFF -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" >/dev/null

# Late in the evening the doors would ask their callers whether to play the
# short night left: the run takes the zone the test suites take then.
zone=$(cmake -DRB_PRINT_ZONE=1 -P tests/support/away_from_midnight.cmake)
if [ -n "$zone" ]; then export TZ="$zone"; fi

out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
benches=(door_bench board_bench records_bench startup_bench)
[ -x "$build/bench/host_bench" ] && benches+=(host_bench)  # needs libsodium, systemd-socket-activate
for b in "${benches[@]}"; do
  echo "running $b ..." >&2
  "$build/bench/$b" --benchmark_format=json --benchmark_out="$out/$b.json" \
      --benchmark_out_format=json >/dev/null 2>"$out/$b.err" || {
    echo "$b failed:" >&2
    cat "$out/$b.err" >&2
    exit 1
  }
done

python3 - "$out" <<'EOF'
import json, sys, os

out = sys.argv[1]
runs = {}
for f in os.listdir(out):
    if f.endswith(".json"):
        for b in json.load(open(os.path.join(out, f)))["benchmarks"]:
            runs[b["name"].split("/")[0]] = b

def get(name, key=None):
    b = runs.get(name)
    if b is None:
        return None
    if b.get("error_occurred"):
        return "error: " + b.get("error_message", "")
    if key is None:  # time per iteration in milliseconds
        scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[b["time_unit"]]
        return b["real_time"] * scale
    return b.get(key)

# (what, benchmark, counter or None for time, unit, bound text, check)
rows = [
    ("CPU while idle at the board's key wait", "BM_IdleCallerAtKeyPrompt", "cpu_percent", "%",
     "< 1 %", lambda v: v < 1),
    ("writes per full screen (80x23, colours)", "BM_FullScreenReachesTheCallerInOneWrite",
     "writes_per_screen", "", "1 write", lambda v: v == 1),
    ("bytes per full screen", "BM_FullScreenReachesTheCallerInOneWrite",
     "bytes_per_screen", "B", "-", None),
    ("writes per board draw", "BM_BoardDraw", "writes_per_draw", "", "1 write", lambda v: v == 1),
    ("bytes per board draw", "BM_BoardDraw", "bytes_per_draw", "B", "-", None),
    ("writes per hand (13 dice frames)", "BM_OneHand", "writes_per_hand", "",
     "<= 14 (a frame each + 1)", lambda v: v <= 14),
    ("bytes per hand", "BM_OneHand", "bytes_per_hand", "B", "-", None),
    ("load_player, last of 10,000 players", "BM_LoadLastOf10000", None, "ms",
     "< 10 ms", lambda v: v < 10),
    ("month rollover of 10,000 players", "BM_RolloverOf10000", None, "ms",
     "< 100 ms", lambda v: v < 100),
    ("bulletins + standings sort, 10,000 players", "BM_BulletinsOf10000", None, "ms",
     "< 30 ms", lambda v: v < 30),
    # A month of 100,000 players (57 MB), on a multi-node system.
    ("100,000 players: new caller, title to menu", "BM_NewCallerOf100000", None, "ms",
     "< 50 ms", lambda v: v < 50),
    ("100,000 players: returning, title to menu", "BM_ReturningCallerOf100000", None, "ms",
     "< 50 ms", lambda v: v < 50),
    ("100,000 players: month rollover", "BM_RolloverOf100000", None, "ms",
     "< 500 ms", lambda v: v < 500),
    ("100,000 players: bulletins + standings sort", "BM_BulletinsOf100000", None, "ms",
     "< 300 ms", lambda v: v < 300),
    ("start-up to the title (LOCAL, pipe)", "BM_StartToTitle", "ms_to_title", "ms", "-", None),
    # 200 multi-node doors, each a new player, pressing the title's key at once.
    ("new players together: at the menu, of 200", "BM_NewPlayersArriveTogether", "at_menu", "",
     "200", lambda v: v == 200),
    ("new players together: 95th pct. title to menu", "BM_NewPlayersArriveTogether",
     "p95_ms_title_to_menu", "ms", "< 100 ms", lambda v: v < 100),
    ("new players together: slowest title to menu", "BM_NewPlayersArriveTogether",
     "max_ms_title_to_menu", "ms", "-", None),
    # The same with 1,000 doors, and with 3,000 (a fresh folder each time).
    ("new players together: at the menu, of 1,000", "BM_ThousandNewPlayersArriveTogether", "at_menu",
     "", "1000", lambda v: v == 1000),
    ("new players together: 95th pct., 1,000", "BM_ThousandNewPlayersArriveTogether",
     "p95_ms_title_to_menu", "ms", "< 1,000 ms", lambda v: v < 1000),
    ("new players together: at the menu, of 3,000", "BM_ThreeThousandNewPlayersArriveTogether",
     "at_menu", "", "3000", lambda v: v == 3000),
    ("new players together: 95th pct., 3,000", "BM_ThreeThousandNewPlayersArriveTogether",
     "p95_ms_title_to_menu", "ms", "-", None),
    # ratlbone-host: 100 raw callers at once behind systemd-socket-activate.
    ("host: callers at the menu, of 100 at once", "BM_HundredCallersThroughTheHost", "at_menu", "",
     "100", lambda v: v == 100),
    ("host: 95th pct. connect to first screen", "BM_HundredCallersThroughTheHost", "p95_ms_to_title",
     "ms", "< 5,000 ms (argon2id 4 at a time)", lambda v: 0 <= v < 5000),
    ("host: CPU of 100 idle calls (host + door)", "BM_HundredCallersThroughTheHost",
     "idle_cpu_percent", "%", "< 1 % of one core", lambda v: v < 1),
    ("host: memory per call (PSS, host + door)", "BM_HundredCallersThroughTheHost", "mib_per_call",
     "MiB", "< 8 MiB", lambda v: 0 < v < 8),
    ("host: the same as RSS (shared pages each time)", "BM_HundredCallersThroughTheHost",
     "rss_mib_per_call", "MiB", "-", None),
    # The same with 1,000 callers at once (hashes fitted to the machine).
    ("host: callers at the menu, of 1,000 at once", "BM_ThousandCallersThroughTheHost", "at_menu", "",
     "1000", lambda v: v == 1000),
    ("host: 95th pct. connect to first screen, 1,000", "BM_ThousandCallersThroughTheHost",
     "p95_ms_to_title", "ms", "< 10,000 ms (15 cores)", lambda v: 0 <= v < 10000),
    ("host: CPU of 1,000 idle calls (host + door)", "BM_ThousandCallersThroughTheHost",
     "idle_cpu_percent", "%", "< 1 % of one core", lambda v: v < 1),
    ("host: memory per call of 1,000 (PSS)", "BM_ThousandCallersThroughTheHost", "mib_per_call",
     "MiB", "< 1 MiB", lambda v: 0 < v < 1),
    # ratlbone-host --via rlogin: 200 boards' callers at once, no sign-up.
    ("rlogin: callers at the menu, of 200 at once", "BM_TwoHundredRloginCallers", "at_menu", "",
     "200", lambda v: v == 200),
    ("rlogin: 95th pct. connect to first screen", "BM_TwoHundredRloginCallers", "p95_ms_to_title",
     "ms", "< 3,000 ms (no hash)", lambda v: 0 <= v < 3000),
    ("rlogin: CPU of 200 idle calls (host + door)", "BM_TwoHundredRloginCallers",
     "idle_cpu_percent", "%", "< 2 % of one core", lambda v: v < 2),
    ("rlogin: memory per call (PSS, host + door)", "BM_TwoHundredRloginCallers", "mib_per_call",
     "MiB", "< 8 MiB", lambda v: 0 < v < 8),
]
crowd = int(os.environ.get("RB_BENCH_CROWD", "0") or 0)
if crowd:
    c = "BM_TenThousandRloginCallers"
    rows += [
        (f"crowd: rlogin callers at the menu, of {crowd:,}", c, "at_menu", "", f"{crowd:,}",
         lambda v: v == crowd),
        ("crowd: seconds from the first to the last seated", c, "seated_s", "s", "arrivals over 50 s", None),
        ("crowd: CPU of them all, idle at the menu", c, "idle_cpu_percent", "%", "~0 (< 5 % of one core)",
         lambda v: v < 5),
        ("crowd: memory per call (PSS, host + door)", c, "mib_per_call", "MiB", "< 1 MiB",
         lambda v: 0 < v < 1),
        ("crowd: one more caller, connect to title", c, "next_ms_to_title", "ms", "< 3,000 ms",
         lambda v: 0 <= v < 3000),
        ("crowd: every record whole afterwards", c, "records_whole", "", "1 (yes)", lambda v: v == 1),
    ]

print(f"{'measure':<46} {'figure':>14}  {'bound':<26} ok")
print("-" * 94)
failed = 0
for what, bench, key, unit, bound, check in rows:
    v = get(bench, key)
    if v is None:
        fig, ok = "missing", "?"
        failed += 1
    elif isinstance(v, str):
        fig, ok = v[:40], "FAIL"
        failed += 1
    else:
        if float(v).is_integer() and unit != "ms":
            num = f"{int(v):,}"
        else:
            num = f"{v:.3f}" if v < 10 else f"{v:,.1f}" if v < 1000 else f"{v:,.0f}"
        fig = num + (" " + unit if unit else "")
        ok = "-" if check is None else ("yes" if check(v) else "NO")
        failed += ok == "NO"
    print(f"{what:<46} {fig:>14}  {bound:<26} {ok}")
sys.exit(1 if failed else 0)
EOF
