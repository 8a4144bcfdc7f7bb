#!/usr/bin/env bash
# Builds morvelt and converts the bundled sample CATIA V4 model, then shows
# the progress file and the exit code of the run.
set -uo pipefail
cd "$(dirname "$0")/.."
bash tools/deps.sh || exit 1
build=${KS_BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKS_BUILD_TESTS=OFF >/dev/null || exit 1
cmake --build "$build" --target morvelt || exit 1
out=$(mktemp -d)
"$build/morvelt" -i samples/wireframe.model -o "$out/wireframe.sea" -l "$out/progress.log"
code=$?
echo "----- progress file $out/progress.log -----"
cat "$out/progress.log"
echo "----- morvelt exit code: $code -----"
