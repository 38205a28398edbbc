#!/usr/bin/env bash
# Plays the demo through Orca as a blind user does, with the keyboard alone
# (the modem settings, the dial and the login, a command, flat review, the GO
# list, text that comes while another window has the focus, the hang-up), and
# checks what Orca speaks: its debug output records every utterance
# (listen_orca.py). Exits 77 (skipped) where the session cannot start.
set -u
quorrin=$1
here=$(cd "$(dirname "$0")" && pwd)
source "$here/desktop_session.sh"
source "$here/orca_session.sh"

start_quorrin "$quorrin"
read_with "$here/listen_orca.py"
status=$?
if [ $status -ne 0 ] && [ -n "${QUORRIN_ORCA_KEEP:-}" ]; then
  cp "$QUORRIN_ORCA_LOG" "$QUORRIN_ORCA_KEEP"
fi
exit $status
