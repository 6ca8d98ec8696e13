#!/usr/bin/env bash
# The single-bomb strikes that win missions 10 (the road bridge) and 11 (the
# power station), made anew by this build's engine: writes the zevrun
# scripts tests/fixtures/flights/mNN-win.txt and records them
# (tools/flights/record.sh).
#
#   tools/flights/ground-attack.sh [--search] [BUILD_DIR] [MISSION...]
#
# The Zev, loaded with a Mk84 on each of stations 4 and 8, is flown by its
# autopilot along the mission's route (north-east and north along the
# bridge, or west over the power station); the script presses Enter once,
# a little under 50 000 world units short of the target.  With --search the
# frame of the release is looked for anew (after an engine change that moved
# the track): every frame within 90 of the present one, eight runs at a
# time, by the mission won; the middle of the window of winning frames
# nearest the present one goes into the script.
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
search=0
if [ "${1:-}" = "--search" ]; then search=1; shift; fi
build=$here/build
if [ -n "${1:-}" ] && [ -d "$1" ]; then build=$1; shift; fi
missions=("$@")
[ ${#missions[@]} -gt 0 ] || missions=(10 11)
zevrun=$build/bin/zevrun
flights=$here/tests/fixtures/flights
loadout=0,0,0,15,0,0,0,15,0,0,0,6000

# Per mission: the target, the frames recorded, the release frame today.
target_of() { case $1 in 10) echo "the road bridge";; 11) echo "the power station";; esac; }
frames_of() { case $1 in 10) echo 9200;; 11) echo 8600;; esac; }
release_of() {
  local present
  present=$(grep -E "^[0-9]+ down 0x0d" "$flights/m$1-win.txt" 2>/dev/null | head -n 1 | cut -d' ' -f1 || true)
  if [ -n "$present" ]; then echo "$present"; else case $1 in 10) echo 8841;; 11) echo 8225;; esac; fi
}

# The script of mission $1 with the release at frame $2 ($3: the window
# noted).
write_script() {
  cat <<EOF2
# Mission $1 won by one bomb on $(target_of "$1"): the Zev, loaded with a
# Mk84 on each of stations 4 and 8 (zevrun --loadout $loadout), is flown by
# its autopilot along the mission's route; the player starts the engines,
# opens the throttle, switches route mode and the autopilot on during the
# take-off roll, arms, selects station 4 and presses Enter once on the
# approach.  "frame down|up key", 20 frames a second.
# Made by tools/flights/ground-attack.sh; recorded by tools/flights/record.sh.
# run: --mission $1 --device 2 --loadout $loadout --frames $(frames_of "$1")
# '=' starts the engines; pressed again it opens the throttle fully.
1 down =
2 up =
200 down =
260 up =
# Route mode (T), then the autopilot (A): it takes off and flies the route.
450 down T
451 up T
452 down A
453 up A
# Master arm (M); station 4 (F4).
1000 down M
1001 up M
1010 down 0x73
1011 up 0x73
# The Mk84 released short of the target, which it strikes
# ($3).
$2 down 0x0d
$(($2 + 1)) up 0x0d
EOF2
}

# "1" when mission $1's script with the release at $2 wins.
works() {
  local tmp out
  tmp=$(mktemp)
  write_script "$1" "$2" "?" > "$tmp"
  out=$("$zevrun" --mission "$1" --device 2 --loadout "$loadout" --frames "$(frames_of "$1")" --until-result --script "$tmp")
  rm -f "$tmp"
  if echo "$out" | grep -qx "result success"; then echo 1; else echo 0; fi
}
export -f write_script works target_of frames_of
export zevrun loadout

# Of the runs of consecutive numbers on stdin, the one whose middle lies
# nearest to frame $1: its middle, and the run.
middle() {
  awk -v near="$1" '
    function close_run() { m = s + int((e - s) / 2); d = m > near ? m - near : near - m;
                           if (!found || d < bestd) { found = 1; bestd = d; bm = m; bs = s; be = e } }
    NR == 1 { s = $1 } NR > 1 && $1 != e + 1 { close_run(); s = $1 } { e = $1 }
    END { if (NR) { close_run(); printf "%d %d-%d\n", bm, bs, be } }'
}

for m in "${missions[@]}"; do
  release=$(release_of "$m")
  window=$(sed -n "s/^# (\(.*\))\.$/\1/p" "$flights/m$m-win.txt" 2>/dev/null | head -n 1 || true)
  if [ "$search" = 1 ]; then
    found=$(for f in $(seq $((release - 90)) $((release + 90))); do echo "$m $f"; done |
            xargs -P 8 -L 1 bash -c 'if [ "$(works "$0" "$1")" = 1 ]; then echo "$1"; fi' | sort -n | middle "$release")
    if [ -z "$found" ]; then
      echo "ground-attack: no release within 90 frames of $release wins mission $m" >&2
      exit 1
    fi
    release=${found%% *}
    w=${found#* }
    window="frames ${w%-*} to ${w#*-} win"
    echo "mission $m: release at frame $release ($window)"
  fi
  write_script "$m" "$release" "${window:-?}" > "$flights/m$m-win.txt"
  "$here/tools/flights/record.sh" --build "$build" "m$m-win"
done
