#!/usr/bin/env bash
# End-to-end tests of the real kavori-check.exe under Wine, in a Wine prefix of their own
# (build/e2e/prefix) where a stand-in powershell.exe (tools/standin) records what the launcher
# hands the script host. Each launcher runs in a pseudo-terminal (script(1)), so the console's
# text can be read and Enter sent. Without a display Wine's MessageBoxW returns at once; Wine's
# relay trace, limited to that one call, shows each error box's text, caption and style.
#
# Prints "ok NAME" or "FAIL NAME: why" per check and ends with "RESULT <passed> <failed>".
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
e2e="$root/build/e2e"
mkdir -p "$e2e"

export WINEPREFIX="$e2e/prefix" WINEDEBUG=-all
# No Gecko or Mono prompts; the stand-in, never Wine's own powershell.exe.
export WINEDLLOVERRIDES="mscoree,mshtml=;powershell.exe=n"
unset DISPLAY WAYLAND_DISPLAY

drive_c="$WINEPREFIX/drive_c"
program_files="$drive_c/Program Files"
records="$e2e/records"
export KAVORI_STANDIN_RECORD="Z:${records//\//\\}"  # read by the stand-in
launcher_dir_win='C:\kavori'
launcher_dir="$drive_c/kavori"
policy_keys=('HKLM\SOFTWARE\Policies\Microsoft\Windows\PowerShell'
             'HKCU\SOFTWARE\Policies\Microsoft\Windows\PowerShell')
required=(Check.psm1 CheckWindow.ps1 Invoke-Check.ps1 Managed.psm1 managed_schema_requirements.json)

logs="$e2e"
# shellcheck source=tests/e2e/harness.sh
. "$root/tests/e2e/harness.sh"
# shellcheck source=tests/e2e/planted-dlls.sh
. "$root/tests/e2e/planted-dlls.sh"

# --- The prefix, the stand-in and the packages ----------------------------------------------

if [ ! -f "$WINEPREFIX/system.reg" ]; then
  # The first wineboot of a new prefix can exit non-zero although the prefix is usable; the
  # registry file, saved when the server ends, tells.
  wineboot -i >/dev/null 2>&1
  wineserver -w 2>/dev/null
  [ -f "$WINEPREFIX/system.reg" ] || abort "the Wine prefix could not be created"
fi
wineserver -p 2>/dev/null  # one server for the whole stage: each wine start is quicker
"$root/tools/standin/build" "$e2e/powershell.exe" || abort "the stand-in powershell.exe did not build"
mkdir -p "$drive_c/windows/system32/WindowsPowerShell/v1.0" "$launcher_dir"
cp "$e2e/powershell.exe" "$drive_c/windows/system32/WindowsPowerShell/v1.0/powershell.exe"
wine reg add 'HKCU\Software\Wine\Debug' /v RelayInclude /t REG_SZ /d user32.MessageBoxW /f >/dev/null 2>&1

# A test package whose files carry what a text-mode copy would damage: a byte-order mark,
# CR LF and bare LF, NUL and bytes above 0x7F.
pkg="$e2e/packages"
rm -rf "$pkg"
mkdir -p "$pkg/good"
for name in "${required[@]}"; do
  printf '\xef\xbb\xbf# %s\r\nline two\nend\0\xff\xfe\r\n' "$name" > "$pkg/good/$name"
done

build() {  # build NAME OPTION...: builds $launcher_dir/NAME.exe
  local name="$1"; shift
  "$root/deploy/managed/build-pilot" --check-only "$@" --out "$launcher_dir/$name.exe" \
    >"$e2e/build-$name.log" 2>&1
}
# Its manifest, written here so that the test packages do not depend on what build-pilot
# staged (the shipped package's manifest is checked on its own below).
python3 "$root/tests/e2e/test-manifest.py" "$pkg/good" "${required[@]}" >"$pkg/good.json"
build good --assets "$pkg/good" --manifest "$pkg/good.json" ||
  abort "build-pilot failed for the test package: $(tail -5 "$e2e/build-good.log")"

# Refused packages, each one fault away from the good one.
edit_manifest() {  # edit_manifest OUT PYTHON-STATEMENT (m is the manifest object)
  python3 - "$pkg/good.json" "$1" "$2" <<'PY'
import json, sys
m = json.load(open(sys.argv[1]))
exec(sys.argv[3])
open(sys.argv[2], "w").write(json.dumps(m, indent=2))
PY
}
mkdir -p "$pkg/tampered" "$pkg/sixth"
cp "$pkg/good/"* "$pkg/tampered/"
printf 'changed after the manifest was written\r\n' >> "$pkg/tampered/Check.psm1"
cp "$pkg/good/"* "$pkg/sixth/"
printf 'not the check'"'"'s own\r\n' > "$pkg/sixth/Extra.ps1"
edit_manifest "$pkg/upper.json" 'm["files"]["Managed.psm1"] = m["files"]["Managed.psm1"].upper()'
edit_manifest "$pkg/sixth.json" \
  'import hashlib; m["files"]["Extra.ps1"] = hashlib.sha256(open(sys.argv[1].replace("good.json", "sixth/Extra.ps1"), "rb").read()).hexdigest()'

# name | the error box's text | build-pilot options
refused=(
  "tampered|package integrity check failed|--assets $pkg/tampered --manifest $pkg/good.json"
  "upper-case-hash|package integrity check failed|--assets $pkg/good --manifest $pkg/upper.json"
  "sixth-file|this server check package carries files other than the check's own; nothing was changed|--assets $pkg/sixth --manifest $pkg/sixth.json"
  "private-api-origin|this server check package has no valid Kavori API origin; nothing was changed|--assets $pkg/good --api-origin https://192.168.1.20"
)
for entry in "${refused[@]}"; do
  name="${entry%%|*}"
  # shellcheck disable=SC2086 # the options are split on purpose
  build "$name" ${entry##*|} || abort "build-pilot failed for package $name: $(tail -5 "$e2e/build-$name.log")"
done

# The shipped package, built the default way from assets/.
shipped_ok=1
build shipped || shipped_ok=0
check "build-pilot builds the shipped package" "$(tail -5 "$e2e/build-shipped.log")" test $shipped_ok -eq 1
if [ $shipped_ok -eq 1 ]; then
  manifest_problems=$(python3 - "$root/assets" "${required[@]}" <<'PY'
import hashlib, json, os, re, sys
assets, *names = sys.argv[1:]
raw = open(os.path.join(assets, "payload", "package.json"), "rb").read()
problems = []
if raw.startswith(b"\xef\xbb\xbf"):
    problems.append("the manifest starts with a byte-order mark")
m = json.loads(raw.decode("utf-8"))
expected = {"version": "0.6.0-pilot", "pilot": True, "development": False,
            "manual_updates_only": False, "check": True, "api_origin": "https://api.kavori.com"}
for key, value in expected.items():
    if key not in m or m[key] != value or type(m[key]) is not type(value):
        problems.append("%s is %r" % (key, m.get(key)))
agent = m.get("requirements_agent", {})
if not isinstance(agent.get("version"), str) or not re.fullmatch(r"[0-9a-f]{40}", str(agent.get("commit"))):
    problems.append("requirements_agent is %r" % agent)
want = {n: hashlib.sha256(open(os.path.join(assets, n), "rb").read()).hexdigest() for n in names}
if m.get("files") != want:
    problems.append("files are %r" % m.get("files"))
print("; ".join(problems))
PY
)
  check "shipped manifest: flags, origin, agent and the assets' hashes" "$manifest_problems" \
    test -z "$manifest_problems"
fi

# --- Running the launcher --------------------------------------------------------------------

reset_machine() {
  rm -rf "$program_files"/KavoriSetup-* "$records"
  mkdir -p "$records"
  # Each registry call starts a Wine program; only a case that wrote a policy pays for it.
  if [ "$policy_written" -eq 1 ]; then
    local key
    for key in "${policy_keys[@]}"; do wine reg delete "$key" /f >/dev/null 2>&1; done
    policy_written=0
  fi
}
policy_written=1  # the prefix may hold keys from an earlier run

error_box() {  # the box line expected for a refusal: MB_OK with MB_ICONERROR, check mode's caption
  echo "$1|Kavori server check|00000010"
}

# --- Executable properties --------------------------------------------------------------------

exe="$launcher_dir/good.exe"
headers=$(x86_64-w64-mingw32-objdump -p "$exe")
check "exe is PE32+ for x86-64" "not a pe-x86-64 PE32+ file" \
  grep -q 'file format pei-x86-64' <<<"$headers"
check "exe is PE32+" "magic is not 020b" grep -q 'Magic.*020b.*PE32+' <<<"$headers"
check "exe uses the Windows GUI subsystem" "$(grep Subsystem <<<"$headers")" \
  grep -q 'Subsystem.*(Windows GUI)' <<<"$headers"
runtime_dlls=$(grep -iE 'DLL Name: *(libgcc|libstdc|libwinpthread)' <<<"$headers")
check "exe imports no MinGW runtime DLL" "$runtime_dlls" test -z "$runtime_dlls"
build_paths=("$root" "$root/build/windows")
properties=$(python3 "$root/tests/e2e/exe-properties.py" "$exe" "${build_paths[@]}")
while read -r status detail; do
  if [ "$status" = ok ]; then check "properties: $detail" "" true
  else check "properties: ${detail%%:*}" "${detail#*: }" false; fi
done <<<"$properties"
unstripped="$root/build/windows/kavori-check.unstripped.exe"
# The last package built is the shipped one: its executable and the unstripped one beside it.
echo "size: the shipped kavori-check.exe $(stat -c %s "$launcher_dir/shipped.exe" 2>/dev/null) bytes, unstripped $(stat -c %s "$unstripped" 2>/dev/null) bytes"
# The properties' checks catch what they name: the unstripped executable kept beside the shipped
# one has debug sections and symbols, and a copy that names the build folder is caught.
planted=$(python3 "$root/tests/e2e/exe-properties.py" "$unstripped" "${build_paths[@]}")
check "properties, planted: the unstripped executable's debug sections and symbols are caught" \
  "$(grep -E 'debug section|symbol table' <<<"$planted")" \
  eval 'grep -q "^FAIL no debug section" <<<"$planted" && grep -q "^FAIL no symbol table" <<<"$planted"'
cp "$exe" "$e2e/named-build-path.exe"
printf '%s/cmd/kavori-setup/main.cc' "$root" >>"$e2e/named-build-path.exe"
planted=$(python3 "$root/tests/e2e/exe-properties.py" "$e2e/named-build-path.exe" "${build_paths[@]}")
check "properties, planted: a build path in the file is caught" "$(grep 'build path' <<<"$planted")" \
  grep -qF "FAIL no build path $root in it" <<<"$planted"

# --- DLLs come from the system folder only ----------------------------------------------------

check "exe imports only KnownDLLs directly" "imports: $(static_imports "$exe")" only_known_dlls "$exe"
check "exe carries nothing of crypt32, which only setup mode uses" "crypt32 is named in it" \
  eval '! grep -qai crypt32 "$exe"'
# The same program with plain imports of bcrypt and crypt32, and without the embedded manifest
# (build targets for this test only).
plain_ok=1
flock "$root/build/.build-pilot.lock" cmake --build "$root/build/windows" \
  --target kavori-check-plain-imports kavori-check-no-manifest >"$e2e/build-plain-imports.log" 2>&1 &&
  cp "$root/build/windows/kavori-check-plain-imports.exe" "$launcher_dir/plain-imports.exe" &&
  cp "$root/build/windows/kavori-check-no-manifest.exe" "$launcher_dir/no-manifest.exe" ||
  plain_ok=0
check "the copies with plain imports and without a manifest build" \
  "$(tail -5 "$e2e/build-plain-imports.log")" test "$plain_ok" -eq 1
if plant_dlls "$launcher_dir"; then
  reset_machine
  run_planted planted-good.log good.exe
  check "planted DLLs: the launcher loads neither" "it loaded: $(planted_loaded planted-good.log)" \
    test -z "$(planted_loaded planted-good.log)"
  check "planted DLLs: the check runs as ever (SHA-256 and all)" \
    "exit code $code, $(record_count) records" test "$code" -eq 0 -a "$(record_count)" -eq 1
  if [ "$plain_ok" -eq 1 ]; then
    reset_machine
    run_planted planted-plain.log plain-imports.exe
    check "planted DLLs: the copy with plain imports loads the planted bcrypt.dll" \
      "it loaded: $(planted_loaded planted-plain.log)" \
      test "$(planted_loaded planted-plain.log)" = "bcrypt.dll"
  fi
  # And a manifest file beside the executable that names both DLLs.
  plant_manifest "$launcher_dir" good.exe
  reset_machine
  run_planted planted-manifest.log good.exe
  check "planted manifest: the launcher loads neither DLL" \
    "it loaded: $(planted_loaded planted-manifest.log)" test -z "$(planted_loaded planted-manifest.log)"
  check "planted manifest: the check runs as ever" "exit code $code, $(record_count) records" \
    test "$code" -eq 0 -a "$(record_count)" -eq 1
  if [ "$plain_ok" -eq 1 ]; then
    plant_manifest "$launcher_dir" no-manifest.exe
    reset_machine
    run_planted planted-no-manifest.log no-manifest.exe
    check "planted manifest: the copy without an embedded manifest loads the planted bcrypt.dll" \
      "it loaded: $(planted_loaded planted-no-manifest.log)" \
      test "$(planted_loaded planted-no-manifest.log)" = "bcrypt.dll"
  fi
else
  check "planted DLLs build" "the compiler failed" false
fi
rm -f "$launcher_dir/bcrypt.dll" "$launcher_dir/crypt32.dll" "$launcher_dir"/*.exe.manifest

# --- Arguments are refused --------------------------------------------------------------------

for args in "x" "" "-NoProfile|-STA"; do
  reset_machine
  IFS='|' read -r -a argv <<<"$args"
  [ -n "$args" ] || argv=("")
  run_launcher "args.log" good.exe "${argv[@]}"
  label="arguments [$(printf '"%s" ' "${argv[@]}")]"
  check "$label: exit code 1" "exit code $code" test "$code" -eq 1
  boxes=$(error_boxes "$e2e/args.log")
  check "$label: one error box, the refusal" "boxes: $boxes" \
    test "$boxes" = "$(error_box "Kavori's server check takes no arguments.")"
  check "$label: no folder under Program Files" "a KavoriSetup folder exists" no_folder
  check "$label: the script host did not run" "$(record_count) records" test "$(record_count)" -eq 0
done

# --- Refused packages --------------------------------------------------------------------------

for entry in "${refused[@]}"; do
  IFS='|' read -r name message _ <<<"$entry"
  reset_machine
  run_launcher "refused-$name.log" "$name.exe"
  check "package $name: exit code 1" "exit code $code" test "$code" -eq 1
  boxes=$(error_boxes "$e2e/refused-$name.log")
  check "package $name: one error box, \"$message\"" "boxes: $boxes" \
    test "$boxes" = "$(error_box "$message")"
  check "package $name: nothing extracted" "a KavoriSetup folder exists" no_folder
  check "package $name: the script host did not run" "$(record_count) records" test "$(record_count)" -eq 0
done

# --- The script host answers (exit code 0) -----------------------------------------------------

# First make sure Wine hands a lower-case kavori_check_launcher to a program at all, so that
# its absence below is the launcher's doing.
# The same for the variables the script host must not take from the person's environment: the
# .NET Framework's profiler (any DLL loaded into the elevated script host), a runtime setting, and
# a module path that starts with the person's own module folder (writable without elevation).
planted_environment=(
  'COR_ENABLE_PROFILING=1'
  'COR_PROFILER={7d3a6e2c-1b8f-4c59-9a4e-2f6b0c1d8e57}'
  'COR_PROFILER_PATH=C:\kavori\profiler.dll'
  'COMPlus_EnableDiagnostics=1'
  'PSModulePath=C:\users\it\Documents\WindowsPowerShell\Modules;C:\windows\system32\WindowsPowerShell\v1.0\Modules'
)
reset_machine
env kavori_check_launcher='inherited value' "${planted_environment[@]}" \
  wine 'C:\windows\system32\WindowsPowerShell\v1.0\powershell.exe' >/dev/null 2>&1
check "Wine passes an inherited kavori_check_launcher on" "the stand-in did not see it" \
  grep -qsxF 'env kavori_check_launcher=inherited value' "$records"/standin-*.txt
check "Wine passes the planted profiler and module path on" "the stand-in did not see them" \
  eval 'grep -qsxF "env COR_PROFILER_PATH=C:\kavori\profiler.dll" "$records"/standin-*.txt &&
        grep -qsxF "env ${planted_environment[4]}" "$records"/standin-*.txt'

reset_machine
export kavori_check_launcher='inherited value'
for planted_entry in "${planted_environment[@]}"; do export "${planted_entry?}"; done
run_launcher happy.log good.exe
unset kavori_check_launcher COR_ENABLE_PROFILING COR_PROFILER COR_PROFILER_PATH \
  COMPlus_EnableDiagnostics PSModulePath
record=$(find "$records" -name 'standin-*.txt' | head -1)
check "answered: exit code 0" "exit code $code" test "$code" -eq 0
check "answered: the folder is gone" "a KavoriSetup folder is left" no_folder
check "answered: no error box" "boxes: $(error_boxes "$e2e/happy.log")" test -z "$(error_boxes "$e2e/happy.log")"
check "answered: no \"Press Enter to close.\"" "the console holds it" \
  eval '! console_has "$e2e/happy.log" "Press Enter to close."'
check "answered: no script-policy notice without policy keys" "the console has one" \
  eval '! console_has "$e2e/happy.log" "Group Policy"'
check "answered: the script host ran once" "$(record_count) records" test "$(record_count)" -eq 1
check "answered: the script host wrote to the launcher's console" "no stand-in line in the console" \
  console_has "$e2e/happy.log" "stand-in powershell: ran in C:\\Program Files\\KavoriSetup-"

if [ -n "$record" ]; then
  cmdline=$(record_value "$record" cmdline)
  folder_win=$(sed -n 's/.*-File "\(C:\\Program Files\\KavoriSetup-[0-9]*\)\\Invoke-Check.ps1"$/\1/p' <<<"$cmdline")
  folder_name=${folder_win##*\\}
  # Standard Windows quoting: only an item with a space or a quote is quoted, so the program
  # (C:\windows\system32\... under Wine) is not, and the script under Program Files is.
  expected_cmdline="C:\\windows\\system32\\WindowsPowerShell\\v1.0\\powershell.exe -NoProfile -STA -ExecutionPolicy Bypass -File \"$folder_win\\Invoke-Check.ps1\""
  check "script-host command line" "got: $cmdline" \
    test -n "$folder_win" -a "$cmdline" = "$expected_cmdline"
  check "folder name is KavoriSetup- and a 32-bit decimal number" "got: $folder_name" \
    eval '[[ "$folder_name" =~ ^KavoriSetup-(0|[1-9][0-9]{0,9})$ ]] && [ "${BASH_REMATCH[1]}" -le 4294967295 ]'

  launcher_entries=$(grep -i '^env kavori_check_launcher=' "$record")
  check "one KAVORI_CHECK_LAUNCHER entry, the launcher's path" \
    "entries: $(tr '\n' ';' <<<"$launcher_entries")" \
    test "$launcher_entries" = "env KAVORI_CHECK_LAUNCHER=$launcher_dir_win\\good.exe"
  # Wine sets its own WINE* entries, SystemDrive and SystemRoot afresh at the end of every new
  # process's environment; of the entries the launcher passed, ours must be the last.
  after_entry=$(awk 'f && /^env / && !/^env (WINE[A-Z0-9_]*|SystemDrive|SystemRoot)=/ {print} /^env KAVORI_CHECK_LAUNCHER=/ {f=1}' "$record")
  check "KAVORI_CHECK_LAUNCHER is the last entry the launcher passed" "after it: $after_entry" \
    test -z "$after_entry"

  runtime_entries=$(grep -iE '^env (cor_|complus_)' "$record")
  check "script host environment: no .NET profiler or runtime setting of the person's" \
    "entries: $(tr '\n' ';' <<<"$runtime_entries")" test -z "$runtime_entries"
  module_path=$(grep -i '^env psmodulepath=' "$record")
  check "script host environment: the module path names the system's module folders only" \
    "entries: $(tr '\n' ';' <<<"$module_path")" \
    test "$module_path" = 'env PSModulePath=C:\windows\system32\WindowsPowerShell\v1.0\Modules;C:\Program Files\WindowsPowerShell\Modules'

  check "the folder mutex exists while the script host runs" "$(grep '^mutex' "$record")" \
    grep -qxF "mutex Global\\KavoriSetupFolder-$folder_name present" "$record"

  expected_files=$(for name in "${required[@]}"; do
      echo "file $name $(sha256sum < "$pkg/good/$name" | cut -d' ' -f1)"; done
    echo "file payload\\package.json $(sha256sum < "$pkg/good.json" | cut -d' ' -f1)")
  actual_files=$(grep '^file ' "$record" | LC_ALL=C sort)
  check "extracted files are the package's, byte for byte" \
    "got: $(tr '\n' ';' <<<"$actual_files")" \
    test "$actual_files" = "$(LC_ALL=C sort <<<"$expected_files")"
fi

# --- The shipped package runs and extracts the assets as they are ------------------------------

if [ $shipped_ok -eq 1 ]; then
  reset_machine
  run_launcher shipped.log shipped.exe
  record=$(find "$records" -name 'standin-*.txt' | head -1)
  expected_files=$(for name in "${required[@]}"; do
      echo "file $name $(sha256sum < "$root/assets/$name" | cut -d' ' -f1)"; done
    echo "file payload\\package.json $(sha256sum < "$root/assets/payload/package.json" | cut -d' ' -f1)")
  actual_files=$(grep -s '^file ' "$record" | LC_ALL=C sort)
  check "shipped package: exit code 0, no folder left" "exit code $code" \
    eval 'test "$code" -eq 0 && no_folder'
  check "shipped package: the assets extracted byte for byte" "got: $(tr '\n' ';' <<<"$actual_files")" \
    test "$actual_files" = "$(LC_ALL=C sort <<<"$expected_files")"
fi

# --- The script host does not answer (exit code 1): the console is held ----------------------

# Sends Enter only after the launcher has shown the prompt and still runs 2 s later; notes
# what it saw in $e2e/hold-flag.*.
hold_feeder() {
  local log="$1"
  await_console "$log" "Press Enter to close." || true
  compgen -G "$program_files/KavoriSetup-*" >/dev/null && touch "$e2e/hold-flag.folder-left"
  sleep 2
  grep -q '^Script done on ' "$log" || touch "$e2e/hold-flag.waiting"
  printf '\r'
  exec sleep 30
}
reset_machine
rm -f "$e2e"/hold-flag.*
export KAVORI_STANDIN_EXIT=1
feeder=hold_feeder
run_launcher held.log good.exe
feeder=idle_feeder
unset KAVORI_STANDIN_EXIT
check "not answered: exit code 0" "exit code $code" test "$code" -eq 0
check "not answered: console shows \"Press Enter to close.\"" "not in the console" \
  console_has "$e2e/held.log" "Press Enter to close."
check "not answered: no \"could not run\" line and no error box" "the console has one, or a box was shown" \
  eval '! console_has "$e2e/held.log" "could not run" && [ -z "$(error_boxes "$e2e/held.log")" ]'
check "not answered: the launcher waits for Enter" "it ended before Enter was sent" \
  test -e "$e2e/hold-flag.waiting"
check "not answered: the folder is gone before the prompt" "a KavoriSetup folder was left" \
  test ! -e "$e2e/hold-flag.folder-left"
check "not answered: the folder is gone at the end" "a KavoriSetup folder is left" no_folder

# --- Windows logs off while the check runs ------------------------------------------------------

reset_machine
session_flags="$e2e/session-flag"
run_at_session_end end-session.log good.exe
check_session_end "session end" "$e2e/end-session.log"

# --- The script host cannot start: the failure is printed and the console is held ----------

standin="$drive_c/windows/system32/WindowsPowerShell/v1.0/powershell.exe"
reset_machine
rm -f "$e2e"/hold-flag.*
mv "$standin" "$e2e/powershell.away"
feeder=hold_feeder
run_launcher missing.log good.exe
feeder=idle_feeder
mv "$e2e/powershell.away" "$standin"
text=$(console_text "$e2e/missing.log")
could_not_run=$(grep -A1 "^Kavori's server check could not run: " <<<"$text")
check "no script host: exit code 0" "exit code $code" test "$code" -eq 0
check "no script host: the failure names the program, then \"Press Enter to close.\"" \
  "console: $(tr '\n' '|' <<<"$text")" \
  eval 'grep -q "^Kavori.s server check could not run: .*WindowsPowerShell.v1\.0.powershell\.exe.*\. Nothing was changed\.$" <<<"$could_not_run" &&
        [ "$(sed -n 2p <<<"$could_not_run")" = "Press Enter to close." ]'
check "no script host: the launcher waits for Enter" "it ended before Enter was sent" \
  test -e "$e2e/hold-flag.waiting"
check "no script host: the folder is gone" "a KavoriSetup folder is left" no_folder

# --- Script-policy notice ----------------------------------------------------------------------

notice() {
  echo "Group Policy on this server sets PowerShell's script policy to $1, which can stop this check and Kavori Setup, whose scripts are not signed. If the check stops below, clinic IT exempts Kavori from that policy on this server. Send Kavori this window's text."
}
# name | registry values, "scope:name:type:data" separated by ";" | policy named, or empty
policies=(
  "machine EnableScripts 0|HKLM:EnableScripts:REG_DWORD:0|Restricted"
  "machine EnableScripts 0 as QWORD|HKLM:EnableScripts:REG_QWORD:0|Restricted"
  "machine allsigned with spaces|HKLM:EnableScripts:REG_DWORD:1;HKLM:ExecutionPolicy:REG_SZ: allsigned |AllSigned"
  "machine RemoteSigned decides over user 0|HKLM:EnableScripts:REG_DWORD:1;HKLM:ExecutionPolicy:REG_SZ:RemoteSigned;HKCU:EnableScripts:REG_DWORD:0|"
  "user EnableScripts 0 alone|HKCU:EnableScripts:REG_DWORD:0|Restricted"
  "user AllSigned as expandable string|HKCU:EnableScripts:REG_DWORD:1;HKCU:ExecutionPolicy:REG_EXPAND_SZ:AllSigned|AllSigned"
  "machine EnableScripts as string, user 0|HKLM:EnableScripts:REG_SZ:0;HKCU:EnableScripts:REG_DWORD:0|Restricted"
)
for entry in "${policies[@]}"; do
  IFS='|' read -r name values policy <<<"$entry"
  reset_machine
  IFS=';' read -r -a items <<<"$values"
  for item in "${items[@]}"; do
    IFS=':' read -r scope value type data <<<"$item"
    key='HKLM\SOFTWARE\Policies\Microsoft\Windows\PowerShell'
    [ "$scope" = HKCU ] && key='HKCU\SOFTWARE\Policies\Microsoft\Windows\PowerShell'
    policy_written=1
    wine reg add "$key" /v "$value" /t "$type" /d "$data" /f >/dev/null 2>&1
  done
  run_launcher policy.log good.exe
  text=$(console_text "$e2e/policy.log")
  if [ -n "$policy" ]; then
    # The notice, then an empty line, then the script host's own output.
    check "policy $name: notice names $policy" "console: $(head -3 <<<"$text" | tr '\n' '|')" \
      eval 'grep -qxF -- "$(notice "$policy")" <<<"$text" &&
            [ "$(grep -xF -A1 -- "$(notice "$policy")" <<<"$text" | sed -n 2p)" = "" ]'
  else
    check "policy $name: no notice" "console: $(head -3 <<<"$text" | tr '\n' '|')" \
      eval '! grep -qF "Group Policy" <<<"$text"'
  fi
  check "policy $name: the check still runs" "exit code $code, $(record_count) records" \
    test "$code" -eq 0 -a "$(record_count)" -eq 1
done

# --- Two launchers at once -----------------------------------------------------------------------

reset_machine
export KAVORI_STANDIN_SLEEP_MS=4000
run_launcher two-a.log good.exe & first=$!
sleep 0.5
run_launcher two-b.log good.exe & second=$!
wait $first; code_a=$?
wait $second; code_b=$?
unset KAVORI_STANDIN_SLEEP_MS
folders=$(for r in "$records"/standin-*.txt; do
  sed -n 's/.*-File "C:\\Program Files\\\(KavoriSetup-[0-9]*\)\\.*/\1/p' "$r"; done | sort -u)
mutexes=$(grep -h '^mutex .* present$' "$records"/standin-*.txt 2>/dev/null | sort -u | wc -l)
check "two launchers: both exit code 0" "exit codes $code_a and $code_b" test "$code_a" -eq 0 -a "$code_b" -eq 0
check "two launchers: both ran their script host" "$(record_count) records" test "$(record_count)" -eq 2
check "two launchers: two different folders" "folders: $(tr '\n' ' ' <<<"$folders")" \
  test "$(wc -l <<<"$folders")" -eq 2
check "two launchers: two different mutexes, each present" "$mutexes present" test "$mutexes" -eq 2
check "two launchers: no folder left" "a KavoriSetup folder is left" no_folder

finish
