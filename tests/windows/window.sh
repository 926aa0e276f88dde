#!/usr/bin/env bash
# The check's real window under Wine: Windows PowerShell 7 (tools/wine-pwsh) with -STA on an Xvfb
# display, WPF in software rendering, running sim/Start-SimCheck.ps1 for a green, an amber and a red
# sample clinic, so the window's background run reads the simulated server. For each it keeps
# build/window/{name}-reading.png and {name}-result.png, prints the time from the window appearing
# to the first screenshot and to the saved report (the card follows within one 500 ms poll), and
# closes the window with Esc (Close is the cancel button). A command, not part of a stage yet.
# In the same process, tests/windows/WindowTree.ps1 reads the window's automation tree once the
# card shows and prints one "ok"/"not ok" line per check (kept in build/window/{name}-tree.txt):
# the card's texts in the layout's order, the live regions, every visible control inside the
# window, no two visible controls overlapping. --plant alters the window in that process only (a
# wrong text, no live region on the card, an overlap) to see the checks fail; --dump adds the tree.
#
# After the result shot it presses Alt+C (Copy report) and opens Details for Kavori, keeping
# {name}-copied.png and {name}-details.png, and the tree is checked again in each state.
# --screen WxH sets the display (and so the work area), e.g. 800x600.
#
#   bash tests/windows/window.sh [--plant wrong-text|no-live-region|overlap] [--dump] [--screen WxH] [PROFILE ...]
#   (default profiles: typical-clinic clinic-group-sysadmin clinic-no-abel-database)
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
. "$root/tools/wine-pwsh/env.sh"
wine_pwsh_env
out="$root/build/window"
mkdir -p "$out"
plant="" dump="" screen=1280x900
while [ $# -gt 0 ]; do
  case "$1" in
    --plant) plant="$2"; shift 2;;
    --dump) dump=1; shift;;
    --screen) screen="$2"; shift 2;;
    *) break;;
  esac
done
case "$plant" in ''|wrong-text|no-live-region|overlap) ;; *) echo "window: no plant $plant" >&2; exit 2;; esac
export KAVORI_WINDOW_PLANT=$plant KAVORI_WINDOW_TREE_DUMP=$dump
profiles=("$@")
[ ${#profiles[@]} -gt 0 ] || profiles=(typical-clinic clinic-group-sysadmin clinic-no-abel-database)
for tool in Xvfb xdotool /usr/bin/import /usr/bin/python3; do
  command -v "$tool" >/dev/null || { echo "window: $tool is missing (tools/setup installs it)" >&2; exit 2; }
done

# WPF reads the files of the Fonts folder through DirectWrite, which Wine lists from the registry's
# Fonts key; with no font it ends the process. Software rendering: Xvfb has no GPU.
fonts="$WINEPREFIX/drive_c/windows/Fonts"
if [ ! -f "$fonts/segoeui-regular.ttf" ]; then
  /usr/bin/python3 "$root/tests/windows/window-fonts.py" "$fonts" || exit 1
  {
    printf 'Windows Registry Editor Version 5.00\r\n\r\n'
    printf '[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows NT\\CurrentVersion\\Fonts]\r\n'
    for f in "$fonts"/*.ttf; do b=$(basename "$f" .ttf); printf '"%s %s (TrueType)"="%s"\r\n' "${b%-*}" "${b#*-}" "${b}.ttf"; done
    printf '\r\n[HKEY_CURRENT_USER\\Software\\Microsoft\\Avalon.Graphics]\r\n"DisableHWAcceleration"=dword:00000001\r\n'
  } >"$out/window.reg"
  timeout 60 wine regedit /S "$(winpath "$out/window.reg")"
  timeout 60 wineserver -w 2>/dev/null
fi

display=:$((90 + RANDOM % 9))
Xvfb "$display" -screen 0 "${screen}x24" -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null' EXIT
sleep 1
export DISPLAY=$display

ms() { date +%s%3N; }
failed=0
for name in "${profiles[@]}"; do
  desktop="$out/$name-desktop"
  rm -rf "$desktop" && mkdir -p "$desktop"
  export KAVORI_WINDOW_PROFILE KAVORI_WINDOW_DESKTOP KAVORI_WINDOW_START KAVORI_WINDOW_TREE KAVORI_WINDOW_TREE_SCRIPT
  rm -f "$out/$name-tree.txt"
  KAVORI_WINDOW_TREE=$(winpath "$out/$name-tree.txt")
  KAVORI_WINDOW_TREE_SCRIPT=$(winpath "$root/tests/windows/WindowTree.ps1")
  KAVORI_WINDOW_PROFILE=$(winpath "$root/sim/profiles/$name.json")
  KAVORI_WINDOW_DESKTOP=$(winpath "$desktop")
  KAVORI_WINDOW_START=$(winpath "$root/sim/Start-SimCheck.ps1")
  printf '. $env:KAVORI_WINDOW_TREE_SCRIPT\n& $env:KAVORI_WINDOW_START -ProfilePath $env:KAVORI_WINDOW_PROFILE -Desktop $env:KAVORI_WINDOW_DESKTOP\n' >"$out/run.ps1"
  started=$(ms)
  "$root/tools/wine-pwsh/run" --timeout 240 --sta "$out/run.ps1" >"$out/$name-console.txt" 2>&1 &
  run=$!
  window="" appeared="" shot="" saved=""
  while kill -0 $run 2>/dev/null; do
    if [ -z "$window" ]; then
      window=$(xdotool search --name '^Kavori Server Check$' 2>/dev/null | head -1)
      [ -n "$window" ] && appeared=$(ms)
    elif [ -z "$shot" ]; then
      sleep 0.5; /usr/bin/import -window root "$out/$name-reading.png"; shot=$(ms)
    elif [ -z "$saved" ] && ls "$desktop"/kavori-server-check-*.txt >/dev/null 2>&1; then
      saved=$(ms)
      sleep 2; /usr/bin/import -window root "$out/$name-result.png"
      # Copy report by its access key, then Details for Kavori opened with a click on its header,
      # whose place on the screen the tree's round for the card wrote down ("@ details X Y").
      xdotool key --window "$window" alt+c 2>/dev/null || true
      sleep 1.5; /usr/bin/import -window root "$out/$name-copied.png"
      at=$(tr -d '\r' <"$out/$name-tree.txt" 2>/dev/null | sed -n 's/^@ details \([0-9]*\) \([0-9]*\)$/\1 \2/p' | head -1)
      if [ -n "$at" ]; then
        # shellcheck disable=SC2086 # two numbers
        xdotool mousemove $at click 1 2>/dev/null || true
        sleep 1.5; /usr/bin/import -window root "$out/$name-details.png"
      fi
      xdotool key --window "$window" Escape 2>/dev/null || true
    fi
    sleep 0.2
  done
  wait $run; code=$?
  if [ -z "$window" ] || [ -z "$saved" ] || [ $code -ne 0 ]; then
    echo "FAIL $name: window=${window:-none} report=${saved:-none} exit=$code (build/window/$name-console.txt)"
    failed=$((failed + 1))
  else
    echo "ok   $name: window after $((appeared - started)) ms; reading shot at +$((shot - appeared)) ms; report saved at +$((saved - appeared)) ms"
  fi
  if [ ! -s "$out/$name-tree.txt" ]; then
    echo "FAIL $name: no automation-tree checks ran (build/window/$name-console.txt)"
    failed=$((failed + 1))
  else
    tr -d '\r' <"$out/$name-tree.txt" | grep -v '^@' | sed "s/^/     $name: /"
    grep -q '^not ok' "$out/$name-tree.txt" && failed=$((failed + 1))
  fi
done
[ $failed -eq 0 ]
