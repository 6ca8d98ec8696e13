#!/usr/bin/env python3
"""The winning flights of the combat missions, made anew by this build's engine.

    tools/flights/mission-flights.py [--search] [--build DIR] [MISSION ...]

For each mission given (default: every one in FLIGHTS below) it writes the
zevrun script tests/fixtures/flights/mNN-win.txt and records
tests/fixtures/flights/mNN-win.rec (with its .rec.mission note) from it.

Every flight is what a player flies: the engines started and the throttle
opened, route mode (T) and the autopilot (A) switched on during the take-off
roll, so that the aircraft takes off and flies the mission's route; for an
attack the master arm (M), the stations selected (F1..F11) and Enter pressed
once over each target.  The script holds the frames of those releases.

--search looks for every release frame anew (after a change to the engine
has moved them), one release after the other: within SEARCH frames of the
present one, the frames whose release brings the kills the release is for
(zevrun's "kills", counted 600 frames after it; the last release: the
mission won within WIN_WITHIN frames), several runs at a time; the middle of the run of working
frames nearest the present one is written into the script.  When no later release works after
it, the next nearest run is tried (mission 2's first bomb scores two kills on the two leading
trucks, on the two trailing ones, or on the gun truck and its gun: only the first two leave a
truck that the second pass can reach).

The recording ends RUN_OUT frames after the frame the mission is won at, so
that its playback reports "result success" at its end.  Missions without
releases are escorts: the player flies the route's laps over the road until
the vehicle the mission is about has arrived.

Another helper's missions can be added to FLIGHTS the same way: a pair, a
load-out (as the load-out screen gives it), the station keys and the
releases, each with the kills it must bring.
"""
import argparse
import concurrent.futures
import os
import pathlib
import re
import subprocess
import sys
import tempfile

HERE = pathlib.Path(__file__).resolve().parents[2]
FLIGHTS_DIR = HERE / "tests" / "fixtures" / "flights"
SEARCH = int(os.environ.get("ZEV_FLIGHT_SEARCH", "60"))
RUN_OUT = 40
WIN_WITHIN = 1200  # the last release wins within this many frames
LONGEST = 60000

# Keys as SyntheticInput::LoadScript reads them.
F_KEYS = {n: "0x%02x" % (0x6f + n) for n in range(1, 12)}  # F1 0x70 .. F11 0x7a
ENTER = "0x0d"

# mission: pair, load-out (zevrun's --loadout: "default", the load-out
# screen's default, or the store types of stations 1..11 and the fuel in
# pounds), the stations selected, the releases as (frame, kills after it;
# the last one wins the mission instead), and what the flight does.
FLIGHTS = {
    1: dict(pair="main", loadout="default", stations=[], releases=[],
            what="Mission 1 (convoy escort) won by the convoy's arrival: the player flies the "
                 "route out to the convoy's road and laps along its first stretch, north of the "
                 "ambush, until the convoy reaches the relief point."),
    2: dict(pair="main", loadout="0,0,0,15,0,0,0,15,0,0,0,6000", stations=[4, 8], releases=[(8486, 2), (11267, 0)],
            what="Mission 2 (supply column) won by a Mk84 on each of two passes over the column: the "
                 "player, loaded with a Mk84 on each of stations 4 and 8 and 6000 lb of fuel, flies "
                 "the route out behind the column, along its road over the three trucks in their "
                 "direction of travel, a lap to the right and along the road again, and presses "
                 "Enter once a pass, aiming ahead of the moving trucks: the first bomb lands between "
                 "the two leading trucks and destroys both, the second destroys the last one, when "
                 "the column has gone less than a quarter of its way to the depot."),
    3: dict(pair="main", loadout="0,0,0,10,0,0,0,10,0,0,0,2000", stations=[4, 8], releases=[(11045, 0), (11054, 0)],
            what="Mission 3 (the river bridge) won by two Mk82s on the bridge: the player, loaded "
                 "with three Mk82s on stations 4 and 8, flies the route east along the armoured "
                 "column's road to the river and presses Enter twice over the bridge, long before "
                 "the column crosses."),
    4: dict(pair="main", loadout="0,0,0,15,0,0,0,15,0,0,0,6000", stations=[4, 8], releases=[(6230, 1)],
            what="Mission 4 (radar site) won by one release of a Mk84 on the radar: the player, "
                 "loaded with a Mk84 on each of stations 4 and 8 and 6000 lb of fuel, flies the "
                 "route east and then south down the radar's line, west of the friendly camp, "
                 "and presses Enter once over the radar; the mission is won about fifteen "
                 "seconds later.  (Three Mk82s a station no longer destroy the radar: no "
                 "release frame from 5800 to 6500 scores a kill.)"),
    7: dict(pair="main", loadout="default", stations=[], releases=[],
            what="Mission 7 (rescue) won by the truck's arrival: the player flies the route out "
                 "to the rescue truck's road and laps along its first stretch, clear of the flak "
                 "further on, until the truck reaches the downed crew."),
}


def zevrun(build, mission, pair, script, frames, loadout, extra=()):
    """Runs zevrun headless on the script; answers its report as a dict."""
    with tempfile.NamedTemporaryFile("w", suffix=".txt", delete=False) as f:
        f.write(script)
        path = f.name
    try:
        args = [str(build / "bin" / "zevrun"), "--mission", str(mission), "--pair", pair, "--device", "2",
                "--frames", str(frames), "--script", path] + list(extra)
        if loadout:
            args += ["--loadout", loadout]
        env = dict(os.environ)
        env.setdefault("ZEVVESK_REGISTRY", os.path.join(tempfile.gettempdir(), "mission-flights-registry"))
        out = subprocess.run(args, capture_output=True, text=True, env=env, check=True).stdout
    finally:
        os.unlink(path)
    report = {}
    for line in out.splitlines():
        key, _, value = line.partition(" ")
        report[key] = value
    return report


def write_script(mission, flight, releases, frames=None):
    """The zevrun script of the flight with the releases at the frames given;
    with the frames recorded, its "# run:" line (the arguments the recording
    is made with, as WinningFlightTest and record.sh read them)."""
    lines = ["# " + line for line in wrap(flight["what"])]
    if frames is not None:
        lines.append("# run: --mission %d --pair %s --device 2 --loadout %s --frames %d"
                     % (mission, flight["pair"], flight["loadout"], frames))
    lines += ["# Made by tools/flights/mission-flights.py; \"frame down|up key\", 20 frames a second.",
              "# '=' starts the engines; pressed again it opens the throttle fully.",
              "1 down =", "2 up =", "200 down =", "260 up =",
              "# Route mode (T), then the autopilot (A): it takes off and flies the route.",
              "450 down T", "451 up T", "452 down A", "453 up A"]
    if flight["stations"]:
        lines.append("# Master arm (M); the stations " + ", ".join("F%d" % s for s in flight["stations"]) + ".")
        lines += ["1000 down M", "1001 up M"]
        for i, s in enumerate(flight["stations"]):
            lines += ["%d down %s" % (1010 + 10 * i, F_KEYS[s]), "%d up %s" % (1011 + 10 * i, F_KEYS[s])]
    for i, frame in enumerate(releases):
        if i == len(releases) - 1:
            lines.append("# Release %d (Enter): the mission won." % (i + 1))
        else:
            lines.append("# Release %d (Enter): %d kills after it." % (i + 1, flight["releases"][i][1]))
        lines += ["%d down %s" % (frame, ENTER), "%d up %s" % (frame + 1, ENTER)]
    return "\n".join(lines) + "\n"


def wrap(text, width=76):
    out, line = [], ""
    for word in text.split():
        if line and len(line) + 1 + len(word) > width:
            out.append(line)
            line = word
        else:
            line = word if not line else line + " " + word
    if line:
        out.append(line)
    return out


def present_releases(mission, flight):
    """The release frames of the present script, else the table's."""
    path = FLIGHTS_DIR / ("m%02d-win.txt" % mission)
    frames = []
    if path.exists():
        frames = [int(m.group(1)) for m in re.finditer(r"^(\d+) down %s$" % ENTER, path.read_text(), re.M)]
    if len(frames) != len(flight["releases"]):
        frames = [frame for frame, _ in flight["releases"]]
    return frames


def runs_nearest(frames, near):
    """The runs of consecutive frames as (middle, first, last), the one whose
    middle is nearest `near` first."""
    runs, start, prev = [], None, None
    for f in sorted(frames):
        if start is None:
            start = f
        elif f != prev + 1:
            runs.append((start, prev))
            start = f
        prev = f
    if start is not None:
        runs.append((start, prev))
    return sorted(((s + (e - s) // 2, s, e) for s, e in runs), key=lambda r: abs(r[0] - near))


def search(build, mission, flight, releases, jobs, found=()):
    """The release frames from release len(found) on, after the releases
    found; None when no frame of some release works."""
    found = list(found)
    i = len(found)
    kills = flight["releases"][i][1]
    last = i == len(flight["releases"]) - 1
    near = releases[i]

    def works(frame):
        script = write_script(mission, flight, found + [frame])
        if last:
            r = zevrun(build, mission, flight["pair"], script, frame + WIN_WITHIN, flight["loadout"],
                       ["--until-result"])
            return r.get("result") == "success"
        r = zevrun(build, mission, flight["pair"], script, frame + 600, flight["loadout"])
        return int(r.get("kills", "0")) >= kills

    frames = [f for f in range(max(found[-1] + 2 if found else 1000, near - SEARCH), near + SEARCH + 1)]
    with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
        ok = [f for f, w in zip(frames, pool.map(works, frames)) if w]
    runs = runs_nearest(ok, near)
    if not runs:
        print("mission %d: no release %d within %d frames of %d works" % (mission, i + 1, SEARCH, near))
        return None
    for best in runs if not last else runs[:1]:
        print("mission %d: release %d at frame %d (frames %d to %d work)" % (mission, i + 1, *best))
        if last:
            return found + [best[0]]
        rest = search(build, mission, flight, releases, jobs, found + [best[0]])
        if rest is not None:
            return rest
        print("mission %d: after release %d at frame %d no later release works" % (mission, i + 1, best[0]))
    return None


def make(build, mission, do_search, jobs):
    flight = FLIGHTS[mission]
    releases = present_releases(mission, flight)
    if do_search and releases:
        releases = search(build, mission, flight, releases, jobs)
        if releases is None:
            sys.exit("mission %d: no releases found that win" % mission)
    script = write_script(mission, flight, releases)
    won = zevrun(build, mission, flight["pair"], script, LONGEST, flight["loadout"], ["--until-result"])
    if won.get("result") != "success":
        sys.exit("mission %d: the flight does not win (%s at frame %s)" % (mission, won.get("result"), won.get("frames")))
    frames = int(won["frames"]) + RUN_OUT
    script = write_script(mission, flight, releases, frames)
    name = FLIGHTS_DIR / ("m%02d-win" % mission)
    (name.with_suffix(".txt")).write_text(script)
    rec = zevrun(build, mission, flight["pair"], script, frames, flight["loadout"], ["--record", str(name) + ".rec"])
    if rec.get("result") != "success":
        sys.exit("mission %d: the recording does not win" % mission)
    print("mission %d: won at frame %s, recorded %d frames into %s.rec" % (mission, won["frames"], frames, name))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--search", action="store_true")
    parser.add_argument("--build", default=str(HERE / "build"))
    parser.add_argument("--jobs", type=int, default=4)
    parser.add_argument("missions", nargs="*", type=int)
    args = parser.parse_args()
    for mission in args.missions or sorted(FLIGHTS):
        if mission not in FLIGHTS:
            sys.exit("mission %d: no flight in the table" % mission)
        make(pathlib.Path(args.build), mission, args.search, args.jobs)


if __name__ == "__main__":
    main()
