#!/usr/bin/env bash
# Installs the build dependencies on Debian when any is missing; idempotent.
# `deps.sh bench` adds Google Benchmark, which only the bench/ programs
# (-DKS_BUILD_BENCH=ON) need.
set -euo pipefail
packages=(cmake ninja-build g++ libgtest-dev libxml2-dev pkg-config python3)
if [ "${1:-}" = bench ]; then
  packages+=(libbenchmark-dev)
fi
need=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || need+=("$p")
done
if [ ${#need[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq "${need[@]}"
fi
