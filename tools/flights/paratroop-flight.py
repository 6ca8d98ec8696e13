#!/usr/bin/env python3
"""The winning flight of mission 6 (paratroop transports) and its search.

    tools/flights/paratroop-flight.py [--build DIR] [--search] [--jobs N] [--step N]

The player's Zev carries a route (content/models/shapes/paths/m6flight.shp)
that the autopilot flies at 1500 ft and 300 knots: onto the enemies' course
just ahead of the escort, which overtakes it, down the course, back up
beside it past the transports and round behind them; past point 28 of the
route (content/models/worlds/paths.zw) it comes down to the transports'
height at 250 knots and joins their course behind them, which it flies
down to close on them.  The player's keys are the take-off (engines, route
mode T and the autopilot A, held back so that the escort overtakes the Zev
once it is on the course), master arm (M), the two Sidewinder stations
(F1, F11), one Enter a missile and keypad 0 held for the gun once the Zev
is behind the transport left.  A Sidewinder does 23 points of damage, the
fighters have 20 hit points and the transports 40: one hit cripples a
fighter (its pilot bails out, it goes down within a minute or two, hence
the late judging frames) and brings a transport down to 17, low enough for
its crew to bail out; the four missiles bring down both fighters and two
transports, and the gun the third transport.

Without --search the flight is made from the frames found (RELEASES and
GUN) and checked to win.  With --search the release frames are searched
again one at a time, in stages: each stage runs zevrun from the start with
the releases fixed so far and one more release at every frame of its
window (STEP apart), and keeps the first release after which the engine
has scored more kills than before; then the gun's first frame is searched
(every 20th of its window) for the first that wins.  Either way it writes
tests/fixtures/flights/m06-win.txt, which tools/flights/record.sh m06-win
records.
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
# is judged at (the fighters overtake the Zev near frame 5900; the
# transports' windows begin as it turns down behind them).
STAGES = [(5900, 6700, 10300), (6000, 7000, 10300), (10400, 11300, 15000), (10420, 11600, 17000)]
# The frames found: the releases (both fighters, then two transports) and
# the gun's first frame (it is held for GUN_HELD frames).  The gun's window
# begins with the Zev on the transports' course some 11 000 units behind the
# third one (from frame 11400); every 20th frame of 11000 to 11780 wins.
# The transports' releases were found on the route before its end was laid
# on their course; on today's route --search keeps 10408 and 10432, and
# that flight wins too (at frame 11582).
RELEASES = [6044, 6716, 10652, 10788]
GUN = 11400
GUN_HELD = 300
GUN_WINDOW = (11400, 11800, 20)


def take_off():
    d = HOLD
    return [(1 + d, "down", "="), (2 + d, "up", "="), (200 + d, "down", "="), (260 + d, "up", "="),
            (450 + d, "down", "T"), (451 + d, "up", "T"), (452 + d, "down", "A"), (453 + d, "up", "A"),
            (3000, "down", "M"), (3001, "up", "M"), (3010, "down", "0x70"), (3011, "up", "0x70"),
            (3020, "down", "0x7A"), (3021, "up", "0x7A")]


def events(releases, gun=None):
    out = take_off()
    for r in releases:
        out += [(r, "down", "0x0d"), (r + 1, "up", "0x0d")]
    if gun is not None:
        out += [(gun, "down", "kp0"), (gun + GUN_HELD, "up", "kp0")]
    return sorted(out, key=lambda e: e[0])


def script_text(releases, frames, gun=None):
    lines = ["# Mission 6 (paratroop transports) won in the air: the player waits on the",
             "# runway, then takes off by the route autopilot (T, A), which flies the route",
             "# onto the enemies' course ahead of the escort, down it, back behind the",
             "# transports and down their course behind them; master arm (M), the",
             "# Sidewinder stations (F1, F11), one Enter a missile (both fighters, two",
             "# transports) and keypad 0 held for the gun on the third transport.",
             "# Made by tools/flights/paratroop-flight.py; \"frame down|up key\", 20 frames",
             "# a second.",
             "# run: --mission 6 --pair main --device 2 --loadout %s --frames %d" % (LOADOUT, frames)]
    for frame, action, key in events(releases, gun):
        lines.append("%d %s %s" % (frame, action, key))
    return "\n".join(lines) + "\n"


def run(build, releases, frames, until_result=False, gun=None):
    with tempfile.NamedTemporaryFile("w", suffix=".txt", delete=False) as f:
        f.write(script_text(releases, frames, gun))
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


def search(build, jobs, step, pool):
    """The releases and the gun's first frame, searched anew; None when a stage finds nothing."""
    releases = []
    kills = 0
    for first, last, judge in STAGES:
        tries = [r for r in range(first, last, step) if not releases or r > releases[-1] + 20]
        found = None
        # In order, a batch at a time, so that the first release that scores is kept.
        for at in range(0, len(tries), jobs * 4):
            batch = tries[at:at + jobs * 4]
            reports = list(pool.map(lambda r: run(build, releases + [r], judge), batch))
            for r, rep in zip(batch, reports):
                if int(rep.get("kills", 0)) > kills:
                    found = (r, int(rep["kills"]))
                    break
            if found:
                break
        if not found:
            print("stage %d-%d: no release scores (releases %s, kills %d)" % (first, last, releases, kills))
            return None
        releases.append(found[0])
        kills = found[1]
        print("stage %d-%d: release at %d, kills %d" % (first, last, found[0], kills), flush=True)
    first, last, every = GUN_WINDOW
    tries = list(range(max(first, releases[-1] + 20), last, every))
    reports = list(pool.map(lambda g: run(build, releases, 20000, until_result=True, gun=g), tries))
    for g, rep in zip(tries, reports):
        if rep.get("result") == "success":
            print("the gun from frame %d wins at frame %s" % (g, rep.get("frames")), flush=True)
            return releases, g
    print("no gun frame of %d-%d wins (releases %s, kills %d)" % (first, last, releases, kills))
    return None


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", default=str(HERE / "build"))
    parser.add_argument("--search", action="store_true")
    parser.add_argument("--jobs", type=int, default=5)
    parser.add_argument("--step", type=int, default=2)
    args = parser.parse_args()
    build = pathlib.Path(args.build)
    releases, gun = RELEASES, GUN
    if args.search:
        with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
            found = search(build, args.jobs, args.step, pool)
        if not found:
            return 1
        releases, gun = found
    won = run(build, releases, 20000, until_result=True, gun=gun)
    if won.get("result") != "success":
        print("not won: releases %s, the gun from %d, kills %s, %s at frame %s" %
              (releases, gun, won.get("kills"), won.get("result"), won.get("frames")))
        return 1
    frames = int(won["frames"]) + 40
    (FLIGHTS_DIR / "m06-win.txt").write_text(script_text(releases, frames, gun))
    print("won at frame %s: releases %s, the gun from %d; wrote %s" %
          (won["frames"], releases, gun, FLIGHTS_DIR / "m06-win.txt"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
