# The Linux side of the boundary stage: makes every call of BoundaryCases.ps1 against the simulated
# clinic server holding the planted data (the filled-in boundary-profile.json) and compares each
# answer with what the real boundary answered under Wine (Invoke-RealBoundary.ps1's JSON), field by
# field and type by type. Prints the agreement table, "ok"/"FAIL" per case and "RESULT <p> <f>".
param(
    [Parameter(Mandatory = $true)][string]$Real,
    [Parameter(Mandatory = $true)][string]$ProfilePath
)
$ErrorActionPreference = 'Stop'
Set-StrictMode -Version Latest
$root = Split-Path -Parent (Split-Path -Parent $PSScriptRoot)
. (Join-Path $PSScriptRoot 'BoundaryCases.ps1')
. (Join-Path $PSScriptRoot 'BoundaryCompare.ps1')
$check, $managed = Import-BoundarySides -Root $root
$null = Enable-SimProfile -ServerProfile (Import-SimProfile -Path $ProfilePath) -Check $check -Managed $managed

$realRecord = ConvertFrom-Json -InputObject ([System.IO.File]::ReadAllText($Real)) -DateKind String
$realAnswers = $realRecord.answers
$passed = 0
$failed = 0
$rows = [System.Collections.Generic.List[string]]::new()
foreach ($case in Get-BoundaryCases) {
    if ($null -eq $realAnswers.PSObject.Properties[$case.name]) {
        $failed++
        Write-Host "FAIL $($case.function): $($case.name): no real answer"
        continue
    }
    $compared = Compare-BoundaryCase $case (ConvertTo-Json -InputObject $realAnswers.($case.name) -Depth 30) $check $managed
    $realAnswer = $compared.real
    $differences = $compared.differences
    $shown = $realAnswer['type']
    if ($shown -ceq 'answer') { $shown = $realAnswer['value']['type'] } else { $shown = $realAnswer['code'] }
    if ($differences.Count -eq 0) {
        $passed++
        $rows.Add(('| {0} | {1} | {2} | agree |' -f $case.function, $case.name, $shown))
        Write-Host "ok $($case.function): $($case.name)"
    } else {
        $failed++
        $rows.Add(('| {0} | {1} | {2} | DIFFER |' -f $case.function, $case.name, $shown))
        Write-Host "FAIL $($case.function): $($case.name): the simulator answers otherwise than Windows (under Wine):"
        foreach ($d in $differences) { Write-Host "    $d" }
    }
}

# Every boundary function of both modules has a case above or a named reason it has none.
$functions = @(Get-SimBoundaryFunctions -ModulePath $check.Path) + @(Get-SimBoundaryFunctions -ModulePath $managed.Path)
$gaps = @(Get-BoundaryUncovered $functions (Get-BoundaryCases) (Get-BoundaryUncompared))
if ($gaps.Count -eq 0) {
    $passed++
    Write-Host "ok case list: each of the $($functions.Count) boundary functions has a case or a named reason"
} else {
    $failed++
    foreach ($gap in $gaps) { Write-Host "FAIL case list: $gap" }
}
foreach ($entry in Get-BoundaryUncompared) { Write-Host "  not compared: $($entry.function): $($entry.reason); instead: $($entry.instead)" }

# Where Wine cannot answer (CIM, event logs, local users, SQL statements), the simulator raises
# stand-ins for Windows' failure types: they must carry what the engine reads of the real ones.
$types = $realRecord.types
$stand = @(
    @{ name = 'CimException stand-in has the real type name'; real = $types.cim_exception.name; sim = [KavoriSim.CimException].Name }
    @{ name = 'CimException stand-in NativeErrorCode member type'; real = $types.cim_exception.code_member; sim = [KavoriSim.CimException].GetProperty('NativeErrorCode').PropertyType.Name }
    @{ name = 'SqlException stand-in has the real type name'; real = $types.sql_exception.name; sim = [KavoriSim.SqlException].Name }
    @{ name = 'SqlException stand-in Number member type'; real = $types.sql_exception.number_member; sim = [KavoriSim.SqlException].GetProperty('Number').PropertyType.FullName }
)
foreach ($codeName in [Enum]::GetNames([KavoriSim.NativeErrorCode])) {
    $realValue = '(absent)'
    if ($null -ne $types.cim_exception.codes.PSObject.Properties[$codeName]) { $realValue = [string]$types.cim_exception.codes.$codeName }
    $stand += @{ name = "CIM error code $codeName has the real value"; real = $realValue; sim = [string][int][Enum]::Parse([KavoriSim.NativeErrorCode], $codeName) }
}
foreach ($entry in $stand) {
    if ([string]$entry.real -ceq [string]$entry.sim) {
        $passed++
        Write-Host "ok failure types: $($entry.name)"
    } else {
        $failed++
        Write-Host "FAIL failure types: $($entry.name): real $($entry.real), simulator $($entry.sim)"
    }
}

Write-Host ''
Write-Host '| Boundary function | Case | Real answer (type or code) | Simulator |'
Write-Host '|---|---|---|---|'
foreach ($row in $rows) { Write-Host $row }
Write-Host "RESULT $passed $failed"
