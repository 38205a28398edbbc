# Sourced by the screen-reader tests: a private D-Bus session (the script runs
# again inside it), an X display of its own and the accessibility bus, in a
# home folder that is thrown away. Where any of these cannot start the test is
# skipped (exit 77) with the reason. Afterwards $HOME is the private home, and
# `started PID` has a process ended when the script exits.

launcher=/usr/libexec/at-spi-bus-launcher

skip() { echo "SKIP: $*"; exit 77; }
command -v Xvfb >/dev/null || skip "Xvfb is not installed (Debian package xvfb)"
command -v dbus-run-session >/dev/null || skip "dbus-run-session is not installed (Debian package dbus-daemon)"
[ -x "$launcher" ] || skip "$launcher is missing (Debian package at-spi2-core)"
# Debian's own Python holds the binding, whatever other python3 comes first on the PATH.
python=/usr/bin/python3
[ -x "$python" ] || python=python3
"$python" -c 'import pyatspi' 2>/dev/null || skip "$python cannot import pyatspi (Debian package python3-pyatspi)"

if [ -z "${QUORRIN_SESSION_INSIDE:-}" ]; then
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  export QUORRIN_SESSION_INSIDE=1 HOME="$work" XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" \
    XDG_CACHE_HOME="$work/cache" XDG_RUNTIME_DIR="$work/run"
  mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
  dbus-run-session -- bash "$0" "$@"
  exit $?
fi

pids=()
started() { pids+=("$1"); }
# Later processes first: each may still be talking to the ones before it.
cleanup() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null; done
  wait 2>/dev/null
}
trap cleanup EXIT

exec 3< <(Xvfb -displayfd 1 -screen 0 1280x1024x24 -nolisten tcp 2>"$HOME/xvfb.log")
started $!
read -r -t 60 display <&3 || skip "Xvfb did not start within 60 s: $(cat "$HOME/xvfb.log")"
export DISPLAY=":$display"

"$launcher" --launch-immediately >"$HOME/launcher.log" 2>&1 &
started $!
for _ in $(seq 600); do
  address=$(dbus-send --session --print-reply=literal --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress 2>/dev/null)
  [ -n "$address" ] && break
  sleep 0.1
done
[ -n "${address:-}" ] || skip "the accessibility bus did not start within 60 s: $(cat "$HOME/launcher.log")"

# Quorrin on its demo, on the accessibility bus whatever the desktop says.
start_quorrin() {
  QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1 \
    "$1" --demo >"$HOME/quorrin.log" 2>&1 &
  started $!
}

# Runs a Python reader; on failure shows what the program printed.
read_with() {
  "$python" "$@"
  local status=$?
  if [ $status -ne 0 ]; then
    echo "--- Quorrin's output:"
    cat "$HOME/quorrin.log"
  fi
  return $status
}
