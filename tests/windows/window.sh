#!/usr/bin/env bash
# The check's real window under Wine: Windows PowerShell 7 (tools/wine-pwsh) with -STA on an Xvfb
# display, WPF in software rendering, running sim/Start-SimCheck.ps1 for a green, an amber and a red
# sample clinic, so the window's background run reads the simulated server. For each it keeps
# build/window/{name}-reading.png and {name}-result.png, then presses Alt+C (Copy report) and opens
# Details for Kavori, keeping {name}-copied.png and {name}-details.png, and closes the window with
# Esc (Close is the cancel button). The report saved must carry the level the name says.
#
# In the same process, tests/windows/WindowTree.ps1 reads the window's automation tree once the
# card shows, after Copy report and with Details open, and prints one "ok"/"not ok" line per check
# (kept in build/window/{name}-tree.txt): the card's texts in the layout's order, the live regions,
# every visible control inside the window, no two visible controls overlapping; with the card
# showing it also plants a fault for each check and sees that check fail. It times the window's
# first paint, the console declarations' compile (which runs on the window's thread after the first
# paint, so the reading state is on screen meanwhile) and the card from the window's Loaded event.
#
# --screen WxH sets the display (and so the work area); away from 1280x900 the files' names end in
# -WxH. --plant leaves one fault in place for the whole run (wrong-text, no-live-region, overlap,
# outside), to look at; --dump adds the tree. Prints "RESULT <passed> <failed>" for tools/test.
#
#   bash tests/windows/window.sh [--plant NAME] [--dump] [--screen WxH] [[LEVEL=]PROFILE ...]
#   (default: green=typical-clinic amber=clinic-group-sysadmin red=clinic-no-abel-database)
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
case "$plant" in ''|wrong-text|no-live-region|overlap|outside) ;; *) echo "window: no plant $plant" >&2; exit 2;; esac
export KAVORI_WINDOW_PLANT=$plant KAVORI_WINDOW_TREE_DUMP=$dump
runs=("$@")
[ ${#runs[@]} -gt 0 ] || runs=(green=typical-clinic amber=clinic-group-sysadmin red=clinic-no-abel-database)
suffix=""
[ "$screen" = 1280x900 ] || suffix="-$screen"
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

# A display of its own: Xvfb picks a free number and writes it on descriptor 3 once it listens, so
# a second run at the same time (or a stale server) never shares a screen with this one.
displayfd=$(mktemp)
Xvfb -displayfd 3 -screen 0 "${screen}x24" -nolisten tcp 3>"$displayfd" >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null; rm -f "$displayfd"' EXIT
for _ in $(seq 100); do [ -s "$displayfd" ] && break; sleep 0.1; done
display=$(tr -dc 0-9 <"$displayfd")
[ -n "$display" ] || { echo "window: Xvfb did not start"; echo "RESULT 0 1"; exit 1; }
export DISPLAY=:$display

ms() { date +%s%3N; }
passed=0 failed=0
for run_name in "${runs[@]}"; do
  profile=${run_name#*=} level=""
  case "$run_name" in *=*) level=${run_name%%=*};; esac
  name=${level:-$profile}$suffix
  desktop="$out/$name-desktop"
  rm -rf "$desktop" && mkdir -p "$desktop"
  export KAVORI_WINDOW_PROFILE KAVORI_WINDOW_DESKTOP KAVORI_WINDOW_START KAVORI_WINDOW_TREE KAVORI_WINDOW_TREE_SCRIPT
  rm -f "$out/$name-tree.txt"
  KAVORI_WINDOW_TREE=$(winpath "$out/$name-tree.txt")
  KAVORI_WINDOW_TREE_SCRIPT=$(winpath "$root/tests/windows/WindowTree.ps1")
  KAVORI_WINDOW_PROFILE=$(winpath "$root/sim/profiles/$profile.json")
  KAVORI_WINDOW_DESKTOP=$(winpath "$desktop")
  KAVORI_WINDOW_START=$(winpath "$root/sim/Start-SimCheck.ps1")
  printf '. $env:KAVORI_WINDOW_TREE_SCRIPT\n& $env:KAVORI_WINDOW_START -ProfilePath $env:KAVORI_WINDOW_PROFILE -Desktop $env:KAVORI_WINDOW_DESKTOP\n' >"$out/$name-run.ps1"
  started=$(ms)
  "$root/tools/wine-pwsh/run" --timeout 240 --sta "$out/$name-run.ps1" >"$out/$name-console.txt" 2>&1 &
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
  tree=$(tr -d '\r' <"$out/$name-tree.txt" 2>/dev/null)
  painted=$(sed -n 's/^@ painted //p' <<<"$tree" | head -1)
  card=$(sed -n 's/^@ card //p' <<<"$tree" | head -1)
  compiled=$(sed -n 's/^@ compiled //p' <<<"$tree" | head -1)
  if [ -z "$window" ] || [ -z "$saved" ] || [ $code -ne 0 ]; then
    echo "not ok $name ($profile): window=${window:-none} report=${saved:-none} exit=$code (build/window/$name-console.txt)"
    failed=$((failed + 1))
  else
    echo "ok     $name ($profile): window after $((appeared - started)) ms; from its Loaded event: first paint ${painted:-?} ms, console declarations compiled by ${compiled:-?} ms, card ${card:-?} ms; report saved at +$((saved - appeared)) ms"
    passed=$((passed + 1))
  fi
  if [ -n "$level" ]; then
    report=$(ls "$desktop"/kavori-server-check-*.txt 2>/dev/null | head -1)
    if [ -n "$report" ] && grep -qx "install=$level.*" <(tr -d '\r' <"$report"); then
      echo "ok     $name: the report says install=$level"; passed=$((passed + 1))
    else
      echo "not ok $name: the report does not say install=$level"; failed=$((failed + 1))
    fi
  fi
  if [ -z "$tree" ]; then
    echo "not ok $name: no automation-tree checks ran (build/window/$name-console.txt)"
    failed=$((failed + 1))
  else
    grep -v '^@' <<<"$tree" | sed "s/^/       $name: /"
    passed=$((passed + $(grep -c '^ok ' <<<"$tree")))
    failed=$((failed + $(grep -c '^not ok ' <<<"$tree")))
  fi
done
echo "RESULT $passed $failed"
[ $failed -eq 0 ]
