#!/usr/bin/env bash
# Builds the simulator and the fleet line benchmark, runs it, and writes its figures to
# docs/bench-fleet.md. Arguments go to the benchmark (--rounds N, --seconds N, --batches N,
# --per-batch N, --throughput-only, --latency-only).
#   bash bench/fleet/run.sh
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${BUILD_DIR:-build-fleet}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target z7sim bench_fleet >/dev/null
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
figures=$("$build/bench/fleet/bench_fleet" "$@")
load_after=$(cut -d' ' -f1-3 /proc/loadavg)
{
  echo "# Fleet line benchmark"
  echo
  echo "Command: \`bash bench/fleet/run.sh\` (builds \`z7sim\` and \`bench_fleet\` in $build, RelWithDebInfo, and runs it)."
  echo
  echo "Machine: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), $(nproc) cores," \
       "Linux $(uname -r), $(date -u '+%Y-%m-%d %H:%M UTC')." \
       "Load average (1, 5, 15 min) before: $load_before, after: $load_after."
  echo
  echo "$figures"
} > docs/bench-fleet.md
cat docs/bench-fleet.md
