#!/usr/bin/env bash
# Runs the whole test suite, plain and under ASan/UBSan, several times in a row
# while busy loops keep every core of the machine loaded, and counts the rounds
# that passed. The tests keep the program's time on a virtual clock, so a loaded
# machine must give the same results as an idle one.
#   bash scripts/test-under-load.sh [ROUNDS]     (5 rounds by default)
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-5}

QUORRIN_BUILD_ONLY=1 bash scripts/test.sh

load=()
stop_load() { [ ${#load[@]} -eq 0 ] || kill "${load[@]}" 2>/dev/null || true; }
trap stop_load EXIT
for _ in $(seq "$(nproc)"); do
  (while :; do :; done) &
  load+=($!)
done

jobs=$(nproc)
passed=0
failed=0
for round in $(seq "$rounds"); do
  echo "== round $round of $rounds, $(nproc) busy loops beside the tests"
  if QT_QPA_PLATFORM=offscreen ctest --test-dir build/test --output-on-failure -j "$jobs" &&
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
      QT_QPA_PLATFORM=offscreen ctest --test-dir build/sanitize --output-on-failure -j "$jobs"; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
  fi
done
echo "rounds under load: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
