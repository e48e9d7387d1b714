#!/usr/bin/env bash
# Builds and runs the benchmarks (ours and the peers' in the same program).
# Extra arguments go to every benchmark program, e.g. --benchmark_filter=Blend.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/deps.sh
orvane_ensure_packages "${ORVANE_BUILD_PACKAGES[@]}" "${ORVANE_BENCH_PACKAGES[@]}"
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DORVANE_BUILD_TESTS=OFF -DORVANE_BUILD_BENCH=ON >/dev/null
cmake --build build-bench -j "$(orvane_jobs)"
for b in build-bench/bench/bench_*; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  QT_QPA_PLATFORM=offscreen "$b" "$@"
done
