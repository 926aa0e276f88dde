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
# install_check BUILD-PILOT-ARGUMENT...: builds the launcher into $out/kavori-check.exe with
# deploy/managed/build-pilot --check-only and the arguments given, builds our powershell.exe shim,
# and puts both in the prefix: the shim at the script host's path, the launcher in C:\kavori.
# Stops the script with abort when a build fails.
install_check() {
  "$root/deploy/managed/build-pilot" --check-only "$@" --out "$out/kavori-check.exe" >"$out/build.log" 2>&1 ||
    abort "build-pilot failed: $(tail -5 "$out/build.log")"
  "$root/tools/wine-pwsh/build-shim" "$root/build/wine-pwsh/powershell.exe" >"$out/shim.log" 2>&1 ||
    abort "the powershell.exe shim did not build: $(tail -5 "$out/shim.log")"
  timeout 60 wineserver -p 2>/dev/null
  mkdir -p "$drive_c/windows/system32/WindowsPowerShell/v1.0" "$drive_c/kavori"
  cp "$root/build/wine-pwsh/powershell.exe" "$drive_c/windows/system32/WindowsPowerShell/v1.0/powershell.exe"
  cp "$out/kavori-check.exe" "$drive_c/kavori/kavori-check.exe"
}
# wine_quiet COMMAND...: a Wine program with a hard time limit and no output.
wine_quiet() { timeout 60 wine "$@" >/dev/null 2>&1; }
