#!/usr/bin/env bash
# Runs every test binary of a build once more, in a shuffled order and
# twice over: a test that leans on what another test (or its own earlier
# run) left behind fails here although it passed under ctest.
# Usage: bash tools/shuffled_tests.sh <build directory>
set -uo pipefail
build=$(cd "${1:?build directory}" && pwd)
logs="$build/shuffled"
mkdir -p "$logs"
run_one() {
    local t=$1 logs=$2
    local name
    name=$(basename "$t")
    if (cd "$(dirname "$t")" && "$t" --gtest_shuffle --gtest_repeat=2 --gtest_brief=1) > "$logs/$name.log" 2>&1; then
        echo "shuffled: $name passed"
    else
        echo "shuffled: $name FAILED (log $logs/$name.log)"
        grep -E "^\[  FAILED  \] [A-Za-z]" "$logs/$name.log" | sort -u | head -20
        return 1
    fi
}
export -f run_one
find "$build/tests" -maxdepth 1 -type f -name 'test_*' -perm -u+x -print0 |
    xargs -0 -r -n1 -P "$(nproc)" bash -c 'run_one "$1" "$0"' "$logs"
