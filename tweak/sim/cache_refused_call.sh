#!/usr/bin/env bash
# Plays incoming calls on a sample device whose caller cache cannot take an
# answer, then prints the rows the cache holds:
#   fifo  the online lookup on, against the stand-in cloud service
#         (cloud_demo.sh), with a FIFO at data.sqlite-journal from the start
#   lock  the call alert while another process holds a write lock on
#         data.sqlite (BEGIN IMMEDIATE) for the whole run
#   abort, ignore
#         the call alert with an insert trigger on CALLER that raises
#         ABORT (the insert fails) or IGNORE (the insert writes no row);
#         the database reads as usual
# The FIFO is removed, or the lock let go, before the rows are counted.
#   bash tweak/sim/cache_refused_call.sh BUILD_DIR DEVICE_DIR fifo|lock|abort|ignore
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
usage="usage: cache_refused_call.sh BUILD_DIR DEVICE_DIR fifo|lock|abort|ignore"
build=${1:?$usage}
device=${2:?$usage}
case=${3:?$usage}
tool="$build/tweak/sim/dialer_database_tool"

bash "$here/make_sample_device.sh" "$build" "$device" >/dev/null
databases=("$device"/private/var/mobile/Applications/*/Documents/data.sqlite)
database=${databases[0]}

status=0
case $case in
  fifo)
    trap 'rm -f "$database-journal"' EXIT
    mkfifo "$database-journal"
    echo "(a FIFO stands at data.sqlite-journal)"
    bash "$here/cloud_demo.sh" "$build" "$device" || status=$?
    rm -f "$database-journal"
    ;;
  lock)
    # The holder keeps its lock until its standard input ends: when the
    # write end is closed below, or when this script ends in any way.
    coproc holder { exec "$tool" hold "$database"; }
    holder_in=${holder[1]}
    held=
    read -r held <&"${holder[0]}" || true
    if [ "$held" != "holding a write lock" ]; then
      echo "cache_refused_call.sh: no write lock on $database" >&2
      exit 1
    fi
    echo "(another process holds a write lock on data.sqlite)"
    "$build/tweak/sim/callerid_host" --device "$device" call || status=$?
    exec {holder_in}>&-
    wait "$holder_PID" || status=$?
    ;;
  abort | ignore)
    raise="RAISE(IGNORE)"
    [ "$case" = ignore ] || raise="RAISE(ABORT, 'the dialer refuses callers')"
    "$tool" sql "$database" \
      "CREATE TRIGGER refuse_callers BEFORE INSERT ON CALLER BEGIN SELECT $raise; END"
    echo "(an insert trigger on CALLER: SELECT $raise)"
    "$build/tweak/sim/callerid_host" --device "$device" call || status=$?
    ;;
  *)
    echo "$usage" >&2
    exit 2
    ;;
esac
"$tool" callers "$database"
exit "$status"
