# Setup's scheduled-task lookups with their real bodies under Wine, where every CIM call fails at
# once (no mi.dll): each lookup must end, count the task as absent, and the script host must end
# after them. Prints one line a lookup and the time the two took.
$Managed = $env:KAVORI_TASK_MANAGED
$ErrorActionPreference = 'Stop'
if (-not $Managed) { $Managed = Join-Path (Split-Path -Parent (Split-Path -Parent $PSScriptRoot)) 'assets\Managed.psm1' }
Import-Module $Managed -DisableNameChecking
$clock = [System.Diagnostics.Stopwatch]::StartNew()
foreach ($name in @('KavoriManagedSetup', 'KavoriManagedUpdater')) {
    $code = 'none'
    try { $null = & (Get-Module Managed) { param($n) Test-FreshScheduledTask -Name $n } $name } catch { $code = $_.Exception.GetType().Name }
    $exists = & (Get-Module Managed) { param($n) Test-FreshTaskExists $n } $name
    'task lookup {0}: exists {1}, failure {2}' -f $name, $exists, $code
}
'task lookups took {0} ms' -f $clock.ElapsedMilliseconds
exit 0
