#!/usr/bin/env bash
# Set-up, build, run and test on a Debian 12 machine.
#   scripts/dev.sh run    install what is missing, build, start the program
#   scripts/dev.sh test   install what is missing, build, run every test
#   scripts/dev.sh build  build only (no package installation)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"

packages=(build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev
          libsdl2-dev libsdl2-ttf-dev libfontconfig1-dev fonts-dejavu-core libenet-dev libpng-dev
          googletest libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth libxtst-dev)

install_packages() {
  local missing=()
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y "${missing[@]}"
}

jobs=$(nproc 2>/dev/null || echo 4)

configure_build() { # dir, extra cmake args...
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja "$@"
  cmake --build "$dir" -j "$jobs"
}

configure_build_targets() { # dir, "target...", extra cmake args...
  local dir=$1 targets=$2; shift 2
  cmake -S . -B "$dir" -G Ninja "$@"
  # shellcheck disable=SC2086
  cmake --build "$dir" -j "$jobs" --target $targets
}

# A recording made by the GCC build replays with the same picture at every
# frame in the GCC and the clang builds (training and main data bases).
compare_replays() {
  local out=build/replays
  mkdir -p "$out"
  for mission in 18 3; do
    build/bin/zevrun --mission "$mission" --input 1 --frames 3000 --record "$out/m$mission.rec" \
      --checksums "$out/m$mission-recorded.txt" >/dev/null
    for b in build build-clang; do
      "$b/bin/zevrun" --mission "$mission" --play "$out/m$mission.rec" \
        --checksums "$out/m$mission-$b.txt" >/dev/null
    done
    # The playback ends with the recording's last entry, a frame or so early.
    head -n "$(wc -l < "$out/m$mission-build.txt")" "$out/m$mission-recorded.txt" | cmp - "$out/m$mission-build.txt"
    if ! cmp "$out/m$mission-build.txt" "$out/m$mission-build-clang.txt"; then
      echo "mission $mission: the clang build's replay differs from the GCC build's" >&2
      return 1
    fi
    echo "mission $mission: $(wc -l < "$out/m$mission-build.txt") frames replay alike under GCC and clang"
  done
  # Every recorded flight of tests/fixtures/flights (a .rec with its .mission
  # note) in both builds: the same picture at every frame and the same
  # report; the winning flights (mNN-win, bombing-range) end won.
  local rec name
  for rec in tests/fixtures/flights/*.rec; do
    name=$(basename "$rec" .rec)
    if [ ! -f "$rec.mission" ]; then
      echo "flight $name: no $rec.mission beside it" >&2
      return 1
    fi
    for b in build build-clang; do
      "$b/bin/zevrun" --play "$rec" --checksums "$out/$name-$b.txt" > "$out/$name-$b.report"
    done
    if ! cmp "$out/$name-build.txt" "$out/$name-build-clang.txt" || \
       ! cmp "$out/$name-build.report" "$out/$name-build-clang.report"; then
      echo "flight $name: the clang build's replay differs from the GCC build's" >&2
      return 1
    fi
    case "$name" in
      m[0-9][0-9]-win|bombing-range)
        if ! grep -qx "result success" "$out/$name-build.report"; then
          echo "flight $name: the replay does not win its mission" >&2
          return 1
        fi
        echo "flight $name: $(wc -l < "$out/$name-build.txt") frames replay alike under GCC and clang, won"
        ;;
      *)
        echo "flight $name: $(wc -l < "$out/$name-build.txt") frames replay alike under GCC and clang"
        ;;
    esac
  done
}

# Every fuzz target runs a short time under libFuzzer (the build-fuzz tree,
# clang) on a copy of its corpus in tests/fuzz/corpus; a finding fails, and
# its input is kept in build-fuzz/findings/ to be added to the corpus.  The
# targets run side by side, $fuzz_seconds seconds each.
fuzz_seconds=${ZEV_FUZZ_SECONDS:-15}
fuzz_targets() { (cd tests/fuzz && ls fuzz_*.cpp | sed 's/\.cpp$//' | tr '\n' ' '); }
fuzz_briefly() {
  local out=build-fuzz/findings work=build-fuzz/corpus failed=0
  rm -rf "$work"
  mkdir -p "$out" "$work"
  local pids=() names=()
  for t in $(fuzz_targets); do
    mkdir -p "$work/$t"
    [ -d "tests/fuzz/corpus/$t" ] && cp -r "tests/fuzz/corpus/$t/." "$work/$t/"
    ASAN_OPTIONS=detect_leaks=1 "build-fuzz/bin/$t" "$work/$t" -max_total_time="$fuzz_seconds" -max_len=65536 \
      -rss_limit_mb=1024 -timeout=10 -artifact_prefix="$out/$t-" >"$out/$t.log" 2>&1 &
    pids+=($!)
    names+=("$t")
  done
  for i in "${!pids[@]}"; do
    if wait "${pids[$i]}"; then
      echo "fuzz ${names[$i]}: $(grep -o 'stat::number_of_executed_units: [0-9]*\|#[0-9]*.*DONE.*' "$out/${names[$i]}.log" | tail -1)"
    else
      echo "fuzz ${names[$i]}: a finding (see $out/${names[$i]}.log)" >&2
      tail -30 "$out/${names[$i]}.log" >&2
      failed=1
    fi
  done
  return $failed
}

case "${1:-}" in
  run)
    install_packages
    configure_build build -DCMAKE_BUILD_TYPE=Release
    exec build/bin/zevvesk "${@:2}"
    ;;
  test)
    install_packages
    configure_build build -DCMAKE_BUILD_TYPE=Release -DZEV_WERROR=ON
    # Under a virtual X server, so the tests of real SDL windows run too.
    x=""
    command -v xvfb-run >/dev/null && x="xvfb-run -a -s '-screen 0 1280x1024x24'"
    (cd build && eval "$x" ctest --output-on-failure -j "$jobs")
    # The whole suite again under the address and undefined-behaviour sanitizers.
    configure_build build-asan -DCMAKE_BUILD_TYPE=Debug -DZEV_WERROR=ON -DZEV_SANITIZE=ON -DZEV_BENCH=OFF
    (cd build-asan && ASAN_OPTIONS=detect_leaks=1 ctest --output-on-failure -j "$jobs")
    # The platform and front-end tests (the program's threads) under the
    # thread sanitizer; any finding fails.
    configure_build_targets build-tsan "test_platform test_frontend" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DZEV_WERROR=ON -DZEV_SANITIZE=thread -DZEV_BENCH=OFF
    (cd build-tsan && TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$here/tests/tsan.supp" eval "$x" \
      ctest --output-on-failure -j "$jobs" -L "'^test_(platform|frontend)\$'")
    # The second compiler: the whole tree built with clang, the engine's tests
    # run, and the replays compared with the GCC build's.
    configure_build build-clang -DCMAKE_BUILD_TYPE=Release -DZEV_WERROR=ON -DZEV_BENCH=OFF \
      -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
    (cd build-clang && ctest --output-on-failure -j "$jobs" -L '^test_engine$')
    compare_replays
    configure_build_targets build-fuzz "$(fuzz_targets)" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZEV_FUZZ=ON \
      -DZEV_WERROR=ON -DZEV_BENCH=OFF -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
    fuzz_briefly
    ;;
  build)
    configure_build build -DCMAKE_BUILD_TYPE=Release
    ;;
  *)
    echo "usage: $0 run|test|build" >&2
    exit 2
    ;;
esac
