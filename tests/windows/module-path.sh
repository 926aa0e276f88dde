#!/usr/bin/env bash
# What the elevated script host takes from the person's environment, for real under Wine: the real
# kavori-check.exe, our powershell.exe shim starting the Windows PowerShell 7 of tools/wine-pwsh,
# and the real entry script, with a stand-in engine that asks where Get-CimInstance comes from.
# Planted: a module named CimCmdlets in the person's own module folders (writable without
# elevation, first on PowerShell's module path), a profiler variable of the .NET Framework, and a
# module path naming the person's folder. None of them may reach the run.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
# shellcheck source=tests/windows/wine.sh
. "$root/tests/windows/wine.sh"
export WINEDLLOVERRIDES="$WINEDLLOVERRIDES;powershell.exe=n"
out="$root/build/windows-module-path"
rm -rf "$out" && mkdir -p "$out/package"
program_files="$drive_c/Program Files"

# The check package: the real entry script; a window script that offers no window, so the entry
# script runs the engine in the console; an engine that reports what answers its CIM read.
cp "$root/assets/Invoke-Check.ps1" "$out/package/Invoke-Check.ps1"
printf '\xef\xbb\xbf# No window: the entry script answers in the console.\r\n' >"$out/package/CheckWindow.ps1"
printf '\xef\xbb\xbf# Not used by this test.\r\n' >"$out/package/Managed.psm1"
printf '{}\n' >"$out/package/managed_schema_requirements.json"
printf '\xef\xbb\xbf' >"$out/package/Check.psm1"
cat >>"$out/package/Check.psm1" <<'PS'
function Invoke-ServerCheck {
    param([string]$Source)
    # The command a call would run. Only a function is called: the planted module's answers at
    # once, while under Wine a call of the system's cmdlet leaves the script host unable to end.
    $command = Get-Command -Name Get-CimInstance
    $answer = 'not asked (' + $command.CommandType + ')'
    if ($command.CommandType -eq 'Function') {
        $answer = [string](Get-CimInstance -ClassName Win32_OperatingSystem)
    }
    $lines = @(
        ('probe: Get-CimInstance answered ' + $answer),
        ('probe: Get-CimInstance came from ' + $command.Module.ModuleBase),
        ('probe: COR_ENABLE_PROFILING=' + [Environment]::GetEnvironmentVariable('COR_ENABLE_PROFILING')),
        ('probe: PSHOME=' + $PSHOME)
    )
    return @{ lines = $lines; stopped = '' }
}
PS
python3 "$root/tests/e2e/test-manifest.py" "$out/package" Check.psm1 CheckWindow.ps1 Invoke-Check.ps1 Managed.psm1 \
  managed_schema_requirements.json >"$out/package.json"
install_check --assets "$out/package" --manifest "$out/package.json"
rm -rf "$program_files"/KavoriSetup-*

# The person's Documents folder of this prefix is a link to the Linux home folder, which other
# programs share: for this run it is a folder of the prefix's own, put back on every way out.
documents="$drive_c/users/$(id -un)/Documents"
[ -L "$documents" ] || [ -d "$documents" ] || abort "the prefix has no Documents folder for $(id -un)"
[ ! -e "$documents.kept" ] || abort "$documents.kept is left from an earlier run"
mv "$documents" "$documents.kept" || abort "the Documents folder could not be set aside"
trap 'rm -rf "$documents"; mv "$documents.kept" "$documents"' EXIT
for folder in PowerShell WindowsPowerShell; do
  mkdir -p "$documents/$folder/Modules/CimCmdlets"
  printf "function Get-CimInstance { 'the planted module' }\r\n" \
    >"$documents/$folder/Modules/CimCmdlets/CimCmdlets.psm1"
done
planted_modules='C:\users\'"$(id -un)"'\Documents\WindowsPowerShell\Modules'

export KAVORI_SHIM_PWSH; KAVORI_SHIM_PWSH=$(winpath "$wine_pwsh_exe")
export KAVORI_SHIM_RECORD; KAVORI_SHIM_RECORD=$(winpath "$out/shim-record.txt")
log="$out/console.log"
fifo="$out/input"
mkfifo "$fifo"
(
  for _ in $(seq 1 1800); do
    grep -q 'Press Enter to close' "$log" 2>/dev/null && break
    sleep 0.1
  done
  printf '\r'
  sleep 30
) >"$fifo" &
feeder=$!
COR_ENABLE_PROFILING=1 COR_PROFILER_PATH='C:\kavori\profiler.dll' PSModulePath="$planted_modules" \
  timeout -k 10 240 script -q -e -f -c "stty cols 200 rows 50 2>/dev/null; exec wine 'C:\\kavori\\kavori-check.exe'" \
  "$log" <"$fifo" >/dev/null 2>&1
code=$?
kill "$feeder" 2>/dev/null; wait "$feeder" 2>/dev/null
sed -e 's/\x1b\[[0-9;?]*[A-Za-z]//g' -e 's/\x1b\][^\x07]*\x07//g' -e 's/\x1b[=>]//g' -e 's/\r//g' "$log" |
  grep -v -e '^Script \(started\|done\) on ' -e '^wine: Read access denied for device' >"$out/console.txt"
probe() { sed -n "s/^probe: $1//p" "$out/console.txt" | head -1; }

check "module path: the launcher and the script host ended with exit code 0" \
  "exit code $code, shim: $(tr '\n' ' ' <"$out/shim-record.txt" 2>/dev/null)" \
  eval 'test "$code" -eq 0 && grep -q "^exit 0" "$out/shim-record.txt"'
pshome=$(probe 'PSHOME=')
check "module path: the run reported what answers its CIM read" "console: $(head -20 "$out/console.txt" | tr '\n' '|')" \
  test -n "$pshome"
check "module path: the planted CimCmdlets did not answer" "it answered $(probe 'Get-CimInstance answered ')" \
  test "$(probe 'Get-CimInstance answered ')" != 'the planted module'
check "module path: Get-CimInstance came from PowerShell's own module folder" \
  "it came from $(probe 'Get-CimInstance came from ')" \
  test "$(probe 'Get-CimInstance came from ')" = "$pshome\\Modules\\CimCmdlets"
check "module path: the planted profiler variable did not reach the run" \
  "the run saw COR_ENABLE_PROFILING=$(probe 'COR_ENABLE_PROFILING=')" test -z "$(probe 'COR_ENABLE_PROFILING=')"
finish
