#!/usr/bin/env bash
# Checks where callerid_host answers with its usage, and with what status:
# asked for (--help, -h) on standard output with 0, as command-line tools
# do; a command line it cannot run on standard error with 2. Prints each
# case and "usage checks passed" when all hold.
# No case reaches a device folder.
#   bash tweak/sim/host_usage.sh CALLERID_HOST
set -uo pipefail
host=${1:?usage: host_usage.sh CALLERID_HOST}

# status | the stream the usage goes to | arguments
cases=(
  "0|stdout|--help"
  "0|stdout|-h"
  "0|stdout|--device device --help"
  "0|stdout|--log -h call"
  "2|stderr|"
  "2|stderr|--device device"
  "2|stderr|--device device nomode"
  "2|stderr|nomode --help"
)
failed=0
for entry in "${cases[@]}"; do
  IFS='|' read -r want stream args <<<"$entry"
  read -r -a argv <<<"$args"
  out=$("$host" "${argv[@]}" 2>/dev/null)
  status=$?
  err=$("$host" "${argv[@]}" 2>&1 >/dev/null)
  if [ "$stream" = stdout ]; then
    shown=$out other=$err
  else
    shown=$err other=$out
  fi
  problem=
  [ "$status" = "$want" ] || problem+=" status $status, not $want;"
  [[ $shown == "usage: callerid_host "* && $shown == *"modes:"* ]] ||
    problem+=" no usage on $stream;"
  [ -z "$other" ] || problem+=" the other stream holds: ${other%%$'\n'*};"
  if [ -n "$problem" ]; then
    echo "FAILED callerid_host $args:$problem"
    failed=1
  else
    echo "ok: callerid_host $args -> usage on $stream, status $status"
  fi
done
[ "$failed" = 0 ] && echo "usage checks passed"
exit "$failed"
