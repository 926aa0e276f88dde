# Sourced by launcher.sh and setup.sh: counting checks, running the launcher under Wine in a
# pseudo-terminal, and reading what it showed. The sourcing script sets $logs (where each run's
# log goes), $launcher_dir_win, $program_files and $records first.

passed=0 failed=0
check() {  # check NAME WHY-IF-FAILED COMMAND...
  local name="$1" why="$2"; shift 2
  if "$@"; then echo "ok $name"; passed=$((passed + 1))
  else echo "FAIL $name: $why"; failed=$((failed + 1)); fi
}
finish() {
  wineserver -k 2>/dev/null
  echo "RESULT $passed $failed"
  exit 0
}
abort() { echo "FAIL $1"; failed=$((failed + 1)); finish; }

# run_launcher LOG EXE [ARG...]: runs EXE from $launcher_dir_win in a pseudo-terminal with its
# console 300 columns wide, logging to $logs/LOG; sets $code and returns it. Input comes from the
# function named in $feeder, by default input that stays open and empty until the launcher ends.
#
# Under load Wine now and then fails to start a program at all: the new process ends inside Wine's
# own start-up, before any of its code runs, and CreateProcess fails with ERROR_INTERNAL_ERROR. The
# launcher reports that as it should ("... could not run: start ...: Internal error.") and waits
# for Enter. Such a run says nothing of the launcher, so it is run once more, and says so; the
# second run's result stands whatever it is.
feeder=idle_feeder
idle_feeder() { exec sleep 90; }
run_launcher() {
  local records_before
  records_before=$(record_count)
  run_launcher_once "$@"
  if [ "$(record_count)" = "$records_before" ] && console_has "$logs/$1" "could not run: start " &&
    console_has "$logs/$1" ": Internal error."; then
    echo "note $1: Wine could not start the script host (Internal error); the run is made again"
    cp "$logs/$1" "$logs/$1.wine-start-failed"
    timeout 30 wineserver -k 2>/dev/null; timeout 30 wineserver -w 2>/dev/null
    run_launcher_once "$@"
  fi
  return $code
}
run_launcher_once() {
  local log="$logs/$1" exe="$launcher_dir_win\\$2" command fifo feeder_pid
  shift 2
  command="stty cols 300 rows 50 2>/dev/null; exec wine $(printf '%q ' "$exe" "$@") 2>$(printf %q "$log.relay")"
  fifo="$log.input"
  rm -f "$fifo" && mkfifo "$fifo"
  "$feeder" "$log" >"$fifo" 2>/dev/null &
  feeder_pid=$!
  WINEDEBUG=-all,+relay timeout 90 script -q -e -f -c "$command" "$log" <"$fifo" >/dev/null 2>&1
  code=$?
  kill "$feeder_pid" 2>/dev/null
  wait "$feeder_pid" 2>/dev/null
  rm -f "$fifo"
  return $code
}

# The console's text: terminal control sequences and CRs removed.
console_text() {
  sed -e 's/\x1b\[[0-9;?]*[A-Za-z]//g' -e 's/\x1b\][^\x07]*\x07//g' -e 's/\r//g' "$1" |
    grep -v '^Script \(started\|done\) on '
}
console_has() { console_text "$1" | grep -qF -- "$2"; }
# await_console LOG TEXT: waits up to 30 s for TEXT on the console (a feeder then goes on either way).
await_console() {
  local i
  for i in $(seq 1 300); do
    console_has "$1" "$2" && return 0
    sleep 0.1
  done
  return 1
}
# The error boxes shown, one "text|caption|style" line each, from the relay trace.
error_boxes() {
  sed -n 's/.*Call user32\.MessageBoxW([0-9a-f]*,[0-9a-f]* L"\(.*\)",[0-9a-f]* L"\(.*\)",\([0-9a-f]*\)) ret=.*/\1|\2|\3/p' \
    "$1.relay"
}
no_folder() { ! compgen -G "$program_files/KavoriSetup-*" >/dev/null; }
record_count() { find "$records" -name 'standin-*.txt' | wc -l; }
record_value() {  # record_value FILE KEY: the rest of the first line starting with KEY
  sed -n "s/^$2 //p" "$1" | head -1
}

# shellcheck source=tests/e2e/session-end.sh
. "$(dirname "${BASH_SOURCE[0]}")/session-end.sh"
