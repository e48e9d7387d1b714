#!/usr/bin/env bash
# Builds and runs the benchmarks (ours and the peers' in the same program).
# Extra arguments go to every benchmark program, e.g. --benchmark_filter=Blend.
# Then the detection benchmark (bench/detection/, DETECTION_PASS=idle, load or
# none), and the mirror's CPU use against a bare GStreamer viewer
# (bench/mirror_cpu.sh, under a private Xvfb; MIRROR_ROUNDS=0 leaves it out).
set -euo pipefail
cd "$(dirname "$0")"
source scripts/deps.sh
orvane_ensure_packages "${ORVANE_BUILD_PACKAGES[@]}" "${ORVANE_BENCH_PACKAGES[@]}" "${ORVANE_TEST_PACKAGES[@]}"
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DORVANE_BUILD_TESTS=OFF -DORVANE_BUILD_BENCH=ON >/dev/null
cmake --build build-bench -j "$(orvane_jobs)"
for b in build-bench/bench/bench_*; do
  [ -x "$b" ] || continue
  # The detection benchmark is no Google Benchmark program: it runs below.
  [ "$(basename "$b")" = bench_detection ] && continue
  [ "$(basename "$b")" = bench_recording ] && continue
  echo "== $(basename "$b")"
  QT_QPA_PLATFORM=offscreen "$b" "$@"
done
echo "== bench_recording"
build-bench/bench/bench_recording "${RECORDING_SECONDS:-15}" | tee build-bench/recording.md
if [ "${DETECTION_PASS:-both}" != none ]; then
  # Clips are made once and kept (about 370 MB); the run plays them in real
  # time, idle and then beside two busy loops: about 8.5 minutes for both passes.
  echo "== bench_detection"
  [ -x build-bench/bench/detection_scoring_tests ] && build-bench/bench/detection_scoring_tests --gtest_brief=1
  /usr/bin/python3 bench/make_clips.py build-bench/detection-clips
  QT_QPA_PLATFORM=offscreen build-bench/bench/bench_detection build-bench/detection-clips --pass "${DETECTION_PASS:-both}" \
    | tee build-bench/detection.md
fi
if [ "${MIRROR_ROUNDS:-2}" != 0 ]; then
  echo "== mirror_cpu"
  bench/mirror_cpu.sh build-bench/orvane
fi
