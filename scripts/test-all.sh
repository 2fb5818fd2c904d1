#!/usr/bin/env bash
# Builds Floorlock every way it ships or is checked and runs every test: the g++ debug build
# (unit, module and program tests, valgrind's leak check), the Release benchmarks (built, and the
# draw's cost held to its limits under callgrind),
# the whole suite under clang with AddressSanitizer and UndefinedBehaviorSanitizer, again
# with ThreadSanitizer and again against LLVM's libc++ (the nearest here to MSVC's library), a
# bounded run of the libFuzzer target, the module's binary interface in MSVC's ABI
# (clang-cl), and the Windows DLL cross-built with mingw-w64 and the whole suite run against it
# under Wine.
# A workflow whose tools this machine lacks is skipped with the command that installs them,
# except under CI, where every workflow must run.
set -euo pipefail
cd "$(dirname "$0")/.."

passed=()
skipped=()
tests_passed=0
tests_skipped=0
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

run_workflow() {
    echo "=== cmake --workflow --preset $1"
    cmake --workflow --preset "$1"
    # The run's JUnit report, which every test preset writes: the tests it ran, and how many of
    # them skipped (each says why in its output).
    local report="build/$1/junit.xml" total skips
    total="$(grep -o -m 1 'tests="[0-9]*"' "$report" | tr -dc 0-9)"
    skips="$(grep -o -m 1 'skipped="[0-9]*"' "$report" | tr -dc 0-9)"
    tests_passed=$((tests_passed + total - skips))
    tests_skipped=$((tests_skipped + skips))
    passed+=("$1")
}

# run_if PRESET INSTALL-COMMAND CHECK...: runs the workflow when the check succeeds.
run_if() {
    local preset="$1" install="$2"
    shift 2
    if "$@"; then
        run_workflow "$preset"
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
        clang++ -x c++ -fsanitize="$1" -o "$scratch/probe" - >/dev/null 2>&1
}

# clang with LLVM's libc++ and GoogleTest's sources to build against it.
has_libcxx() {
    printf '#include <string>\nint main() { return std::string("x").size() == 1 ? 0 : 1; }\n' |
        clang++ -std=c++20 -stdlib=libc++ -x c++ -o "$scratch/probe" - >/dev/null 2>&1 &&
        "$scratch/probe" && [[ -f /usr/src/googletest/CMakeLists.txt ]]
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
run_workflow dev
# The benchmarks' timings are no test; their instruction counts and allocations are.
run_workflow bench
run_if asan-ubsan "$clang_runtime" has_sanitizer address,undefined
run_if tsan "$clang_runtime" has_sanitizer thread
run_if libcxx "sudo apt-get install clang libc++-14-dev libc++abi-14-dev libgtest-dev libgmock-dev" has_libcxx
run_if fuzz "$clang_runtime" has_sanitizer fuzzer
run_if msvc-abi "sudo apt-get install clang-tools-14 lld-14 libc++-14-dev libc++abi-14-dev libwine-dev" \
    has_msvc_abi_tools
run_if windows "sudo apt-get install g++-mingw-w64-x86-64-posix wine wine64" has_windows_tools

echo "=== workflows passed: ${passed[*]}"
for entry in "${skipped[@]+"${skipped[@]}"}"; do
    echo "=== workflow skipped: $entry"
done
echo "tests: ${tests_passed} passed, ${tests_skipped} skipped (each says why), 0 failed"
