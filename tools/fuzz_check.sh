#!/usr/bin/env bash
# Builds every libFuzzer harness and seed builder with clang, in a build
# directory of its own (the test build stays GCC), and runs each harness
# once over the inputs of its folder fuzz/regressions/<name>/ (harness
# fuzz_<name> or <name>_fuzz: its seeds and every input that once found a
# fault): a harness that no longer links, one without inputs, or an input
# that faults again, fails. Without clang++ it says so and does nothing.
# Usage: bash tools/fuzz_check.sh   (KS_FUZZ_BUILD_DIR, default build-fuzz)
set -euo pipefail
cd "$(dirname "$0")/.."
if ! command -v clang++ >/dev/null 2>&1; then
    echo "fuzz targets: skipped, clang++ not found (install clang to build and run them)"
    exit 0
fi
build=${KS_FUZZ_BUILD_DIR:-build-fuzz}
# Without a build type: no optimisation and no debug information keep the
# second build of every library short; the sanitizers' traces still name
# the functions.
CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE= -DKS_BUILD_FUZZ=ON -DKS_SANITIZE=ON \
    -DKS_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target ks_fuzz_all
status=0
# A harness that has no inputs would be built and never run.
for harness in "$build"/fuzz/fuzz_* "$build"/fuzz/*_fuzz; do
    [ -f "$harness" ] && [ -x "$harness" ] || continue
    name=$(basename "$harness")
    name=${name#fuzz_}
    name=${name%_fuzz}
    if ! compgen -G "fuzz/regressions/$name/*" >/dev/null; then
        echo "fuzz targets: $(basename "$harness") FAILED, it has no inputs in fuzz/regressions/$name"
        status=1
    fi
done
for dir in fuzz/regressions/*/; do
    name=$(basename "$dir")
    harness=
    for candidate in "$build/fuzz/fuzz_$name" "$build/fuzz/${name}_fuzz"; do
        [ -x "$candidate" ] && harness=$candidate
    done
    if [ -z "$harness" ]; then
        echo "fuzz targets: no harness for fuzz/regressions/$name"
        status=1
        continue
    fi
    inputs=("$dir"*)
    # The harnesses' scratch files go to a folder of the replay's own, which
    # goes after it, so that no run leaves them in the temporary directory.
    scratch="$(cd "$build" && pwd)/replay_scratch_$name"
    rm -rf -- "$scratch"
    mkdir -p -- "$scratch"
    if KSC_TEMP_DIR="$scratch" TMPDIR="$scratch" \
            "$harness" -timeout=60 -rss_limit_mb=4096 "${inputs[@]}" > "$build/replay_$name.log" 2>&1; then
        echo "fuzz targets: $(basename "$harness") replayed ${#inputs[@]} inputs of fuzz/regressions/$name"
    else
        echo "fuzz targets: $(basename "$harness") FAILED on fuzz/regressions/$name (log $build/replay_$name.log)"
        grep -E "ERROR|runtime error|SUMMARY" "$build/replay_$name.log" | head -10
        status=1
    fi
    rm -rf -- "$scratch"
done
exit "$status"
