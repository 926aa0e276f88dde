# Runs the real check against a simulated clinic server: imports the built modules, puts the
# profile in place of their boundary, then runs the package's own entry script, which finds both
# modules already loaded and keeps them. Under a host that shows the window (Windows PowerShell or
# pwsh.exe with -STA and a desktop), the window's background run reads the same simulated server.
#   pwsh -File sim/Start-SimCheck.ps1 -ProfilePath sim/profiles/typical-clinic.json -Desktop out/run-check
param(
    [Parameter(Mandatory = $true)][string]$ProfilePath,
    [Parameter(Mandatory = $true)][string]$Desktop,
    [string]$Assets = ''
)
$ErrorActionPreference = 'Stop'
if (-not $Assets) { $Assets = Join-Path (Split-Path -Parent $PSScriptRoot) 'assets' }
$Assets = (Resolve-Path -LiteralPath $Assets).ProviderPath
$null = New-Item -ItemType Directory -Force -Path $Desktop
$Desktop = (Resolve-Path -LiteralPath $Desktop).ProviderPath

Import-Module (Join-Path $PSScriptRoot 'SimProfile.psm1') -DisableNameChecking
Import-Module (Join-Path $PSScriptRoot 'Sim.psm1') -DisableNameChecking
$serverProfile = Import-SimProfile -Path $ProfilePath
Import-Module (Join-Path $Assets 'Managed.psm1') -DisableNameChecking
Import-Module (Join-Path $Assets 'Check.psm1') -DisableNameChecking
$null = Enable-SimProfile -ServerProfile $serverProfile -Check (Get-Module Check) -Managed (Get-Module Managed) -Desktop $Desktop -PackageRoot $Assets
# Where the entry script shows the window, the engine runs in a background runspace: that one gets
# the same simulated server through the session the window script looks for.
$global:KavoriCheckRunSession = New-SimRunSession -ProfilePath (Resolve-Path -LiteralPath $ProfilePath).ProviderPath -Desktop $Desktop -PackageRoot $Assets

& (Join-Path $Assets 'Invoke-Check.ps1')
