# Sourced by harness.sh: a run during which Windows ends the session. It uses the harness's
# run_launcher, check, console_has, error_boxes and no_folder, and $program_files.
#
# wineboot --end-session sends every top-level window WM_QUERYENDSESSION and then WM_ENDSESSION,
# as Windows does at log-off and shutdown; console handlers get nothing. The stand-in runs on for
# 5 s and exits with code 1, which alone would hold the console: after the session's end nothing
# may be held.

# session_end_feeder LOG: once the script host runs, notes whether its folder exists, then ends
# the session. Its notes are files named $session_flags.*.
session_end_feeder() {
  local log="$1"
  await_console "$log" "stand-in powershell: ran in" || true
  compgen -G "$program_files/KavoriSetup-*" >/dev/null && touch "$session_flags.folder-while-running"
  touch "$session_flags.sent"
  # wineboot goes on to other processes' windows after the launcher has ended.
  timeout 30 wineboot --end-session >/dev/null 2>&1
  exec sleep 60
}

# run_at_session_end LOG EXE [ARG...]: run_launcher with the session ended while the script host
# runs; sets $code.
run_at_session_end() {
  rm -f "$session_flags".*
  # Windows exist only with a window driver: Wine's null driver, for this case alone (with it an
  # error box would wait for a click instead of returning at once).
  wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /t REG_SZ /d null /f >/dev/null 2>&1
  export KAVORI_STANDIN_EXIT=1 KAVORI_STANDIN_SLEEP_MS=5000
  feeder=session_end_feeder
  run_launcher "$@"
  feeder=idle_feeder
  unset KAVORI_STANDIN_EXIT KAVORI_STANDIN_SLEEP_MS
  wine reg delete 'HKCU\Software\Wine\Drivers' /v Graphics /f >/dev/null 2>&1
}

# check_session_end NAME LOG-PATH: the launcher ended by itself and cleanly, holding nothing.
check_session_end() {
  local name="$1" log="$2"
  check "$name: sent while the script host ran in its folder" "the feeder did not get there" \
    test -e "$session_flags.sent" -a -e "$session_flags.folder-while-running"
  check "$name: the launcher ends by itself, exit code 0" "exit code $code" test "$code" -eq 0
  check "$name: the folder is deleted" "a KavoriSetup folder is left" no_folder
  check "$name: no \"Press Enter to close.\"" "the console is held" \
    eval '! console_has "$log" "Press Enter to close."'
  check "$name: no error box" "boxes: $(error_boxes "$log")" test -z "$(error_boxes "$log")"
}
