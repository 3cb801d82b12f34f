#!/usr/bin/env bash
# Installs the packages the project needs (as root, or through sudo), builds
# the release configuration and runs the demonstration on the sample data.
#   bash setup.sh            install, build, run the demonstration
#   SKIP_INSTALL=1 bash setup.sh   build and run only
set -euo pipefail
cd "$(dirname "$0")"

if [ "${SKIP_INSTALL:-0}" != 1 ]; then
  mapfile -t packages < <(grep -v '^\s*\(#\|$\)' .ci/packages)
  if [ "$(id -u)" = 0 ]; then
    as_root=()
  elif command -v sudo >/dev/null; then
    as_root=(sudo)
  else
    echo "setup.sh: run as root or install sudo to install: ${packages[*]}" >&2
    exit 1
  fi
  "${as_root[@]}" apt-get update
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
    apt-get install -y --no-install-recommends "${packages[@]}"
fi

cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DCALLERID_TESTS=OFF
cmake --build build/release -j "$(nproc)"

# The simulated host: a sample device folder, then SpringBoard taking
# incoming calls (region, then caller ID from the offline city database,
# then from the caller cache), the same with the online lookup on against
# the stand-in cloud service on 127.0.0.1 (on a device of its own; the
# script starts and stops the service), the phone application's in-call
# screen, the dialer application and SpringBoard's badges, each with the
# add-on mapped into it.
bash tweak/sim/make_sample_device.sh build/release
build/release/tweak/sim/callerid_host --device build/release/device call
bash tweak/sim/make_sample_device.sh build/release build/release/device_cloud
bash tweak/sim/cloud_demo.sh build/release build/release/device_cloud
build/release/tweak/sim/callerid_host --device build/release/device incall
build/release/tweak/sim/callerid_host --device build/release/device dialer
build/release/tweak/sim/callerid_host --device build/release/device badge

build/release/examples/callerid_demo
build/release/examples/number_demo
build/release/examples/lexon_demo
