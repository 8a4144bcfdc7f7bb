#!/usr/bin/env bash
# Runs every test binary of a build once more, in a shuffled order and
# twice over: a test that leans on what another test (or its own earlier
# run) left behind fails here although it passed under ctest.
# Every run draws a fresh seed and prints it; KS_SHUFFLE_SEED fixes it, so
# a failure seen once can be run again in the same order. A failed binary
# prints the command that replays it.
# Usage: bash tools/shuffled_tests.sh <build directory>
set -uo pipefail
build=$(cd "${1:?build directory}" && pwd)
logs="$build/shuffled"
repeat=2
# gtest takes seeds from 1 to 99999; 0 would mean "from the clock", which
# cannot be replayed.
seed=${KS_SHUFFLE_SEED:-$(( (RANDOM * 32768 + RANDOM) % 99999 + 1 ))}
# Read in base 10: a seed written with a leading zero is no octal number.
if ! [[ $seed =~ ^[0-9]+$ ]] || (( 10#$seed < 1 || 10#$seed > 99999 )); then
    echo "shuffled: KS_SHUFFLE_SEED must be a whole number from 1 to 99999, not '$seed'" >&2
    exit 2
fi
seed=$((10#$seed))
echo "shuffled: seed $seed (set KS_SHUFFLE_SEED=$seed to run the same order again)"
mkdir -p "$logs"
run_one() {
    local t=$1 logs=$2 seed=$3 repeat=$4
    local name
    name=$(basename "$t")
    if (cd "$(dirname "$t")" && "$t" --gtest_shuffle --gtest_random_seed="$seed" \
            --gtest_repeat="$repeat" --gtest_brief=1) > "$logs/$name.log" 2>&1; then
        echo "shuffled: $name passed"
    else
        # One write per failure, so that the lines of binaries failing side
        # by side do not interleave.
        printf 'shuffled: %s FAILED (log %s)\n%s\nshuffled: replay with: (cd %q && %q --gtest_shuffle --gtest_random_seed=%s --gtest_repeat=%s)\n' \
            "$name" "$logs/$name.log" \
            "$(grep -E "^\[  FAILED  \] [A-Za-z]" "$logs/$name.log" | sort -u | head -20)" \
            "$(dirname "$t")" "$t" "$seed" "$repeat"
        return 1
    fi
}
export -f run_one
# A few binaries at a time: the machine is shared with other builds, and
# a binary's own tests may start several programs at once.
jobs=$(( $(nproc) < 3 ? $(nproc) : 3 ))
mapfile -d '' programs < <(find "$build/tests" -maxdepth 1 -type f -name 'test_*' -perm -u+x -print0 2>/dev/null)
# A build configured without its tests has none: that is no pass.
if [ ${#programs[@]} -eq 0 ]; then
    echo "shuffled: FAILED, no test program in $build/tests (is the build configured with KS_BUILD_TESTS=ON?)"
    exit 1
fi
printf '%s\0' "${programs[@]}" |
    xargs -0 -r -n1 -P "$jobs" bash -c 'run_one "$3" "$0" "$1" "$2"' "$logs" "$seed" "$repeat" ||
    { echo "shuffled: FAILED under seed $seed"; exit 1; }
