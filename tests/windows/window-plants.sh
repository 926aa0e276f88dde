#!/usr/bin/env bash
# The window run's own checks seen to fail on the faults they name, where a fault must fail the
# whole run rather than one check inside it: tests/windows/window.sh run on an amber clinic on an
# 800x600 screen with Copy report's click handler removed and the window kept at 900x720 on any
# screen (both in a copy of the package), and the click meant for Details for Kavori landing above
# its header. The run must fail naming the copied and details states, and fail the window's place,
# size and sidebar on the work area.
# Each planted run's whole output is kept in build/window/plants-{name}.txt. Prints one "ok"/"not ok"
# line per expected failure, quoting the check's own line, and "RESULT <passed> <failed>".
#
#   bash tests/windows/window-plants.sh
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
out="$root/build/window"
mkdir -p "$out"
passed=0 failed=0

# planted NAME "WINDOW.SH ARGUMENTS" PATTERN...: runs window.sh so; it must fail, with a line
# matching each PATTERN (grep, extended).
planted() {
  local name=$1 args=$2 log="$out/plants-$1.txt" pattern line code
  shift 2
  # shellcheck disable=SC2086 # the arguments are words
  bash "$root/tests/windows/window.sh" $args amber=clinic-group-sysadmin >"$log" 2>&1
  code=$?
  if [ $code -eq 0 ]; then
    echo "not ok planted $name: window.sh passed (build/window/plants-$name.txt)"; failed=$((failed + 1))
  fi
  for pattern in "$@"; do
    line=$(grep -E -m1 "$pattern" "$log" | sed 's/^ *//')
    if [ $code -ne 0 ] && [ -n "$line" ]; then
      echo "ok     planted $name: window.sh fails: $line"; passed=$((passed + 1))
    else
      echo "not ok planted $name: no line /$pattern/ (build/window/plants-$name.txt)"; failed=$((failed + 1))
    fi
  done
}

# One run for the three: none of them stands in another's way (the window too large for the screen
# still answers Alt+C and the click, and shows the notice and the report).
planted copy-details-size '--screen 800x600 --plant no-copy-handler --plant details-missed --plant size-kept' \
  '^not ok [^ ]+: the window never reached the copied state' \
  '^not ok [^ ]+: the window never reached the details state' \
  ': not ok +the window inside the work area' \
  ': not ok +the window [0-9]+x[0-9]+, the layout.s size' \
  ': not ok +the sidebar '
echo "RESULT $passed $failed"
[ $failed -eq 0 ]
