# Sourced: where the Windows PowerShell that runs under Wine lives, and the settings every run of it
# needs. Set up by tools/wine-pwsh/prepare (tools/setup calls it); run scripts in it with
# tools/wine-pwsh/run.
#
# - a prefix of its own: Wine's own mscoree stays enabled (the launcher stage turns it off, and then
#   no IL-only assembly loads), Windows 10, no crash debugger (a crash would wait in winedbg);
# - DOTNET_ROOT at a .NET root in Windows layout built from NuGet's runtime packages;
# - DOTNET_EnableWriteXorExecute=0: with it on, the runtime dies with "Internal CLR error
#   (0x80131506)" in most runs under Wine.
wine_pwsh_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
wine_pwsh_version=7.6.9
wine_pwsh_runtime=10.0.14
wine_pwsh_home="$wine_pwsh_root/.tools/wine-pwsh"
wine_pwsh_packages="$wine_pwsh_root/.tools/nuget-win"
wine_pwsh_dir="$wine_pwsh_packages/powershell/$wine_pwsh_version/tools/net10.0/any/win"
wine_pwsh_exe="$wine_pwsh_dir/pwsh.exe"
wine_pwsh_dotnet="$wine_pwsh_home/dotnet"

# winpath PATH: an absolute Linux path as Wine's Z: drive names it.
winpath() { local p; p=$(realpath -m "$1"); printf 'Z:%s' "${p//\//\\}"; }

wine_pwsh_env() {
  export WINEPREFIX="$wine_pwsh_home/prefix"
  export WINEDEBUG=-all
  # No Gecko prompt; Mono is never asked for, since .NET brings its own runtime.
  export WINEDLLOVERRIDES="mshtml="
  export DOTNET_ROOT; DOTNET_ROOT=$(winpath "$wine_pwsh_dotnet")
  export DOTNET_EnableWriteXorExecute=0
  export DOTNET_CLI_TELEMETRY_OPTOUT=1 POWERSHELL_TELEMETRY_OPTOUT=1 POWERSHELL_UPDATECHECK=Off
}
