# One run of the real check against a simulated clinic with a fault between one boundary function
# and its answer, in this process, and what the run left: console, report, clipboard, fact record,
# result, the reads it started and the simulated time. Many runs share one process: the modules are
# imported once, and each run puts its profile in place again (sim/Sim.psm1).
Set-StrictMode -Version Latest
$ErrorActionPreference = 'Stop'

$script:Root = Split-Path -Parent (Split-Path -Parent $PSScriptRoot)
$script:FaultHost = $null
. (Join-Path $script:Root 'sim/SimPackage.ps1')

function Initialize-FaultHost {
    # Imports the simulator and the built modules once, and watches three of the check's own
    # functions (the fact pass, the result and the read wrapper) without changing what they do.
    param([Parameter(Mandatory = $true)][string]$Work)
    if ($null -ne $script:FaultHost) { return $script:FaultHost }
    Import-Module (Join-Path $script:Root 'sim/SimProfile.psm1') -DisableNameChecking -Global
    Import-Module (Join-Path $script:Root 'sim/Sim.psm1') -DisableNameChecking -Global
    $package = Join-Path $Work 'package'
    $null = New-SimPackage -Folder $package -Assets (Join-Path $script:Root 'assets')
    Import-Module (Join-Path $package 'Managed.psm1') -DisableNameChecking -Global
    Import-Module (Join-Path $package 'Check.psm1') -DisableNameChecking -Global
    $check = Get-Module Check
    $managed = Get-Module Managed
    $observer = [pscustomobject]@{ originals = @{}; facts = $null; result = $null; reads = $null; depth = 0 }
    & $check {
        param($Observer)
        $script:FaultObserver = $Observer
        foreach ($name in 'Read-CheckFacts', 'Get-CheckResult', 'Invoke-CheckRead') {
            $Observer.originals[$name] = (Get-Command -Name $name -CommandType Function).ScriptBlock
        }
        function script:Read-CheckFacts {
            $o = $script:FaultObserver
            $o.facts = & $o.originals['Read-CheckFacts'] @args
            return $o.facts
        }
        function script:Get-CheckResult {
            $o = $script:FaultObserver
            $o.result = & $o.originals['Get-CheckResult'] @args
            return $o.result
        }
        function script:Invoke-CheckRead {
            # A read of the fact pass or of the SQL pass: when it started on the simulated clock, which
            # boundary calls it made and what it gave. Only reads that are not inside another are kept.
            $o = $script:FaultObserver
            $entry = $null
            if ($o.depth -eq 0 -and $null -ne $o.reads) {
                $entry = [pscustomobject]@{ start = [KavoriSim.Clock]::Elapsed; first = (Get-SimState).calls.Count; last = 0; answer = $null }
            }
            $o.depth++
            try {
                $answer = & $o.originals['Invoke-CheckRead'] @args
            } finally {
                $o.depth--
            }
            if ($null -ne $entry) {
                $entry.last = (Get-SimState).calls.Count
                $entry.answer = $answer
                $o.reads.Add($entry)
            }
            return $answer
        }
    } $observer
    $all = [System.Collections.Generic.List[string]]::new()
    foreach ($module in @($check, $managed)) {
        foreach ($name in @(Get-SimBoundaryFunctions -ModulePath $module.Path)) { if (-not $all.Contains($name)) { $all.Add($name) } }
    }
    $script:FaultHost = [pscustomobject]@{
        work = $Work; package = $package; check = $check; managed = $managed; observer = $observer
        functions = $all.ToArray(); entry = (Join-Path $package 'Invoke-Check.ps1'); runs = 0
    }
    return $script:FaultHost
}

function Invoke-FaultRun {
    # The real entry script against one profile, with the faults given (function name to a script
    # block that takes the answer and the arguments), and everything the invariants look at.
    param(
        [Parameter(Mandatory = $true)]$ServerProfile,
        [hashtable]$Faults = @{}
    )
    $fh = $script:FaultHost
    $fh.runs++
    $folder = Join-Path $fh.work ('run-' + $fh.runs)
    $desktop = Join-Path $folder 'Desktop'
    $profileFolder = Join-Path $folder 'profile'
    $null = New-Item -ItemType Directory -Force -Path $desktop
    $null = New-Item -ItemType Directory -Force -Path (Join-Path $profileFolder 'Desktop')
    # The report's fall-back folders are this run's own, so a report saved there is found too.
    $env:USERPROFILE = $profileFolder
    $env:TEMP = $folder
    $observer = $fh.observer
    $observer.facts = $null
    $observer.result = $null
    $observer.depth = 0
    $observer.reads = [System.Collections.Generic.List[object]]::new()
    $null = Enable-SimProfile -ServerProfile $ServerProfile -Check $fh.check -Managed $fh.managed -Desktop $desktop -PackageRoot $fh.package
    foreach ($name in @($Faults.Keys)) { Set-SimFault -Name $name -Fault $Faults[$name] }
    $console = [System.Collections.Generic.List[string]]::new()
    $errors = [System.Collections.Generic.List[string]]::new()
    $stopped = ''
    try {
        foreach ($item in (& $fh.entry *>&1)) {
            if ($item -is [System.Management.Automation.ErrorRecord]) { $errors.Add([string]$item) }
            elseif ($item -is [System.Management.Automation.WarningRecord]) { $errors.Add('WARNING: ' + [string]$item.Message) }
            else { $console.Add([string]$item) }
        }
    } catch {
        $stopped = $_.Exception.GetType().Name + ': ' + $_.Exception.Message
    }
    $state = Get-SimState
    $clockStart = $null
    foreach ($call in $state.calls) { if ($call.name -ceq 'New-CheckRunClock') { $clockStart = [long]$call.at_ms } }
    $reports = @(Get-ChildItem -LiteralPath $folder -Recurse -File -Filter 'kavori-server-check-*.txt')
    $texts = @($reports | ForEach-Object { [System.IO.File]::ReadAllText($_.FullName) })
    $run = [pscustomobject]@{
        profile = $ServerProfile.name
        console = $console.ToArray()
        errors = $errors.ToArray()
        stopped = $stopped
        reports = $reports.Count
        report = ($texts -join "`n")
        clipboard = $state.clipboard
        facts = $observer.facts
        result = $observer.result
        reads = $observer.reads.ToArray()
        calls = $state.calls.ToArray()
        clock_start = $clockStart
        sim_ms = [long](Get-SimMilliseconds)
    }
    $observer.reads = $null
    Remove-Item -LiteralPath $folder -Recurse -Force
    return $run
}

Export-ModuleMember -Function Initialize-FaultHost, Invoke-FaultRun
