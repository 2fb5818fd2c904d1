#!/usr/bin/env bash
# Builds Floorlock every way it ships or is checked and runs every test: the g++ debug build
# (unit, module and program tests, the checks of the sources, the consumer builds, valgrind's
# leak check), the Release benchmarks (the draw's cost held to its limits under callgrind), the
# whole suite under clang with AddressSanitizer and UndefinedBehaviorSanitizer, again with
# ThreadSanitizer and again against LLVM's libc++ (the nearest here to MSVC's library, each test
# program run whole), a bounded run of the libFuzzer target, the module's binary interface in
# MSVC's ABI (clang-cl), and the Windows DLL cross-built with mingw-w64 and the whole suite run
# against it under Wine.
#
# The workflows share no folder, so they run side by side, each with its log in
# build/logs/<preset>.log; a failure shows its own log. A workflow whose tools this machine
# lacks is skipped with the command that installs them, except under CI, where every workflow
# must run; a check a workflow could not run here is named at the end.
set -euo pipefail
cd "$(dirname "$0")/.."

cores="$(nproc 2>/dev/null || echo 2)"
# The compilers of all the workflows share twice the machine's cores between them, each its
# share of the work: the whole suite's builds the most, the benchmarks', the fuzzer's and the
# ABI check's little. A test run takes every core, since most of its tests wait on the
# programs they start.
declare -A weight=([dev]=6 [asan-ubsan]=7 [tsan]=5 [libcxx]=5 [windows]=6 [bench]=2 [fuzz]=3 [msvc-abi]=1)
weights=0
for preset in "${!weight[@]}"; do
    weights=$((weights + weight[$preset]))
done
build_jobs() {
    local jobs=$((2 * cores * weight[$1] / weights))
    echo $((jobs < 1 ? 1 : jobs))
}
export CTEST_PARALLEL_LEVEL="${CTEST_PARALLEL_LEVEL:-$cores}"

logs="build/logs"
mkdir -p "$logs"
chosen=()
skipped=()
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

# choose PRESET INSTALL-COMMAND CHECK...: the workflow runs when the check succeeds.
choose() {
    local preset="$1" install="$2"
    shift 2
    if "$@"; then
        chosen+=("$preset")
    elif [[ "${CI:-}" == "true" ]]; then
        echo "error: the $preset workflow lacks its tools, and CI must run it: $install" >&2
        exit 1
    else
        skipped+=("$preset (install with: $install)")
    fi
}

# Links a program of one line with clang's runtime for the sanitizer named.
has_sanitizer() {
    local program='int main() { return 0; }'
    if [[ "$1" == fuzzer ]]; then
        program='extern "C" int LLVMFuzzerTestOneInput(const char*, unsigned long) { return 0; }'
    fi
    printf '%s\n' "$program" |
        clang++ -x c++ -fsanitize="$1" -o "$scratch/probe-$1" - >/dev/null 2>&1
}

# clang with LLVM's libc++ and GoogleTest's sources to build against it.
has_libcxx() {
    printf '#include <string>\nint main() { return std::string("x").size() == 1 ? 0 : 1; }\n' |
        clang++ -std=c++20 -stdlib=libc++ -x c++ -o "$scratch/probe-libcxx" - >/dev/null 2>&1 &&
        "$scratch/probe-libcxx" && [[ -f /usr/src/googletest/CMakeLists.txt ]]
}

has_windows_tools() {
    command -v x86_64-w64-mingw32-g++-posix >/dev/null && command -v wine >/dev/null
}

# clang-cl and lld-link for MSVC's ABI, llvm-readobj, and the C++ and C headers they compile with.
has_msvc_abi_tools() {
    command -v clang-cl-14 >/dev/null && command -v lld-link-14 >/dev/null &&
        command -v llvm-readobj-14 >/dev/null && command -v llvm-rc-14 >/dev/null &&
        [[ -d /usr/lib/llvm-14/include/c++/v1 && -f /usr/include/wine/wine/msvcrt/stdio.h ]]
}

clang_runtime="sudo apt-get install clang libclang-rt-14-dev"
chosen+=(dev bench)
choose asan-ubsan "$clang_runtime" has_sanitizer address,undefined
choose tsan "$clang_runtime" has_sanitizer thread
choose libcxx "sudo apt-get install clang libc++-14-dev libc++abi-14-dev libgtest-dev libgmock-dev" has_libcxx
choose fuzz "$clang_runtime" has_sanitizer fuzzer
choose msvc-abi "sudo apt-get install clang-tools-14 lld-14 libc++-14-dev libc++abi-14-dev libwine-dev" \
    has_msvc_abi_tools
choose windows "sudo apt-get install g++-mingw-w64-x86-64-posix wine wine64" has_windows_tools

# Every chosen workflow at once, each timed, its output in its log.
started="$(date +%s)"
for preset in "${chosen[@]}"; do
    (
        begin="$(date +%s)"
        status=0
        export CMAKE_BUILD_PARALLEL_LEVEL="${CMAKE_BUILD_PARALLEL_LEVEL:-$(build_jobs "$preset")}"
        cmake --workflow --preset "$preset" >"$logs/$preset.log" 2>&1 || status=$?
        echo "$status $(($(date +%s) - begin))" >"$logs/$preset.status"
    ) &
done
wait

passed=()
failed=()
tests_passed=0
tests_skipped=0
for preset in "${chosen[@]}"; do
    read -r status seconds <"$logs/$preset.status"
    if [[ "$status" != 0 ]]; then
        failed+=("$preset")
        echo "=== workflow $preset FAILED after ${seconds} s (exit status $status); the end of $logs/$preset.log:"
        tail -n 150 "$logs/$preset.log"
        continue
    fi
    # The run's JUnit report, which every test preset writes: the tests it ran, and how many of
    # them skipped (each says why in its output).
    report="build/$preset/junit.xml"
    total="$(grep -o -m 1 'tests="[0-9]*"' "$report" | tr -dc 0-9)"
    skips="$(grep -o -m 1 'skipped="[0-9]*"' "$report" | tr -dc 0-9)"
    tests_passed=$((tests_passed + total - skips))
    tests_skipped=$((tests_skipped + skips))
    passed+=("$preset")
    echo "=== workflow $preset passed in ${seconds} s: $((total - skips)) tests passed, $skips skipped"
done

echo "=== all workflows took $(($(date +%s) - started)) s, side by side"
for entry in "${skipped[@]+"${skipped[@]}"}"; do
    echo "=== workflow skipped: $entry"
done
for preset in "${chosen[@]}"; do
    if [[ -f "build/$preset/checks-not-run.txt" ]]; then
        while IFS= read -r check; do
            echo "=== check not run in $preset: $check"
        done <"build/$preset/checks-not-run.txt"
    fi
done
if ((${#failed[@]} != 0)); then
    echo "=== workflows failed: ${failed[*]} (their logs: $logs/)" >&2
    exit 1
fi
echo "=== workflows passed: ${passed[*]}"
echo "tests: ${tests_passed} passed, ${tests_skipped} skipped (each says why), 0 failed"
