# Runs the engine's Pester suite and prints "RESULT <passed> <failed>" for tools/test, then the ten
# slowest test files. The test files are independent, so two processes share them, one per core:
# each takes the next file not yet taken, longest first by the last run's times (build/).
# Set KAVORI_PESTER_PATH to run one test file, KAVORI_PESTER_FILTER to run tests whose name
# matches; both run in this process. KAVORI_PESTER_WORKERS sets the number of processes.
param(
    # Internal: run as one worker over the queue folder, writing one JSON line a file to Results.
    [string]$Queue = '',
    [string]$Results = ''
)
$ErrorActionPreference = 'Stop'
$root = Split-Path -Parent (Split-Path -Parent $PSScriptRoot)
$pester = Join-Path $root '.tools/nuget/pester/5.7.1/tools/Pester.psd1'
$timesPath = Join-Path $root 'build/engine-test-times.json'

function New-RunConfiguration {
    param([string[]]$Path)
    $config = New-PesterConfiguration
    $config.Run.Path = $Path
    if ($env:KAVORI_PESTER_FILTER) { $config.Filter.FullName = @("*$($env:KAVORI_PESTER_FILTER)*") }
    $config.Run.PassThru = $true
    $config.Output.Verbosity = 'Normal'
    $config
}

function Get-FailedCount {
    param($Result)
    $Result.FailedCount + $Result.FailedBlocksCount + $Result.FailedContainersCount
}

# One worker: takes queue entries by creating their claim folder, which only one process can do.
if ($Queue) {
    Import-Module $pester -Force
    foreach ($entry in @(Get-ChildItem -LiteralPath $Queue -Filter '*.path' | Sort-Object Name)) {
        try { $null = New-Item -ItemType Directory -Path ($entry.FullName + '.taken') -ErrorAction Stop }
        catch { continue }
        $file = [System.IO.File]::ReadAllText($entry.FullName)
        $watch = [System.Diagnostics.Stopwatch]::StartNew()
        $result = Invoke-Pester -Configuration (New-RunConfiguration @($file))
        $line = [pscustomobject]@{
            file = [System.IO.Path]::GetFileName($file); passed = $result.PassedCount
            failed = (Get-FailedCount $result); seconds = [Math]::Round($watch.Elapsed.TotalSeconds, 1)
        } | ConvertTo-Json -Compress
        [System.IO.File]::AppendAllText($Results, $line + "`n")
    }
    exit 0
}

$workers = 2
if ($env:KAVORI_PESTER_WORKERS) { $workers = [int]$env:KAVORI_PESTER_WORKERS }
if ($env:KAVORI_PESTER_PATH -or $env:KAVORI_PESTER_FILTER -or $workers -lt 2) {
    Import-Module $pester -Force
    $path = @($PSScriptRoot)
    if ($env:KAVORI_PESTER_PATH) { $path = @($env:KAVORI_PESTER_PATH) }
    $result = Invoke-Pester -Configuration (New-RunConfiguration $path)
    "RESULT $($result.PassedCount) $(Get-FailedCount $result)"
    if ($result.Result -ne 'Passed') { exit 1 }
    exit 0
}

# Longest first: the last run's seconds where known, else the file's size.
$last = @{}
if (Test-Path -LiteralPath $timesPath) {
    try { foreach ($p in (Get-Content -LiteralPath $timesPath -Raw | ConvertFrom-Json).PSObject.Properties) { $last[$p.Name] = [double]$p.Value } }
    catch { $last = @{} }
}
$files = @(Get-ChildItem -LiteralPath $PSScriptRoot -Filter '*.Tests.ps1' | Sort-Object -Property @(
        @{ Expression = { if ($last.ContainsKey($_.Name)) { $last[$_.Name] } else { $_.Length / 1000.0 } }; Descending = $true },
        @{ Expression = { $_.Name } }))

$work = Join-Path ([System.IO.Path]::GetTempPath()) ('kavori-engine-tests-' + [guid]::NewGuid().ToString('N'))
$queue = Join-Path $work 'queue'
$null = New-Item -ItemType Directory -Path $queue -Force
for ($i = 0; $i -lt $files.Count; $i++) {
    [System.IO.File]::WriteAllText((Join-Path $queue ('{0:D4}.path' -f $i)), $files[$i].FullName)
}
# The project's PowerShell (a .NET tool, so this process's own path is dotnet's).
$pwsh = Join-Path $root '.tools/pwsh/pwsh'
if (-not (Test-Path -LiteralPath $pwsh)) { $pwsh = 'pwsh' }
$started = @()
for ($w = 1; $w -le $workers; $w++) {
    $log = Join-Path $work "worker-$w.log"
    $results = Join-Path $work "worker-$w.json"
    $started += [pscustomobject]@{
        log = $log; results = $results
        process = Start-Process -FilePath $pwsh -PassThru -NoNewWindow -RedirectStandardOutput $log -RedirectStandardError "$log.err" `
            -ArgumentList @('-NoProfile', '-NonInteractive', '-File', $PSCommandPath, '-Queue', $queue, '-Results', $results)
    }
}
foreach ($s in $started) { $s.process.WaitForExit() }

$rows = @()
foreach ($s in $started) {
    Get-Content -LiteralPath $s.log
    if ((Test-Path -LiteralPath "$($s.log).err") -and (Get-Item -LiteralPath "$($s.log).err").Length -gt 0) { Get-Content -LiteralPath "$($s.log).err" }
    if (Test-Path -LiteralPath $s.results) { $rows += @(Get-Content -LiteralPath $s.results | Where-Object { $_ } | ForEach-Object { $_ | ConvertFrom-Json }) }
}
$passed = 0; $failed = 0
foreach ($r in $rows) { $passed += $r.passed; $failed += $r.failed }
# A file no worker finished (a worker that died) is a failure, never a silent gap.
$done = @($rows | ForEach-Object { $_.file })
foreach ($f in $files) {
    if ($done -notcontains $f.Name) { "engine: $($f.Name) did not finish"; $failed++ }
}

$times = [ordered]@{}
foreach ($r in ($rows | Sort-Object -Property @{ Expression = { $_.seconds }; Descending = $true }, file)) { $times[$r.file] = $r.seconds }
$null = New-Item -ItemType Directory -Path (Split-Path -Parent $timesPath) -Force
[System.IO.File]::WriteAllText($timesPath, ($times | ConvertTo-Json))
'engine: the ten slowest test files'
foreach ($name in @($times.Keys | Select-Object -First 10)) { '  {0,6:N1} s  {1}' -f $times[$name], $name }
Remove-Item -LiteralPath $work -Recurse -Force -ErrorAction SilentlyContinue

"RESULT $passed $failed"
if ($failed -gt 0) { exit 1 }
exit 0
