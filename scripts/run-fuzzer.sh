#!/usr/bin/env bash
# Builds the libFuzzer target and runs it for longer than CI does, in several processes at once,
# from the starting inputs the build writes and the corpus it has found so far. Everything it
# writes (the found corpus, crash files, one log a job) stays in build/fuzz/long-run/; at the end
# it adds up the host events of all its jobs.
#   scripts/run-fuzzer.sh [SECONDS] [JOBS]     (600 seconds, 8 jobs)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-600}"
jobs="${2:-8}"
if [[ ! "$seconds" =~ ^[0-9]+$ || ! "$jobs" =~ ^[0-9]+$ || "$seconds" == 0 || "$jobs" == 0 ]]; then
    echo "usage: scripts/run-fuzzer.sh [SECONDS] [JOBS] (whole numbers from 1)" >&2
    exit 2
fi
(cd "$root" && cmake --preset fuzz >/dev/null && cmake --build --preset fuzz >/dev/null)

work="$root/build/fuzz/long-run"
mkdir -p "$work/corpus"
rm -f "$work"/fuzz-*.log
# libFuzzer writes each job's log and any crash file into the folder it runs in.
(cd "$work" && "$root/build/fuzz/fuzz/host_events_fuzzer" -max_total_time="$seconds" \
    -jobs="$jobs" -workers="$jobs" -artifact_prefix="$work/" corpus \
    "$root/build/fuzz/fuzz/starting-inputs") || status=$?

# Each job ends its log with "host events: N in S s, R per second".
awk '/^host events: / { events += $3; if ($5 > seconds) seconds = $5; jobs++ }
     END { printf "host events of %d jobs: %d in %d s, %.0f per second\n", jobs, events, seconds,
                  (seconds > 0 ? events / seconds : 0) }' "$work"/fuzz-*.log
echo "logs, found corpus and crash files: $work"
exit "${status:-0}"
