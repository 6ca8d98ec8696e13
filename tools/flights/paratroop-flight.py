#!/usr/bin/env python3
"""The search for a winning flight of mission 6 (paratroop transports).

    tools/flights/paratroop-flight.py [--build DIR] [--jobs N] [--step N]

The player's Zev carries a route (content/models/shapes/paths/m6flight.shp)
that the autopilot flies at 1500 ft and 300 knots: onto the enemies' course
just ahead of the escort, which overtakes it, down the course, back up
beside it past the transports and down behind them.  The player's keys are
the take-off (engines, route mode T and the autopilot A, held back so that
the escort overtakes the Zev once it is on the course), master arm (M), the
two Sidewinder stations (F1, F11) and one Enter a missile.  The search fixes
the release frames one at a time, in stages: each stage runs zevrun from the
start with the releases fixed so far and one more release at every frame of
its window (STEP apart), and keeps the first release after which the engine
has scored more kills than before; the last stage keeps only a release that
wins.  A Sidewinder does 23 points of damage, the fighters have 20 hit
points and the transports 40: one hit cripples a fighter (its pilot bails
out, it goes down within a minute or two, hence the late judging frames),
two a transport, and four missiles for five aircraft need help from a
crippled aircraft falling into another.  It prints what each stage found
and writes tests/fixtures/flights/m06-win.txt once the run is won.  Found
so far (docs/missions.md): releases 6044 and 6716 bring down both
fighters, 10652 and 10788 two transports; the third transport flies on.
"""
import argparse
import concurrent.futures
import os
import pathlib
import subprocess
import sys
import tempfile

HERE = pathlib.Path(__file__).resolve().parents[2]
FLIGHTS_DIR = HERE / "tests" / "fixtures" / "flights"
LOADOUT = "1,0,0,0,0,0,0,0,0,0,1,6000"  # two Sidewinders on stations 1 and 11, 6000 lb of fuel
HOLD = 2400                             # frames the Zev waits on the runway before it starts
# The stages: the window of release frames searched and the frame the run
# is judged at (the fighters overtake the Zev near frame 5900, it passes the
# transports near frame 11300).
STAGES = [(5900, 6700, 10300), (6000, 7000, 10300), (10400, 11300, 15000), (10420, 11600, 17000)]


def take_off():
    d = HOLD
    return [(1 + d, "down", "="), (2 + d, "up", "="), (200 + d, "down", "="), (260 + d, "up", "="),
            (450 + d, "down", "T"), (451 + d, "up", "T"), (452 + d, "down", "A"), (453 + d, "up", "A"),
            (3000, "down", "M"), (3001, "up", "M"), (3010, "down", "0x70"), (3011, "up", "0x70"),
            (3020, "down", "0x7A"), (3021, "up", "0x7A")]


def events(releases):
    out = take_off()
    for r in releases:
        out += [(r, "down", "0x0d"), (r + 1, "up", "0x0d")]
    return sorted(out, key=lambda e: e[0])


def script_text(releases, frames):
    lines = ["# Mission 6 (paratroop transports) won in the air: the player waits on the",
             "# runway, then takes off by the route autopilot (T, A), which flies the route",
             "# onto the enemies' course ahead of the escort, down it and back behind the",
             "# transports; master arm (M), the Sidewinder stations (F1, F11) and one Enter",
             "# a missile.  Made by tools/flights/paratroop-flight.py; \"frame down|up key\",",
             "# 20 frames a second.",
             "# run: --mission 6 --pair main --device 2 --loadout %s --frames %d" % (LOADOUT, frames)]
    for frame, action, key in events(releases):
        lines.append("%d %s %s" % (frame, action, key))
    return "\n".join(lines) + "\n"


def run(build, releases, frames, until_result=False):
    with tempfile.NamedTemporaryFile("w", suffix=".txt", delete=False) as f:
        f.write(script_text(releases, frames))
        path = f.name
    try:
        env = dict(os.environ)
        env.setdefault("ZEVVESK_REGISTRY", os.path.join(tempfile.gettempdir(), "paratroop-flight-registry"))
        cmd = [str(build / "bin" / "zevrun"), "--mission", "6", "--pair", "main", "--device", "2", "--loadout",
               LOADOUT, "--frames", str(frames), "--script", path]
        if until_result:
            cmd.append("--until-result")
        out = subprocess.run(cmd, capture_output=True, text=True, env=env, check=True).stdout
    finally:
        os.unlink(path)
    report = {}
    for line in out.splitlines():
        key, _, value = line.partition(" ")
        report[key] = value
    return report


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", default=str(HERE / "build"))
    parser.add_argument("--jobs", type=int, default=5)
    parser.add_argument("--step", type=int, default=2)
    args = parser.parse_args()
    build = pathlib.Path(args.build)
    releases = []
    kills = 0
    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        for stage, (first, last, judge) in enumerate(STAGES):
            final = stage == len(STAGES) - 1
            tries = [r for r in range(first, last, args.step) if not releases or r > releases[-1] + 20]
            found = None
            # In order, a batch at a time, so that the first release that scores wins.
            for at in range(0, len(tries), args.jobs * 4):
                batch = tries[at:at + args.jobs * 4]
                reports = list(pool.map(lambda r: run(build, releases + [r], judge), batch))
                for r, rep in zip(batch, reports):
                    if (rep.get("result") == "success") if final else int(rep.get("kills", 0)) > kills:
                        found = (r, int(rep["kills"]), rep.get("result"))
                        break
                if found:
                    break
            if not found:
                print("stage %d-%d: no release scores (releases %s, kills %d)" % (first, last, releases, kills))
                return 1
            releases.append(found[0])
            kills = found[1]
            print("stage %d-%d: release at %d, kills %d, %s" % (first, last, found[0], kills, found[2]), flush=True)
            if found[2] == "success":
                break
    won = run(build, releases, 20000, until_result=True)
    if won.get("result") != "success":
        print("not won: releases %s, kills %d, %s at frame %s" % (releases, kills, won.get("result"), won.get("frames")))
        return 1
    frames = int(won["frames"]) + 40
    (FLIGHTS_DIR / "m06-win.txt").write_text(script_text(releases, frames))
    print("won at frame %s: releases %s; wrote %s" % (won["frames"], releases, FLIGHTS_DIR / "m06-win.txt"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
