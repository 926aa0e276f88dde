#!/usr/bin/env bash
# The check's real window under Wine: Windows PowerShell 7 (tools/wine-pwsh) with -STA on an Xvfb
# display, WPF in software rendering, running sim/Start-SimCheck.ps1 for a green, an amber and a red
# sample clinic, so the window's background run reads the simulated server. Each run drives the
# window through its states and must reach each within its time limit, or fails naming it: the
# reading state, the result card, the notice after Copy report (pressed by Alt+C) and Details for
# Kavori (opened by a click on its header); then it closes the window with Esc (Close is the cancel
# button). The report saved must carry the level the name says.
#
# In the same process, tests/windows/WindowTree.ps1 reads the window's automation tree in each state
# and prints one "ok"/"not ok" line per check (kept in build/window/{name}-tree.txt): the card's
# texts in the layout's order, the live regions, every visible control inside the window, no two
# visible controls overlapping, the window on the work area where and as large as the layout's rule
# puts it, and after Copy report its notice and the saved report's text on the clipboard; in the
# state where each check is judged it plants a fault for it and sees it fail. Once a state's checks
# are done the tree says so ("@ shown"), with a rectangle of the screen and the colour the state
# puts there; only then is the state's screenshot taken (build/window/{name}-{reading,result,copied,
# details}.png), and tests/windows/window-shot.py must find that colour there and the rectangle
# changed from the earlier states' pictures. The tree also times the window's first paint, the
# console declarations' compile (which runs on the window's thread after the first paint, so the
# reading state is on screen meanwhile) and the card from the window's Loaded event.
#
# --screen WxH sets the display (and so the work area); away from 1280x900 the files' names end in
# -WxH. --plant leaves a fault in place for the whole run, to look at, and may be given more than
# once: one of the tree's (wrong-text, no-live-region, overlap, outside, off-screen, off-centre,
# wrong-size, wrong-sidebar, other-display, wrong-notice, clipboard-kept); no-copy-handler or
# size-kept, made in a copy of the package under build/window/planted (Copy report's click handler
# removed; the window kept at 900x720 on any screen); details-missed (the click meant for Details
# for Kavori lands 80 pixels above its header). tests/windows/window-plants.sh runs the last three
# together and requires the run to fail naming each. --dump adds the tree. Prints
# "RESULT <passed> <failed>" for tools/test.
#
#   bash tests/windows/window.sh [--plant NAME]... [--dump] [--screen WxH] [[LEVEL=]PROFILE ...]
#   (default: green=typical-clinic amber=clinic-group-sysadmin red=clinic-no-abel-database)
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
. "$root/tools/wine-pwsh/env.sh"
wine_pwsh_env
out="$root/build/window"
mkdir -p "$out"
tree_plant="" package_plants=() miss=0 planted=0 dump="" screen=1280x900
while [ $# -gt 0 ]; do
  case "$1" in
    --plant)
      case "$2" in
        wrong-text|no-live-region|overlap|outside|off-screen|off-centre|wrong-size|wrong-sidebar|other-display|wrong-notice|clipboard-kept)
          [ -z "$tree_plant" ] || { echo "window: one of the tree's plants at a time" >&2; exit 2; }
          tree_plant=$2;;
        no-copy-handler|size-kept) package_plants+=("$2");;
        details-missed) miss=1;;
        *) echo "window: no plant $2" >&2; exit 2;;
      esac
      planted=1; shift 2;;
    --dump) dump=1; shift;;
    --screen) screen="$2"; shift 2;;
    *) break;;
  esac
done
export KAVORI_WINDOW_PLANT=$tree_plant KAVORI_WINDOW_TREE_DUMP=$dump KAVORI_WINDOW_SCREEN=$screen
runs=("$@")
[ ${#runs[@]} -gt 0 ] || runs=(green=typical-clinic amber=clinic-group-sysadmin red=clinic-no-abel-database)
suffix=""
[ "$screen" = 1280x900 ] || suffix="-$screen"
for tool in Xvfb xdotool /usr/bin/import /usr/bin/convert /usr/bin/identify /usr/bin/python3; do
  command -v "$tool" >/dev/null || { echo "window: $tool is missing (tools/setup installs it)" >&2; exit 2; }
done
# How long each state may take to show: the card comes after the whole check (up to about two
# minutes on a server, seconds on the simulated one); the reading state with the first frame; the
# notice and Details for Kavori answer a key and a click at once. The tree's checks of a state (with
# its plants, several passes over the tree) then get a limit of their own.
limit_window=120 limit_reading=30 limit_card=180 limit_step=10 limit_checks=90

# Setup's findings read the package manifest, which the package build writes; the launcher's
# end-to-end stage has built it when the whole test command runs.
if [ ! -f "$root/assets/payload/package.json" ]; then
  "$root/deploy/managed/build-pilot" --check-only >/dev/null || { echo "window: the package build failed"; echo "RESULT 0 1"; exit 1; }
fi
package="$root/assets"
if [ ${#package_plants[@]} -gt 0 ]; then
  # A copy of the package with the faults planted in its window script; the product's file is never
  # touched. An edit that finds nothing to change stops the run rather than pass unplanted.
  package="$out/planted"
  rm -rf "$package" && cp -r "$root/assets" "$package" || exit 2
  for p in "${package_plants[@]}"; do
    case "$p" in
      no-copy-handler) lines=1 pattern='^ *\$view\.controls\[.CopyReport.\]\.Add_Click(.*$' replacement='';;
      size-kept) lines=2 pattern='^\( *\$\(width\|height\) = \)\[Math\]::Min(\[double\]\([0-9]*\), \[double\]\$WorkArea\.\(Width\|Height\))$' replacement='\1[double]\3';;
    esac
    [ "$(grep -c "$pattern" "$package/CheckWindow.ps1")" = "$lines" ] ||
      { echo "window: the plant $p did not find its $lines line(s) in assets/CheckWindow.ps1"; echo "RESULT 0 1"; exit 1; }
    sed -i "s/$pattern/$replacement/" "$package/CheckWindow.ps1"
  done
fi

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

# A Wine session of the prefix still running (an earlier run's, which lingers a moment after its
# last program ends) keeps the display settings it read from its own screen: a window started in it
# is laid out for that screen's work area, not this run's. Every run starts a session of its own and
# ends it before its display goes.
end_wine() { timeout 30 wineserver -k 2>/dev/null; timeout 30 wineserver -w 2>/dev/null; }
end_wine
# A display of its own: Xvfb picks a free number and writes it on descriptor 3 once it listens, so
# a second run at the same time (or a stale server) never shares a screen with this one.
displayfd=$(mktemp)
Xvfb -displayfd 3 -screen 0 "${screen}x24" -nolisten tcp 3>"$displayfd" >/dev/null 2>&1 &
xvfb=$!
trap 'end_wine; kill $xvfb 2>/dev/null; rm -f "$displayfd"' EXIT
for _ in $(seq 100); do [ -s "$displayfd" ] && break; sleep 0.1; done
display=$(tr -dc 0-9 <"$displayfd")
[ -n "$display" ] || { echo "window: Xvfb did not start"; echo "RESULT 0 1"; exit 1; }
export DISPLAY=:$display

ms() { date +%s%3N; }
passed=0 failed=0
result() { # result PASSED TEXT
  if [ "$1" = 1 ]; then echo "ok     $2"; passed=$((passed + 1)); else echo "not ok $2"; failed=$((failed + 1)); fi
}

# wait_line PATTERN LIMIT: waits until a line of the tree's file matches PATTERN (sed, extended),
# at most LIMIT seconds and while the run lasts; sets $found to the line's first group and $took to
# the milliseconds waited. The tree rewrites the file as it goes: a line read half-written does not
# match.
wait_line() {
  local from; from=$(ms); found=""
  while :; do
    found=$(tr -d '\r' 2>/dev/null <"$tree_file" | sed -En "s/$1/\1/p" | head -1)
    took=$(( $(ms) - from ))
    [ -n "$found" ] && return 0
    kill -0 "$run" 2>/dev/null && [ "$took" -lt $(($2 * 1000)) ] || return 1
    sleep 0.2
  done
}

# state STATE FILE WHAT LIMIT [EARLIER ...]: waits for the window to reach STATE within LIMIT seconds
# and for the tree's checks of it, then takes its screenshot FILE, which must show the state
# (window-shot.py) and differ from the EARLIER files. The frame the tree saw may reach the screen a
# moment later: the picture is taken again, a few times, until it shows.
state() {
  local name=$1 file="$out/$prefix-$2.png" what=$3 limit=$4 earlier=() e said="" tries reached shown
  shift 4
  for e in "$@"; do earlier+=("$out/$prefix-$e.png"); done
  if ! wait_line "^@ (reached $name) [0-9]+$" "$limit"; then
    result 0 "$prefix: the window never reached the $name state ($what) within $limit s"
    return 1
  fi
  reached=$took
  if ! wait_line "^@ shown $name ([-0-9]+ [-0-9]+ [0-9]+ [0-9]+ [0-9A-F]{6})$" "$limit_checks"; then
    result 0 "$prefix: the $name state ($what) was never shown: the tree's checks of it did not end within $limit_checks s"
    return 1
  fi
  shown=$found
  for tries in 1 2 3 4 5 6; do
    sleep 0.3
    /usr/bin/import -window root "$file"
    # shellcheck disable=SC2086 # four numbers and a colour
    said=$(/usr/bin/python3 "$root/tests/windows/window-shot.py" "$file" $shown "${earlier[@]}") && break
    said="$said (after $tries pictures)"
    [ "$tries" = 6 ] && { result 0 "$prefix: the $name picture ($(basename "$file")) does not show $what: $said"; return 1; }
  done
  result 1 "$prefix: the $name state ($what) reached in $reached ms; its picture $(basename "$file"): $said"
}

for run_name in "${runs[@]}"; do
  profile=${run_name#*=} level=""
  case "$run_name" in *=*) level=${run_name%%=*};; esac
  name=${level:-$profile}
  # A planted run keeps its files apart from the product's.
  [ $planted = 0 ] || name="$name-planted"
  name=$name$suffix
  prefix=$name
  desktop="$out/$name-desktop"
  tree_file="$out/$name-tree.txt"
  rm -rf "$desktop" && mkdir -p "$desktop"
  rm -f "$tree_file" "$out/$name"-{reading,result,copied,details}.png
  export KAVORI_WINDOW_PROFILE KAVORI_WINDOW_DESKTOP KAVORI_WINDOW_START KAVORI_WINDOW_TREE KAVORI_WINDOW_TREE_SCRIPT KAVORI_WINDOW_PACKAGE
  KAVORI_WINDOW_TREE=$(winpath "$tree_file")
  KAVORI_WINDOW_TREE_SCRIPT=$(winpath "$root/tests/windows/WindowTree.ps1")
  KAVORI_WINDOW_PROFILE=$(winpath "$root/sim/profiles/$profile.json")
  KAVORI_WINDOW_DESKTOP=$(winpath "$desktop")
  KAVORI_WINDOW_START=$(winpath "$root/sim/Start-SimCheck.ps1")
  KAVORI_WINDOW_PACKAGE=$(winpath "$package")
  printf '. $env:KAVORI_WINDOW_TREE_SCRIPT\n& $env:KAVORI_WINDOW_START -ProfilePath $env:KAVORI_WINDOW_PROFILE -Desktop $env:KAVORI_WINDOW_DESKTOP -Assets $env:KAVORI_WINDOW_PACKAGE\n' >"$out/$name-run.ps1"
  started=$(ms)
  "$root/tools/wine-pwsh/run" --timeout 300 --sta "$out/$name-run.ps1" >"$out/$name-console.txt" 2>&1 &
  run=$!
  window="" appeared=""
  while kill -0 $run 2>/dev/null && [ $(( $(ms) - started )) -lt $((limit_window * 1000)) ]; do
    window=$(xdotool search --name '^Kavori Server Check$' 2>/dev/null | head -1)
    [ -n "$window" ] && { appeared=$(ms); break; }
    sleep 0.2
  done
  if [ -z "$window" ]; then
    result 0 "$name ($profile): no window within $limit_window s (build/window/$name-console.txt)"
  else
    state reading reading 'the progress bar' $limit_reading
    state card result 'the result card' $limit_card reading
    if grep -q '^@ reached card' <(tr -d '\r' 2>/dev/null <"$tree_file"); then
      # Copy report by its access key, then Details for Kavori opened with a click on its header,
      # whose place on the screen the tree's last round wrote down ("@ details X Y").
      xdotool key --window "$window" alt+c 2>/dev/null || true
      state copied copied 'the notice after Copy report' $limit_step reading result
      at=$(tr -d '\r' 2>/dev/null <"$tree_file" | sed -n 's/^@ details \([0-9]*\) \([0-9]*\)$/\1 \2/p' | tail -1)
      [ -z "$at" ] || [ $miss = 0 ] || at="${at% *} $(( ${at#* } - 80 ))"
      # shellcheck disable=SC2086 # two numbers
      [ -z "$at" ] || xdotool mousemove $at click 1 2>/dev/null || true
      state details details 'Details for Kavori open' $limit_step reading copied
    else
      result 0 "$name: the copied and details states were not tried: the card never showed"
    fi
    xdotool key --window "$window" Escape 2>/dev/null || true
  fi
  wait $run; code=$?
  tree=$(tr -d '\r' 2>/dev/null <"$tree_file")
  painted=$(sed -n 's/^@ painted //p' <<<"$tree" | head -1)
  card=$(sed -n 's/^@ reached card //p' <<<"$tree" | head -1)
  compiled=$(sed -n 's/^@ compiled //p' <<<"$tree" | head -1)
  if [ -n "$window" ]; then
    result "$([ $code -eq 0 ] && echo 1)" "$name ($profile): window after $((appeared - started)) ms; from its Loaded event: first paint ${painted:-?} ms, console declarations compiled by ${compiled:-?} ms, card ${card:-?} ms; closed with exit code $code (build/window/$name-console.txt)"
  fi
  if [ -n "$level" ]; then
    report=$(ls "$desktop"/kavori-server-check-*.txt 2>/dev/null | head -1)
    if [ -n "$report" ] && grep -qx "install=$level.*" <(tr -d '\r' <"$report"); then
      result 1 "$name: the report says install=$level"
    else
      result 0 "$name: the report does not say install=$level"
    fi
  fi
  if [ -z "$(grep -v '^@' <<<"$tree")" ]; then
    result 0 "$name: no automation-tree checks ran (build/window/$name-console.txt)"
  else
    grep -v '^@' <<<"$tree" | sed "s/^/       $name: /"
    passed=$((passed + $(grep -c '^ok ' <<<"$tree")))
    failed=$((failed + $(grep -c '^not ok ' <<<"$tree")))
  fi
done
echo "RESULT $passed $failed"
[ $failed -eq 0 ]
