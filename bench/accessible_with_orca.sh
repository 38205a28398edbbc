#!/usr/bin/env bash
# bench_accessible with Orca itself listening: the bench's terminal window on
# a private X display with a window manager and a private accessibility bus,
# Qt's bridge active, and Orca speaking what it is told through
# speech-dispatcher and espeak-ng (tests/accessibility/orca_session.sh). The
# bench's first figure is then the program's share with Orca listening; the
# last lines give Orca's own CPU share over the bench's run and its utterances.
# Usage: bash bench/accessible_with_orca.sh BUILD/bench/bench_accessible
set -u
bench=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../tests/accessibility/desktop_session.sh"
source "$here/../tests/accessibility/orca_session.sh"

ticks() { awk '{print $14 + $15}' "/proc/$orca_pid/stat"; }
hertz=$(getconf CLK_TCK)
before=$(ticks)
start=$(date +%s.%N)
QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1 "$bench"
status=$?
awk -v used=$(($(ticks) - before)) -v hz="$hertz" -v start="$start" -v end="$(date +%s.%N)" \
  'BEGIN { printf "Orca: %.3f of a core over the bench'"'"'s %.0f s\n", used / hz / (end - start), end - start }'
echo "Orca spoke $(grep -c 'SPEECH OUTPUT' "$QUORRIN_ORCA_LOG") utterances"
exit $status
