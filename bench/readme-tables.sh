#!/usr/bin/env bash
# Runs the benchmarks behind the README's performance tables and prints the
# tables in the README's form (Markdown), headed by the machine, the commit
# and the machine's load before and after, so that the tables are measured
# again rather than edited.  Benchmarks run pinned to one core.
#
#   bash bench/readme-tables.sh [build-dir] [core]
#
# The machine may be shared: the load printed is what other programs took
# while the figures were measured (a load near the core count spreads them
# by a third or more).
set -euo pipefail
build=${1:-build}
core=${2:-2}
bench="$build/bin/zev_bench"
zevrun="$build/bin/zevrun"
here=$(cd "$(dirname "$0")/.." && pwd)
[[ -x "$bench" && -x "$zevrun" ]] || { echo "no $bench or $zevrun: build first" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

pin() { taskset -c "$core" "$@"; }
# Runs the benchmarks matching $2 into $work/$1.json.
run_bench() {
  pin "$bench" --benchmark_filter="$2" --benchmark_format=json --benchmark_out="$work/$1.json" \
    --benchmark_out_format=json "${@:3}" >/dev/null 2>&1
}
# The rows of a benchmark file: name and counters of each result, medians
# where the benchmark repeats.
# "scale" takes the files of several runs: $1 is then a list of names
# separated by commas.
table() {
  python3 - "$work" "$1" "$2" <<'EOF'
import json, sys, re, statistics
def load(path):
    rows = {}
    for b in json.load(open(path))["benchmarks"]:
        name = b.get("run_name", b["name"])
        kind = b.get("aggregate_name")
        if kind and kind != "median":
            continue
        if kind or name not in rows:
            rows[name] = b
    return rows
runs = [load(f"{sys.argv[1]}/{n}.json") for n in sys.argv[2].split(",")]
rows = runs[0]
mode = sys.argv[3]
def f(v, d=3):
    return f"{v:.{d}f}"
def us(b):
    t = b["real_time"]
    unit = b.get("time_unit", "ns")
    return t * {"ns": 1e-3, "us": 1, "ms": 1e3, "s": 1e6}[unit]
if mode == "scene":
    cams = {"0": "still", "1": "moving", "2": "full redraw"}
    print("| size | camera | frame (tick + render) | render pass + frame end | polygons | spans | render / memset |")
    print("| --- | --- | --- | --- | --- | --- | --- |")
    out = []
    for name, b in rows.items():
        m = re.search(r"w:(\d+)/h:(\d+)/mode:(\d)", name)
        if not m: continue
        out.append(((int(m[1]), m[3]), f"| {m[1]} x {m[2]} | {cams[m[3]]} | {f(b['frame_ms'])} ms | {f(b['render_ms'])} ms | "
                    f"{int(b['polygons'])} | {int(b['spans'])} | {b['x_memset']:.1f} |"))
    for _, line in sorted(out): print(line)
elif mode == "crowded":
    layouts = {"0": "spread", "1": "horizon band", "2": "one row"}
    print("| scene | polygons | frame | per polygon |")
    print("| --- | --- | --- | --- |")
    out = []
    for name, b in rows.items():
        m = re.search(r"BM_CrowdedFrames/(\d)/(\d+)", name)
        if not m: continue
        t = us(b)
        out.append(((m[1], int(m[2])), f"| {layouts[m[1]]} | {int(m[2]):,} | {t/1000:.2f} ms | {t/int(m[2]):.2f} us |".replace(",", " ")))
    for _, line in sorted(out): print(line)
elif mode == "present":
    conv, sdl = {}, {}
    for name, b in rows.items():
        m = re.search(r"BM_Present(Convert|Sdl)/(\d+)/(\d+)", name)
        if not m: continue
        (conv if m[1] == "Convert" else sdl)[(int(m[2]), int(m[3]))] = us(b)
    for k in sorted(set(conv) | set(sdl)):
        print(f"{k[0]} {k[1]} {conv.get(k, 0)/1000:.3f} {sdl.get(k, 0)/1000:.3f}")
elif mode == "collision":
    print("| movers | square: tick | square: pairs | strip: tick | strip: pairs |")
    print("| --- | --- | --- | --- | --- |")
    cells = {}
    for name, b in rows.items():
        m = re.search(r"movers:(\d+)/strip:(\d)", name)
        if not m: continue
        cells[(int(m[1]), m[2])] = b
    for n in sorted({k[0] for k in cells}):
        sq, st = cells.get((n, "0")), cells.get((n, "1"))
        cell = lambda b: (f"{b['tick_us']/1000:.3f} ms", str(int(b['pairs']))) if b else ("", "")
        print(f"| {n:,} | {' | '.join(cell(sq))} | {' | '.join(cell(st))} |".replace(",", " "))
elif mode == "scale":
    # One row per benchmark: the cost per unit at each size and the growth
    # of that cost from the middle size to the largest.
    scales = [
        ("BM_EffectsTick", r"effects:(\d+)", "per_effect_ns", "ns", "live effects", (1000, 10000)),
        ("BM_VehiclesTick", r"vehicles:(\d+)", "per_vehicle_ns", "ns", "vehicles", (2000, 20000)),
        ("BM_WeaponsInFlight", r"/\d+/(\d+)/0", "per_store", "us", "stores", (500, 5000)),
        ("BM_GroundGunsTick", r"GroundGunsTick/(\d+)", "per_gun", "us", "gun sites", (50, 500)),
        ("BM_AircraftTypesTick", r"AircraftTypesTick/(\d+)", "per_aircraft", "us", "aircraft", (100, 1000)),
        ("BM_CollisionTick", r"movers:(\d+)/strip:0", "tick_us", "us (tick)", "movers, square", (1000, 10000)),
    ]
    # With several runs: the middle figure of each size over the runs, and
    # the ratio of each run, their middle with the lowest and highest.
    print(f"| benchmark | sizes | per unit{' (middle of ' + str(len(runs)) + ' runs)' if len(runs) > 1 else ''} | largest / middle, per unit{' (lowest to highest run)' if len(runs) > 1 else ''} |")
    print("|---|---|---|---|")
    for prefix, pat, counter, unit, what, (mid, top) in scales:
        each = []
        for r in runs:
            got = {}
            for name, b in r.items():
                if not name.startswith(prefix + "/"): continue
                m = re.search(pat, name)
                if m and counter in b: got[int(m[1])] = b[counter]
            if got: each.append(got)
        if not each: continue
        sizes = sorted(set().union(*each))
        got = {n: statistics.median([g[n] for g in each if n in g]) for n in sizes}
        per = lambda g, n: g[n] / (n if counter == "tick_us" else 1)
        ratios = sorted(per(g, top) / per(g, mid) for g in each if mid in g and top in g)
        ratio = f"{statistics.median(ratios):.2f}" if ratios else ""
        if len(ratios) > 1:
            ratio += f" ({ratios[0]:.2f} to {ratios[-1]:.2f})"
        g = lambda v: f"{v:.0f}" if v >= 100 else f"{v:.3g}"
        shown = " / ".join(g(got[n]) for n in sizes)
        print(f"| `{prefix}` | {' / '.join(f'{n:,}'.replace(',', ' ') for n in sizes)} {what} | {shown} {unit} | {ratio} |")
EOF
}

load() { cut -d' ' -f1-3 /proc/loadavg; }
echo "Measured $(date -u '+%Y-%m-%d %H:%M UTC') at commit $(git -C "$here" rev-parse --short HEAD) on"
echo "$(grep -m1 'model name' /proc/cpuinfo | sed 's/.*: //'), $(nproc) cores, $(free -g | awk '/Mem:/{print $2}') GB;"
echo "benchmarks pinned to core $core; load average before: $(load)."
echo

echo "### Drawing the sample world"
echo
run_bench scene 'BM_SceneFrames' --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
table scene scene
echo

echo "### Crowded frames in the span renderer"
echo
run_bench crowded 'BM_CrowdedFrames' --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
table crowded crowded
echo

echo "### The run harness and the present path"
echo
"$zevrun" --mission 18 --frames 2000 --input 7 --record "$work/r.rec" >/dev/null
field() { awk -v k="$2" '$1 == k { print $2 }' "$1"; }
pin "$zevrun" --play "$work/r.rec" --timing >"$work/drawn.txt"
pin "$zevrun" --play "$work/r.rec" --timing --no-render >"$work/ticks.txt"
echo "| run | frames per second | time per frame |"
echo "|---|---|---|"
echo "| \`zevrun --play r.rec --timing\` (engine draws, headless present) | $(field "$work/drawn.txt" frames-per-second) | $(field "$work/drawn.txt" ms-per-frame) ms |"
echo "| \`zevrun --play r.rec --timing --no-render\` (engine ticks only) | $(field "$work/ticks.txt" frames-per-second) | $(awk '{ printf "%.1f us", $1 * 1000 }' <<<"$(field "$work/ticks.txt" ms-per-frame)") |"
echo
run_bench present 'BM_Present(Convert|Sdl)' --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
table present present >"$work/off.txt"
if command -v xvfb-run >/dev/null; then
  # -noreset: the server would reset when the first size's window closes,
  # and the next size's connection, made meanwhile, fail.
  SDL_VIDEODRIVER=x11 xvfb-run -a -s '-screen 0 1280x1024x24 -noreset' taskset -c "$core" "$bench" \
    --benchmark_filter='BM_Present(Convert|Sdl)' --benchmark_format=json --benchmark_out="$work/x11.json" \
    --benchmark_out_format=json --benchmark_repetitions=3 --benchmark_report_aggregates_only=true >/dev/null 2>&1 || true
fi
[[ -f "$work/x11.json" ]] && table x11 present >"$work/x11.txt" || : >"$work/x11.txt"
# Each present's multiple is of the conversion measured in the same run (the
# Xvfb run measures the conversion again).
echo "| resolution | \`ConvertFrame\` | SDL present, off-screen | \`ConvertFrame\`, Xvfb run | SDL present, Xvfb |"
echo "|---|---|---|---|---|"
times() { awk -v c="$1" -v s="$2" 'BEGIN { printf "%s ms (%.1f times)", s, (c > 0 ? s / c : 0) }'; }
while read -r w h conv sdl; do
  xc=$(awk -v w="$w" -v h="$h" '$1 == w && $2 == h { print $3 }' "$work/x11.txt")
  xs=$(awk -v w="$w" -v h="$h" '$1 == w && $2 == h { print $4 }' "$work/x11.txt")
  if [[ -n "$xs" ]]; then x="$(times "$xc" "$xs")"; xc="$xc ms"; else x="not run"; xc="not run"; fi
  echo "| $w x $h | $conv ms | $(times "$conv" "$sdl") | $xc | $x |"
done <"$work/off.txt"
echo

echo "### Every mission, tick and picture together"
echo
bash "$here/bench/missions.sh" "$build"
echo

echo "### Collision and contact"
echo
run_bench collision 'BM_CollisionTick'
table collision collision
echo

echo "### The world's tick as it grows"
echo
# Three runs of every size, one after the other: on a shared host a single
# run's ratio moves by a third from one run to the next.
for r in 1 2 3; do
  run_bench "scale$r" 'BM_(EffectsTick/effects:(100|1000|10000)/|VehiclesTick/vehicles:(200|2000|20000)/|WeaponsInFlight/.*/0/|GroundGunsTick|AircraftTypesTick|CollisionTick/movers:.*/strip:0)' \
    --benchmark_repetitions=1
done
table scale1,scale2,scale3 scale
echo
echo "Load average after: $(load)."
