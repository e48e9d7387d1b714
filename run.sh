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
cat <<'MSG'
Orvane's engine is built, but neither program exists yet: the mirror (orvane)
and the workspace (corvina) come with the next steps of the project.
What can run today is the test suite (./test.sh) and the benchmarks (./bench.sh).
MSG
