#!/usr/bin/env bash
# Builds Orvane (installing what it needs) and starts it.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/deps.sh
orvane_ensure_packages "${ORVANE_BUILD_PACKAGES[@]}"
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DORVANE_BUILD_TESTS=OFF >/dev/null
cmake --build build -j "$(orvane_jobs)"
for program in orvane corvina; do
  if [ -x "build/$program" ]; then
    exec "build/$program" "$@"
  fi
done
echo "run.sh: the build finished but build/orvane is missing" >&2
exit 1
