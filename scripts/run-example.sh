#!/usr/bin/env bash
# Builds Floorlock and the stand-in host, then runs the bundled free-play session (or the
# session script given, relative to where this is run from) with the real module, printing the
# summary and where the pictures went. Each run starts from a fresh config file in
# build/session/, unless --keep-config keeps the one an earlier run saved, and the pictures of an
# earlier run are removed first, so that none is left beside a new one it does not belong with.
#   scripts/run-example.sh [--keep-config] [SCRIPT]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

keep=0
script=""
for argument in "$@"; do
    case "$argument" in
        --keep-config) keep=1 ;;
        -*) echo "usage: scripts/run-example.sh [--keep-config] [SCRIPT]" >&2; exit 2 ;;
        *) script="$argument" ;;
    esac
done
if [[ -z "$script" ]]; then
    script="$root/examples/free-play-session.txt"
elif [[ "$script" != /* ]]; then
    script="$PWD/$script"
fi

out="$root/build/session"
mkdir -p "$out"
if [[ "$keep" == 0 ]]; then
    rm -f "$out/floorlock.cfg"
fi
rm -f "$out/height.svg" "$out/canvas.svg"
# The build's progress, as CMake and Ninja print it, on standard error: standard output is the
# session's alone. Only the program and the module it loads are built.
(cd "$root" && cmake --preset dev >&2 && cmake --build --preset dev --target floorlock-host >&2)
exec "$root/build/dev/programs/hostprogram/floorlock-host" \
    --config "$out/floorlock.cfg" --plot "$out/height.svg" --canvas "$out/canvas.svg" "$script"
