# The fault sweep and the soak, run by tools/fault-sweep (see its header and the README).
#   pwsh -File tools/fault/FaultSweep.ps1 [-ProfileName N,...] [-Function F,...] [-Fault K,...] [-Statement N] [-Seed S] [-Soak N]
param(
    [string[]]$ProfileName = @(),
    [string[]]$Function = @(),
    [string[]]$Fault = @(),
    [int]$Statement = 0,
    [int]$Seed = 0,
    [int]$Soak = -1
)
Set-StrictMode -Version Latest
$ErrorActionPreference = 'Stop'
# Lists come from the command line as one text each: "a,b" is two names.
$ProfileName = @($ProfileName | ForEach-Object { $_ -csplit ',' } | Where-Object { $_ })
$Function = @($Function | ForEach-Object { $_ -csplit ',' } | Where-Object { $_ })
$Fault = @($Fault | ForEach-Object { $_ -csplit ',' } | Where-Object { $_ })
$root = Split-Path -Parent (Split-Path -Parent $PSScriptRoot)
foreach ($module in 'FaultRun', 'FaultKinds', 'FaultCheck', 'FaultMutate') {
    Import-Module (Join-Path $PSScriptRoot "$module.psm1") -DisableNameChecking
}
$work = Join-Path ([System.IO.Path]::GetTempPath()) ('kavori-fault-' + [guid]::NewGuid().ToString('n'))
$null = New-Item -ItemType Directory -Path $work
$faultHost = Initialize-FaultHost -Work $work

$samples = @(Get-ChildItem -Path (Join-Path $root 'sim/profiles') -Filter '*.json' | Sort-Object Name | ForEach-Object { $_.FullName })
if ($ProfileName.Count -gt 0) {
    $samples = @(foreach ($name in $ProfileName) {
            if ([System.IO.File]::Exists($name)) { (Resolve-Path -LiteralPath $name).ProviderPath; continue }
            $path = Join-Path $root "sim/profiles/$name.json"
            if (-not [System.IO.File]::Exists($path)) { throw "fault sweep: no profile $name" }
            $path
        })
}

function Get-RunWhy {
    # What the profile or the fault makes the right answer of a run (the run frame and the report): the two
    # lines of an account that is not an administrator, or a clipboard that refused.
    param($ServerProfile, $Injection)
    $notAdmin = -not [bool](Get-SimField $ServerProfile.host 'administrator' $true) -or -not [bool](Get-SimField $ServerProfile.host 'process_64bit' $true)
    $refused = $ServerProfile.clipboard -ceq 'refuse'
    if ($null -ne $Injection -and $Injection.applied.Count -gt 0) {
        if ($Injection.function -cmatch '^(Test-FreshAdministratorRole|Test-FreshProcess64Bit)$') { $notAdmin = $true }
        if ($Injection.function -ceq 'Set-CheckClipboardText' -and $Injection.kind -ceq 'exception') { $refused = $true }
    }
    return [pscustomobject]@{ not_admin = $notAdmin; refused = $refused }
}

function Invoke-CheckedRun {
    param($ServerProfile, $Injection)
    $faults = Enable-FaultInjection $Injection
    $run = Invoke-FaultRun -ServerProfile $ServerProfile -Faults $faults
    $null = Enable-FaultInjection $null
    $why = Get-RunWhy $ServerProfile $Injection
    $outcome = Test-FaultRun -Run $run -Injection $Injection -NotAdmin $why.not_admin -ClipboardRefused $why.refused
    return [pscustomobject]@{ run = $run; violations = $outcome.violations.ToArray(); allowed = $outcome.allowed.ToArray() }
}

$clock = [System.Diagnostics.Stopwatch]::StartNew()
$violationCount = 0

if ($Soak -ge 0) {
    # The soak: clinic k of N is made from seed S + k, so "--soak 1 --seed {S + k}" makes it again.
    $longest = 0
    $latestRead = -1
    $latestEnd = 0
    $refused = 0
    for ($k = 0; $k -lt $Soak; $k++) {
        $clinicSeed = $Seed + $k
        $clinic = $null
        $serverProfile = $null
        # A change the simulator cannot load (a time it cannot parse) is no clinic: drawn again.
        for ($try = 0; $try -lt 20 -and $null -eq $serverProfile; $try++) {
            $clinic = New-FaultClinic -Seed ($clinicSeed + 1000003 * $try) -Samples $samples
            $file = Join-Path $work 'clinic.json'
            [System.IO.File]::WriteAllText($file, $clinic.json, [System.Text.UTF8Encoding]::new($false))
            try { $serverProfile = Import-SimProfile -Path $file } catch { $refused++ }
        }
        if ($null -eq $serverProfile) { continue }
        $checked = Invoke-CheckedRun $serverProfile $null
        if ($checked.run.sim_ms -gt $longest) { $longest = $checked.run.sim_ms }
        $latest = Get-FaultLatestRead $checked.run
        if ($latest -gt $latestRead) { $latestRead = $latest }
        $end = Get-FaultRunEnd $checked.run
        if ($end -gt $latestEnd) { $latestEnd = $end }
        foreach ($violation in $checked.violations) {
            $violationCount++
            'violation: --soak 1 --seed {0} (from {1}: {2}; {3:N1} s simulated): {4}' -f $clinicSeed, $clinic.sample, ($clinic.changes -join '; '), ($checked.run.sim_ms / 1000.0), $violation
        }
        if (($k + 1) % 100 -eq 0) { '  {0} clinics, {1} violations, {2:N0} s so far' -f ($k + 1), $violationCount, $clock.Elapsed.TotalSeconds }
    }
    '  {0} profile draws the simulator refused were drawn again; longest simulated run {1:N1} s; latest read start {2:N1} s and latest run end {3:N1} s of the run clock (answers at most their time limits); {4:N0} s of wall time' -f $refused, ($longest / 1000.0), ($latestRead / 1000.0), ($latestEnd / 1000.0), $clock.Elapsed.TotalSeconds
    'soak: {0} clinics, {1} violations' -f $Soak, $violationCount
    Remove-Item -LiteralPath $work -Recurse -Force
    if ($violationCount -gt 0) { exit 1 }
    exit 0
}

# The sweep: every boundary function, on every sample that reaches it, with every fault.
$kinds = @(Get-FaultKinds) + @(Get-FaultStatementKinds)
if ($Fault.Count -gt 0) {
    foreach ($name in $Fault) { if ($kinds -cnotcontains $name) { throw "fault sweep: no fault $name (faults: $($kinds -join ', '))" } }
    $kinds = @($kinds | Where-Object { $Fault -ccontains $_ })
}
$functions = @($faultHost.functions)
if ($Function.Count -gt 0) {
    foreach ($name in $Function) { if ($functions -notcontains $name) { throw "fault sweep: $name is not a boundary function" } }
    $functions = @($functions | Where-Object { $Function -contains $_ })
}
$statementFunction = Get-FaultStatementFunction
$rows = [ordered]@{}
$reached = [System.Collections.Generic.HashSet[string]]::new()
$repro = [System.Collections.Generic.List[string]]::new()
$totalRuns = 0
$allowedRuns = [ordered]@{}
$longest = [pscustomobject]@{ ms = 0; where = '' }
$latestRead = [pscustomobject]@{ ms = -1; where = '' }
$latestEnd = [pscustomobject]@{ ms = 0; where = ''; read = -1 }

function Add-Outcome {
    param([string]$Row, $Checked, [string]$Where)
    if (-not $rows.Contains($Row)) { $rows[$Row] = [pscustomobject]@{ runs = 0; violations = 0; ms = 0 } }
    $entry = $rows[$Row]
    $entry.runs++
    $script:totalRuns++
    if ($Checked.run.sim_ms -gt $entry.ms) { $entry.ms = $Checked.run.sim_ms }
    if ($Checked.run.sim_ms -gt $longest.ms) { $longest.ms = $Checked.run.sim_ms; $longest.where = $Where }
    $latest = Get-FaultLatestRead $Checked.run
    if ($latest -gt $latestRead.ms) { $latestRead.ms = $latest; $latestRead.where = $Where }
    $end = Get-FaultRunEnd $Checked.run
    if ($end -gt $latestEnd.ms) { $latestEnd.ms = $end; $latestEnd.where = $Where; $latestEnd.read = $latest }
    foreach ($text in $Checked.allowed) {
        $allowedRuns[$text] = 1 + [int]$allowedRuns[$text]
    }
    if ($Checked.violations.Count -gt 0) {
        $entry.violations += $Checked.violations.Count
        foreach ($violation in $Checked.violations) { $repro.Add(('violation: {0} ({1:N1} s simulated): {2}' -f $Where, ($Checked.run.sim_ms / 1000.0), $violation)) }
    }
}

$order = [System.Random]::new($Seed)
# A function is faulted on each sample that calls it differently (other arguments, answers of
# other types) from every sample before it: the same calls would meet the same faults.
$seen = @{}
$skipped = 0
foreach ($sample in $samples) {
    $serverProfile = Import-SimProfile -Path $sample
    $name = [System.IO.Path]::GetFileNameWithoutExtension($sample)
    $faults = New-FaultRecorder -Names $faultHost.functions
    $baseline = Invoke-FaultRun -ServerProfile $serverProfile -Faults $faults
    $recorded = Get-FaultRecorded
    $why = Get-RunWhy $serverProfile $null
    $outcome = Test-FaultRun -Run $baseline -NotAdmin $why.not_admin -ClipboardRefused $why.refused
    Add-Outcome '(no fault)|none' ([pscustomobject]@{ run = $baseline; violations = $outcome.violations.ToArray(); allowed = @() }) "--profile $name"
    $plan = [System.Collections.Generic.List[object]]::new()
    foreach ($boundary in $functions) {
        if (-not $recorded.ContainsKey($boundary)) { continue }
        $signature = $boundary + "`n" + ($recorded[$boundary].calls -join "`n")
        if ($seen.ContainsKey($signature)) { $skipped++; continue }
        $seen[$signature] = $name
        foreach ($kind in $kinds) {
            if (-not (Test-FaultApplies $recorded[$boundary] $kind)) { continue }
            # Odd numbers go to one statement at a time: in every statement at once, the first
            # statement's failure would stop the rest.
            if (@(Get-FaultStatementKinds) -ccontains $kind -or ($boundary -ceq $statementFunction -and (Test-FaultOddNumberKind $kind))) {
                if ($boundary -cne $statementFunction) { continue }
                for ($n = 1; $n -le $recorded[$boundary].calls.Count; $n++) {
                    if ($Statement -gt 0 -and $n -ne $Statement) { continue }
                    $plan.Add([pscustomobject]@{ function = $boundary; kind = $kind; n = $n })
                }
            } else {
                $plan.Add([pscustomobject]@{ function = $boundary; kind = $kind; n = 0 })
            }
        }
    }
    # A seed other than 0 shuffles the runs, so a fault that depends on what ran before shows.
    $steps = $plan.ToArray()
    if ($Seed -ne 0) { $steps = @($steps | Sort-Object { $order.Next() }) }
    $before = $totalRuns
    $beforeViolations = $repro.Count
    foreach ($step in $steps) {
        $injection = New-FaultInjection -Function $step.function -Kind $step.kind -N $step.n
        $checked = Invoke-CheckedRun $serverProfile $injection
        # A wrong shape that fits none of the function's answers is no run of that fault.
        if ($injection.applied.Count -eq 0 -and $step.kind -cnotmatch '^(exception|empty|time-limit|statement-fails|statement-over-cap)$') { continue }
        [void]$reached.Add($step.function)
        $where = "--profile $name --function $($step.function) --fault $($step.kind)"
        if ($step.n -gt 0) { $where += " --statement $($step.n)" }
        Add-Outcome "$($step.function)|$($step.kind)" $checked $where
    }
    # Progress, as a whole sweep takes a while: each sample's runs as it ends.
    '  {0}: {1} runs, {2} violations, {3:N0} s so far' -f $name, ($totalRuns - $before), ($repro.Count - $beforeViolations), $clock.Elapsed.TotalSeconds
}

'{0,-30} {1,-20} {2,6} {3,10} {4,12}' -f 'function', 'fault', 'runs', 'violations', 'longest run'
foreach ($key in $rows.Keys) {
    $parts = $key.Split('|')
    '{0,-30} {1,-20} {2,6} {3,10} {4,10:N1} s' -f $parts[0], $parts[1], $rows[$key].runs, $rows[$key].violations, ($rows[$key].ms / 1000.0)
}
$missed = @($functions | Where-Object { -not $reached.Contains($_) })
if ($missed.Count -gt 0) { 'not reached by any sample run: ' + ($missed -join ', ') }
"$skipped function and sample pairs left out: the sample calls the function as an earlier sample did"
foreach ($text in $allowedRuns.Keys) { "allowed ($($allowedRuns[$text]) runs), $text" }
foreach ($allowance in @(Get-FaultAllowances) + @(Get-FaultKeptRules)) { "  $($allowance.rule): `"$($allowance.words)`"" }
foreach ($line in $repro) { $line; $violationCount++ }
'longest simulated run {0:N1} s ({1}); latest read start {2:N1} s of the run clock ({3}); latest run end {4:N1} s of the run clock, answers at most their time limits, with its latest read start at {5:N1} s ({6}); {7:N0} s of wall time' -f ($longest.ms / 1000.0), $longest.where, ($latestRead.ms / 1000.0), $latestRead.where, ($latestEnd.ms / 1000.0), ($latestEnd.read / 1000.0), $latestEnd.where, $clock.Elapsed.TotalSeconds
'fault sweep: {0} runs over {1} of {2} boundary functions, {3} violations' -f $totalRuns, $reached.Count, $faultHost.functions.Count, $violationCount
Remove-Item -LiteralPath $work -Recurse -Force
if ($violationCount -gt 0) { exit 1 }
exit 0
