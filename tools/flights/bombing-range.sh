#!/usr/bin/env bash
# The bombing run that wins mission 21 (bombing practice), made anew by this
# build's engine: writes the zevrun script tests/fixtures/flights/bombing-range.txt
# and records tests/fixtures/flights/bombing-range.rec from it.
#
#   tools/flights/bombing-range.sh [BUILD_DIR]          the script with the
#       release frames it holds now, recorded again
#   tools/flights/bombing-range.sh --search [BUILD_DIR] first looks for the
#       frames of the two releases anew (after a change to the engine has
#       moved them), four runs at a time: the first within 80 frames of the
#       present one, by the kill it scores (zevrun's "kills"); then the
#       second, with the first at the middle of its window, within 80
#       frames of the present one, by the mission won.  The middle of each
#       window is written into the script.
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
# '=' starts the engines; held again for three seconds it opens the throttle fully.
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
# East-bound over the bunker: one Mk82 (Enter), which strikes it
# ($3).
$1 down 0x0d
$(($1 + 1)) up 0x0d
# South-bound after the loop over the fuel tank: the second Mk82
# ($4).
$2 down 0x0d
$(($2 + 1)) up 0x0d
EOF
}

# The frames of the releases in the present script.
present() { grep -E "^[0-9]+ down 0x0d" "$script" | sed -n "${1}p" | cut -d' ' -f1; }

# "1" when the script with releases at $1 and $2 does it: with $3 "bunker"
# the first bomb destroys a target within 400 frames (the second is held
# back), with "won" the mission is won.
works() {
  local tmp out
  tmp=$(mktemp)
  if [ "$3" = bunker ]; then
    write_script "$1" 999999 "?" "?" > "$tmp"
    out=$("$zevrun" --mission 21 --device 2 --loadout "$loadout" --frames $(($1 + 400)) --script "$tmp")
    if echo "$out" | grep -qE "^kills [1-9]"; then echo 1; else echo 0; fi
  else
    write_script "$1" "$2" "?" "?" > "$tmp"
    out=$("$zevrun" --mission 21 --device 2 --loadout "$loadout" --frames "$frames" --until-result --script "$tmp")
    if echo "$out" | grep -qx "result success"; then echo 1; else echo 0; fi
  fi
  rm -f "$tmp"
}
export -f write_script works
export zevrun loadout frames

# The frames (field $2 of "r1 r2 what" lines) that work, four runs at a
# time.
working() {
  xargs -P 4 -L 1 bash -c 'if [ "$(works "$0" "$1" "$2")" = 1 ]; then echo "$0 $1"; fi' | sort -n -k1,1 -k2,2
}

# Of the runs of consecutive numbers on stdin, the one whose middle lies
# nearest to frame $1 (a bomb a few frames late strikes the fuel tank
# instead): its middle, and the run.
middle() {
  awk -v near="$1" '
    function close_run() { m = s + int((e - s) / 2); d = m > near ? m - near : near - m;
                           if (!found || d < bestd) { found = 1; bestd = d; bm = m; bs = s; be = e } }
    NR == 1 { s = $1 } NR > 1 && $1 != e + 1 { close_run(); s = $1 } { e = $1 }
    END { if (NR) { close_run(); printf "%d %d-%d\n", bm, bs, be } }'
}

# A window "A-B" as the script says it.
said() { if [ "${1%-*}" = "${1#*-}" ]; then echo "frame ${1%-*} alone"; else echo "frames ${1%-*} to ${1#*-}"; fi; }

r1=$(present 1)
r2=$(present 2)
w1=$(sed -n "s/^# (\(.*\))\.$/\1/p" "$script" | sed -n 1p)
w2=$(sed -n "s/^# (\(.*\))\.$/\1/p" "$script" | sed -n 2p)
if [ "$search" = 1 ]; then
  found1=$(for f in $(seq $((r1 - 80)) $((r1 + 80))); do echo "$f 0 bunker"; done | working | cut -d' ' -f1 | middle "$r1")
  if [ -z "$found1" ]; then
    echo "bombing-range: no release within 80 frames of $r1 destroys the bunker" >&2
    exit 1
  fi
  r1=${found1%% *}; w1=$(said "${found1#* }")
  found2=$(for f in $(seq $((r2 - 80)) $((r2 + 80))); do echo "$r1 $f won"; done | working | cut -d' ' -f2 | middle "$r2")
  if [ -z "$found2" ]; then
    echo "bombing-range: no second release within 80 frames of $r2 wins the mission" >&2
    exit 1
  fi
  r2=${found2%% *}; w2=$(said "${found2#* }")
  echo "bunker: frame $r1 ($w1 strike it); fuel tank: frame $r2 ($w2 win)"
fi
write_script "$r1" "$r2" "$w1" "$w2" > "$script"
"$zevrun" --mission 21 --device 2 --loadout "$loadout" --frames "$frames" --script "$script" --record "$recording"
