#!/usr/bin/env bash
# Builds and runs the whole test suite twice: a plain build, and one under
# AddressSanitizer (leaks included) and UndefinedBehaviorSanitizer, warnings as errors,
# then the fuzz targets for a few minutes. Run it as yourself; it asks for sudo when it
# has Debian packages to install.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/build-user.sh
bash scripts/deps.sh test
run_as_checkout_owner "$PWD/scripts/test.sh" "$@"
for dir in build/test build/sanitize build/fuzz; do check_build_folder "$dir"; done
bash scripts/check-format.sh

jobs=$(nproc)
# A compiler cache, when installed, makes a second run of the suite cheap; paths inside the
# tree are hashed relative to it, so another clone of the same commit hits the same entries.
launcher=()
if command -v ccache >/dev/null; then
  export CCACHE_BASEDIR=$PWD
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
run_suite() {
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja "${launcher[@]}" "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
  # QUORRIN_BUILD_ONLY=1 builds the suites for another runner (scripts/test-under-load.sh).
  [ -n "${QUORRIN_BUILD_ONLY:-}" ] || QT_QPA_PLATFORM=offscreen ctest --test-dir "$dir" --output-on-failure -j "$jobs"
}

run_suite build/test -DCMAKE_BUILD_TYPE=Debug -DQUORRIN_WERROR=ON
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  run_suite build/sanitize -DCMAKE_BUILD_TYPE=Debug -DQUORRIN_WERROR=ON -DQUORRIN_SANITIZE=ON

[ -z "${QUORRIN_BUILD_ONLY:-}" ] || exit 0

# Every libFuzzer target (decoders, emulation, ZMODEM, phone book, B Plus) for a bounded time.
bash scripts/fuzz.sh
