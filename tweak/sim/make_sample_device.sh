#!/usr/bin/env bash
# Writes the sample device folder for the simulated host from the sample
# listings in tools/sample/ (dialer_device.txt, city_sample.txt), the
# attribution image and the badge-services library built in BUILD_DIR.
#   bash tweak/sim/make_sample_device.sh BUILD_DIR [DEVICE_DIR]
# DEVICE_DIR (default BUILD_DIR/device) is replaced.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(cd "$here/../.." && pwd)
build=${1:?usage: make_sample_device.sh BUILD_DIR [DEVICE_DIR]}
device=${2:-$build/device}

rm -rf "$device"
"$build/tweak/sim/make_sample_device" \
  --listing "$source_dir/tools/sample/dialer_device.txt" \
  --attr "$build/tools/numberAttr.img" \
  --badge-services "$build/tweak/sim/libsim_badge_services.so" \
  --out "$device"
