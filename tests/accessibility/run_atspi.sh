#!/usr/bin/env bash
# Starts a private X display, a private D-Bus session with its accessibility
# bus, and Quorrin on its demo; then reads the program through AT-SPI
# (read_terminal.py). Exits 77 (skipped) where any of these cannot start.
set -u
quorrin=$1
here=$(cd "$(dirname "$0")" && pwd)
launcher=/usr/libexec/at-spi-bus-launcher

skip() { echo "SKIP: $*"; exit 77; }
command -v Xvfb >/dev/null || skip "Xvfb is not installed (Debian package xvfb)"
command -v dbus-run-session >/dev/null || skip "dbus-run-session is not installed (Debian package dbus-daemon)"
[ -x "$launcher" ] || skip "$launcher is missing (Debian package at-spi2-core)"
# Debian's own Python holds the binding, whatever other python3 comes first on the PATH.
python=/usr/bin/python3
[ -x "$python" ] || python=python3
"$python" -c 'import pyatspi' 2>/dev/null || skip "$python cannot import pyatspi (Debian package python3-pyatspi)"

if [ -z "${QUORRIN_ATSPI_INSIDE:-}" ]; then
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  export QUORRIN_ATSPI_INSIDE=1 HOME="$work" XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" \
    XDG_RUNTIME_DIR="$work/run"
  mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
  exec dbus-run-session -- bash "$0" "$quorrin"
fi

pids=()
cleanup() { for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done; wait 2>/dev/null; }
trap cleanup EXIT

exec 3< <(Xvfb -displayfd 1 -screen 0 1280x1024x24 -nolisten tcp 2>"$HOME/xvfb.log")
pids+=($!)
read -r -t 60 display <&3 || skip "Xvfb did not start within 60 s: $(cat "$HOME/xvfb.log")"
export DISPLAY=":$display"

"$launcher" --launch-immediately >"$HOME/launcher.log" 2>&1 &
pids+=($!)
for _ in $(seq 600); do
  address=$(dbus-send --session --print-reply=literal --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress 2>/dev/null)
  [ -n "$address" ] && break
  sleep 0.1
done
[ -n "${address:-}" ] || skip "the accessibility bus did not start within 60 s: $(cat "$HOME/launcher.log")"

QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1 \
  "$quorrin" --demo >"$HOME/quorrin.log" 2>&1 &
pids+=($!)

"$python" "$here/read_terminal.py"
status=$?
if [ $status -ne 0 ]; then
  echo "--- Quorrin's output:"
  cat "$HOME/quorrin.log"
fi
exit $status
