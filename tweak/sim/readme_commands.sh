#!/usr/bin/env bash
# Runs the README's commands of the simulated host (the block after "The
# simulated host runs on its own as well:") exactly as written, one after
# another, from a working folder of its own laid out as a user's checkout
# with a release build: links to the source's tweak/ and tools/, and a real
# build/release/ holding links to the build's tweak/, tools/ and tamarin/.
# Relative paths are walked as a user's are, and the devices are made in
# the working folder, which is removed at the end. Each scene must show its
# key lines, in order:
#   call       13800138000 answered from the offline city databases and
#              stored, its repeat from the caller cache, a contact's region
#   cloudcall  (cloud_demo.sh) the service's answer after the activation,
#              stored; the offline fallback for 13800138000; the cache
#   incall, oldcall  their offline answers
#   dialer     the call-history copies and the row marks, and the numbers
#              of each call log it prints, in order
#   badge      the phone's badge mirrored onto the dialer's icon
# Whether the cloud scene can reach the service is decided from the machine,
# by the rule of the add-on's network monitor (BUILD_DIR's network_status
# asks the monitor's own code: a default route through an interface that
# is up): on a machine without one the scene must say the network cannot
# be reached and answer offline; on a machine with one, "the network cannot
# be reached" fails it. Each command runs under a limit of its own (SCENE_LIMIT
# seconds, 120 by default, where a scene takes a few), and one still going
# then is stopped, with every process it started, and fails its scene. A
# failure names the scene, its command and what went wrong, and shows its
# output. Every simulator command of setup.sh's demonstration must be one
# of the block's (leaving out --log), so the set-up shows what this run
# checked.
#   bash tweak/sim/readme_commands.sh SOURCE_DIR BUILD_DIR [README]
# README defaults to SOURCE_DIR/README.md.
set -uo pipefail
usage="usage: readme_commands.sh SOURCE_DIR BUILD_DIR [README]"
source_dir=$(cd "${1:?$usage}" && pwd) || exit 2
build_dir=$(cd "${2:?$usage}" && pwd) || exit 2
readme=${3:-$source_dir/README.md}
work=$build_dir/readme_commands
limit=${SCENE_LIMIT:-120}
if ! [[ $limit =~ ^[1-9][0-9]*$ ]]; then
  echo "readme_commands.sh: SCENE_LIMIT is a number of seconds, not \"$limit\"" >&2
  exit 2
fi

mapfile -t commands < <(awk '
  /^The simulated host runs on its own as well:/ { found = 1; next }
  found && /^```/ { if (inside) exit; inside = 1; next }
  inside && NF { print }
' "$readme")
if [ "${#commands[@]}" = 0 ]; then
  echo "FAILED: $readme has no block of simulator commands" >&2
  exit 1
fi

rm -rf "$work"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/build/release" || exit 1
for d in tweak tools; do ln -s "$source_dir/$d" "$work/$d" || exit 1; done
for d in tweak tools tamarin; do ln -s "$build_dir/$d" "$work/build/release/$d" || exit 1; done

# The lines a scene must show, in this order.
expected_lines() {
  case $1 in
    call)
      lines=("== an incoming call from 13800138000"
             'shows "house agent:13800138000 房产中介小王 "'
             "caller information from the offline city databases, stored in the caller cache"
             "== the same number calls again"
             'shows "house agent:13800138000 房产中介小王 "'
             "caller information from the caller cache"
             "== a call from the contact Alice"
             'label "(广东深圳中国移动)"'
             "no caller-information lookup"
             "== SpringBoard ends") ;;
    cloudcall-offline)
      # No network: every call is told so, and what the offline data
      # knows is still answered and stored.
      lines=("the dialer's online lookup is on"
             "== an incoming call from 13800138006"
             "the network cannot be reached: the online lookup is skipped"
             "no source knows the number"
             "== a call from 13800138000"
             'shows "house agent:13800138000 房产中介小王 "'
             "the network cannot be reached: the online lookup is skipped"
             "caller information from the offline city databases, stored in the caller cache"
             "== 13800138006 calls again"
             "the network cannot be reached: the online lookup is skipped"
             "== SpringBoard ends") ;;
    cloudcall)
      lines=("the dialer's online lookup is on"
             "== an incoming call from 13800138006"
             'shows "fraud(12 marks):13800138006 某投资咨询 "'
             "the installation was activated with the cloud service first"
             "caller information from the cloud service, stored in the caller cache"
             '+8613800138006  "某投资咨询"  fraud  level 2'
             "== a call from 13800138000"
             'shows "house agent:13800138000 房产中介小王 "'
             "the cloud service does not know the number"
             "caller information from the offline city databases, stored in the caller cache"
             "== 13800138006 calls again"
             'shows "fraud(12 marks):13800138006 某投资咨询 "'
             "caller information from the caller cache"
             "the dialer's settings keep the cloud session cookie"
             "== SpringBoard ends") ;;
    incall)
      lines=("== a call with 13800138001"
             'the in-call screen shows "fraud:138 0013 8001(北京中国移动)"'
             "caller information from the offline city databases"
             "== MobilePhone ends") ;;
    oldcall)
      lines=("== an incoming call from 13800138004"
             'shows "express:13800138004 快递员 ", label "(北京中国移动)"'
             "caller information from the offline city databases"
             "== SpringBoard ends") ;;
    dialer)
      lines=("synCalllog] -> YES"
             "calllog now holds 4 rows"
             "LAST_SYN_SYSTEMCALLLOG_ROWID = 6"
             "synCalllog] -> NO"
             "synCalllog] -> YES"
             "calllog now holds 5 rows"
             "LAST_SYN_SYSTEMCALLLOG_ROWID = 7"
             "== LumoraDialer ends") ;;
    badge)
      lines=("SBSetApplicationBadgeNumber(0x5b5, com.halvex.Contacts, 3)"
             "icon com.halvex.Contacts badge 0 -> 3"
             "icon com.halvex.Contacts badge 3 -> 1"
             "icon com.halvex.Contacts badge 1"
             "== SpringBoard ends") ;;
    *) lines=() ;;
  esac
}

# The numbers of each call log a scene prints ("calllog now holds N rows:"
# and a line a row under it), in the order printed, one call log a line.
expected_calllogs() {
  case $1 in
    dialer)
      calllogs=("10086 10010"
                "13800138001 13912345678 010-65112418 13800138000"
                "13800138001 13912345678 010-65112418 13800138000 13800138002") ;;
    *) calllogs=() ;;
  esac
}

printed_calllogs() {
  awk '
    function flush() { if (inside) print numbers; inside = 0 }
    / calllog now holds [0-9]+ rows:$/ { flush(); inside = 1; numbers = ""; next }
    inside && /^   [^ ]+:   / { numbers = numbers (numbers == "" ? "" : " ") $2; next }
    { flush() }
    END { flush() }
  '
}

ordinal() {
  local words=(first second third fourth fifth sixth)
  echo "${words[$1 - 1]:-$1th}"
}

# The scene a command plays: the device builder, the cloud demonstration,
# or callerid_host's mode (its last word).
scene_of() {
  local words
  read -r -a words <<<"${1%%#*}"
  case "${1%%#*}" in
    *make_sample_device.sh*) echo device ;;
    *cloud_demo.sh*) echo cloudcall ;;
    *callerid_host*) echo "${words[${#words[@]} - 1]}" ;;
    *) echo other ;;
  esac
}

failed=0
seen=" "
for command in "${commands[@]}"; do
  scene=$(scene_of "$command")
  seen+="$scene "
  echo "== $scene: $command"
  if [ "$scene" = cloudcall ]; then
    # What the add-on's network monitor answers on this machine now.
    network=$("$build_dir/tweak/sim/network_status" 2>&1)
    network_status=$?
  fi
  started=$SECONDS
  # timeout runs the command in a process group of its own and stops the
  # whole group (the cloud service cloud_demo.sh starts too).
  output=$(cd "$work" && timeout -k 10 "$limit" bash -c "$command" 2>&1)
  status=$?
  took=$((SECONDS - started))
  problems=()
  if [ "$status" = 124 ] || { [ "$status" = 137 ] && [ "$took" -ge "$limit" ]; }; then
    problems+=("it did not end within its limit of $limit s and was stopped")
  elif [ "$status" != 0 ]; then
    problems+=("it ended with status $status")
  fi
  expected_lines "$scene"
  if [ "$scene" = cloudcall ]; then
    if [ "$network_status" != 0 ] ||
       [[ $network != "not reachable" && $network != "reachable via "* ]]; then
      problems+=("whether this machine has a network is unknown: network_status answered"
                 "  \"$network\" (status $network_status)")
    elif [ "$network" = "not reachable" ]; then
      echo "   this machine has no default route (the add-on's network monitor: $network):"
      echo "   the cloud scene must answer offline"
      expected_lines cloudcall-offline
    elif [[ $output == *"the network cannot be reached"* ]]; then
      problems+=("it says \"the network cannot be reached\", but the add-on's network monitor"
                 "  sees a network on this machine ($network)")
    fi
  fi
  if [ "$scene" != device ] && [ "${#lines[@]}" = 0 ]; then
    problems+=("no lines are known for the scene \"$scene\"")
  fi
  next=0
  while IFS= read -r line && [ "$next" -lt "${#lines[@]}" ]; do
    [[ $line == *"${lines[next]}"* ]] && next=$((next + 1))
  done <<<"$output"
  if [ "$next" -lt "${#lines[@]}" ]; then
    after="the start"
    [ "$next" = 0 ] || after="\"${lines[next - 1]}\""
    problems+=("after $after it lacks the line \"${lines[next]}\"")
    for ((i = next + 1; i < ${#lines[@]}; i++)); do
      problems+=("  and then \"${lines[i]}\"")
    done
  fi
  expected_calllogs "$scene"
  mapfile -t printed < <(printed_calllogs <<<"$output")
  for ((i = 0; i < ${#calllogs[@]} || i < ${#printed[@]}; i++)); do
    if [ "${calllogs[i]-}" != "${printed[i]-}" ]; then
      problems+=("the $(ordinal $((i + 1))) call log it prints holds the numbers"
                 "  \"${printed[i]-(no call log printed)}\""
                 "  where \"${calllogs[i]-(no call log)}\" was expected")
    fi
  done
  if [ "${#problems[@]}" = 0 ]; then
    echo "   ok ($took s)"
  else
    failed=1
    echo "FAILED scene $scene ($command, $took s):"
    printf '   %s\n' "${problems[@]}"
    echo "   its output:"
    printf '%s\n' "$output" | sed 's/^/   | /'
  fi
done

# setup.sh's demonstration runs the same commands (some without --log), so
# what it shows is what this run checked.
normalised() {
  local line=${1%%#*}
  line=${line// --log/}
  line="${line%"${line##*[![:space:]]}"}"
  printf '%s' "$line"
}
declare -A checked=()
for command in "${commands[@]}"; do checked["$(normalised "$command")"]=1; done
while IFS= read -r line; do
  case $line in
    *make_sample_device.sh* | *cloud_demo.sh* | *callerid_host*)
      if [ -z "${checked["$(normalised "$line")"]:-}" ]; then
        echo "FAILED: setup.sh runs \"$line\", which the README's block does not"
        failed=1
      fi ;;
  esac
done < "$source_dir/setup.sh"

for scene in call cloudcall incall oldcall dialer badge; do
  if [[ $seen != *" $scene "* ]]; then
    echo "FAILED: the README's block runs no $scene scene"
    failed=1
  fi
done
[ "$failed" = 0 ] && echo "the README's simulator commands show every scene's lines"
exit "$failed"
