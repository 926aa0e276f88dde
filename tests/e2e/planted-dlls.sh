# Sourced by launcher.sh and setup.sh: a bcrypt.dll and a crypt32.dll of our own planted beside
# the launcher, which note when they are loaded. Windows looks for a statically imported DLL that
# is not on its KnownDLLs list in the executable's folder first; Wine does the same when told to
# prefer a native DLL (WINEDLLOVERRIDES "bcrypt,crypt32=n,b": native first, from the search path,
# then Wine's builtin). The launcher must load both from the system folder only. Beside them, a
# NAME.exe.manifest naming both DLLs as files of the application: side-by-side redirection comes
# before every search rule, and Windows (and Wine) read that file only for an executable without
# an embedded manifest.

# The DLLs the launcher may import directly: all on Windows' KnownDLLs list, which Windows loads
# from the system folder only.
known_dlls="advapi32.dll kernel32.dll msvcrt.dll ole32.dll shell32.dll user32.dll ws2_32.dll"
# static_imports EXE: the DLLs in EXE's import table, lower case, one line.
static_imports() {
  x86_64-w64-mingw32-objdump -p "$1" | sed -n 's/^[[:space:]]*DLL Name: *//p' |
    tr 'A-Z' 'a-z' | sort -u | tr '\n' ' ' | sed 's/ $//'
}
# only_known_dlls EXE: every DLL EXE imports directly is a KnownDLL.
only_known_dlls() {
  local dll
  for dll in $(static_imports "$1"); do
    [[ " $known_dlls " == *" $dll "* ]] || return 1
  done
}

# plant_dlls FOLDER: builds the two DLLs (once) and puts them in FOLDER.
plant_dlls() {
  local out="$e2e/planted" src="$root/tests/e2e/planted-dll.cc" dll fn
  mkdir -p "$out" "$1"
  for dll in bcrypt crypt32; do
    if [ ! "$out/$dll.dll" -nt "$src" ] || [ ! "$out/$dll.dll" -nt "$root/cmake/delay-load/$dll.def" ]; then
      # The functions the launcher calls, as the delay-import library lists them.
      { echo "LIBRARY $dll.dll"; echo EXPORTS
        sed -n '/^EXPORTS/,$p' "$root/cmake/delay-load/$dll.def" | sed 1d |
          while read -r fn; do echo "$fn=planted_export"; done
      } >"$out/$dll.def"
      x86_64-w64-mingw32-g++-posix -std=c++17 -O2 -Wall -Wextra -Werror -shared -static \
        -o "$out/$dll.dll" "$src" "$out/$dll.def" || return 1
    fi
    cp "$out/$dll.dll" "$1/$dll.dll"
  done
}

# plant_manifest FOLDER EXE-NAME [DLL...]: a manifest beside EXE-NAME that redirects the DLLs
# (by default both) to FOLDER.
plant_manifest() {
  local folder="$1" exe="$2" dll
  shift 2
  [ $# -gt 0 ] || set -- bcrypt.dll crypt32.dll
  {
    echo '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
    echo '<assembly xmlns="urn:schemas-microsoft-com:asm.v1" manifestVersion="1.0">'
    echo '  <assemblyIdentity type="win32" name="Planted.Redirection" version="1.0.0.0" processorArchitecture="amd64"/>'
    for dll in "$@"; do echo "  <file name=\"$dll\"/>"; done
    echo '</assembly>'
  } >"$folder/$exe.manifest"
}

# run_planted LOG EXE-NAME: runs the launcher EXE-NAME of $launcher_dir beside the planted DLLs,
# with Wine preferring them; the marker file is $logs/LOG.marker.
run_planted() {
  local log="$1" exe="$2" marker="$logs/$1.marker"
  rm -f "$marker"
  KAVORI_PLANTED_MARKER="Z:${marker//\//\\}" \
    WINEDLLOVERRIDES="$WINEDLLOVERRIDES;bcrypt,crypt32=n,b" run_launcher "$log" "$exe"
}
# planted_loaded LOG: the planted DLLs that were loaded, by file name, one line.
planted_loaded() {
  [ -f "$logs/$1.marker" ] || return 0
  tr -d '\r' <"$logs/$1.marker" | sed 's/.*\\//' | tr 'A-Z' 'a-z' | sort -u | tr '\n' ' ' |
    sed 's/ $//'
}
