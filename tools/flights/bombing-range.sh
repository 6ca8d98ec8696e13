#!/usr/bin/env bash
# The bombing run that wins mission 21 (bombing practice), made anew by this
# build's engine: writes the zevrun script tests/fixtures/flights/bombing-range.txt
# and records tests/fixtures/flights/bombing-range.rec from it.
#
#   tools/flights/bombing-range.sh [BUILD_DIR]          the script with the
#       release frames it holds now, recorded again
#   tools/flights/bombing-range.sh --search [BUILD_DIR] first looks for the
#       frames of the two releases that win (after a change to the engine
#       has moved them): each is tried in a window of 40 frames around the
#       present one, the other held; when neither alone wins, every pair is
#       tried (four runs at a time).  The middle of each winning window is
#       written into the script.
#
# The Zev, loaded with three Mk82s on stations 4 and 8, is flown by its
# autopilot along the mission's route; the script presses Enter once over
# each target.
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
search=0
if [ "${1:-}" = "--search" ]; then search=1; shift; fi
build=${1:-$here/build}
zevrun=$build/bin/zevrun
script=$here/tests/fixtures/flights/bombing-range.txt
recording=$here/tests/fixtures/flights/bombing-range.rec
loadout=0,0,0,10,0,0,0,10,0,0,0,2000
frames=6400

# The script with the releases at frames $1 (the bunker) and $2 (the fuel
# tank), the winning windows $3 and $4 noted.
write_script() {
  cat <<EOF
# Bombing practice (mission 21) won by two bombs: the Zev, loaded with three
# Mk82s on stations 4 and 8 (zevrun --loadout $loadout),
# is flown by its autopilot along the mission's route; the player starts the
# engines, opens the throttle, switches route mode and the autopilot on as
# the roll passes 85 knots, arms, selects the two stations and presses
# Enter once over each target.  "frame down|up key", 20 frames a second.
# Made by tools/flights/bombing-range.sh.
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
# East-bound over the bunker: one Mk82 (Enter), which strikes it (frames
# $3 do).
$1 down 0x0d
$(($1 + 1)) up 0x0d
# South-bound after the loop over the fuel tank: the second Mk82 (frames
# $4 do).
$2 down 0x0d
$(($2 + 1)) up 0x0d
EOF
}

# The frames of the releases in the present script.
present() { grep -E "^[0-9]+ down 0x0d" "$script" | sed -n "${1}p" | cut -d' ' -f1; }

# "1" when the script with releases at $1 and $2 wins the mission.
wins() {
  local tmp
  tmp=$(mktemp)
  write_script "$1" "$2" "?" "?" > "$tmp"
  if "$zevrun" --mission 21 --device 2 --loadout "$loadout" --frames "$frames" --until-result --script "$tmp" |
     grep -qx "result success"; then echo 1; else echo 0; fi
  rm -f "$tmp"
}
export -f write_script wins
export zevrun loadout frames

# The winning frames of a list of "r1 r2" pairs, four runs at a time.
winners() {
  xargs -P 4 -L 1 bash -c 'if [ "$(wins "$0" "$1")" = 1 ]; then echo "$0 $1"; fi' | sort -n -k1,1 -k2,2
}

# The middle of the longest run of consecutive numbers on stdin, and the run.
middle() {
  awk 'NR == 1 || $1 != last + 1 { start = $1 } { last = $1; if ($1 - start >= best) { best = $1 - start; s = start; e = $1 } }
       END { if (NR) printf "%d %d-%d\n", s + int((e - s) / 2), s, e }'
}

r1=$(present 1)
r2=$(present 2)
w1=$(sed -n "s/^# \([0-9]*\) to \([0-9]*\) do).*/\1-\2/p" "$script" | sed -n 1p)
w2=$(sed -n "s/^# \([0-9]*\) to \([0-9]*\) do).*/\1-\2/p" "$script" | sed -n 2p)
if [ "$search" = 1 ]; then
  found1=$(for f in $(seq $((r1 - 20)) $((r1 + 20))); do echo "$f $r2"; done | winners | cut -d' ' -f1 | middle)
  found2=$(for f in $(seq $((r2 - 20)) $((r2 + 20))); do echo "$r1 $f"; done | winners | cut -d' ' -f2 | middle)
  if [ -z "$found1" ] || [ -z "$found2" ]; then
    pairs=$(for a in $(seq $((r1 - 20)) $((r1 + 20))); do for b in $(seq $((r2 - 20)) $((r2 + 20))); do echo "$a $b"; done; done | winners)
    if [ -z "$pairs" ]; then
      echo "bombing-range: no pair of release frames within 20 of $r1 and $r2 wins the mission" >&2
      exit 1
    fi
    # The second release's window at the first release's most winning frame.
    a=$(echo "$pairs" | cut -d' ' -f1 | uniq -c | sort -k1,1nr -k2,2n | head -n 1 | awk '{print $2}')
    found2=$(echo "$pairs" | awk -v a="$a" '$1 == a { print $2 }' | middle)
    b=${found2%% *}
    found1=$(echo "$pairs" | awk -v b="$b" '$2 == b { print $1 }' | middle)
  fi
  r1=${found1%% *}; w1=${found1#* }
  r2=${found2%% *}; w2=${found2#* }
  echo "bunker: frame $r1 (frames $w1 win); fuel tank: frame $r2 (frames $w2 win)"
fi
write_script "$r1" "$r2" "${w1//-/ to }" "${w2//-/ to }" > "$script"
"$zevrun" --mission 21 --device 2 --loadout "$loadout" --frames "$frames" --script "$script" --record "$recording"
