# Sourced by the Windows stage's scripts: counting checks, and the Windows PowerShell under Wine
# (tools/wine-pwsh) with its prefix. The sourcing script sets $root first.
# shellcheck source=tools/wine-pwsh/env.sh
. "$root/tools/wine-pwsh/env.sh"
wine_pwsh_env
unset DISPLAY WAYLAND_DISPLAY
drive_c="$WINEPREFIX/drive_c"

passed=0 failed=0
check() {  # check NAME WHY-IF-FAILED COMMAND...
  local name="$1" why="$2"; shift 2
  if "$@"; then echo "ok $name"; passed=$((passed + 1))
  else echo "FAIL $name: $why"; failed=$((failed + 1)); fi
}
finish() {
  timeout 30 wineserver -k 2>/dev/null
  echo "RESULT $passed $failed"
  exit 0
}
abort() { echo "FAIL $1"; failed=$((failed + 1)); finish; }

# free_ports N: N TCP ports on loopback that nothing listens on now.
free_ports() {
  python3 - "$1" <<'PY'
import socket, sys
socks = [socket.socket() for _ in range(int(sys.argv[1]))]
for s in socks: s.bind(("127.0.0.1", 0))
print(" ".join(str(s.getsockname()[1]) for s in socks))
PY
}
# wine_quiet COMMAND...: a Wine program with a hard time limit and no output.
wine_quiet() { timeout 60 wine "$@" >/dev/null 2>&1; }
