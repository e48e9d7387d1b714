#!/usr/bin/env bash
# Builds everything and runs every test with CTest; then builds the engine's and
# the script engine's tests with AddressSanitizer and UndefinedBehaviorSanitizer
# and runs them again.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/deps.sh
orvane_ensure_packages "${ORVANE_BUILD_PACKAGES[@]}" "${ORVANE_TEST_PACKAGES[@]}"
jobs=$(orvane_jobs)

cmake -S . -B build-test -DCMAKE_BUILD_TYPE=Release -DORVANE_BUILD_TESTS=ON >/dev/null
cmake --build build-test -j "$jobs"
ctest --test-dir build-test --output-on-failure -j "$jobs"

cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DORVANE_SANITIZE=ON -DORVANE_BUILD_TESTS=ON >/dev/null
cmake --build build-asan -j "$jobs"
ctest --test-dir build-asan --output-on-failure -j "$jobs" -L 'engine|script'
