#!/usr/bin/env bash
# Builds the Release benchmarks and times them: each draw path of the plug-in beside a baseline
# that makes the same host calls directly, then a table of both times, their ratio and the
# allocations per draw (the plug-in's own, and the stand-in host's). Arguments go to Google
# Benchmark. The instruction counts under callgrind, the stable figure on a shared machine, are
# the draw_cost test's: ctest --preset bench -R draw_cost -V
#   scripts/run-benchmarks.sh [benchmark options]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cmake --preset bench >/dev/null
cmake --build --preset bench >/dev/null
exec "$root/build/bench/benchmarks/draw_benchmark" "$@"
