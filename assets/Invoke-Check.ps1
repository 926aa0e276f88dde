# The check's entry script, run by the launcher with Windows PowerShell in its console.
# A person at an interactive desktop gets the window; everyone else the answer in the console.
# Up to the engine's own language-mode test this script uses cmdlets and plain values only, so
# that a restricted language mode still reaches the engine. It always ends with exit code 0.

$ErrorActionPreference = 'Stop'

# Modules come from PowerShell's own folder only, before any command loads one: the person's
# module folder, first on the inherited path, is writable without elevation, and a module there
# named like a system one (CimCmdlets for Get-CimInstance) would answer in its place.
$moduleFolder = $PSHOME + '\Modules'
if ($PSHOME -like '/*') { $moduleFolder = $PSHOME + '/Modules' }
$env:PSModulePath = $moduleFolder

Write-Host 'Kavori server check: reading this server. Nothing is changed. This takes up to 2 minutes.'
Write-Host ''

$state = $null
try {
    . (Join-Path $PSScriptRoot 'CheckWindow.ps1')
    $state = New-CheckWindowState
    $conditions = Read-CheckWindowConditions
    if ((Get-CheckWindowChoice -Conditions $conditions) -ceq 'window') {
        Show-CheckWindow -Source $PSScriptRoot -State $state
    }
} catch {
    # A window that cannot load or show leaves the answer to the console below.
}

if ($null -ne $state -and ($state.ending -ceq 'answered' -or $state.ending -ceq 'closed')) {
    exit 0
}

if ($null -ne $state -and $state.hidden -eq $true) {
    try {
        Set-CheckConsoleVisible -Visible $true
    } catch {
        # The answer is printed whether or not the console could be shown again.
    }
}

$stopped = $null
try {
    $run = $null
    if ($null -ne $state -and ($null -ne $state.job -or $null -ne $state.run)) {
        # The window's run, waited for while it lasts: the engine never runs twice.
        $run = Receive-CheckWindowRun -State $state -Wait
    } else {
        Import-Module -Name (Join-Path $PSScriptRoot 'Check.psm1') -DisableNameChecking
        $run = Invoke-ServerCheck -Source $PSScriptRoot
    }
    if ([string]$run['stopped'] -ne '') {
        $stopped = [string]$run['stopped']
    } else {
        foreach ($line in $run['lines']) { Write-Host $line }
    }
} catch {
    # Only the error's type name: its message can quote server data.
    $stopped = 'an error'
    try {
        $stopped = $_.Exception.GetType().Name
    } catch {
        $stopped = 'an error'
    }
}

if ($null -ne $stopped) {
    Write-Host ('The check stopped (' + $stopped + '). Send Kavori a photo of this window.')
}
Write-Host ''

# Wait only when a person can press Enter; when the test itself fails, wait.
$wait = $true
try {
    $wait = (-not [Console]::IsInputRedirected) -and [Environment]::UserInteractive
} catch {
    $wait = $true
}
if ($wait) {
    try {
        $null = Read-Host -Prompt 'Press Enter to close'
    } catch {
        # A host that cannot read a line (a non-interactive PowerShell) ends without waiting.
    }
}
exit 0
