#!/usr/bin/env bash
# Starts a private X display, a private D-Bus session with its accessibility
# bus, and Quorrin on its demo; then reads the program through AT-SPI
# (read_terminal.py). Exits 77 (skipped) where any of these cannot start.
set -u
quorrin=$1
here=$(cd "$(dirname "$0")" && pwd)
source "$here/desktop_session.sh"

start_quorrin "$quorrin"
read_with "$here/read_terminal.py"
