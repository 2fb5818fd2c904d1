#!/usr/bin/env bash
# Draws the README's two pictures from the bundled session, with the module this checkout
# builds: docs/session.svg (the car's height over the session) and docs/readout.svg (the canvas
# as the readout drew it). The dev build's readme_pictures test fails when they are not what
# the program draws now; run this to bring them up to date.
#   scripts/make-readme-pictures.sh
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
(cd "$root" && cmake --preset dev >/dev/null && cmake --build --preset dev >/dev/null)
"$root/build/dev/programs/floorlock-host/floorlock-host" --plot "$root/docs/session.svg" \
    --canvas "$root/docs/readout.svg" "$root/examples/free-play-session.txt" >/dev/null
echo "wrote docs/session.svg and docs/readout.svg"
