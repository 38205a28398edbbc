#!/usr/bin/env bash
# Builds Quorrin and starts it on its built-in demo: a simulated modem and host on COM1.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORRIN_TESTS=OFF >/dev/null
cmake --build build/release --target quorrin
exec build/release/quorrin --demo "$@"
