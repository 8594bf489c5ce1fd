#!/usr/bin/env bash
# One entry point for users and CI.
#   ./build.sh run    install what is missing, build, and start the program (against
#                     fake peers on this machine until real service settings exist)
#   ./build.sh test   install what is missing, build with sanitizers and run every test,
#                     then build without them and run every test again
set -euo pipefail
cd "$(dirname "$0")"

packages=(build-essential cmake ninja-build pkg-config ccache
          qt6-base-dev libboost-dev libboost-system-dev libwebsocketpp-dev
          libjsoncpp-dev libssl-dev zlib1g-dev libcurl4-openssl-dev libtbb-dev
          libgtest-dev libgmock-dev libbenchmark-dev libquantlib0-dev
          fonts-liberation openssl mold xvfb xauth
          locales) # locale sources: tests compile a decimal-comma locale

install_missing() {
  local missing=()
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  echo "Installing: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

jobs=$(nproc)

# Sums the GoogleTest reports that one pass's test processes wrote: ctest
# counts processes, this counts the tests in them.
count_tests() {
  local dir="$1/test-results" label="$2"
  [ -d "$dir" ] || return 0
  cat "$dir"/*.xml 2>/dev/null | awk -v label="$label" '
    /<testsuites / {
      for (i = 1; i <= NF; i++) {
        if (split($i, kv, "=") != 2) continue
        gsub(/"/, "", kv[2])
        if (kv[1] == "tests") tests += kv[2]
        if (kv[1] == "failures" || kv[1] == "errors") failed += kv[2]
        if (kv[1] == "disabled") disabled += kv[2]
      }
    }
    /<skipped / { skipped++ }
    END { printf "%s: %d passed, %d failed, %d skipped\n", label, tests - disabled - failed - skipped, failed, skipped }'
}

case "${1:-}" in
  run)
    install_missing
    cmake --preset release >/dev/null
    cmake --build --preset release -j "$jobs"
    # The launcher runs the program against fake peers on this machine until
    # real service settings are given; then it only starts the program.
    exec ./build/release/app/kvchart-demo
    ;;
  test)
    install_missing
    # The suite must pass with and without the sanitizers: they change
    # allocation and timing, which a test must not depend on.
    # Benchmarks mean something only without sanitizers: the dev pass builds
    # them, the asan pass leaves them out to keep the run short on two cores.
    for preset in asan dev; do
      bench=ON
      [ "$preset" = asan ] && bench=OFF
      cmake --preset "$preset" -DKV_BUILD_BENCH="$bench" >/dev/null
      cmake --build --preset "$preset" -j "$jobs"
      rm -rf "build/$preset/test-results"
      status=0
      ctest --preset "$preset" -j "$jobs" || status=$?
      count_tests "build/$preset" "$preset"
      if [ "$status" -ne 0 ]; then
        tests/support/failure-digest.sh "build/$preset"
        exit "$status"
      fi
    done
    ;;
  *)
    echo "usage: $0 run|test" >&2
    exit 2
    ;;
esac
