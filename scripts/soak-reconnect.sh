#!/usr/bin/env bash
# A logged-in call broken for real, over and over, and called again by the
# program: a directory entry set to call again by itself, logged in through
# its recorded login, then one fault at a time, each for the given rounds:
#   - the TCP connection reset by the host (a raw call);
#   - the SSH server's process for the session killed;
#   - a modem on a pseudo-terminal losing its carrier;
#   - every packet of an SSH call silently dropped (nftables, through sudo)
#     until the program notices, as a network that goes and comes back;
#   - the program stopped for a minute (SIGSTOP, then SIGCONT), as a laptop
#     sleeps, while the SSH server gives up on it.
# Every round must end logged in again within the backoff's first three
# calls, a dropped link noticed within its keep-alive's bound. Prints each
# round and, per fault, "N of M rounds logged in again".
# Usage: scripts/soak-reconnect.sh [build folder (build/test)] [rounds (20)]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/test}
rounds=${2:-20}
test="$build/tests/test_netmodem"
[ -x "$test" ] || { echo "soak-reconnect.sh: $test is not built (see README: Building and testing)" >&2; exit 2; }
{ [ "$(id -u)" -eq 0 ] && nft list tables >/dev/null 2>&1; } || sudo -n nft list tables >/dev/null 2>&1 ||
  echo "soak-reconnect.sh: nft through sudo needs a password here; the dropped packets are skipped" >&2
failed=0
for fault in "the TCP connection reset" "the SSH server's session killed" "a modem's carrier lost" \
  "packets silently dropped" "the program stopped for a minute"; do
  status=0
  # A round takes a little over a minute at most (the program stopped for one).
  out=$(QT_QPA_PLATFORM=offscreen QUORRIN_TEST_CLASS=TestReconnectLive QUORRIN_RECONNECT_SOAK="$rounds" \
    QTEST_FUNCTION_TIMEOUT=$((300000 + rounds * 240000)) \
    "$test" "calledAgainAndLoggedIn:$fault" 2>&1) || status=$?
  if grep -q '^SKIP' <<<"$out"; then
    echo "$fault: skipped: $(grep -m1 -A1 '^SKIP' <<<"$out" | tail -1 | sed 's/^ *//')"
    continue
  fi
  [ "$status" -eq 0 ] || { grep -E '^FAIL|Loc:' <<<"$out" >&2 || echo "$out" | tail -20 >&2; failed=1; }
  grep -E 'round [0-9]+: noticed' <<<"$out" | sed 's/^QINFO *: [^)]*) //' || true
  good=$(grep -cE 'round [0-9]+: noticed' <<<"$out" || true)
  late=$(grep -E 'round [0-9]+: noticed' <<<"$out" |
    awk '{ for (i = 1; i <= NF; ++i) { if ($i == "after" && !t) t = $(i + 1); if ($i == "(bound") b = $(i + 1) }
           if (t + 0 > b + 2.5) n++; t = 0 } END { print n + 0 }')
  [ "$late" -eq 0 ] || { echo "$fault: $late rounds noticed the drop later than its bound" >&2; failed=1; }
  echo "$fault: $good of $rounds rounds logged in again"
  [ "$good" -eq "$rounds" ] || failed=1
done
exit $failed
