#!/usr/bin/env bash
# The bombing runs that win the ground-attack missions 0 (the headquarters
# and its tanks), 5 (the factory and its lorries), 8 (the missile
# sites), 9 (the tank depot), 10 (the road bridge), 11 (the power
# station) and the gunnery range of mission 20 (five of its eight targets), made anew by this build's engine: writes the zevrun scripts
# tests/fixtures/flights/mNN-win.txt and records them
# (tools/flights/record.sh).
#
#   tools/flights/ground-attack.sh [--search] [BUILD_DIR] [MISSION...]
#
# The Zev, loaded with a Mk84 on each of stations 4 and 8, is flown by its
# autopilot along the mission's route (north-east over the headquarters and
# on over its tanks; south-west over the lorries and the factory; north
# over the missile sites or the depot, twice, with a lap between;
# north-east and north along the bridge; west over the power station; north
# over the gunnery range); the script presses Enter once a pass, a
# little under 50 000 world units short of the target (one Mk84 a pass: its
# blast destroys a second bomb close behind it).  Mission 0 takes both
# Mk84s in its one pass: the first on the headquarters, the second 26
# frames behind it, far enough to outlive the first one's blast, on the
# tanks beyond.  With --search the frame
# of the last release is looked for anew (after an engine change that moved
# the track): every frame within 90 of the present one, eight runs at a
# time, by the mission won, the first pass's release (missions 8 and 9) as
# the script has it (mission 0: both releases of its pass moved together,
# the gap between them kept); the middle of the window of winning frames
# nearest the present one goes into the script.
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
search=0
if [ "${1:-}" = "--search" ]; then search=1; shift; fi
build=$here/build
if [ -n "${1:-}" ] && [ -d "$1" ]; then build=$1; shift; fi
missions=("$@")
[ ${#missions[@]} -gt 0 ] || missions=(0 5 8 9 10 11 20)
zevrun=$build/bin/zevrun
flights=$here/tests/fixtures/flights
loadout=0,0,0,15,0,0,0,15,0,0,0,6000

# The flight's name: m08-win for mission 8.
name_of() { printf 'm%02d-win' "$1"; }
# Per mission: the target, the frames recorded, the release frames today.
target_of() {
  case $1 in 0) echo "the headquarters and its tanks";; 5) echo "the lorries and the factory";;
             8) echo "the missile sites";; 9) echo "the tank depot";; 10) echo "the road bridge";;
             11) echo "the power station";; 20) echo "the gunnery range's targets";; esac
}
frames_of() { case $1 in 0) echo 5900;; 5) echo 5850;; 8) echo 15450;; 9) echo 17000;; 10) echo 9200;; 11) echo 8600;; 20) echo 2350;; esac; }
releases_of() {
  local present
  present=$(grep -E "^[0-9]+ down 0x0d" "$flights/$(name_of "$1").txt" 2>/dev/null | cut -d' ' -f1 | tr '\n' ' ' || true)
  if [ -n "$present" ]; then echo "$present"; else
    case $1 in 0) echo "5550 5576";; 5) echo 5513;; 8) echo "8484 15057";; 9) echo "8366 16593";; 10) echo 8841;; 11) echo 8225;; 20) echo 1989;; esac
  fi
}
# The winning window of the last release as last searched (the script's note).
window_of() {
  local noted
  noted=$(sed -n "s/^# (\(.*\))\.$/\1/p" "$flights/$(name_of "$1").txt" 2>/dev/null | head -n 1 || true)
  if [ -n "$noted" ]; then echo "$noted"; else
    case $1 in 0) echo "frames 5549 to 5551 win, the second 26 frames behind";;
               5) echo "frames 5511 to 5515 win";;
               8) echo "frames 15056 to 15059 win";; 9) echo "frames 16591 to 16596 win";;
               10) echo "frames 8829 to 8854 win";; 11) echo "frames 8220 to 8231 win";;
               20) echo "frames 1981 to 1998 win";; esac
  fi
}

# The script of mission $1 with the releases at frames $2 (a list; the
# last one's winning window $3 noted).
write_script() {
  local m=$1 window=$3 r passes n=0
  read -r -a passes <<< "$2"
  cat <<EOF2
# Mission $m won by bombs on $(target_of "$m"): the Zev, loaded with a
# Mk84 on each of stations 4 and 8 (zevrun --loadout $loadout), is flown by
# its autopilot along the mission's route; the player starts the engines,
# opens the throttle, switches route mode and the autopilot on during the
# take-off roll, arms, selects stations 4 and 8 and $(presses_of "$m") the approach.  "frame down|up key", 20 frames a second.
# Made by tools/flights/ground-attack.sh; recorded by tools/flights/record.sh.
# run: --mission $m --device 2 --loadout $loadout --frames $(frames_of "$m")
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
# Master arm (M); stations 4 and 8 (F4, F8).
1000 down M
1001 up M
1010 down 0x73
1011 up 0x73
1020 down 0x77
1021 up 0x77
EOF2
  for r in "${passes[@]}"; do
    n=$((n + 1))
    if [ "$m" = 0 ]; then
      if [ "$n" = 1 ]; then
        echo "# The first Mk84, on the headquarters."
      else
        echo "# The second, $((r - passes[0])) frames behind (clear of the first one's blast), on the"
        echo "# three tanks beyond it, which wins it"
        echo "# ($window)."
      fi
    elif [ "$n" -lt "${#passes[@]}" ]; then
      echo "# Pass $n: a Mk84 released short of the target."
    else
      echo "# Pass $n: the Mk84 that wins it"
      echo "# ($window)."
    fi
    echo "$r down 0x0d"
    echo "$((r + 1)) up 0x0d"
  done
}

# How the script presses Enter, as its head says it.
presses_of() {
  if [ "$1" = 0 ]; then printf 'presses Enter twice on\n#'; else printf 'presses Enter once a\n# pass on'; fi
}

# "1" when mission $1's script with the releases at $2 (a list) wins.
works() {
  local tmp out
  tmp=$(mktemp)
  write_script "$1" "$2" "?" > "$tmp"
  out=$("$zevrun" --mission "$1" --device 2 --loadout "$loadout" --frames "$(frames_of "$1")" --until-result --script "$tmp")
  rm -f "$tmp"
  if echo "$out" | grep -qx "result success"; then echo 1; else echo 0; fi
}
export -f write_script works target_of frames_of name_of presses_of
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
  releases=$(releases_of "$m")
  read -r -a list <<< "$releases"
  release=${list[-1]}
  before=${list[*]:0:${#list[@]}-1}
  window=$(window_of "$m")
  if [ "$search" = 1 ] && [ "$m" = 0 ]; then
    # Both releases of the one pass move together: the first is searched,
    # the second kept the same number of frames behind it.
    first=${list[0]}
    gap=$((release - first))
    found=$(for f in $(seq $((first - 90)) $((first + 90))); do echo "$m \"$f $((f + gap))\" $f"; done |
            xargs -P 8 -L 1 bash -c 'if [ "$(works "$0" "$1")" = 1 ]; then echo "$2"; fi' | sort -n | middle "$first")
    if [ -z "$found" ]; then
      echo "ground-attack: no pair of releases within 90 frames of $first wins mission $m" >&2
      exit 1
    fi
    before=${found%% *}
    release=$((before + gap))
    w=${found#* }
    window="frames ${w%-*} to ${w#*-} win, the second $gap frames behind"
    echo "mission $m: releases at frames $before and $release ($window)"
  elif [ "$search" = 1 ]; then
    found=$(for f in $(seq $((release - 90)) $((release + 90))); do echo "$m \"$before $f\" $f"; done |
            xargs -P 8 -L 1 bash -c 'if [ "$(works "$0" "$1")" = 1 ]; then echo "$2"; fi' | sort -n | middle "$release")
    if [ -z "$found" ]; then
      echo "ground-attack: no release within 90 frames of $release wins mission $m" >&2
      exit 1
    fi
    release=${found%% *}
    w=${found#* }
    window="frames ${w%-*} to ${w#*-} win"
    echo "mission $m: release at frame $release ($window)"
  fi
  write_script "$m" "$before $release" "${window:-?}" > "$flights/$(name_of "$m").txt"
  "$here/tools/flights/record.sh" --build "$build" "$(name_of "$m")"
done
