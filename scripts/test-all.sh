#!/usr/bin/env bash
# Builds Floorlock every way it ships or is checked and runs every test: the g++ debug build
# (unit, module and program tests, valgrind's leak check), the whole suite under clang with
# AddressSanitizer and UndefinedBehaviorSanitizer and again with ThreadSanitizer, a bounded run
# of the libFuzzer target, and the Windows DLL cross-built with mingw-w64 and run under Wine.
# Where the cross compiler or Wine is missing the Windows tests are skipped, except under CI.
set -euo pipefail
cd "$(dirname "$0")/.."

passed=()
skipped=()
tests_passed=0
log="$(mktemp)"
trap 'rm -f "$log"' EXIT

run_workflow() {
    echo "=== cmake --workflow --preset $1"
    cmake --workflow --preset "$1" 2>&1 | tee "$log"
    # CTest's closing line: "100% tests passed, 0 tests failed out of 144".
    local total
    total="$(sed -n 's/.*tests failed out of \([0-9][0-9]*\).*/\1/p' "$log" | tail -n 1)"
    tests_passed=$((tests_passed + ${total:-0}))
    passed+=("$1")
}

run_workflow dev
run_workflow asan-ubsan
run_workflow tsan
run_workflow fuzz

if command -v x86_64-w64-mingw32-g++-posix >/dev/null && { command -v wine >/dev/null || command -v wine64 >/dev/null; }; then
    run_workflow windows
elif [[ "${CI:-}" == "true" ]]; then
    echo "error: the Windows tests need the mingw-w64 cross compiler and Wine, and CI must run them" >&2
    exit 1
else
    skipped+=("windows (install with: sudo apt-get install g++-mingw-w64-x86-64-posix wine wine64)")
fi

echo "=== workflows passed: ${passed[*]}"
for entry in "${skipped[@]+"${skipped[@]}"}"; do
    echo "=== workflow skipped: $entry"
done
echo "tests: ${tests_passed} passed, 0 failed"
