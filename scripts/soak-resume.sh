#!/usr/bin/env bash
# A cut ZMODEM download going on where it stopped, over and over: a file of
# 20 MB sent by the host's sz, cut at a random point (the host's sz killed,
# then the line dropped), then offered again by the host's sz; every round
# must end with the file in DOWN identical to the host's (SHA-256). The test
# suite runs the same with 1 MB, once for each way of cutting.
# Usage: scripts/soak-resume.sh [build folder (build/test)] [megabytes (20)] [rounds (20)]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/test}
megabytes=${2:-20}
rounds=${3:-20}
test="$build/tests/test_transfer"
[ -x "$test" ] || { echo "soak-resume.sh: $test is not built (see README: Building and testing)" >&2; exit 2; }
command -v sz >/dev/null || { echo "soak-resume.sh: lrzsz is not installed (scripts/deps.sh test)" >&2; exit 2; }
failed=0
for cut in "the host's sz killed" "the line dropped"; do
  if ! out=$(QT_QPA_PLATFORM=offscreen QUORRIN_TEST_CLASS=TestFileTransfer \
      QUORRIN_RESUME_SOAK="${megabytes}x${rounds}" "$test" "aCutDownloadGoesOnWhenOfferedAgain:$cut" 2>&1); then
    grep -E 'FAIL|Loc:' <<<"$out" >&2 || echo "$out" >&2
    failed=1
  fi
  grep 'the download went on from byte' <<<"$out" | sed 's/^QINFO *: [^)]*) //' || true
  good=$(grep -c 'the download went on from byte' <<<"$out" || true)
  echo "$cut: $good of $rounds rounds ended identical"
  [ "$good" -eq "$rounds" ] || failed=1
done
exit $failed
