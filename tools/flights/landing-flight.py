#!/usr/bin/env python3
"""The winning flight of the landing lesson (mission 19), found again by a
small closed-loop pilot that uses the player's keys only.

    tools/flights/landing-flight.py [--build DIR] [--step N]

The pilot flies in steps of STEP frames: at each checkpoint it runs zevrun
from the start on the keys chosen so far, reads the reported state
(altitude, heading, speed, position) and chooses the keys of the next step:
keypad 4/6 taps to turn onto the runway's line (x of the base), keypad 2/8
taps to hold the glide path, '=' and '-' held to hold the approach speed,
then at the runway the throttle idle and the brakes (Space) held.  What is
kept is the script of those keys: tests/fixtures/flights/m19-win.txt, whose
'# run:' line tools/flights/record.sh records from.
"""
import argparse
import os
import pathlib
import subprocess
import sys
import tempfile

HERE = pathlib.Path(__file__).resolve().parents[2]
FLIGHTS_DIR = HERE / "tests" / "fixtures" / "flights"
BASE_X, BASE_Z = 618444, -319796  # the runway's centre; it runs north-south
LONGEST = 6000
RUN_OUT = 40


def run(build, events, frames, extra=()):
    with tempfile.NamedTemporaryFile("w", suffix=".txt", delete=False) as f:
        f.write(script_text(events, frames))
        path = f.name
    try:
        env = dict(os.environ)
        env.setdefault("ZEVVESK_REGISTRY", os.path.join(tempfile.gettempdir(), "landing-flight-registry"))
        out = subprocess.run([str(build / "bin" / "zevrun"), "--mission", "19", "--device", "2", "--frames",
                              str(frames), "--script", path] + list(extra),
                             capture_output=True, text=True, env=env, check=True).stdout
    finally:
        os.unlink(path)
    report = {}
    for line in out.splitlines():
        key, _, value = line.partition(" ")
        report[key] = value
    return report


def script_text(events, frames):
    lines = ["# Landing (mission 19) won: the air start on the long final, flown by keyboard;",
             "# the player starts the engines, lowers the gear and flaps, holds the runway's",
             "# line and the glide path with short taps on the stick keys (keypad 4/6, 2/8)",
             "# and the speed with '=' and '-', closes the throttle over the runway, touches",
             "# down and holds the brakes (Space) until the aircraft stands.",
             "# Made by tools/flights/landing-flight.py; \"frame down|up key\", 20 frames a second.",
             "# run: --mission 19 --device 2 --frames %d" % frames]
    for frame, action, key in sorted(events, key=lambda e: e[0]):
        lines.append("%d %s %s" % (frame, action, key))
    return "\n".join(lines) + "\n"


def state(r):
    return dict(alt=int(r.get("altitude-ft", 0)), hdg=int(r.get("heading-deg", 0)),
                kt=int(r.get("speed-knots", 0)), x=int(r.get("position-x", 0)), z=int(r.get("position-z", 0)),
                result=r.get("result"))



LOG_EVERY = int(os.environ.get("LOG_EVERY", "100"))
STEP = 10               # frames between checkpoints
AIM_Z = -362000         # where the glide path meets the runway
ENGINES_RUN = 200       # the engines, started at frame 1, run by then
APPROACH_KNOTS = int(os.environ.get("APPROACH_KNOTS", "150"))
PITCH_LAG = int(os.environ.get("PITCH_LAG", "5"))
PITCH_GAIN = float(os.environ.get("PITCH_GAIN", "5"))
LINE_SLACK = 400
SPEED_GAIN = float(os.environ.get("SPEED_GAIN", "10"))
SPEED_DAMP = float(os.environ.get("SPEED_DAMP", "2"))
THROTTLE_GAIN = float(os.environ.get("THROTTLE_GAIN", "3"))
FLARE_FT = int(os.environ.get("FLARE_FT", "60"))
VS_TAU = float(os.environ.get("VS_TAU", "5"))
TAP_ACCEL = float(os.environ.get("TAP_ACCEL", "1.2"))


def decide(frame, hist, events, phase):
    """The keys of the frames frame+1 .. frame+STEP from the states so far."""
    s, p, q = hist[-1], hist[-2], hist[-3]
    vs, vs_prev = s["alt"] - p["alt"], p["alt"] - q["alt"]        # ft a step
    dz = max(1, s["z"] - p["z"])
    dx, dx_prev = s["x"] - p["x"], p["x"] - q["x"]
    keys = []
    # Vertical: the glide path down to AIM_Z, then the flare.
    if phase["ground"]:
        vs_target = 0
    elif s["alt"] < FLARE_FT:
        vs_target = -1.0 if s["alt"] > 8 else -0.5
    else:
        slope = phase["slope"]
        h_target = max(0.0, (AIM_Z - s["z"]) / 10 * slope)
        vs_target = -dz / 10 * slope + 0.25 * (h_target - s["alt"])
        vs_target = max(-12.0, min(6.0, vs_target))
    # The elevator stays where a tap leaves it and the climb follows it a
    # couple of seconds later: the taps of the last steps still to come in
    # are counted as done.
    taps = phase["pitch"]
    coming = sum(n * (1 - age / PITCH_LAG) for age, n in enumerate(reversed(taps[-PITCH_LAG:])))
    flare = s["alt"] < FLARE_FT
    # A tap moves the elevator, which changes the climb's rate of change
    # (about TAP_ACCEL ft a step each step per frame held) a couple of
    # seconds later.
    accel_target = (vs_target - vs) / VS_TAU
    want = (accel_target - (vs - vs_prev)) / TAP_ACCEL - coming
    n = 0
    if not phase["ground"]:
        n = max(-2, min(2, int(round(want))))
        if n > 0:
            keys.append((1, "kp2", n))
        elif n < 0:
            keys.append((1, "kp8", -n))
    taps.append(n)
    # Lateral: onto the runway's line (x east; a right turn moves east).
    ex = s["x"] - BASE_X
    if not phase["ground"] and s["alt"] > 30 and abs(ex) > LINE_SLACK:
        rolls = phase["roll"]
        dx_target = max(-40.0, min(40.0, -0.03 * ex))
        wantx = (dx_target - dx) / 20 - sum(rolls[-3:])
        if wantx > 0.7:
            keys.append((4, "kp6", 1)); rolls.append(1)
        elif wantx < -0.7:
            keys.append((4, "kp4", 1)); rolls.append(-1)
        else:
            rolls.append(0)
    # Throttle for the speed.
    if frame >= ENGINES_RUN:
        if flare or phase["ground"]:
            keys.append((7, "-", 3))
        elif s["kt"] > APPROACH_KNOTS + 5:
            keys.append((7, "-", 1 if s["kt"] < APPROACH_KNOTS + 20 else 3))
        elif s["kt"] < APPROACH_KNOTS - 5:
            keys.append((7, "=", 1 if s["kt"] > APPROACH_KNOTS - 20 else 3))
    for at, key, n in keys:
        events.append((frame + at, "down", key))
        events.append((frame + at + n, "up", key))


def fly(build, log=print):
    events = [(1, "down", "="), (2, "up", "=")]
    # The gear (G) and two notches of flaps (F) once the engines run.
    events += [(250, "down", "G"), (251, "up", "G"), (260, "down", "F"), (261, "up", "F"),
               (270, "down", "F"), (271, "up", "F")]
    hist = []
    phase = dict(ground=False, slope=None, pitch=[], roll=[])
    frame = STEP
    while frame < LONGEST:
        s = state(run(build, events, frame, ["--until-result"]))
        if s["result"] != "undecided":
            log("frame %d: %s" % (frame, s))
            return events, s, frame
        hist.append(s)
        if phase["slope"] is None:
            phase["slope"] = s["alt"] * 10 / (AIM_Z - s["z"])
        if len(hist) >= 3:
            if not phase["ground"] and s["alt"] <= 2 and abs(s["alt"] - hist[-2]["alt"]) <= 1:
                phase["ground"] = True
                events.append((frame + 2, "down", "0x20"))   # Space: the brakes, held
            if phase["ground"] and not phase.get("stopped") and s["kt"] <= 2:
                # At rest: Shift+'-' with the throttle at idle stops the engines.
                phase["stopped"] = True
                phase["stop_frame"] = frame
                for at in (1, 21):
                    events += [(frame + at, "down", "0x10"), (frame + at + 1, "down", "-"),
                               (frame + at + 2, "up", "-"), (frame + at + 3, "up", "0x10")]
            elif not phase.get("stopped"):
                decide(frame, hist, events, phase)
        if phase.get("stopped") and frame > phase["stop_frame"] + 300:
            log("frame %d: at rest, not won: %s" % (frame, s))
            return events, None, frame
        if frame % LOG_EVERY == 0:
            log("frame %d: %s %s" % (frame, s, "ground" if phase["ground"] else ""))
        frame += STEP
    return events, None, frame


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--build", default=str(HERE / "build"))
    p.add_argument("--probe", type=int, default=0)
    args = p.parse_args()
    build = pathlib.Path(args.build)
    if args.probe:
        for f in range(20, args.probe + 1, 20):
            print(f, state(run(build, [], f)))
        return
    events, end, frame = fly(build)
    out = pathlib.Path(os.environ.get("LANDING_OUT", FLIGHTS_DIR / "m19-win.txt"))
    if end is None or end["result"] != "success":
        failed = pathlib.Path(tempfile.gettempdir()) / "m19-try.txt"
        failed.write_text(script_text(events, frame))
        sys.exit("the landing is not won (%s); the script tried is in %s" % (end, failed))
    # The recording runs on RUN_OUT frames after the win, so that its
    # playback ends reporting "result success".
    out.write_text(script_text(events, frame + RUN_OUT))
    print("won by frame %d; the script is in %s" % (frame, out))
    print("record it with: tools/flights/record.sh m19-win")


if __name__ == "__main__":
    main()
