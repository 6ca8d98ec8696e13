#!/usr/bin/env bash
# Set-up, build, run and test on a Debian 12 machine.
#   scripts/dev.sh run    install what is missing, build, start the program
#   scripts/dev.sh test   install what is missing, build, run every test
#   scripts/dev.sh build  build only (no package installation)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"

packages=(build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev
          libsdl2-dev libsdl2-ttf-dev fonts-dejavu-core libenet-dev libpng-dev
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
    ;;
  build)
    configure_build build -DCMAKE_BUILD_TYPE=Release
    ;;
  *)
    echo "usage: $0 run|test|build" >&2
    exit 2
    ;;
esac
