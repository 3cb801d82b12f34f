#!/usr/bin/env bash
# Plays SpringBoard's incoming calls on a sample device whose dialer
# database gets a FIFO in place of its rollback journal once the first call
# has rung. Neither the add-on nor the simulator may wait on it: the lookups
# and the display of the caller cache fail, and the run ends as usual. A run
# still going after DEADLINE seconds (default 120; the sample run takes a
# few) is stopped and reported.
#   bash tweak/sim/fifo_journal_call.sh BUILD_DIR DEVICE_DIR [DEADLINE]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:?usage: fifo_journal_call.sh BUILD_DIR DEVICE_DIR [DEADLINE]}
device=${2:?usage: fifo_journal_call.sh BUILD_DIR DEVICE_DIR [DEADLINE]}
deadline=${3:-120}

bash "$here/make_sample_device.sh" "$build" "$device" >/dev/null
databases=("$device"/private/var/mobile/Applications/*/Documents/data.sqlite)
journal="${databases[0]}-journal"
trap 'rm -f "$journal"' EXIT

status=0
timeout -k 5 "$deadline" "$build/tweak/sim/callerid_host" --device "$device" --log call |
  {
    placed=false
    while IFS= read -r line; do
      printf '%s\n' "$line"
      if ! $placed && [[ $line == "== an incoming call"* ]]; then
        # The call's updaters wait a second before their first pass: the
        # add-on has not opened the database since the previous display.
        mkfifo "$journal" || exit 1
        placed=true
        echo "(a FIFO now stands at data.sqlite-journal)"
      fi
    done
    $placed
  } || status=$?
if [ "$status" = 124 ] || [ "$status" = 137 ]; then
  echo "fifo_journal_call.sh: callerid_host did not end within ${deadline} s" >&2
fi
exit "$status"
