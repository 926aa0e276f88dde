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
Import-Module (Join-Path $root 'sim/SimProfile.psm1') -DisableNameChecking
Import-Module (Join-Path $root 'sim/Sim.psm1') -DisableNameChecking
Import-Module (Join-Path $root 'assets/Managed.psm1') -DisableNameChecking
Import-Module (Join-Path $root 'assets/Check.psm1') -DisableNameChecking
$check = Get-Module Check
$managed = Get-Module Managed
$null = Enable-SimProfile -ServerProfile (Import-SimProfile -Path $ProfilePath) -Check $check -Managed $managed

function Set-BoundaryLoose {
    # Keeps a loose field's type and drops its value: "value" is the answer itself, "value.date" the
    # answer's field date, "value.kind" a time's kind.
    param($Answer, [string]$Path)
    if ($Answer['type'] -cne 'answer') { return }
    $node = $Answer['value']
    if ($Path -ceq 'value.kind') {
        if ($node.Contains('kind')) { $node['kind'] = '(not compared)' }
        return
    }
    foreach ($segment in @($Path.Split('.') | Select-Object -Skip 1)) {
        if (-not $node.Contains('fields') -or -not $node['fields'].Contains($segment)) { return }
        $node = $node['fields'][$segment]
    }
    if ($node.Contains('value')) { $node['value'] = '(not compared)' }
}

function Get-BoundaryDifferences {
    # Each place where two shapes differ, as "path: real X, simulator Y".
    param($RealShape, $SimShape, [string]$Path = '', [bool]$Unordered = $false)
    $realJson = ConvertTo-Json -InputObject $RealShape -Depth 30 -Compress
    $simJson = ConvertTo-Json -InputObject $SimShape -Depth 30 -Compress
    if ($realJson -ceq $simJson) { return }
    $bothMaps = ($RealShape -is [System.Collections.IDictionary]) -and ($SimShape -is [System.Collections.IDictionary])
    if ($bothMaps) {
        $names = [System.Collections.Generic.List[string]]::new()
        foreach ($k in @($RealShape.Keys) + @($SimShape.Keys)) { if (-not $names.Contains([string]$k)) { $names.Add([string]$k) } }
        $realOrder = (@($RealShape.Keys) -join ',')
        $simOrder = (@($SimShape.Keys) -join ',')
        $found = $false
        foreach ($name in $names) {
            $r = $null; $s = $null
            if ($RealShape.Contains($name)) { $r = $RealShape[$name] } else { $r = '(absent)' }
            if ($SimShape.Contains($name)) { $s = $SimShape[$name] } else { $s = '(absent)' }
            foreach ($d in @(Get-BoundaryDifferences $r $s "$Path/$name" $Unordered)) { $found = $true; $d }
        }
        if (-not $found -and -not $Unordered -and $realOrder -cne $simOrder) { "$Path order: real $realOrder, simulator $simOrder" }
        return
    }
    $bothLists = ($RealShape -is [System.Collections.IList]) -and ($SimShape -is [System.Collections.IList]) -and
        ($RealShape -isnot [string]) -and ($SimShape -isnot [string])
    if ($bothLists -and $RealShape.Count -eq $SimShape.Count) {
        for ($i = 0; $i -lt $RealShape.Count; $i++) { Get-BoundaryDifferences $RealShape[$i] $SimShape[$i] "$Path[$i]" $Unordered }
        return
    }
    "${Path}: real $realJson, simulator $simJson"
}

function ConvertTo-OrderedTree {
    # JSON read back as ordered maps and lists, so both sides compare alike.
    param($Value)
    if ($Value -is [System.Management.Automation.PSCustomObject]) {
        $map = [ordered]@{}
        foreach ($p in $Value.PSObject.Properties) { $map[$p.Name] = ConvertTo-OrderedTree $p.Value }
        return $map
    }
    if ($Value -is [System.Array]) {
        $list = [System.Collections.Generic.List[object]]::new()
        foreach ($item in $Value) { $list.Add((ConvertTo-OrderedTree $item)) }
        return , $list
    }
    return $Value
}

$realRecord = ConvertFrom-Json -InputObject ([System.IO.File]::ReadAllText($Real))
$realAnswers = ConvertTo-OrderedTree $realRecord.answers
$passed = 0
$failed = 0
$rows = [System.Collections.Generic.List[string]]::new()
foreach ($case in Get-BoundaryCases) {
    $simAnswer = Invoke-BoundaryCase $case $check $managed
    if ($case.ContainsKey('read_back') -and $case.read_back -ceq 'clipboard') {
        $simAnswer.read_back = ConvertTo-BoundaryShape ((Get-SimState).clipboard)
    }
    $simAnswer = ConvertTo-OrderedTree (ConvertFrom-Json -InputObject (ConvertTo-Json -InputObject $simAnswer -Depth 30))
    if (-not $realAnswers.Contains($case.name)) {
        $failed++
        Write-Host "FAIL $($case.function): $($case.name): no real answer"
        continue
    }
    $realAnswer = $realAnswers[$case.name]
    if ($case.ContainsKey('loose')) {
        foreach ($path in $case.loose) { Set-BoundaryLoose $realAnswer $path; Set-BoundaryLoose $simAnswer $path }
    }
    $differences = @(Get-BoundaryDifferences $realAnswer $simAnswer '' ($case.ContainsKey('unordered') -and $case.unordered))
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
