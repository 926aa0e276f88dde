#!/usr/bin/env bash
# Setup's scheduled-task lookups with their real bodies in the Windows PowerShell under Wine, where
# every CIM call fails at once: both end, both count the task as absent, and the script host ends
# after them (a lookup made on the script host's own runspace left it running until its limit).
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
# shellcheck source=tests/windows/wine.sh
. "$root/tests/windows/wine.sh"
out="$root/build/windows-task-lookup"
rm -rf "$out" && mkdir -p "$out"
bash "$root/tools/build-engine" >"$out/build.log" 2>&1 || abort "build-engine failed: $(tail -3 "$out/build.log")"
"$root/tools/wine-pwsh/run" --timeout 90 "$root/tests/windows/TaskLookup.ps1" >"$out/console.txt" 2>&1
code=$?
cat "$out/console.txt"
check "the script host ended after its task lookups" "exit code $code (124: still running at 90 s)" test "$code" -eq 0
for task in KavoriManagedSetup KavoriManagedUpdater; do
  check "the lookup of $task counts the task as absent" "$(grep "$task" "$out/console.txt")" \
    grep -q "^task lookup $task: exists False," "$out/console.txt"
done
finish
