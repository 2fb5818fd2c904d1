#!/bin/sh
# Runs a Windows program under Wine in the build's own prefix, with nothing that could wait for
# a person: no debug chatter, no Mono or Gecko installer, no window.
#
# Now and then Wine itself fails to start a program. That failure is named here and only that
# one is tried again, once: the program printed nothing, and either Wine said on standard error
# that it could not start it (it could not open or load it, or reach its server), or it never
# reached main: the test programs create the file FLOORLOCK_START_MARKER names as the first thing
# they do, and Wine has also been seen to end a start silently with status 1. A program that ran
# and failed, crashes included ("wine: Unhandled exception"), is never run again.
#   run-under-wine.sh PREFIX PROGRAM [ARGUMENTS...]
set -u
WINEPREFIX="$1"
shift
export WINEPREFIX WINEDEBUG=-all WINEARCH=win64 WINEDLLOVERRIDES="mscoree,mshtml=" DISPLAY=

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT INT TERM

attempt=1
while :; do
    rm -f "$scratch/started"
    FLOORLOCK_START_MARKER="Z:$scratch/started" wine "$@" >"$scratch/out" 2>"$scratch/errors"
    status=$?
    if [ "$status" -ne 0 ] && [ "$attempt" -eq 1 ] && [ ! -s "$scratch/out" ] &&
        grep -q -E '^(wine: (failed to|could not|cannot|a wine server)|wine client error)' "$scratch/errors" &&
        ! grep -q -E '^wine: Unhandled' "$scratch/errors"; then
        echo "run-under-wine.sh: Wine did not start $1 ($(grep -m 1 -E '^wine' "$scratch/errors")); starting it once more" >&2
        attempt=2
        continue
    fi
    if [ "$status" -ne 0 ] && [ "$attempt" -eq 1 ] && [ ! -s "$scratch/out" ] &&
        [ ! -s "$scratch/errors" ] && [ ! -e "$scratch/started" ]; then
        echo "run-under-wine.sh: Wine ended $1 with status $status before its main ran, printing nothing; starting it once more" >&2
        attempt=2
        continue
    fi
    cat "$scratch/out"
    cat "$scratch/errors" >&2
    if [ "$status" -ne 0 ] && [ ! -s "$scratch/out" ] && [ ! -s "$scratch/errors" ]; then
        echo "run-under-wine.sh: $1 exited with status $status and printed nothing" >&2
    fi
    exit "$status"
done
