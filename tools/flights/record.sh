#!/usr/bin/env bash
# Records a winning flight again from its zevrun script with this build's
# engine: tests/fixtures/flights/NAME.txt gives its run on a line
#   # run: --mission N --device D [--loadout L] --frames F
# and the recording goes to tests/fixtures/flights/NAME.rec (with its .mission
# note).  The run must end won ("result success"), else the recording is
# left as it was and the script fails.
#
#   tools/flights/record.sh [--build BUILD_DIR] NAME...
#   tools/flights/record.sh [--build BUILD_DIR] --all     every mNN-win script
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
build=$here/build
if [ "${1:-}" = "--build" ]; then build=$2; shift 2; fi
flights=$here/tests/fixtures/flights
names=("$@")
if [ "${1:-}" = "--all" ]; then
  names=()
  for f in "$flights"/m[0-9][0-9]-win.txt; do names+=("$(basename "$f" .txt)"); done
fi
status=0
for name in "${names[@]}"; do
  script=$flights/$name.txt
  args=$(sed -n 's/^# run: //p' "$script" | head -n 1)
  if [ -z "$args" ]; then
    echo "$name: no '# run:' line in $script" >&2
    status=1
    continue
  fi
  tmp=$(mktemp -d)
  # shellcheck disable=SC2086
  out=$("$build/bin/zevrun" $args --script "$script" --record "$tmp/$name.rec")
  if ! echo "$out" | grep -qx "result success"; then
    echo "$name: the flight does not win ($(echo "$out" | grep -E '^(frames|result)' | tr '\n' ' '))" >&2
    rm -rf "$tmp"
    status=1
    continue
  fi
  mv "$tmp/$name.rec" "$flights/$name.rec"
  mv "$tmp/$name.rec.mission" "$flights/$name.rec.mission"
  rm -rf "$tmp"
  # shellcheck disable=SC2086
  won=$("$build/bin/zevrun" $args --script "$script" --until-result | sed -n 's/^frames //p')
  echo "$name: won at frame $won, $(echo "$out" | sed -n 's/^frames //p') frames recorded"
done
exit $status
