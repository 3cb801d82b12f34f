#!/usr/bin/env bash
# Plays SpringBoard's incoming calls with the online lookup on: starts the
# stand-in cloud service on 127.0.0.1 with the answers of cloud_service.json
# (the first lookup knows the number, later ones find nothing), runs the
# simulated host against it and stops the service again.
#   bash tweak/sim/cloud_demo.sh BUILD_DIR DEVICE_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:?usage: cloud_demo.sh BUILD_DIR DEVICE_DIR}
device=${2:?usage: cloud_demo.sh BUILD_DIR DEVICE_DIR}

scratch=$(mktemp -d)
"$build/tamarin/tests/tamarin_stand_in_service" --script "$here/cloud_service.json" \
  >"$scratch/service.out" &
service=$!
stop_service() {
  kill "$service" 2>/dev/null || true
  wait "$service" 2>/dev/null || true
  rm -rf "$scratch"
}
trap stop_service EXIT

port=
for _ in $(seq 200); do
  port=$(sed -n 's/^port //p' "$scratch/service.out")
  [ -n "$port" ] && break
  kill -0 "$service" 2>/dev/null || break
  sleep 0.05
done
if [ -z "$port" ]; then
  echo "cloud_demo.sh: the stand-in cloud service did not start" >&2
  exit 1
fi
"$build/tweak/sim/callerid_host" --device "$device" --service "127.0.0.1:$port" cloudcall
