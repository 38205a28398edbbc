#!/usr/bin/env bash
# Builds Quorrin and quorrin-hostsim and starts Quorrin on its built-in demo: a
# simulated modem and host on COM1. Run it as yourself; it asks for sudo when
# it has Debian packages to install.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/build-user.sh
bash scripts/deps.sh demo
run_as_checkout_owner "$PWD/scripts/demo.sh" "$@"
check_build_folder build/release
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORRIN_TESTS=OFF >/dev/null
cmake --build build/release --target quorrin quorrin-hostsim
exec build/release/quorrin --demo "$@"
