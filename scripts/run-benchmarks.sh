#!/usr/bin/env bash
# Builds the Release benchmarks and runs them: each draw path of the plug-in beside a baseline
# that makes the same host calls directly, then a table of both times, their ratio and the
# plug-in's allocations per draw. Extra arguments go to Google Benchmark.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --workflow --preset bench >/dev/null
exec build/bench/benchmarks/draw_benchmark "$@"
