#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer and
# runs every test through ctest.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/deps.sh
# The layers first: a wrong include fails in a second, before the build.
python3 tools/check_layers.py --self-test
python3 tools/check_layers.py
# A folder of its own (KS_TEST_BUILD_DIR): KS_BUILD_DIR names the demo's,
# whose optimised programs a sanitizer build would replace.
build=${KS_TEST_BUILD_DIR:-build-asan}
if [ -n "${KS_BUILD_DIR:-}" ] && [ -z "${KS_TEST_BUILD_DIR:-}" ]; then
    echo "test command: KS_BUILD_DIR names the demo's build folder; the tests build in $build (KS_TEST_BUILD_DIR)"
fi
# Every option the run relies on is given, so that a folder configured
# otherwise before (a demo build, tests off) is set right again.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKS_SANITIZE=ON -DKS_BUILD_TESTS=ON
cmake --build "$build"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
results="$(cd "$build" && pwd)/ctest-results.xml"
rm -f "$results"
status=0
ctest --test-dir "$build" --output-on-failure -j "$(nproc)" --output-junit "$results" || status=$?
# Each test binary once more, shuffled and repeated: run-wide state that
# leaks from one test into the next fails the run.
bash tools/shuffled_tests.sh "$build" || status=1
# The fuzz harnesses, built with clang in a directory of their own and run
# over their regression inputs; the script says when it skips them.
bash tools/fuzz_check.sh || status=1
# The last line: how many tests passed, failed and were skipped.
# A run of no test, or of none of a test program the build made, is said
# and fails.
python3 tools/test_summary.py "$results" "$build" || status=1
exit "$status"
