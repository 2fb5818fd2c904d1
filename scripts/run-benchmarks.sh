#!/usr/bin/env bash
# Builds the Release benchmarks and runs them: each draw path of the plug-in beside a baseline
# that makes the same host calls directly, then a table of both times, their ratio and the
# allocations per draw (the plug-in's own, and the stand-in host's). The bench workflow's test
# holds the instruction counts to their limits the same way (cmake/scripts/DrawCost.cmake).
#
#   scripts/run-benchmarks.sh [benchmark options]     timings (Google Benchmark's options)
#   scripts/run-benchmarks.sh --instructions [N]      instructions per draw under callgrind,
#                                                     over N draws of each path (10000)
# Instruction counts are the stable figure on a shared machine: the same binary and input give
# the same count whatever else runs.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cmake --workflow --preset bench >/dev/null
benchmark="$root/build/bench/benchmarks/draw_benchmark"

if [[ "${1:-}" != "--instructions" ]]; then
    exec "$benchmark" "$@"
fi

draws="${2:-10000}"
if [[ ! "$draws" =~ ^[0-9]+$ || "$draws" == 0 ]]; then
    echo "usage: scripts/run-benchmarks.sh --instructions [N] (a whole number of draws from 1)" >&2
    exit 2
fi
exec cmake -DVALGRIND=valgrind "-DBENCHMARK=$benchmark" "-DDRAWS=$draws" \
    "-DWORK=$root/build/bench/benchmarks/instructions" -P "$root/cmake/scripts/DrawCost.cmake"
