#!/usr/bin/env bash
# The mission benchmark: every mission of the sample world, flown for 2 000
# frames at 1024 by 768, tick and picture together, on the real clock.
# Each mission's flight is recorded once (headless, synthetic key and mouse
# input from a fixed seed) and then played back timed, so every run of the
# benchmark flies the same inputs.  Prints one table row per mission: the
# median and the longest time from one presented frame to the next.
#
#   bash bench/missions.sh [build-dir] [frames]
set -euo pipefail
build=${1:-build}
frames=${2:-2000}
zevrun="$build/bin/zevrun"
[[ -x "$zevrun" ]] || { echo "no $zevrun: build first" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

echo "| mission | median ms | worst ms | frames flown |"
echo "|---|---|---|---|"
# Missions 0 to 11 on the main data bases, 14 to 17 (the network arenas,
# flown alone) on the network ones, 18 to 21 on the training ones.
for m in 0 1 2 3 4 5 6 7 8 9 10 11 14 15 16 17 18 19 20 21; do
    flight="$work/m$m.rec"
    pair=main
    ((m >= 12)) && pair=net
    ((m >= 18)) && pair=training
    if ! "$zevrun" --mission "$m" --pair "$pair" --frames "$frames" --input 7 --record "$flight" >"$work/rec.out" 2>&1; then
        echo "| $m | did not start | | |"
        continue
    fi
    "$zevrun" --play "$flight" --frames "$frames" --video-mode 2 --timing >"$work/play.out" 2>&1 || true
    median=$(awk '/^ms-median/ {print $2}' "$work/play.out")
    worst=$(awk '$1 == "ms-worst" {print $2}' "$work/play.out")
    shown=$(awk '$1 == "frames" {print $2}' "$work/play.out")
    echo "| $m | ${median:-?} | ${worst:-?} | ${shown:-?} |"
done

# The winning flights of tests/fixtures/flights (the whole flight: the
# take-off, the route, the attack with its explosions), played back timed.
here=$(cd "$(dirname "$0")/.." && pwd)
echo
echo "| winning flight | median ms | worst ms | frames flown | result |"
echo "|---|---|---|---|---|"
for rec in "$here"/tests/fixtures/flights/m[0-9][0-9]-win.rec "$here"/tests/fixtures/flights/bombing-range.rec; do
    [[ -f "$rec" ]] || continue
    name=$(basename "$rec" .rec)
    "$zevrun" --play "$rec" --video-mode 2 --timing >"$work/play.out" 2>&1 || true
    median=$(awk '/^ms-median/ {print $2}' "$work/play.out")
    worst=$(awk '$1 == "ms-worst" {print $2}' "$work/play.out")
    shown=$(awk '$1 == "frames" {print $2}' "$work/play.out")
    result=$(awk '$1 == "result" {print $2}' "$work/play.out")
    echo "| $name | ${median:-?} | ${worst:-?} | ${shown:-?} | ${result:-?} |"
done
