#!/usr/bin/env bash
# Installs the build dependencies on Debian when any is missing; idempotent.
set -euo pipefail
need=()
for p in cmake ninja-build g++ libgtest-dev libbenchmark-dev libxml2-dev pkg-config python3; do
  dpkg -s "$p" >/dev/null 2>&1 || need+=("$p")
done
if [ ${#need[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq "${need[@]}"
fi
