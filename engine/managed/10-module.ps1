# Setup's module at import: its error rules, the service assembly (a load, not a compile) and
# the folders and names of an install. Nothing else runs when the module is imported.
Set-StrictMode -Version Latest
$ErrorActionPreference = 'Stop'
Add-Type -AssemblyName System.ServiceProcess

function Join-FreshFolder {
    param([string]$Root, [string]$Child)
    # A computer without the known folder (not Windows) gets no path, not a relative one.
    if (-not $Root) { return '' }
    return $Root.TrimEnd('\') + '\' + $Child
}

function Initialize-FreshFolders {
    $programFiles = [string](Get-FreshProgramFilesFolder)
    $programData = [string](Get-FreshProgramDataFolder)
    $script:ProgramFolder = Join-FreshFolder $programFiles 'Kavori\SyncAgent'
    $script:DataFolder = Join-FreshFolder $programData 'Kavori\SyncAgent'
    $script:UpdaterFolder = Join-FreshFolder $programData 'KavoriUpdater'
    $script:ServiceName = 'KavoriManagedSync'
    $script:SetupTaskName = 'KavoriManagedSetup'
    $script:UpdaterTaskName = 'KavoriManagedUpdater'
}

Initialize-FreshFolders

function Assert-Admin {
    if (-not (Test-FreshAdministratorRole)) { throw 'Open Kavori Setup as an administrator.' }
    if (-not (Test-FreshProcess64Bit)) { throw 'Use the 64-bit setup application.' }
}

function Get-FreshUserName {
    return [string](Get-FreshIdentityName)
}
