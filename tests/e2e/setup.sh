#!/usr/bin/env bash
# End-to-end tests of the launcher built in setup mode, under Wine, in the same prefix as the
# check's tests (build/e2e/prefix) with the stand-in powershell.exe (tools/standin). Setup's own
# files are not in this repository: the packages carry small stand-in files of the right names,
# a bootstrap file and a release policy whose keys are the test keys under tests/data/keys.
#
# Prints "ok NAME" or "FAIL NAME: why" per check and ends with "RESULT <passed> <failed>".
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
e2e="$root/build/e2e"
work="$e2e/setup"
mkdir -p "$work"

export WINEPREFIX="$e2e/prefix" WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;powershell.exe=n"
unset DISPLAY WAYLAND_DISPLAY

drive_c="$WINEPREFIX/drive_c"
program_files="$drive_c/Program Files"
records="$work/records"
export KAVORI_STANDIN_RECORD="Z:${records//\//\\}"
launcher_dir_win='C:\kavori-setup'
launcher_dir="$drive_c/kavori-setup"
required=(Setup.ps1 Managed.psm1 Invoke-Agent.ps1 Invoke-RepairRun.ps1 Invoke-FreshRun.ps1
  Invoke-Writeback.ps1 Writeback.psm1 WritebackDatabase.psm1 WritebackConsole.psm1
  payload/kavori-daemon.exe payload/kavori-updater.exe payload/validator/python/python.exe
  payload/validator/validate_spool.py)

logs="$work"
# shellcheck source=tests/e2e/harness.sh
. "$root/tests/e2e/harness.sh"
# shellcheck source=tests/e2e/planted-dlls.sh
. "$root/tests/e2e/planted-dlls.sh"

# --- The prefix, the stand-in and the packages ----------------------------------------------

if [ ! -f "$WINEPREFIX/system.reg" ]; then
  wineboot -i >/dev/null 2>&1 || abort "the Wine prefix could not be created"
fi
wineserver -p 2>/dev/null
"$root/tools/standin/build" "$e2e/powershell.exe" || abort "the stand-in powershell.exe did not build"
mkdir -p "$drive_c/windows/system32/WindowsPowerShell/v1.0" "$launcher_dir"
cp "$e2e/powershell.exe" "$drive_c/windows/system32/WindowsPowerShell/v1.0/powershell.exe"
wine reg add 'HKCU\Software\Wine\Debug' /v RelayInclude /t REG_SZ /d user32.MessageBoxW /f >/dev/null 2>&1

pkg="$work/packages"
rm -rf "$pkg"
mkdir -p "$pkg/good"
for name in "${required[@]}"; do
  mkdir -p "$(dirname "$pkg/good/$name")"
  printf '\xef\xbb\xbf# stand-in for %s\r\n\0\xff\n' "$name" > "$pkg/good/$name"
done
# policy NAME KEY-ID=KEY-FILE...: a sound pilot release policy with these keys.
policy() {
  local out="$pkg/$1"; shift
  python3 - "$root/tests/data/keys" "$out" "$@" <<'PY'
import json, os, sys
keys_dir, out, *pairs = sys.argv[1:]
keys = {}
for pair in pairs:
    key_id, name = pair.split("=")
    keys[key_id] = open(os.path.join(keys_dir, name + ".pem")).read()
json.dump({"minimum_sequence": 1, "keys": keys,
           "allowed_origin": "https://releases.kavori.com",
           "feed_url": "https://releases.kavori.com/pilot/feed.json",
           "publisher_thumbprints": [], "local_test": False,
           "executable_trust": "manifest_sha256", "channel": "pilot"}, open(out, "w"), indent=2)
PY
}
printf '{"api_origin": "https://api.kavori.com", "local_test": false}\n' > "$pkg/bootstrap.json"
policy sound.json program-kms-1=rsa3072-a program-op-1=rsa3072-b
policy weak.json program-kms-1=rsa3072-a program-op-1=rsa2048
policy even.json program-kms-1=rsa3072-b program-op-1=rsa3072-exp2

build() {  # build NAME OPTION...: builds $launcher_dir/NAME.exe in setup mode
  local name="$1"; shift
  "$root/deploy/managed/build-pilot" "$@" --bootstrap "$pkg/bootstrap.json" \
    --out "$launcher_dir/$name.exe" >"$work/build-$name.log" 2>&1
}
build good --assets "$pkg/good" --policy "$pkg/sound.json" \
  --dashboard-url 'https://app.kavori.com/clinics?welcome=1' ||
  abort "build-pilot failed for the setup package: $(tail -5 "$work/build-good.log")"
cp "$root/build/setup-package/assets/payload/package.json" "$pkg/good.json"
# The same program with plain imports of bcrypt and crypt32, and without the embedded manifest
# (build targets for the DLL tests only), built now, while the build folder holds the good package:
# a package refused before its policy is read would never load crypt32.
plain_ok=1
flock "$root/build/.build-pilot.lock" cmake --build "$root/build/windows-setup" \
  --target kavori-check-plain-imports kavori-check-no-manifest >"$work/build-plain-imports.log" 2>&1 &&
  cp "$root/build/windows-setup/kavori-check-plain-imports.exe" "$launcher_dir/plain-imports.exe" &&
  cp "$root/build/windows-setup/kavori-check-no-manifest.exe" "$launcher_dir/no-manifest.exe" ||
  plain_ok=0
cp "$pkg/sound.json" "$pkg/good/payload/updater.json"
cp "$pkg/bootstrap.json" "$pkg/good/payload/bootstrap.json"
# The same manifest over a file changed after it was written.
cp -r "$pkg/good" "$pkg/tampered"
printf 'changed after the manifest was written\r\n' >> "$pkg/tampered/Invoke-Writeback.ps1"
# Packages the launcher refuses, built as they are for the tests of its refusals.
build tampered --assets "$pkg/tampered" --manifest "$pkg/good.json" --refused-test-package ||
  abort "build-pilot failed for the tampered package: $(tail -5 "$work/build-tampered.log")"
build weak-key --assets "$pkg/good" --policy "$pkg/weak.json" --dashboard-url 'https://app.kavori.com/' \
  --refused-test-package ||
  abort "build-pilot failed for the weak-key package: $(tail -5 "$work/build-weak-key.log")"
build even-exponent --assets "$pkg/good" --policy "$pkg/even.json" \
  --dashboard-url 'https://app.kavori.com/' --refused-test-package ||
  abort "build-pilot failed for the even-exponent package: $(tail -5 "$work/build-even-exponent.log")"
# The good package with one file added.
long_name="payload/$(printf 'x%.0s' $(seq 1 212))"  # 220 characters
with_file() {  # with_file NAME FILE: builds NAME.exe from the good package and FILE
  rm -rf "$pkg/$1"
  cp -r "$pkg/good" "$pkg/$1"
  mkdir -p "$(dirname "$pkg/$1/$2")"
  printf 'x\r\n' >"$pkg/$1/$2"
  build "$1" --assets "$pkg/$1" --policy "$pkg/sound.json" --dashboard-url 'https://app.kavori.com/' \
    --refused-test-package ||
    abort "build-pilot failed for package $1: $(tail -5 "$work/build-$1.log")"
}
with_file file-like-folder Payload
with_file manifest-twin payload/Package.json
with_file long-name "$long_name"

# --- build-pilot refuses names the launcher would refuse -------------------------------------

# name | a file added to the good package | build-pilot's message
bad_names=(
  "device name|con.txt|invalid package path: con.txt"
  "trailing dot|Extra/notes.|invalid package path: Extra/notes."
  "name with a space|Extra/my notes.txt|invalid package path: Extra/my notes.txt"
  "letter-case twin of a required file|setup.ps1|duplicate package path: setup.ps1"
  "letter-case twin in a folder|PAYLOAD/kavori-daemon.exe|duplicate package path: payload/kavori-daemon.exe"
  "a file named like the payload folder|Payload|duplicate package path: Payload"
  "a file named like a later file's folder|Payload/Validator|duplicate package path: payload/validator/python/python.exe"
  "the manifest's own path in another case|payload/Package.json|duplicate package path: payload/Package.json"
  "a name past Windows' plain path limit|$long_name|invalid package path: $long_name"
)
for entry in "${bad_names[@]}"; do
  IFS='|' read -r name file message <<<"$entry"
  rm -rf "$pkg/bad-name"
  cp -r "$pkg/good" "$pkg/bad-name"
  mkdir -p "$(dirname "$pkg/bad-name/$file")"
  printf 'x\r\n' >"$pkg/bad-name/$file"
  rm -f "$launcher_dir/bad-name.exe"
  build bad-name --assets "$pkg/bad-name" --policy "$pkg/sound.json" \
    --dashboard-url 'https://app.kavori.com/'
  code=$?
  check "build-pilot, $name: refused" "exit code $code" test "$code" -ne 0
  check "build-pilot, $name: the launcher's message" "got: $(tail -1 "$work/build-bad-name.log")" \
    test "$(tail -1 "$work/build-bad-name.log")" = "build-pilot: $message"
  check "build-pilot, $name: no executable" "bad-name.exe exists" test ! -e "$launcher_dir/bad-name.exe"
done
# A release policy the launcher refuses (an even exponent has no inverse) is refused here too.
rm -f "$launcher_dir/bad-policy.exe"
build bad-policy --assets "$pkg/good" --policy "$pkg/even.json" --dashboard-url 'https://app.kavori.com/'
code=$?
message="invalid pilot automatic update policy: pilot signing key has an unusable exponent"
check "build-pilot, an even exponent: refused" "exit code $code" test "$code" -ne 0
check "build-pilot, an even exponent: the launcher's message" "got: $(tail -1 "$work/build-bad-policy.log")" \
  test "$(tail -1 "$work/build-bad-policy.log")" = "build-pilot: $message"
check "build-pilot, an even exponent: no executable" "bad-policy.exe exists" \
  test ! -e "$launcher_dir/bad-policy.exe"

# --- Running the launcher --------------------------------------------------------------------

reset_machine() { rm -rf "$program_files"/KavoriSetup-* "$records"; mkdir -p "$records"; }

enter_feeder() {  # sends Enter once the launcher asks for it and has had a moment to read
  local log="$1"
  await_console "$log" "Press Enter to close." || true
  # The prompt is written just before the console read starts on its own thread; Wine's console
  # on a pseudo-terminal was seen to lose a key sent in between. A person reads the prompt first.
  sleep 1
  printf '\r'
  exec sleep 30
}
error_box() { echo "$1|Kavori Setup|00000010"; }
the_record() { find "$records" -name 'standin-*.txt' | head -1; }
expected_files() {  # the package's files and the manifest, as the stand-in lists them
  local name
  for name in "${required[@]}" payload/bootstrap.json payload/updater.json; do
    echo "file ${name//\//\\} $(sha256sum < "$pkg/good/$name" | cut -d' ' -f1)"
  done
  echo "file payload\\package.json $(sha256sum < "$pkg/good.json" | cut -d' ' -f1)"
}

# --- Refusals: nothing extracted, nothing run, one box ----------------------------------------

# name | exe | the box's text | arguments
refusals=(
  "unknown argument|good|Kavori Setup takes no arguments except -WriteBack on, off, status or limits.|-WriteBack maybe"
  "/WriteBack|good|Kavori Setup takes no arguments except -WriteBack on, off, status or limits.|/WriteBack on"
  "tampered package|tampered|package integrity check failed|"
  "2048-bit policy key|weak-key|invalid pilot automatic update policy: RSA key too small|"
  "even exponent in the policy|even-exponent|invalid pilot automatic update policy: pilot signing key has an unusable exponent|"
  "a file named like the payload folder|file-like-folder|duplicate package path|"
  "the manifest's own path in another case|manifest-twin|duplicate package path|"
  "a name past Windows' plain path limit|long-name|invalid package path|"
)
for entry in "${refusals[@]}"; do
  IFS='|' read -r name exe message args <<<"$entry"
  reset_machine
  read -r -a argv <<<"$args"
  run_launcher refused.log "$exe.exe" "${argv[@]}"
  check "$name: exit code 1" "exit code $code" test "$code" -eq 1
  boxes=$(error_boxes "$work/refused.log")
  check "$name: one error box, \"$message\"" "boxes: $boxes" test "$boxes" = "$(error_box "$message")"
  check "$name: nothing extracted" "a KavoriSetup folder exists" no_folder
  check "$name: the script host did not run" "$(record_count) records" test "$(record_count)" -eq 0
done

# --- -WriteBack ON: the write-back script in the launcher's console ---------------------------

reset_machine
export KAVORI_STANDIN_EXIT=1
# The person's .NET profiler and module path, which the script host must not take.
export COR_ENABLE_PROFILING=1 COR_PROFILER_PATH='C:\kavori-setup\profiler.dll' \
  COMPlus_EnableDiagnostics=1 PSModulePath='C:\users\it\Documents\WindowsPowerShell\Modules'
feeder=enter_feeder
run_launcher writeback.log good.exe -WriteBack ON
feeder=idle_feeder
unset KAVORI_STANDIN_EXIT COR_ENABLE_PROFILING COR_PROFILER_PATH COMPlus_EnableDiagnostics PSModulePath
record=$(the_record)
cmdline=$([ -n "$record" ] && record_value "$record" cmdline)
folder_win=$(sed -n 's/.*-File "\(C:\\Program Files\\KavoriSetup-[0-9]*\)\\Invoke-Writeback.ps1".*/\1/p' <<<"$cmdline")
check "write-back: exit code 0, no box" "exit code $code, boxes: $(error_boxes "$work/writeback.log")" \
  eval 'test "$code" -eq 0 && test -z "$(error_boxes "$work/writeback.log")"'
check "write-back: Invoke-Writeback.ps1 -Command on, without -STA" "got: $cmdline" \
  test -n "$folder_win" -a "$cmdline" = "C:\\windows\\system32\\WindowsPowerShell\\v1.0\\powershell.exe -NoProfile -ExecutionPolicy Bypass -File \"$folder_win\\Invoke-Writeback.ps1\" -Command on -InstallerFolder $launcher_dir_win"
check "write-back: the folder mutex exists while it runs" "$(grep -s '^mutex' "$record")" \
  grep -qsxF "mutex Global\\KavoriSetupFolder-${folder_win##*\\} present" "$record"
actual=$(grep -s '^file ' "$record" | LC_ALL=C sort)
check "write-back: the package extracted byte for byte" "got: $(tr '\n' ';' <<<"$actual")" \
  test "$actual" = "$(expected_files | LC_ALL=C sort)"
check "write-back: the script's own output in the launcher's console" "not in the console" \
  console_has "$work/writeback.log" "stand-in powershell: ran in C:\\Program Files\\KavoriSetup-"
text=$(console_text "$work/writeback.log")
check "write-back: after exit code 1 only \"Press Enter to close.\"" "console: $(tr '\n' '|' <<<"$text")" \
  eval '[ "$(grep -v "^stand-in powershell" <<<"$text" | grep -v "^$")" = "Press Enter to close." ]'
runtime_entries=$(grep -siE '^env (cor_|complus_)' "$record")
check "write-back: no .NET profiler or runtime setting of the person's" \
  "entries: $(tr '\n' ';' <<<"$runtime_entries")" test -z "$runtime_entries"
module_path=$(grep -si '^env psmodulepath=' "$record")
check "write-back: the module path names the system's module folders only" \
  "entries: $(tr '\n' ';' <<<"$module_path")" \
  test "$module_path" = 'env PSModulePath=C:\windows\system32\WindowsPowerShell\v1.0\Modules;C:\Program Files\WindowsPowerShell\Modules'
check "write-back: no KAVORI_CHECK_LAUNCHER passed on" "the record has one" \
  eval '! grep -qi "^env kavori_check_launcher=" "$record"'
check "write-back: the folder is gone" "a KavoriSetup folder is left" no_folder

# --- Windows logs off while the write-back command runs ---------------------------------------

# The write-back console is held after every command, but not after the session's end.
reset_machine
session_flags="$work/session-flag"
run_at_session_end writeback-end-session.log good.exe -WriteBack status
check_session_end "write-back, session end" "$work/writeback-end-session.log"

# --- No arguments: Setup.ps1 hidden, with -STA, after the sweep -------------------------------

reset_machine
mkdir -p "$program_files/KavoriSetup-77/payload" "$program_files/KavoriSetup-78"
printf 'left behind' > "$program_files/KavoriSetup-77/payload/x.txt"
touch -d '8 days ago' "$program_files/KavoriSetup-77"
touch -d '6 days ago' "$program_files/KavoriSetup-78"
# An old look-alike, which Windows would read as the young folder beside it.
mkdir -p "$program_files/KavoriSetup-79." "$program_files/KavoriSetup-79"
touch -d '8 days ago' "$program_files/KavoriSetup-79."
touch -d '6 days ago' "$program_files/KavoriSetup-79"
run_launcher setup.log good.exe
record=$(the_record)
cmdline=$([ -n "$record" ] && record_value "$record" cmdline)
folder_win=$(sed -n 's/.*-File "\(C:\\Program Files\\KavoriSetup-[0-9]*\)\\Setup.ps1".*/\1/p' <<<"$cmdline")
check "Setup: exit code 0, no box" "exit code $code, boxes: $(error_boxes "$work/setup.log")" \
  eval 'test "$code" -eq 0 && test -z "$(error_boxes "$work/setup.log")"'
check "Setup: Setup.ps1 with -STA and the launcher's folder" "got: $cmdline" \
  test -n "$folder_win" -a "$cmdline" = "C:\\windows\\system32\\WindowsPowerShell\\v1.0\\powershell.exe -NoProfile -STA -ExecutionPolicy Bypass -File \"$folder_win\\Setup.ps1\" -InstallerFolder $launcher_dir_win"
actual=$(grep -s '^file ' "$record" | LC_ALL=C sort)
check "Setup: the package extracted byte for byte" "got: $(tr '\n' ';' <<<"$actual")" \
  test "$actual" = "$(expected_files | LC_ALL=C sort)"
check "Setup: no console, its output goes nowhere" "the console shows it" \
  eval '! console_has "$work/setup.log" "stand-in powershell"'
check "Setup: the 8-day-old folder was swept" "KavoriSetup-77 is left" test ! -e "$program_files/KavoriSetup-77"
check "Setup: the 6-day-old folder stays" "KavoriSetup-78 is gone" test -d "$program_files/KavoriSetup-78"
check "Setup: its own folder is gone" "${folder_win##*\\} is left" test ! -e "$program_files/${folder_win##*\\}"
check "Setup: the young folder beside an old look-alike stays" "KavoriSetup-79 is gone" \
  test -d "$program_files/KavoriSetup-79"

# --- DLLs come from the system folder only ----------------------------------------------------

check "exe imports only KnownDLLs directly" "imports: $(static_imports "$launcher_dir/good.exe")" \
  only_known_dlls "$launcher_dir/good.exe"
check "the copies with plain imports and without a manifest build" \
  "$(tail -5 "$work/build-plain-imports.log")" test "$plain_ok" -eq 1
if plant_dlls "$launcher_dir"; then
  reset_machine
  run_planted planted-good.log good.exe
  check "planted DLLs: Setup's launcher loads neither" \
    "it loaded: $(planted_loaded planted-good.log)" test -z "$(planted_loaded planted-good.log)"
  check "planted DLLs: Setup runs as ever (keys and SHA-256 read)" \
    "exit code $code, $(record_count) records, boxes: $(error_boxes "$work/planted-good.log")" \
    test "$code" -eq 0 -a "$(record_count)" -eq 1
  if [ "$plain_ok" -eq 1 ]; then
    reset_machine
    run_planted planted-plain.log plain-imports.exe
    check "planted DLLs: the copy with plain imports loads both planted DLLs" \
      "it loaded: $(planted_loaded planted-plain.log)" \
      test "$(planted_loaded planted-plain.log)" = "bcrypt.dll crypt32.dll"
  fi
  # And a manifest file beside the executable that names both DLLs.
  plant_manifest "$launcher_dir" good.exe
  reset_machine
  run_planted planted-manifest.log good.exe
  check "planted manifest: Setup's launcher loads neither DLL" \
    "it loaded: $(planted_loaded planted-manifest.log)" test -z "$(planted_loaded planted-manifest.log)"
  check "planted manifest: Setup runs as ever" \
    "exit code $code, $(record_count) records, boxes: $(error_boxes "$work/planted-manifest.log")" \
    test "$code" -eq 0 -a "$(record_count)" -eq 1
  if [ "$plain_ok" -eq 1 ]; then
    # The planted bcrypt.dll fails every call, so the package's digests fail before the policy's
    # keys are read with crypt32: a second run redirects crypt32.dll alone.
    plant_manifest "$launcher_dir" no-manifest.exe
    reset_machine
    run_planted planted-no-manifest.log no-manifest.exe
    check "planted manifest: the copy without an embedded manifest loads the planted bcrypt.dll" \
      "it loaded: $(planted_loaded planted-no-manifest.log)" \
      test "$(planted_loaded planted-no-manifest.log)" = "bcrypt.dll"
    plant_manifest "$launcher_dir" no-manifest.exe crypt32.dll
    reset_machine
    run_planted planted-no-manifest-crypt32.log no-manifest.exe
    check "planted manifest: the copy without an embedded manifest loads the planted crypt32.dll" \
      "it loaded: $(planted_loaded planted-no-manifest-crypt32.log)" \
      test "$(planted_loaded planted-no-manifest-crypt32.log)" = "crypt32.dll"
  fi
else
  check "planted DLLs build" "the compiler failed" false
fi
rm -f "$launcher_dir/bcrypt.dll" "$launcher_dir/crypt32.dll" "$launcher_dir"/*.exe.manifest

for exit_code in 3 1; do
  reset_machine
  export KAVORI_STANDIN_EXIT=$exit_code
  run_launcher setup-exit.log good.exe
  unset KAVORI_STANDIN_EXIT
  boxes=$(error_boxes "$work/setup-exit.log")
  if [ "$exit_code" -eq 3 ]; then
    check "Setup exits 3: exit code 0 and no box" "exit code $code, boxes: $boxes" \
      test "$code" -eq 0 -a -z "$boxes"
  else
    check "Setup exits 1: the box sends the person back to Setup" "exit code $code, boxes: $boxes" \
      test "$code" -eq 1 -a "$boxes" = "$(error_box "Open Kavori Setup again to see the result.")"
  fi
  check "Setup exits $exit_code: the folder is gone" "a KavoriSetup folder is left" no_folder
done

finish
