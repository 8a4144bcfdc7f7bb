#!/usr/bin/env bash
# Builds the seven programs optimised in one build folder (with the ready
# installation folder <build>/inst for tolbrek and pellory's hand-over) and
# converts the bundled sample CATIA V4 model, then shows the progress file
# and the exit code of the run. The conversions go to <build>/demo, together
# with the second sample part and the sample reference file, so that the
# tolbrek run of the README finds its parts there.
set -uo pipefail
cd "$(dirname "$0")/.."
bash tools/deps.sh || exit 1
build=${KS_BUILD_DIR:-build}
jobs=${KS_BUILD_JOBS:-$(nproc)}
# Every option the demo relies on is given, so that a folder a sanitizer
# or fuzz build configured before still gives the optimised programs.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKS_SANITIZE=OFF -DKS_BUILD_FUZZ=OFF \
    -DKS_BUILD_TESTS=OFF >/dev/null || exit 1
cmake --build "$build" -j "$jobs" || exit 1
demo="$build/demo"
# A fresh folder each time: a program never replaces an output that exists.
rm -rf -- "$demo"
mkdir -p -- "$demo" || exit 1
cp -- samples/assembly.rms "$demo/assembly.rms" || exit 1
"$build/morvelt" -i samples/minimal.model -o "$demo/minimal.icem" -l "$demo/minimal.log" >/dev/null ||
  echo "morvelt on samples/minimal.model ended with $?, see $demo/minimal.log"
"$build/morvelt" -i samples/wireframe.model -o "$demo/wireframe.icem" -l "$demo/progress.log"
code=$?
echo "----- progress file $demo/progress.log -----"
cat "$demo/progress.log"
echo "----- morvelt exit code: $code -----"
exit "$code"
