# The start-up script of the session New-SimRunSession (Sim.psm1) makes for the check window's
# background runspace: the same built modules and profile as sim/Start-SimCheck.ps1 sets up in the
# foreground, so the run script's Import-Module finds the engine loaded and keeps it.
$ErrorActionPreference = 'Stop'
Import-Module (Join-Path $PSScriptRoot 'SimProfile.psm1') -DisableNameChecking
Import-Module (Join-Path $PSScriptRoot 'Sim.psm1') -DisableNameChecking
$serverProfile = Import-SimProfile -Path $KavoriSimProfilePath
Import-Module (Join-Path $KavoriSimPackageRoot 'Managed.psm1') -DisableNameChecking
Import-Module (Join-Path $KavoriSimPackageRoot 'Check.psm1') -DisableNameChecking
$null = Enable-SimProfile -ServerProfile $serverProfile -Check (Get-Module Check) -Managed (Get-Module Managed) -Desktop $KavoriSimDesktop -PackageRoot $KavoriSimPackageRoot
