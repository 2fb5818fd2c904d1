#!/usr/bin/env bash
# Builds the Release benchmarks and runs them: each draw path of the plug-in beside a baseline
# that makes the same host calls directly, then a table of both times, their ratio and the
# allocations per draw (the plug-in's own, and the stand-in host's).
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
dumps="$(mktemp -d)"
trap 'rm -rf "$dumps"' EXIT
valgrind --tool=callgrind --instr-atstart=no --callgrind-out-file="$dumps/dump" \
    "$benchmark" --instructions="$draws" >/dev/null 2>"$dumps/valgrind.log" || {
    cat "$dumps/valgrind.log" >&2
    exit 1
}
# Each dump names its path in its trigger line and holds its count in its totals line.
for dump in "$dumps"/dump.*; do
    name="$(sed -n 's/^desc: Trigger: Client Request: //p' "$dump")"
    total="$(sed -n 's/^totals: //p' "$dump")"
    if [[ -n "$name" ]]; then
        printf '%s %s\n' "$name" "${total:-0}"
    fi
done | sort -t/ -k2,2 -k1,1 | awk -v draws="$draws" '
    BEGIN { printf "%-24s %16s %16s %8s\n", "path", "plug-in instr", "baseline instr", "ratio" }
    { split($1, part, "/"); count[part[1], part[2]] = $2; if (!(part[2] in seen)) { seen[part[2]] = 1; order[++n] = part[2] } }
    END {
        for (i = 1; i <= n; ++i) {
            p = order[i]; plugin = count["Plugin", p] / draws; base = count["Baseline", p] / draws
            printf "%-24s %16.0f %16.0f %8.2f\n", p, plugin, base, (base > 0 ? plugin / base : 0)
        }
    }'
