#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ (clang) and runs all of them at once for a bounded
# time: QUORRIN_FUZZ_SECONDS each, 150 by default, so the whole takes that long on any number
# of cores. Each starts from its seed corpus (fuzz/corpus/<target>/) and what earlier runs of
# this build found (build/fuzz/corpus/<target>/). A finding fails the command: its input is kept
# in build/fuzz/findings/<target>/ and printed in base64 after the target's report, so a CI log
# keeps it too. Replay one with `build/fuzz/fuzz/<target> FILE`.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${QUORRIN_FUZZ_SECONDS:-150}
launcher=()
if command -v ccache >/dev/null; then
  export CCACHE_BASEDIR=$PWD
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B build/fuzz -G Ninja "${launcher[@]}" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++ \
  -DQUORRIN_FUZZ=ON -DQUORRIN_TESTS=OFF >/dev/null
cmake --build build/fuzz -j "$(nproc)" --target fuzzers

# Undefined behaviour stops a run as a crash does, so that it is a finding too.
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
started=build/fuzz/run-started
touch "$started"
targets=()
pids=()
for binary in build/fuzz/fuzz/*_fuzz; do
  [ -x "$binary" ] || continue
  target=$(basename "$binary")
  mkdir -p "build/fuzz/corpus/$target" "build/fuzz/findings/$target"
  build/fuzz/fuzz/"$target" -max_total_time="$seconds" -timeout=30 -print_final_stats=1 \
    -artifact_prefix="build/fuzz/findings/$target/" "build/fuzz/corpus/$target" "fuzz/corpus/$target" \
    >"build/fuzz/$target.log" 2>&1 &
  targets+=("$target")
  pids+=($!)
done

if [ ${#targets[@]} -eq 0 ]; then
  echo "no fuzz target was built in build/fuzz/fuzz" >&2
  exit 1
fi
failed=()
for i in "${!targets[@]}"; do
  target=${targets[$i]}
  if wait "${pids[$i]}"; then
    echo "fuzz $target: $(grep -m1 -E '^Done [0-9]+ runs' "build/fuzz/$target.log" || echo 'ran')"
    continue
  fi
  failed+=("$target")
  echo "fuzz $target FAILED; its report:"
  tail -n 80 "build/fuzz/$target.log"
  for finding in "build/fuzz/findings/$target"/*; do
    [ -f "$finding" ] && [ "$finding" -nt "$started" ] || continue
    echo "finding $finding, in base64:"
    base64 -w 0 "$finding"
    echo
  done
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzzing found faults in: ${failed[*]}" >&2
  exit 1
fi
echo "fuzzing: ${#targets[@]} targets, ${seconds} s each, nothing found"
