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
  echo "Command: \`${BUILD_DIR:+BUILD_DIR=$BUILD_DIR }bash bench/fleet/run.sh${*:+ $*}\` (builds \`z7sim\` and \`bench_fleet\` in $build, RelWithDebInfo, and runs it)."
  echo
  echo "Machine: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), $(nproc) cores," \
       "Linux $(uname -r), $(date -u '+%Y-%m-%d %H:%M UTC')." \
       "Load average (1, 5, 15 min) before: $load_before, after: $load_after."
  echo
  echo "$figures"
  echo
  cat <<'NOTES'
How the figures are taken (bench/fleet/bench_fleet.cpp):

- Throughput: a fresh simulator and poller for each window; only records stamped inside the window count,
  so a reply to a request sent just before it can make accepted exceed requests by one. The wire limit
  is what a real RS-485 line allows: the request's 8 characters, 3.5 characters for the device to see its
  end, the 2 ms turnaround, the reply's 25 characters, 3.5 characters, then the line's 5 ms gap. A pty
  carries the request at once and the simulator frames it by length, so this bench's own floor is the
  turnaround, the paced reply and the gap; the poller's rate is put against both.
- Latency: the player writes the reply one byte at a time, each at the moment its last bit would have
  arrived at 19200 baud (timer slack 1 us), because the length rule and the 3.5-character silence act on
  bytes as they come: one write of 25 bytes would hand the receive thread the whole reply at once and
  skip the wake-ups a real line causes. The stamp is taken right after the last write returns; the
  poller's figure is its delivery record's time (TrafficMonotonicUs, the same steady clock) minus that
  stamp, matched by a sequence number the player puts in the reply's first two registers.
- Cut replies: on a shared 2-core host the paced producer (the simulator, or the player's thread) is at
  times not run for more than 2 ms between two bytes, and the 3.5-character rule then rightly cuts the
  reply. The bare thread applying the same rule cuts as many, so the cuts are the host's, not the
  poller's; on a real serial port the UART keeps the wire's pace whatever the scheduler does.
NOTES
} > docs/bench-fleet.md
cat docs/bench-fleet.md
