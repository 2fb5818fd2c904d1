#!/usr/bin/env bash
# Builds Floorlock and the stand-in host, then runs the bundled free-play session (or the
# session script given) with the real module, printing the summary and where the pictures went.
set -euo pipefail
cd "$(dirname "$0")/.."

script="${1:-examples/free-play-session.txt}"
out=build/session

cmake --preset dev >/dev/null
cmake --build --preset dev >/dev/null
mkdir -p "$out"
exec build/dev/programs/floorlock-host/floorlock-host \
    --config "$out/floorlock.cfg" --plot "$out/height.svg" --canvas "$out/canvas.svg" "$script"
