#!/usr/bin/env bash
# Takes the manual's pictures from the program's own windows on the demo and
# writes them into resources/help/images/.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build/screenshots}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORRIN_TESTS=OFF >/dev/null
cmake --build "$build" --target quorrin-screenshots
# Qt's offscreen platform draws with the same fonts as the desktop and needs no X server.
QT_QPA_PLATFORM=offscreen "$build/quorrin-screenshots" resources/help/images
du -ch resources/help/images/*.png | tail -n 1
