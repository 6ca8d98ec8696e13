#!/usr/bin/env bash
# Per-frame checksums of every recorded flight, of the two CI replays and of
# every mission flown with synthetic input, kept as a reference and compared
# against later: a change meant to keep behaviour must leave every one
# identical.
#
#   tools/flights/checksum-guard.sh record DIR [BUILD_DIR]   writes DIR/ref
#   tools/flights/checksum-guard.sh compare DIR [BUILD_DIR]  writes DIR/now and
#       compares it with DIR/ref; exits 1 on the first difference it lists
#
# The runs:
#   - every tests/fixtures/flights/*.rec played back (--play F --checksums),
#     with its run report (picked up anew each time: new flights join);
#   - missions 18 and 3 as CI compares them: --input 1 --frames 3000
#     recorded, then played back with --checksums;
#   - missions 0-11 and 18-21 (their own pairs) and 14-17 (--pair net) with
#     synthetic input: --input 7 --frames 3000 --checksums.
# Runs go four at a time.
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
mode=${1:-}
dir=${2:-}
build=${3:-$here/build}
zevrun=$build/bin/zevrun
if [ "$mode" != record ] && [ "$mode" != compare ] || [ -z "$dir" ]; then
  echo "usage: $0 record|compare DIR [BUILD_DIR]" >&2
  exit 2
fi
side=ref
[ "$mode" = compare ] && side=now
out=$dir/$side
rm -rf "$out"
mkdir -p "$out"

jobs=()
run() {  # name, zevrun arguments...
  local name=$1
  shift
  ("$zevrun" "$@" --checksums "$out/$name.txt" > "$out/$name.report" 2> "$out/$name.err" || \
     echo "exit $?" >> "$out/$name.report") &
  jobs+=($!)
  if [ "${#jobs[@]}" -ge 4 ]; then wait "${jobs[0]}"; jobs=("${jobs[@]:1}"); fi
}

for f in "$here"/tests/fixtures/flights/*.rec; do
  run "flight-$(basename "$f" .rec)" --play "$f"
done
for m in 0 1 2 3 4 5 6 7 8 9 10 11 18 19 20 21; do
  run "mission-$m" --mission "$m" --input 7 --frames 3000
done
for m in 14 15 16 17; do
  run "net-$m" --mission "$m" --pair net --input 7 --frames 3000
done
# The CI replays: recorded, then played back.
for m in 18 3; do
  run "ci-$m-recorded" --mission "$m" --input 1 --frames 3000 --record "$out/ci-$m.rec"
done
wait
jobs=()
for m in 18 3; do
  run "ci-$m-played" --mission "$m" --play "$out/ci-$m.rec"
done
wait
jobs=()

# The reports carry timings on some lines; keep only what the run decided.
for r in "$out"/*.report; do
  grep -v -i 'time\|ms\b\|per second\|fps' "$r" > "$r.kept" || true
done

if [ "$mode" = record ]; then
  echo "recorded $(ls "$out"/*.txt | wc -l) runs, $(cat "$out"/*.txt | wc -l) frames in $out"
  exit 0
fi
ref=$dir/ref
bad=0
for t in "$out"/*.txt; do
  name=$(basename "$t")
  if [ ! -f "$ref/$name" ]; then echo "new run (no reference): $name"; continue; fi
  cmp -s "$ref/$name" "$t" || { echo "checksums differ: $name ($(cmp "$ref/$name" "$t" 2>&1 | head -1))"; bad=1; }
  k=${name%.txt}.report.kept
  cmp -s "$ref/$k" "$out/$k" || { echo "report differs: ${name%.txt}"; diff "$ref/$k" "$out/$k" | head -5; bad=1; }
done
for t in "$ref"/*.txt; do
  [ -f "$out/$(basename "$t")" ] || { echo "missing run: $(basename "$t")"; bad=1; }
done
n=$(ls "$out"/*.txt | wc -l)
frames=$(cat "$out"/*.txt | wc -l)
if [ "$bad" = 0 ]; then echo "identical: $n runs, $frames frames"; else echo "DIFFERENT (see above)"; fi
exit "$bad"
