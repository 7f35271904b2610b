#!/usr/bin/env bash
# The panel against the built-in Z7 device simulator: installs what is missing, builds what is out of
# date, starts z7sim on /tmp/ttyZ7, starts the panel on that port, and stops the simulator when the panel
# exits. Arguments go to z7sim, e.g. `bash scripts/run.sh --fault-crc 0.1` (see z7sim --help).
# With `--tcp [ADDRESS:]PORT` among them the simulator serves the line over TCP instead, as a serial
# device server does, and the panel starts on tcp://ADDRESS:PORT (`bash scripts/run.sh --tcp 5020`).
# With `--fleet` (not passed on) the simulator answers six addresses, and the panel polls them as a fleet
# of six zones (docs/fleet.md): `bash scripts/run.sh --fleet`, then 查看 → 设备总览 (Ctrl+O).
# With `--mqtt` (not passed on) the simulator answers addresses 1 and 2, z7d polls them and publishes to
# a Mosquitto broker of its own on a free loopback port (commands on, all four quantities allowed), and
# what it publishes is shown as it comes (mosquitto_sub) until Ctrl+C: `bash scripts/run.sh --mqtt`.
# Broker, z7d and simulator stop then; their configuration, logs and history live in a temporary
# directory. A command from another terminal: mosquitto_pub -p PORT -t z7/line1/1/set/max_output_pct -m 80
# Z7_BUILD_DIR names another build directory than build/.
set -euo pipefail
cd "$(dirname "$0")/.."

link=/tmp/ttyZ7
build=${Z7_BUILD_DIR:-build}
sim=$build/tools/z7sim/z7sim
panel=$build/app/z7panel
z7d=$build/service/z7d

tcp=0
fleet=0
mqtt=0
args=()
for arg in "$@"; do
  case $arg in
    --tcp | --tcp=*) tcp=1; args+=("$arg") ;;
    --fleet) fleet=1 ;;
    --mqtt) mqtt=1 ;;
    *) args+=("$arg") ;;
  esac
done
if [ "$fleet" = 1 ] && [ "$mqtt" = 1 ]; then
  echo "run: --fleet and --mqtt are two ways of showing the simulator; choose one." >&2
  exit 2
fi
if [ "$fleet" = 1 ]; then
  args=(--address 1-6 "${args[@]}")
fi
if [ "$mqtt" = 1 ]; then
  args=(--address 1-2 "${args[@]}")
fi
set -- "${args[@]}"

bash scripts/setup.sh

cmake -S . -B "$build" -G Ninja >/dev/null
# Only the programs: the tests and benchmarks are scripts/test.sh's business.
if [ "$mqtt" = 1 ]; then
  cmake --build "$build" -j "$(nproc)" --target z7sim z7d
else
  cmake --build "$build" -j "$(nproc)" --target z7sim
fi
# grep reads the whole list: with -q it would stop at the match, and ninja's broken pipe would fail
# the test under pipefail, so the panel would never be rebuilt.
if ninja -C "$build" -t targets all 2>/dev/null | grep '^z7panel:' >/dev/null; then
  if ! cmake --build "$build" -j "$(nproc)" --target z7panel; then
    echo "run: the panel did not build (see the errors above)." >&2
    exit 1
  fi
fi

if [ "$mqtt" = 0 ] && [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "run: no display (\$DISPLAY and \$WAYLAND_DISPLAY are empty), so the panel's window cannot open." >&2
  echo "run: run it under a virtual X server instead:  xvfb-run -a bash scripts/run.sh" >&2
  exit 2
fi

sim_pid=""
sim_out=""
fleet_file=""
z7d_pid=""
broker_pid=""
mqtt_dir=""
stop_one() {
  if [ -n "$1" ] && kill -0 "$1" 2>/dev/null; then
    kill -TERM "$1" 2>/dev/null || true
    wait "$1" 2>/dev/null || true
  fi
}
# z7d before the broker, so that it can still say its devices go offline; the simulator last.
stop_all() {
  stop_one "$z7d_pid"
  stop_one "$broker_pid"
  stop_one "$sim_pid"
  if [ -n "$sim_out" ]; then rm -f "$sim_out"; fi
  if [ -n "$fleet_file" ]; then rm -f "$fleet_file"; fi
  if [ -n "$mqtt_dir" ]; then rm -rf "$mqtt_dir"; fi
}
trap stop_all EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

if [ "$tcp" = 1 ]; then
  # Its first line names the port it listens on; its output still reaches the terminal.
  sim_out=$(mktemp)
  "$sim" "$@" > >(tee "$sim_out") &
  sim_pid=$!
  port=""
  for _ in $(seq 100); do
    port=$(grep -o -m1 'tcp://[^,]*' "$sim_out" || true)
    [ -n "$port" ] && break
    if ! kill -0 "$sim_pid" 2>/dev/null; then
      echo "run: the simulator did not start (see its message above)." >&2
      exit 1
    fi
    sleep 0.1
  done
  if [ -z "$port" ]; then
    echo "run: the simulator did not listen within 10 s." >&2
    exit 1
  fi
  # A server on every interface is reached on the loopback address.
  port=$(echo "$port" | sed -e 's|//0\.0\.0\.0:|//127.0.0.1:|' -e 's|//\[::\]:|//[::1]:|')
else
  "$sim" --link "$link" "$@" &
  sim_pid=$!
  port=$link
  # The link appears once the simulator serves the line.
  for _ in $(seq 100); do
    [ -L "$link" ] && break
    if ! kill -0 "$sim_pid" 2>/dev/null; then
      echo "run: the simulator did not start (see its message above)." >&2
      exit 1
    fi
    sleep 0.1
  done
  if [ ! -L "$link" ]; then
    echo "run: the simulator did not create $link within 10 s." >&2
    exit 1
  fi
fi

if [ ! -x "$panel" ]; then
  echo "run: the panel ($panel) is not built yet, so there is nothing to show; stopping the simulator." >&2
  echo "run: the simulator alone meanwhile:  $sim  (see $sim --help)" >&2
  exit 1
fi

status=0
if [ "$mqtt" = 1 ]; then
  mqtt_dir=$(mktemp -d)
  # Run as root, the broker becomes the user named in its configuration, who must still read it.
  chmod 755 "$mqtt_dir"
  # A port nothing answers on; a broker that cannot bind it after all is caught below.
  mqtt_port=""
  for _ in $(seq 50); do
    candidate=$((20000 + RANDOM % 40000))
    if ! (exec 3<>"/dev/tcp/127.0.0.1/$candidate") 2>/dev/null; then
      mqtt_port=$candidate
      break
    fi
  done
  if [ -z "$mqtt_port" ]; then
    echo "run: no free port for the broker." >&2
    exit 1
  fi
  printf '%s\n' "listener $mqtt_port 127.0.0.1" "allow_anonymous true" "persistence false" \
    "user $(id -un)" "log_dest file $mqtt_dir/broker.log" > "$mqtt_dir/mosquitto.conf"
  mosquitto -c "$mqtt_dir/mosquitto.conf" &
  broker_pid=$!
  listening=0
  for _ in $(seq 100); do
    if (exec 3<>"/dev/tcp/127.0.0.1/$mqtt_port") 2>/dev/null; then listening=1; break; fi
    kill -0 "$broker_pid" 2>/dev/null || break
    sleep 0.1
  done
  if [ "$listening" = 0 ] || ! kill -0 "$broker_pid" 2>/dev/null; then
    echo "run: the broker did not listen on 127.0.0.1:$mqtt_port; its log:" >&2
    cat "$mqtt_dir/broker.log" >&2 2>/dev/null || true
    exit 1
  fi

  printf '{ "lines": [ { "id": "line1", "port": "%s", "devices": [ %s, %s ] } ] }\n' "$port" \
    '{ "address": 1, "name": "Zone 1" }' '{ "address": 2, "name": "Zone 2" }' > "$mqtt_dir/fleet.json"
  printf '%s\n' "[fleet]" "file=$mqtt_dir/fleet.json" "[history]" "path=$mqtt_dir/history.sqlite" \
    "[mqtt]" "host=127.0.0.1" "port=$mqtt_port" "topic_prefix=z7" "client_id=z7d-run" "commands=on" \
    "command_allow=input_setting_pct,run,max_output_pct,min_output_pct" > "$mqtt_dir/z7d.conf"
  # Its log reaches the terminal, as the simulator's does.
  "$z7d" --config "$mqtt_dir/z7d.conf" &
  z7d_pid=$!
  # z7d says "online" on z7/status (retained) once the broker has taken its connection.
  if ! mosquitto_sub -h 127.0.0.1 -p "$mqtt_port" -t z7/status -C 1 -W 10 2>/dev/null | grep -x online >/dev/null; then
    echo "run: z7d did not come online at the broker within 10 s (see its messages above)." >&2
    exit 1
  fi
  echo "run: z7d publishes zones 1 and 2 under z7/line1 at 127.0.0.1:$mqtt_port; Ctrl+C ends it all."
  mosquitto_sub -h 127.0.0.1 -p "$mqtt_port" -v -t 'z7/#' || status=$?
  exit "$status"
fi
if [ "$fleet" = 1 ]; then
  fleet_file=$(mktemp --suffix=.json)
  devices=""
  for a in 1 2 3 4 5 6; do
    devices+="${devices:+, }{ \"address\": $a, \"name\": \"Zone $a\" }"
  done
  printf '{ "lines": [ { "id": "furnace1", "port": "%s", "devices": [ %s ] } ] }\n' "$port" "$devices" > "$fleet_file"
  echo "run: the panel polls the fleet of six zones on $port; 查看 → 设备总览 (Ctrl+O) shows them all."
  "$panel" --fleet "$fleet_file" || status=$?
  exit "$status"
fi
echo "run: the panel on $port; tick the box \"通讯\" to start polling the simulator."
"$panel" --port "$port" || status=$?
exit "$status"
