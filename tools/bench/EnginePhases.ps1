# One instrumented run of the whole simulated check, for tools/bench/engine-bench: the wall time of
# each of the engine's phases, and the simulated run clock (what the reads would take on the
# clinic's server) with the latest moment a read started.
#   pwsh -File tools/bench/EnginePhases.ps1 -ProfilePath FILE [-WorstCase]
param(
    [Parameter(Mandatory = $true)][string]$ProfilePath,
    [switch]$WorstCase
)
$ErrorActionPreference = 'Stop'
$root = Split-Path -Parent (Split-Path -Parent $PSScriptRoot)
$assets = Join-Path $root 'assets'
$desktop = Join-Path ([IO.Path]::GetTempPath()) ('engine-bench-' + [guid]::NewGuid())
$null = New-Item -ItemType Directory -Force -Path $desktop
$watch = [Diagnostics.Stopwatch]::StartNew()
$phases = [ordered]@{}

Import-Module (Join-Path $root 'sim/SimProfile.psm1') -DisableNameChecking
Import-Module (Join-Path $root 'sim/Sim.psm1') -DisableNameChecking
$serverProfile = Import-SimProfile -Path $ProfilePath
if ($WorstCase) {
    # Every answer takes as long as the check lets it: the 10-second limit of a CIM read, an HTTPS
    # request and a SQL statement, the 5-second sign-in probe; local reads the same 10 seconds.
    $costs = [pscustomobject]@{}
    foreach ($kind in 'registry', 'cim', 'events', 'service', 'file', 'accounts', 'defender', 'policy', 'dns', 'http', 'sql_open', 'sql_query', 'zone') {
        $costs | Add-Member -NotePropertyName $kind -NotePropertyValue 10000
    }
    $costs | Add-Member -NotePropertyName 'probe' -NotePropertyValue 5000
    $serverProfile.costs = $costs
}
$started = $watch.Elapsed.TotalMilliseconds
Import-Module (Join-Path $assets 'Managed.psm1') -DisableNameChecking
Import-Module (Join-Path $assets 'Check.psm1') -DisableNameChecking
$phases['module imports'] = $watch.Elapsed.TotalMilliseconds - $started
$null = Enable-SimProfile -ServerProfile $serverProfile -Check (Get-Module Check) -Managed (Get-Module Managed) -Desktop $desktop -PackageRoot $assets

# Each phase's functions are wrapped in the module's own scope with a stopwatch; the SQL pass runs
# inside the fact pass, so its time is taken out of the fact pass's.
$timings = @{}
& (Get-Module Check) {
    param($Timings, $Names)
    foreach ($name in $Names) {
        $command = Get-Command -Name $name -CommandType Function -ErrorAction SilentlyContinue
        if ($null -eq $command) { continue }
        $Timings[$name] = 0.0
        $original = $command.ScriptBlock
        $wrapper = {
            $clock = [Diagnostics.Stopwatch]::StartNew()
            try { & $original @args } finally { $Timings[$name] += $clock.Elapsed.TotalMilliseconds }
        }.GetNewClosure()
        Set-Item -Path "function:script:$name" -Value $wrapper
    }
} $timings @('Read-CheckFacts', 'Read-CheckSql', 'Get-CheckResult', 'ConvertTo-CheckScreen', 'ConvertTo-CheckDetail',
    'ConvertTo-CheckSetupFacts', 'Get-CheckStaffSummary', 'Complete-CheckReport')

$started = $watch.Elapsed.TotalMilliseconds
$record = & (Get-Module Check) { param($Source) Invoke-ServerCheck -Source $Source } $assets
$total = $watch.Elapsed.TotalMilliseconds - $started

$get = { param($n) if ($timings.ContainsKey($n)) { $timings[$n] } else { 0.0 } }
$phases['fact pass'] = (& $get 'Read-CheckFacts') - (& $get 'Read-CheckSql')
$phases['SQL pass'] = & $get 'Read-CheckSql'
$phases['answer'] = & $get 'Get-CheckResult'
$phases['report'] = (& $get 'ConvertTo-CheckScreen') + (& $get 'ConvertTo-CheckDetail') + (& $get 'ConvertTo-CheckSetupFacts') +
    (& $get 'Get-CheckStaffSummary') + (& $get 'Complete-CheckReport')
$phases['whole run (Invoke-ServerCheck)'] = $total

$state = Get-SimState
$latest = 0
$reads = 0
foreach ($call in $state.calls) {
    # The host's clock, Desktop, known folders and clipboard are the run's own, not reads of the server.
    if ($call.name -cmatch '(UtcNow|LocalNow|Desktop|Folder|Clipboard)') { continue }
    $reads++
    if ($call.at_ms -gt $latest) { $latest = $call.at_ms }
}
$saved = [bool]($record['path'] -and (Test-Path -LiteralPath $record['path']))
$runClock = (Get-SimMilliseconds) / 1000.0
# The .NET runtime's own count: PowerShell here is IL only, so first use of a code path is compiled.
$jit = '  {0,-34} {1,9:N0} ms over {2:N0} methods, summed over threads, process start to here' -f 'JIT compilation',
    [System.Runtime.JitInfo]::GetCompilationTime($false).TotalMilliseconds, [System.Runtime.JitInfo]::GetCompiledMethodCount($false)
# What the process has allocated and the collector has paused it for, start to here.
$memory = '  {0,-34} {1,9:N0} MB; {2} / {3} / {4} collections of generation 0 / 1 / 2, {5:N0} ms paused' -f 'allocated',
    ([GC]::GetTotalAllocatedBytes($false) / 1MB), [GC]::CollectionCount(0), [GC]::CollectionCount(1), [GC]::CollectionCount(2),
    [GC]::GetTotalPauseDuration().TotalMilliseconds

$warm = $null
if (-not $WorstCase) {
    # The same check again in this process, every code path compiled by now: the engine's and the
    # simulator's own work without the first-use cost. A Desktop of its own, as the report's name
    # comes from the simulated clock, which starts again.
    $againDesktop = [System.IO.Directory]::CreateDirectory((Join-Path $desktop 'again')).FullName
    $null = Enable-SimProfile -ServerProfile $serverProfile -Check (Get-Module Check) -Managed (Get-Module Managed) -Desktop $againDesktop -PackageRoot $assets
    $started = $watch.Elapsed.TotalMilliseconds
    $again = & (Get-Module Check) { param($Source) Invoke-ServerCheck -Source $Source } $assets
    $warm = $watch.Elapsed.TotalMilliseconds - $started
    if (-not ($again['path'] -and (Test-Path -LiteralPath $again['path']))) { throw 'The second run saved no report.' }
}
Remove-Item -LiteralPath $desktop -Recurse -Force

$label = 'typical answers'
if ($WorstCase) { $label = 'every answer at its time-out' }
foreach ($name in $phases.Keys) { '  {0,-34} {1,9:N0} ms' -f $name, $phases[$name] }
$jit
$memory
if ($null -ne $warm) { '  {0,-34} {1,9:N0} ms' -f 'the same run again, in this process', $warm }
'  run clock ({0}): {1:N1} s; last read started at {2:N1} s; {3} reads; report saved: {4}' -f $label,
    $runClock, ($latest / 1000.0), $reads, $saved
