#!/usr/bin/env bash
# The engine's boundary for real: plants data in the Windows PowerShell's Wine prefix (registry
# values of every kind in HKLM, HKCU and the 32-bit view, files, a version block, a service, the
# stage's own HTTPS server on loopback, a closed port, a time zone), makes every call of
# BoundaryCases.ps1 with the real boundary under Wine, then the same calls against the simulated
# clinic server holding the same data, and compares the answers (Compare-SimBoundary.ps1); then
# plants the faults the comparison names and sees it fail (BoundaryPlants.ps1).
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
# shellcheck source=tests/windows/wine.sh
. "$root/tests/windows/wine.sh"
out="$root/build/windows/boundary"
rm -rf "$out" && mkdir -p "$out"

bash "$root/tools/build-engine" >"$out/build-engine.log" 2>&1 || abort "tools/build-engine failed: $(tail -3 "$out/build-engine.log")"

# A time zone of its own: Wine takes the zone from TZ and names it with Windows' id.
export TZ=America/Denver KAVORI_PLANT_ZONE_ID='Mountain Standard Time'
read -r port_ok port_missing port_moved port_slow port_closed <<<"$(free_ports 5)"
export KAVORI_PLANT_PORT_OK=$port_ok KAVORI_PLANT_PORT_MISSING=$port_missing \
  KAVORI_PLANT_PORT_MOVED=$port_moved KAVORI_PLANT_PORT_SLOW=$port_slow
export KAVORI_TEST_PORT_OK=$port_ok KAVORI_TEST_PORT_MISSING=$port_missing \
  KAVORI_TEST_PORT_MOVED=$port_moved KAVORI_TEST_PORT_SLOW=$port_slow KAVORI_TEST_PORT_CLOSED=$port_closed
# Wine's account is the Linux user's; its computer name the host name in capitals.
export KAVORI_PLANT_USER; KAVORI_PLANT_USER=$(id -un)
export KAVORI_PLANT_COMPUTER; KAVORI_PLANT_COMPUTER=$(hostname | cut -d. -f1 | tr '[:lower:]' '[:upper:]' | cut -c1-15)

python3 "$root/tests/windows/plant.py" "$root/tests/windows/boundary-profile.json" "$out" "$drive_c" \
  >"$out/plant.log" 2>&1 || abort "plant.py failed: $(tail -3 "$out/plant.log")"
timeout 60 wineserver -p 2>/dev/null
wine_quiet reg import "$(winpath "$out/planted.reg")" || abort "the registry values could not be planted"
wine_quiet sc query KavoriWineTest ||
  wine_quiet sc create KavoriWineTest binPath= 'C:\windows\system32\notepad.exe' start= demand ||
  abort "the test service could not be planted"

# The stage's own HTTPS server, with a certificate the Windows side plants among the trusted roots.
openssl req -x509 -newkey rsa:2048 -nodes -keyout "$out/key.pem" -out "$out/cert.pem" -days 2 \
  -subj "/CN=localhost" -addext "subjectAltName=DNS:localhost,IP:127.0.0.1" \
  -addext "basicConstraints=critical,CA:TRUE" >/dev/null 2>&1 || abort "openssl could not make the test certificate"
timeout 400 python3 "$root/tests/windows/https-server.py" "$out/cert.pem" "$out/key.pem" \
  "$port_ok" "$port_missing" "$port_moved" "$port_slow" 390 >"$out/https.log" 2>&1 &
server=$!
for _ in $(seq 1 50); do grep -q ready "$out/https.log" && break; sleep 0.1; done
grep -q ready "$out/https.log" || abort "the HTTPS server did not start: $(cat "$out/https.log")"

export KAVORI_TEST_ROOT; KAVORI_TEST_ROOT=$(winpath "$root")
export KAVORI_TEST_OUT; KAVORI_TEST_OUT=$(winpath "$out/real.json")
export KAVORI_TEST_CA; KAVORI_TEST_CA=$(winpath "$out/cert.pem")
started=$(date +%s)
"$root/tools/wine-pwsh/run" --timeout 240 "$root/tests/windows/Invoke-RealBoundary.ps1" >"$out/real.log" 2>&1
code=$?
echo "the real boundary under Wine took $(( $(date +%s) - started )) s"
kill "$server" 2>/dev/null
check "the real boundary ran to its end under Wine" "exit code $code: $(tail -5 "$out/real.log")" test $code -eq 0
[ -f "$out/real.json" ] || finish

# The simulator's side prints its own ok/FAIL lines and RESULT line; ours is added to the count.
echo "RESULT $passed $failed"
passed=0 failed=0
timeout 300 "$root/.tools/pwsh/pwsh" -NoProfile -NonInteractive -File "$root/tests/windows/Compare-SimBoundary.ps1" \
  -Real "$out/real.json" -ProfilePath "$out/profile.json" ||
  abort "Compare-SimBoundary.ps1 did not finish"
# The comparison's own plants, on the same real answers: each must make it fail in its own words.
timeout 300 "$root/.tools/pwsh/pwsh" -NoProfile -NonInteractive -File "$root/tests/windows/BoundaryPlants.ps1" \
  -Real "$out/real.json" -ProfilePath "$out/profile.json" ||
  abort "BoundaryPlants.ps1 did not finish"
finish
