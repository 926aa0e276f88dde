#!/usr/bin/env bash
# The product end to end under Wine: the real kavori-check.exe, with our powershell.exe shim at the
# script host's path starting the Windows PowerShell 7 of tools/wine-pwsh with the launcher's own
# arguments. The launcher verifies, extracts and starts the entry script, which runs the engine with
# its real boundary (no simulator). Leaves build/windows-e2e/console.txt and report.txt.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
# shellcheck source=tests/windows/wine.sh
. "$root/tests/windows/wine.sh"
# Our shim, never Wine's own powershell.exe.
export WINEDLLOVERRIDES="$WINEDLLOVERRIDES;powershell.exe=n"
out="$root/build/windows-e2e"
rm -rf "$out" && mkdir -p "$out"
desktop="$drive_c/users/$(id -un)/Desktop"
program_files="$drive_c/Program Files"
export TZ=America/Denver

install_check

read -r port_sql <<<"$(free_ports 1)"
export KAVORI_PLANT_PORT_SQL=$port_sql
python3 "$root/tests/windows/plant.py" "$root/tests/windows/e2e-profile.json" "$out/plant" "$drive_c" \
  >"$out/plant.log" 2>&1 || abort "plant.py failed: $(tail -3 "$out/plant.log")"
wine_quiet reg import "$(winpath "$out/plant/planted.reg")" || abort "the registry keys could not be planted"
rm -f "$desktop"/kavori-server-check-*.txt "$program_files"/KavoriSetup-* 2>/dev/null
rm -rf "$program_files"/KavoriSetup-*

# A server without WPF, as Windows Server Core is: the entry script then answers in the console,
# which is what this run reads (the window has a run of its own). The same .NET root, hard-linked,
# less WPF's two assemblies.
nowpf="$out/dotnet-nowpf"
cp -rl "$wine_pwsh_dotnet" "$nowpf"
rm -f "$nowpf"/shared/Microsoft.WindowsDesktop.App/*/PresentationFramework.dll \
  "$nowpf"/shared/Microsoft.WindowsDesktop.App/*/PresentationCore.dll
DOTNET_ROOT=$(winpath "$nowpf")
export KAVORI_SHIM_PWSH; KAVORI_SHIM_PWSH=$(winpath "$wine_pwsh_exe")
export KAVORI_SHIM_RECORD; KAVORI_SHIM_RECORD=$(winpath "$out/shim-record.txt")
log="$out/console.log"
fifo="$out/input"
mkfifo "$fifo"
# The clipboard is read while the check still holds its console: under Wine, unlike Windows, what a
# process put on the clipboard goes when that process ends.
printf '\xef\xbb\xbf' >"$out/clipboard.ps1"
cat >>"$out/clipboard.ps1" <<'PS'
[System.IO.File]::WriteAllText($env:KAVORI_TEST_OUT, (Get-Clipboard -Raw), [System.Text.UTF8Encoding]::new($false))
PS
export KAVORI_TEST_OUT; KAVORI_TEST_OUT=$(winpath "$out/clipboard.txt")
# A person at the console: Enter once the check asks for it.
(
  for _ in $(seq 1 3000); do
    grep -q 'Press Enter to close' "$log" 2>/dev/null && break
    sleep 0.1
  done
  DOTNET_ROOT=$(winpath "$wine_pwsh_dotnet") "$root/tools/wine-pwsh/run" --timeout 120 "$out/clipboard.ps1" >"$out/clipboard.log" 2>&1
  printf '\r'
  sleep 30
) >"$fifo" &
feeder=$!
started=$(date +%s.%N)
timeout -k 10 330 script -q -e -f -c "stty cols 200 rows 50 2>/dev/null; exec wine 'C:\\kavori\\kavori-check.exe'" "$log" <"$fifo" >/dev/null 2>&1
code=$?
elapsed=$(python3 -c "import sys; print('%.1f' % (float(sys.argv[2]) - float(sys.argv[1])))" "$started" "$(date +%s.%N)")
kill "$feeder" 2>/dev/null; wait "$feeder" 2>/dev/null
sed -e 's/\x1b\[[0-9;?]*[A-Za-z]//g' -e 's/\x1b\][^\x07]*\x07//g' -e 's/\x1b[=>]//g' -e 's/\r//g' "$log" |
  grep -v -e '^Script \(started\|done\) on ' -e '^wine: Read access denied for device' >"$out/console.txt"
echo "the check took $elapsed s under Wine, from the launcher's start to its end"

check "the launcher ended with exit code 0" "exit code $code" test "$code" -eq 0
check "the shim started the Windows PowerShell with the launcher's arguments" "$(cat "$out/shim-record.txt" 2>/dev/null)" \
  grep -qE '^args -NoProfile -STA -ExecutionPolicy Bypass -File "C:\\Program Files\\KavoriSetup-[0-9]+\\Invoke-Check.ps1"' "$out/shim-record.txt"
check "the script host ran to its end with exit code 0 (the shim's marker)" "$(cat "$out/shim-record.txt" 2>/dev/null)" \
  grep -q '^exit 0' "$out/shim-record.txt"
check "the launcher deleted its folder" "$(ls "$program_files")" \
  bash -c '! compgen -G "$1/KavoriSetup-*" >/dev/null' _ "$program_files"
check "the console shows the reading line" "$(head -5 "$out/console.txt")" \
  grep -qF 'Kavori server check: reading this server. Nothing is changed. This takes up to 2 minutes.' "$out/console.txt"

reports=("$desktop"/kavori-server-check-*.txt)
check "one report saved on the Wine user's Desktop" "found: ${reports[*]}" test "${#reports[@]}" -eq 1 -a -f "${reports[0]}"
[ -f "${reports[0]}" ] || finish
cp "${reports[0]}" "$out/report.txt"
report="$out/report.txt"

# The console shows the answer: the report's screen part, line for line, and where it was saved.
lines_check="$root/tests/windows/report-lines.py"
check "the console shows the report's screen part, line for line, up to the DETAIL section" \
  "$(python3 "$lines_check" screen "$report" "$out/console.txt")" python3 "$lines_check" screen "$report" "$out/console.txt"
check "the console says where the report was saved" "$(grep -m1 '^Saved ' "$out/console.txt")" \
  grep -qE "^Saved C:.*kavori-server-check-[0-9]{8}-[0-9]{6}\.txt \(also on the clipboard\)\.$" "$out/console.txt"
check "the verdict is not green" "$(grep -m1 '^install=' "$report")" \
  grep -qE '^install=(amber|red)( |$)' "$report"

# The facts Wine answers agree with the prefix.
# The report has CR LF line ends; its lines are compared without them.
lines="$out/report-lines.txt"
tr -d '\r' <"$report" >"$lines"
fact() { grep -m1 -E "$1" "$lines"; }
# Windows' version needs CIM's Win32_OperatingSystem, which Wine cannot answer (no mi.dll).
check "FACTS: Windows not read, with CIM's code under Wine" "$(fact '^  Windows ')" \
  grep -qE '^  Windows +not read \(error=DllNotFoundException\)$' "$lines"
check "FACTS: .NET Framework 4.8 from the planted release key" "$(fact '^  \.NET')" grep -qE '^  \.NET +4\.8 \(release 528049\)$' "$lines"
check "FACTS: the time zone of the prefix (TZ=America/Denver)" "$(fact '^  Time ')" grep -qE '^  Time +Mountain Standard Time = ' "$lines"
check "FACTS: the free space of the prefix's drive" "$(fact '^  Disk ')" grep -qE '^  Disk +C: [0-9]+ GB free$' "$lines"
check "FACTS: the planted ODBC drivers" "$(fact '^  ODBC ')" grep -qxE '  ODBC +ODBC Driver 17 for SQL Server; SQL Server' "$lines"
check "FACTS: the planted SQL Server instance on its planted port" "$(fact '^  Instances ')" \
  grep -qxE "  Instances +MSSQLSERVER \(TCP $port_sql fixed, not signed in\)" "$lines"
check "the closed port is SQL Server's client's refused connection" "$(fact 'sql_error=10061')" grep -qF 'sql_error=10061' "$lines"
check "every fact line's \"not read\" carries its code" "$(python3 "$lines_check" unread "$report")" \
  python3 "$lines_check" unread "$report"
# The two checks above, each with its fault planted in this run's own texts, must fail.
python3 "$lines_check" plants "$report" "$out/console.txt" | tee "$out/plants.txt"
passed=$((passed + $(grep -c '^ok ' "$out/plants.txt"))) failed=$((failed + $(grep -c '^FAIL ' "$out/plants.txt")))

# The clipboard held the report's text while the check held its console (read above).
check "the clipboard holds the saved report's text" "$(head -3 "$out/clipboard.txt" 2>/dev/null)" \
  python3 -c "import sys; a=open(sys.argv[1],'rb').read(); b=open(sys.argv[2],'rb').read(); sys.exit(0 if a.rstrip(b'\r\n')==b.rstrip(b'\r\n') else 1)" "$report" "$out/clipboard.txt"
finish
