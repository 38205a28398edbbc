# Sourced after desktop_session.sh: Orca listening on the private session, speaking through
# speech-dispatcher and espeak-ng into libao's null device (no sound server or card is needed), on
# the display with a window manager (Orca speaks for the active window only), its debug output with
# every utterance in $QUORRIN_ORCA_LOG. Skips (exit 77) where any of these is missing.

for tool in orca:orca speech-dispatcher:speech-dispatcher openbox:openbox; do
  command -v "${tool%%:*}" >/dev/null || skip "${tool%%:*} is not installed (Debian package ${tool#*:})"
done
module=/usr/lib/speech-dispatcher-modules/sd_espeak-ng
[ -x "$module" ] || skip "$module is missing (Debian package speech-dispatcher-espeak-ng)"

# Speech goes nowhere, as fast as it is made.
printf 'default_driver=null\n' >"$HOME/.libao"
mkdir -p "$XDG_CONFIG_HOME/speech-dispatcher" "$HOME/speech-log"
cat >"$XDG_CONFIG_HOME/speech-dispatcher/speechd.conf" <<CONF
LogLevel 3
LogDir "$HOME/speech-log"
AudioOutputMethod "libao"
AddModule "espeak-ng" "sd_espeak-ng" "espeak-ng.conf"
DefaultModule espeak-ng
CONF
socket="$XDG_RUNTIME_DIR/speechd.sock"
speech-dispatcher --run-single --timeout 0 --communication-method unix_socket --socket-path "$socket" \
  --config-dir "$XDG_CONFIG_HOME/speech-dispatcher" >"$HOME/speech-dispatcher.log" 2>&1 &
started $!
for _ in $(seq 300); do [ -S "$socket" ] && break; sleep 0.1; done
[ -S "$socket" ] || skip "speech-dispatcher did not start within 30 s: $(cat "$HOME/speech-dispatcher.log")"
export SPEECHD_ADDRESS="unix_socket:$socket"

openbox --sm-disable >"$HOME/openbox.log" 2>&1 &
started $!

# Orca writes its debug output in blocks; here each line as it is made, so the
# test can wait for an utterance.
mkdir -p "$XDG_DATA_HOME/orca"
cat >"$XDG_DATA_HOME/orca/orca-customizations.py" <<'PY'
from orca import debug
debug.debugFile.reconfigure(line_buffering=True)
PY
export QUORRIN_ORCA_LOG="$HOME/orca-debug.out"
orca --disable braille --disable braille-monitor --debug-file="$QUORRIN_ORCA_LOG" >"$HOME/orca.log" 2>&1 &
orca_pid=$!
started $orca_pid
for _ in $(seq 600); do
  grep -q "SPEECH OUTPUT: 'Screen reader on" "$QUORRIN_ORCA_LOG" 2>/dev/null && break
  sleep 0.1
done
grep -q "SPEECH OUTPUT: 'Screen reader on" "$QUORRIN_ORCA_LOG" 2>/dev/null ||
  skip "Orca did not start within 60 s: $(tail -n 20 "$HOME/orca.log")"
