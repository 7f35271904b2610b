#!/usr/bin/env bash
# z7d at work: 32 simulated Z7s on one line polled at the form's pace (one block per device a second)
# and published to a broker of this script's own. Measures, round by round, the latency from an
# accepted reply to its state message at a subscriber on the same host, and z7d's resident memory and
# CPU over the same window, beside an idle mosquitto_sub, the simulator and the broker as references
# for the host's noise. Writes docs/bench-service.md (a "## Findings" section already there is kept).
#   bash bench/service/run.sh [--rounds N] [--seconds N] [--warmup N]
# To see where z7d's time goes: --no-history (z7d records nothing), --no-pace (each reply in one write),
# --output FILE (the page for such a run, not docs/bench-service.md).
# BUILD_DIR names the build directory (default build/, RelWithDebInfo unless configured otherwise).
set -euo pipefail
cd "$(dirname "$0")/../.."

build=${BUILD_DIR:-build}
rounds=3
seconds=60
warmup=10
devices=32
page=docs/bench-service.md
history=on
pace=(--pace)
usage() {
  echo "usage: bash bench/service/run.sh [--rounds N] [--seconds N] [--warmup N] [--no-history] [--no-pace] [--output FILE]" >&2
}
while [ $# -gt 0 ]; do
  case $1 in
    --rounds) rounds=${2:?}; shift 2 ;;
    --seconds) seconds=${2:?}; shift 2 ;;
    --warmup) warmup=${2:?}; shift 2 ;;
    --no-history) history=off; shift ;;
    --no-pace) pace=(); shift ;;
    --output) page=${2:?}; shift 2 ;;
    -h | --help) usage; exit 0 ;;
    *) usage; exit 2 ;;
  esac
done

die() { echo "bench/service: $*" >&2; exit 1; }
for tool in mosquitto mosquitto_sub; do
  command -v "$tool" >/dev/null || die "$tool is missing (bash scripts/setup.sh installs it)"
done

cmake -S . -B "$build" -G Ninja >/dev/null
cmake --build "$build" --target z7d z7sim >/dev/null
z7d=$build/service/z7d
sim=$build/tools/z7sim/z7sim
build_type=$(sed -n 's/^CMAKE_BUILD_TYPE:STRING=//p' "$build/CMakeCache.txt")
tck=$(getconf CLK_TCK)
me=$(id -un)

# Every process this script starts is remembered by its id and ended by it, nothing else.
pids=()
tmp=""
cleanup() {
  local p
  for p in "${pids[@]}"; do
    kill -TERM "$p" 2>/dev/null || true
  done
  for p in "${pids[@]}"; do
    wait "$p" 2>/dev/null || true
  done
  pids=()
  if [ -n "$tmp" ]; then rm -rf "$tmp"; fi
  tmp=""
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# A port nothing listens on; the broker failing to bind it is caught below.
free_port() {
  local p
  for _ in $(seq 50); do
    p=$((20000 + RANDOM % 40000))
    if ! (exec 3<>"/dev/tcp/127.0.0.1/$p") 2>/dev/null; then
      echo "$p"
      return
    fi
  done
  die "no free port found"
}

# utime + stime of the whole process (every thread, living or ended), in clock ticks.
cpu_ticks() { sed 's/.*) //' "/proc/$1/stat" | awk '{ print $12 + $13 }'; }
# VmRSS or VmHWM in kB.
status_kb() { awk -v k="$2:" '$1 == k { print $2 }' "/proc/$1/status"; }
now() { date +%s.%N; }
alive() { kill -0 "$1" 2>/dev/null; }
# Seconds elapsed, CPU share of one core in %.
share() { awk -v a="$1" -v b="$2" -v t0="$3" -v t1="$4" -v tck="$tck" \
  'BEGIN { printf "%.3f", (b - a) / tck / (t1 - t0) * 100 }'; }

# From mosquitto_sub lines "SEC.NANOS RETAIN TOPIC PAYLOAD", in ms, one a line:
#   "age X": the receive time minus the payload's "time" (UTC, whole milliseconds), for live states only:
#            one with "live":false is said again on a change of link and keeps its last reply's time;
#   "pub X": the receive time minus the "time" of the next message on the same topic, when that time is
#            later than this message's own and not after its receipt: the reply that made this message
#            (see docs/bench-service.md, Findings); "skip" for a message that has no such successor.
# Times are reduced to days since 1970 by the civil calendar's arithmetic, so no time zone gets in,
# and seconds and fractions are kept apart so that no double rounding of whole epochs does.
latencies() {
  awk '
    function days(y, m, d,   era, yoe, doy, doe) {
      y -= (m <= 2); era = int(y / 400); yoe = y - era * 400
      doy = int((153 * (m + (m > 2 ? -3 : 9)) + 2) / 5) + d - 1
      doe = yoe * 365 + int(yoe / 4) - int(yoe / 100) + doy
      return era * 146097 + doe - 719468
    }
    {
      if ($2 != "0") { retained++; next }
      if (!match($0, /"time":"[0-9]+-[0-9]+-[0-9]+T[0-9]+:[0-9]+:[0-9]+\.[0-9]+Z"/)) { bad++; next }
      # A state said again because the device went offline keeps its last reply'"'"'s time: no reply made it.
      if (index($0, "\"live\":false")) { stale++; next }
      iso = substr($0, RSTART + 8, RLENGTH - 9)
      split(iso, p, /[-T:.Z]/)
      stamp_s = days(p[1] + 0, p[2] + 0, p[3] + 0) * 86400 + p[4] * 3600 + p[5] * 60 + p[6]
      stamp_ms = p[7] + 0
      split($1, r, ".")
      recv_s = r[1] + 0; recv_ms = substr(r[2] "000000000", 1, 9) / 1e6
      printf "age %.3f\n", (recv_s - stamp_s) * 1000 + recv_ms - stamp_ms
      t = $3
      if (t in last_s) {
        later = stamp_s > last_stamp_s[t] || (stamp_s == last_stamp_s[t] && stamp_ms > last_stamp_ms[t])
        d = (last_s[t] - stamp_s) * 1000 + last_ms[t] - stamp_ms
        if (later && d >= 0) printf "pub %.3f\n", d; else print "skip"
      }
      last_s[t] = recv_s; last_ms[t] = recv_ms; last_stamp_s[t] = stamp_s; last_stamp_ms[t] = stamp_ms
    }
    END { if (retained + bad + stale > 0) printf "skipped: %d retained, %d without a time, %d not live\n", retained, bad, stale > "/dev/stderr" }
  ' "$1"
}
# count median p99 max of a sorted list (nearest rank).
quantiles() {
  sort -n "$1" | awk '{ v[NR] = $1 }
    END { if (NR == 0) { print "0 - - -"; exit }
          m = int((NR + 1) / 2); q = int(NR * 0.99); if (q < NR * 0.99) q++
          printf "%d %.3f %.3f %.3f\n", NR, v[m], v[q], v[NR] }'
}
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { m = (NR + 1) / 2; print (m == int(m)) ? v[m] : (v[int(m)] + v[int(m) + 1]) / 2 }'; }

all_ages=$(mktemp)
all_pubs=$(mktemp)
rows=()
declare -a r_med r_p99 r_max r_pub_med r_pub_p99 r_rss r_hwm r_cpu r_ref_cpu r_ref_rss r_sim_cpu r_broker_cpu
load_before=$(cut -d' ' -f1-3 /proc/loadavg)

for round in $(seq "$rounds"); do
  tmp=$(mktemp -d /tmp/z7svcbench.XXXXXX)
  chmod 755 "$tmp"
  port=$(free_port)
  cat >"$tmp/mosquitto.conf" <<EOF
listener $port 127.0.0.1
allow_anonymous true
persistence false
user $me
log_dest file $tmp/broker.log
EOF
  mosquitto -c "$tmp/mosquitto.conf" >"$tmp/broker.out" 2>&1 &
  broker=$!
  pids+=("$broker")
  for _ in $(seq 100); do
    (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
    alive "$broker" || die "mosquitto did not start: $(cat "$tmp/broker.out" "$tmp/broker.log" 2>/dev/null)"
    sleep 0.1
  done
  alive "$broker" || die "mosquitto did not start: $(cat "$tmp/broker.out" "$tmp/broker.log" 2>/dev/null)"

  link=$tmp/ttyZ7
  "$sim" --address "1-$devices" "${pace[@]}" --link "$link" >"$tmp/sim.log" 2>&1 &
  simpid=$!
  pids+=("$simpid")
  for _ in $(seq 100); do
    [ -L "$link" ] && break
    alive "$simpid" || die "z7sim did not start: $(cat "$tmp/sim.log")"
    sleep 0.1
  done
  [ -L "$link" ] || die "z7sim did not create $link within 10 s"

  list=""
  for a in $(seq "$devices"); do list+="${list:+,}{\"address\":$a,\"name\":\"Zone $a\"}"; done
  printf '{"as_fast_as_possible":false,"lines":[{"id":"line1","port":"%s","devices":[%s]}]}\n' \
    "$link" "$list" >"$tmp/fleet.json"
  cat >"$tmp/z7d.conf" <<EOF
[fleet]
file=$tmp/fleet.json
[history]
path=$([ "$history" = on ] && echo "$tmp/history.sqlite")
[mqtt]
host=127.0.0.1
port=$port
topic_prefix=z7
client_id=z7d-bench
EOF

  # The reference: a client that holds its connection and receives nothing.
  mosquitto_sub -h 127.0.0.1 -p "$port" -q 1 -t bench/idle >/dev/null &
  ref=$!
  pids+=("$ref")
  "$z7d" --config "$tmp/z7d.conf" >"$tmp/z7d.log" 2>&1 &
  svc=$!
  pids+=("$svc")
  started=$(now)
  if ! mosquitto_sub -h 127.0.0.1 -p "$port" -t 'z7/+/+/state' -R -C 1 -W 15 >/dev/null 2>&1; then
    alive "$svc" || die "z7d exited: $(cat "$tmp/z7d.log")"
    die "no state message within 15 s of z7d's start: $(cat "$tmp/z7d.log")"
  fi
  rest=$(awk -v s="$started" -v n="$(now)" -v w="$warmup" 'BEGIN { r = w - (n - s); print (r > 0) ? r : 0 }')
  sleep "$rest"

  alive "$svc" || die "z7d exited during the warm-up: $(cat "$tmp/z7d.log")"
  t0=$(now)
  svc0=$(cpu_ticks "$svc"); ref0=$(cpu_ticks "$ref"); sim0=$(cpu_ticks "$simpid"); brk0=$(cpu_ticks "$broker")
  rss0=$(status_kb "$svc" VmRSS); hwm0=$(status_kb "$svc" VmHWM)
  # -R: only the messages published while subscribed, not the retained ones the subscription brings.
  # -W ends it after the window; its exit status then says "timed out", which is what is wanted.
  mosquitto_sub -h 127.0.0.1 -p "$port" -q 1 -t 'z7/+/+/state' -R -W "$seconds" -F '%U %r %t %p' \
    >"$tmp/state.txt" 2>"$tmp/sub.err" || true
  t1=$(now)
  alive "$svc" || die "z7d exited during the window: $(cat "$tmp/z7d.log")"
  svc1=$(cpu_ticks "$svc"); ref1=$(cpu_ticks "$ref"); sim1=$(cpu_ticks "$simpid"); brk1=$(cpu_ticks "$broker")
  rss1=$(status_kb "$svc" VmRSS); hwm1=$(status_kb "$svc" VmHWM)
  ref_rss=$(status_kb "$ref" VmRSS)
  [ -s "$tmp/state.txt" ] || die "no state message arrived in the ${seconds} s window: $(cat "$tmp/sub.err" "$tmp/z7d.log")"

  latencies "$tmp/state.txt" >"$tmp/lat.txt"
  sed -n 's/^age //p' "$tmp/lat.txt" >"$tmp/age.txt"
  sed -n 's/^pub //p' "$tmp/lat.txt" >"$tmp/pub.txt"
  skipped=$(grep -c '^skip' "$tmp/lat.txt" || true)
  cat "$tmp/age.txt" >>"$all_ages"
  cat "$tmp/pub.txt" >>"$all_pubs"
  read -r count med p99 max < <(quantiles "$tmp/age.txt")
  [ "$count" -gt 0 ] || die "no state message with a time in the window"
  read -r pubs pub_med pub_p99 pub_max < <(quantiles "$tmp/pub.txt")
  span=$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.1f", b - a }')
  rate=$(awk -v c="$count" -v s="$span" 'BEGIN { printf "%.1f", c / s }')
  cpu=$(share "$svc0" "$svc1" "$t0" "$t1")
  r_med+=("$med"); r_p99+=("$p99"); r_max+=("$max"); r_pub_med+=("$pub_med"); r_pub_p99+=("$pub_p99")
  r_rss+=("$rss1"); r_hwm+=("$hwm1"); r_cpu+=("$cpu")
  r_ref_cpu+=("$(share "$ref0" "$ref1" "$t0" "$t1")"); r_ref_rss+=("$ref_rss")
  r_sim_cpu+=("$(share "$sim0" "$sim1" "$t0" "$t1")"); r_broker_cpu+=("$(share "$brk0" "$brk1" "$t0" "$t1")")
  rows+=("| $round | $span s | $count ($rate/s) | $med | $p99 | $max | $pubs ($skipped unpaired): $pub_med / $pub_p99 / $pub_max | $rss0 / $hwm0 | $rss1 / $hwm1 | $((svc1 - svc0)) | $cpu % | ${r_ref_cpu[-1]} % ($ref_rss kB) | ${r_sim_cpu[-1]} % | ${r_broker_cpu[-1]} % | $(cut -d' ' -f1 /proc/loadavg) |")
  echo "round $round: ${rows[-1]}" >&2
  cleanup
done
load_after=$(cut -d' ' -f1-3 /proc/loadavg)
read -r all_count all_med all_p99 all_max < <(quantiles "$all_ages")
read -r all_pubs all_pub_med all_pub_p99 all_pub_max < <(quantiles "$all_pubs")
rm -f "$all_ages" "$all_pubs"

m_p99=$(median "${r_p99[@]}")
m_rss=$(median "${r_rss[@]}")
m_hwm=$(median "${r_hwm[@]}")
m_cpu=$(median "${r_cpu[@]}")
verdict() { awk -v v="$1" -v g="$2" 'BEGIN { print (v <= g) ? "met" : "**not met**" }'; }
mib() { awk -v k="$1" 'BEGIN { printf "%.1f", k / 1024 }'; }
findings=""
if [ -f "$page" ]; then findings=$(sed -n '/^## Findings/,$p' "$page"); fi

{
  echo "# Service benchmark"
  echo
  options="--rounds $rounds --seconds $seconds --warmup $warmup"
  [ "$history" = on ] || options+=" --no-history"
  [ ${#pace[@]} -gt 0 ] || options+=" --no-pace"
  [ "$page" = docs/bench-service.md ] || options+=" --output $page"
  echo "Command: \`${BUILD_DIR:+BUILD_DIR=$BUILD_DIR }bash bench/service/run.sh $options\`" \
       "(builds \`z7d\` and \`z7sim\` in $build, $build_type)."
  echo
  echo "Machine: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), $(nproc) cores," \
       "Linux $(uname -r), $(date -u '+%Y-%m-%d %H:%M UTC'), mosquitto $(mosquitto -h 2>/dev/null | sed -n 's/^mosquitto version //p' | head -1)." \
       "Load average (1, 5, 15 min) before: $load_before, after: $load_after."
  echo
  echo "Set-up, each round fresh: a broker on a free loopback port (anonymous, no persistence), \`z7sim --address 1-$devices ${pace[*]}\`" \
       "$([ ${#pace[@]} -gt 0 ] && echo "(19200 baud, 8_N_2, 2 ms turnaround, a character at a time)" || echo "(each reply in one write)") on a pty, z7d polling the $devices devices on one line at the form's pace" \
       "(one block a device a second), $([ "$history" = on ] && echo "history in the round's temporary directory" || echo "no history"), no password, commands off." \
       "z7d runs ${warmup} s before the window opens; the window is the ${seconds} s a subscriber (\`mosquitto_sub -q 1 -R -F '%U %r %t %p'\`" \
       "on \`z7/+/+/state\`) is connected."
  echo
  echo "| round | window | state messages | latency median (ms) | p99 (ms) | max (ms) | after the reply that made it: pairs, median / p99 / max (ms) | z7d VmRSS / VmHWM at warm-up end (kB) | at window end (kB) | z7d CPU (ticks of 1/$tck s) | z7d CPU | idle mosquitto_sub CPU (VmRSS) | z7sim CPU | mosquitto CPU | load (1 min) at end |"
  echo "|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|"
  printf '%s\n' "${rows[@]}"
  echo
  echo "| measure | median of the rounds | goal |"
  echo "|---|---|---|"
  echo "| latency median | $(median "${r_med[@]}") ms | |"
  echo "| latency p99 | $m_p99 ms (all rounds pooled: $all_count messages, median $all_med ms, p99 $all_p99 ms, max $all_max ms) | ≤ 20 ms: $(verdict "$m_p99" 20) |"
  echo "| latency max | $(median "${r_max[@]}") ms | |"
  echo "| messages carrying an older reply than the one that made them (a guard; 0 expected) | $(median "${r_pub_med[@]}") ms / $(median "${r_pub_p99[@]}") ms (pooled: $all_pubs pairs, median $all_pub_med ms, p99 $all_pub_p99 ms, max $all_pub_max ms) | |"
  echo "| z7d VmRSS at window end | $m_rss kB = $(mib "$m_rss") MiB | ≤ 20 MiB: $(verdict "$m_rss" 20480) |"
  echo "| z7d VmHWM at window end | $m_hwm kB = $(mib "$m_hwm") MiB | ≤ 20 MiB: $(verdict "$m_hwm" 20480) |"
  echo "| z7d CPU | $m_cpu % of a core | ≤ 0.5 %: $(verdict "$m_cpu" 0.5) |"
  echo "| idle mosquitto_sub CPU, VmRSS | $(median "${r_ref_cpu[@]}") % of a core, $(median "${r_ref_rss[@]}") kB | |"
  echo "| z7sim CPU ($devices devices${pace[*]:+, paced}) | $(median "${r_sim_cpu[@]}") % of a core | |"
  echo "| mosquitto CPU | $(median "${r_broker_cpu[@]}") % of a core | |"
  echo
  cat <<'NOTES'
What is measured (bench/service/run.sh):

- Latency: for each state message the subscriber's receive time minus the payload's "time". z7d takes
  that time when its line poller, on z7d's event loop, has the reply delivered and judges it accepted
  (the wall clock, `QDateTime::currentMSecsSinceEpoch()`, in the reply's traffic record); the state
  message is published after the event detector has the block, and libmosquitto's thread sends it.
  The receive time is the one mosquitto_sub prints with `%U` (the wall clock, nanoseconds, taken when
  its message callback formats the message). So the figure covers z7d's judging, detection, history
  hand-off, JSON, the client library's queue and thread, the broker's routing and the subscriber's
  receipt; not the serial delivery before it (bench-fleet.md has that). The "time" is in whole
  milliseconds, cut, not rounded: each figure is the true latency plus 0 to 1 ms (0.5 ms on average).
  Both clocks are the same host's.
- A guard against a message that carries an older reply than the one that made it (z7d once published
  the state before its poller kept the reply, so each message carried the device's reply before): a
  message is paired with the next one on the same topic when that one's "time" is later than its own
  and not after its receipt, which only a late message allows. Pairs are counted with their delay; 0
  pairs ("unpaired" is then every message) is the sound result.
- Only messages published while the subscriber is connected count (`-R` drops the retained ones its
  subscription brings); median and p99 are nearest-rank over the round's messages.
- Memory: VmRSS and VmHWM from /proc/PID/status of z7d, when the window opens (after the warm-up) and
  when it closes.
- CPU: utime + stime from /proc/PID/stat (every thread of the process) over the window, in % of one
  core; the tick is 1/CLK_TCK s, so 0.5 % of a core over 60 s is 30 ticks and one tick is 0.017 %. The
  idle mosquitto_sub (connected, subscribed to a topic nobody publishes), the simulator and the broker
  are measured over the same window, as the host's floor and the work around z7d.
NOTES
  if [ -n "$findings" ]; then
    echo
    echo "$findings"
  fi
} >"$page"
cat "$page"
