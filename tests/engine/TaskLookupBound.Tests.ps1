# Setup's scheduled-task lookup on a server whose WMI never answers it: the whole check, in a
# PowerShell process of its own, against the simulated typical clinic, with the real lookup in place
# of the simulated one and a stand-in CimCmdlets module (found on the module path as Windows' own
# is) whose task query does not return for a minute. The run must give each lookup up within its
# bound and save its report well before the stand-in would have answered.
BeforeAll {
    $projectRoot = Split-Path -Parent (Split-Path -Parent $PSScriptRoot)
    $pwsh = Join-Path $projectRoot '.tools/pwsh/pwsh'
    $modules = Join-Path $TestDrive 'modules'
    $null = New-Item -ItemType Directory -Force -Path (Join-Path $modules 'CimCmdlets')
    $desk = Join-Path $TestDrive 'desk'
    $null = New-Item -ItemType Directory -Force -Path $desk
    $asked = Join-Path $TestDrive 'asked.txt'
    Set-Content -LiteralPath (Join-Path $modules 'CimCmdlets/CimCmdlets.psm1') -Value @"
function Get-CimInstance {
    [CmdletBinding()]
    param([string]`$ClassName, [string]`$Namespace, [string]`$Filter, [string[]]`$Property, [uint32]`$OperationTimeoutSec)
    [System.IO.File]::AppendAllText('$asked', `$Filter + "``n")
    # A native wait that a stop cannot end.
    [System.Threading.Thread]::Sleep(60000)
}
"@
    $boot = Join-Path $TestDrive 'boot.ps1'
    Set-Content -LiteralPath $boot -Value @"
`$ErrorActionPreference = 'Stop'
`$env:PSModulePath = '$modules' + [System.IO.Path]::PathSeparator + `$env:PSModulePath
Import-Module '$projectRoot/sim/SimProfile.psm1' -DisableNameChecking
Import-Module '$projectRoot/sim/Sim.psm1' -DisableNameChecking
`$serverProfile = Import-SimProfile -Path '$projectRoot/sim/profiles/typical-clinic.json'
Import-Module '$projectRoot/assets/Managed.psm1' -DisableNameChecking
Import-Module '$projectRoot/assets/Check.psm1' -DisableNameChecking
`$lookup = & (Get-Module Managed) { `${function:Test-FreshScheduledTask} }
`$null = Enable-SimProfile -ServerProfile `$serverProfile -Check (Get-Module Check) -Managed (Get-Module Managed) -Desktop '$desk' -PackageRoot '$projectRoot/assets'
& (Get-Module Managed) { param(`$b) Set-Item -Path function:script:Test-FreshScheduledTask -Value `$b } `$lookup
# The engine as the entry script runs it: the entry script itself keeps modules to PowerShell's own
# folder, where no stand-in can be.
`$run = Invoke-ServerCheck -Source '$projectRoot/assets'
foreach (`$line in `$run['lines']) { Write-Host `$line }
"@
    $started = [DateTime]::UtcNow
    $script:console = @('' | & $pwsh -NoProfile -NonInteractive -File $boot 2>&1 | ForEach-Object { [string]$_ })
    $script:code = $LASTEXITCODE
    $script:reports = @(Get-ChildItem -LiteralPath $desk -Filter 'kavori-server-check-*.txt')
    $script:seconds = -1
    if ($reports.Count -gt 0) { $script:seconds = ($reports[0].LastWriteTimeUtc - $started).TotalSeconds }
}

Describe 'Setup''s task lookup when WMI never answers' {
    It 'Should ask for both of Setup''s tasks, and give each up within its bound' {
        [System.IO.File]::Exists($asked) | Should -BeTrue -Because ($console -join "`n")
        [System.IO.File]::ReadAllLines($asked) | Should -BeExactly @("TaskName = 'KavoriManagedSetup'", "TaskName = 'KavoriManagedUpdater'")
        # Two lookups of 12 s and the rest of the simulated run, far below the stand-in's two minutes.
        $seconds | Should -BeGreaterThan 0
        $seconds | Should -BeLessThan 90 -Because "the report was saved $([Math]::Round($seconds, 1)) s after the start"
        $code | Should -Be 0
    }

    It 'Should save the report and print the answer, with the tasks counted as absent' {
        $reports.Count | Should -Be 1
        $text = [System.IO.File]::ReadAllText($reports[0].FullName)
        $text | Should -Not -Match 'An existing Kavori management task'
        ($console -join "`n") | Should -Match 'KAVORI SERVER CHECK: FOR CLINIC STAFF'
        ($console -join "`n") | Should -Not -Match 'The check stopped'
    }
}
