# The faults the sweep puts between a boundary function and its answer. Each fault is applied to
# every call of its function, or, for the statement faults, to the Nth statement only; it notes the
# calls it changed, so the run's reads that made them are the ones the fault touched.
Set-StrictMode -Version Latest
$ErrorActionPreference = 'Stop'

Import-Module (Join-Path $PSScriptRoot 'FaultWalk.psm1') -DisableNameChecking
Import-Module (Join-Path $PSScriptRoot 'FaultOddNumbers.psm1') -DisableNameChecking

# The fault being applied in this process's current run.
$script:Active = $null

function Get-FaultKinds {
    # Every boundary function gets these, on every profile that reaches it.
    # The odd-number kinds go to each statement of the run in turn, like the statement faults.
    return [string[]](@('exception', 'empty', 'text-for-record', 'one-item', 'numbers-as-text', 'time-limit') + @(Get-FaultOddNumberKinds))
}

function Get-FaultStatementKinds {
    # The statement faults, applied to the Nth statement the check sends, for each N of the run.
    return [string[]]@('statement-fails', 'statement-nulls', 'statement-over-cap')
}

function Get-FaultStatementFunction {
    return 'Invoke-CheckQuery'
}

function Get-FaultTimeLimit {
    # What the check lets each kind of answer take: 5 s for a sign-in and Setup's probe, 10 s for a
    # CIM read, a HEAD request and a statement; reads that carry no limit of their own the same 10 s.
    param([string]$Function)
    if ($Function -cmatch '^(Open-ProvisionConnection|Invoke-FreshProbeQuery)$') { return 5000 }
    return 10000
}

function Test-FaultNumber {
    param($Value)
    return ($Value -is [int] -or $Value -is [long] -or $Value -is [double] -or $Value -is [decimal] -or $Value -is [int16] -or $Value -is [uint32] -or $Value -is [uint64])
}

function ConvertTo-FaultNumberText {
    # The same answer with every number in it as text, in records and lists three levels down, and
    # whether anything changed.
    param($Value)
    return ConvertTo-FaultNumbers $Value ${function:Test-FaultNumber} { param($Number) [string]$Number }
}

function Get-FaultCanaryText {
    return 'Injected fault near ' + (Get-SimCanary)
}

function New-FaultRows {
    # A statement's answer of more rows than the cap: its first row (or one row of NULLs) repeated.
    param($Rows, [int]$Count)
    $row = [pscustomobject]@{ n = $null }
    if (@($Rows).Count -gt 0) { $row = @($Rows)[0] }
    $list = [System.Collections.Generic.List[object]]::new()
    for ($i = 0; $i -lt $Count; $i++) { $list.Add($row) }
    return , $list.ToArray()
}

function New-FaultNullRow {
    # The first row with every column NULL, the rest unchanged.
    param($Rows)
    $rows = @($Rows)
    $copy = [ordered]@{}
    foreach ($property in $rows[0].PSObject.Properties) { $copy[$property.Name] = $null }
    $rows[0] = [pscustomobject]$copy
    return , $rows
}

function Invoke-FaultAnswer {
    # What the faulted function gives: called by the simulator after the true answer (sim/Sim.psm1).
    param($Call)
    $injection = $script:Active
    $injection.seen++
    $value = $Call.value
    if ($injection.n -gt 0 -and $injection.seen -ne $injection.n) { return , $value }
    $new = $value
    $applied = $true
    switch -CaseSensitive ($injection.kind) {
        'exception' { $injection.applied.Add($Call.call); throw [System.InvalidOperationException]::new((Get-FaultCanaryText)) }
        'statement-fails' { $injection.applied.Add($Call.call); throw [KavoriSim.SqlException]::new(1205) }
        'empty' { if ($Call.list) { $new = @() } else { $new = $null } }
        'time-limit' { [KavoriSim.Clock]::Advance((Get-FaultTimeLimit $Call.name)) }
        'text-for-record' {
            $applied = Test-FaultRecord $value
            if ($applied) { $new = Get-FaultCanaryText }
        }
        'one-item' {
            $applied = ($value -is [System.Array]) -and $value.Count -gt 1
            if ($applied) { $new = $value[0] }
        }
        'numbers-as-text' {
            $converted = ConvertTo-FaultNumberText $value
            $applied = $converted.changed
            $new = $converted.value
        }
        'statement-nulls' {
            $applied = @($value).Count -gt 0 -and $null -ne @($value)[0]
            if ($applied) { $new = New-FaultNullRow $value }
        }
        'statement-over-cap' { $new = New-FaultRows $value 2001 }
        default {
            if (-not (Test-FaultOddNumberKind $injection.kind)) { throw "No fault named $($injection.kind)." }
            $converted = ConvertTo-FaultOddNumbers $injection.kind $value
            $applied = $converted.changed
            $new = $converted.value
        }
    }
    if ($applied) { $injection.applied.Add($Call.call) }
    return , $new
}

function Get-FaultAnswerShape {
    # What one answer is, as the wrong-shape faults see it: a record, a list of more than one item,
    # something holding numbers; and a short name of its type for the call's signature.
    param($Value)
    $type = 'empty'
    if ($null -ne $Value) { $type = $Value.GetType().Name }
    if ($Value -is [System.Array]) { $type += '[' + [Math]::Min($Value.Count, 2) + ']' }
    return [pscustomobject]@{
        record = Test-FaultRecord $Value
        list = ($Value -is [System.Array]) -and $Value.Count -gt 1
        numbers = (ConvertTo-FaultNumberText $Value).changed
        type = $type
    }
}

function Get-FaultCallText {
    # A call's arguments as text: plain values as they are, anything else by its type's name.
    param($Arguments)
    $parts = foreach ($key in @($Arguments.Keys | Sort-Object)) {
        $value = $Arguments[$key]
        if ($null -eq $value -or $value -is [string] -or $value -is [bool] -or (Test-FaultNumber $value)) { $key + '=' + [string]$value }
        elseif ($value -is [System.Array]) { $key + '=' + (@($value | ForEach-Object { [string]$_ }) -join ',') }
        else { $key + '=' + $value.GetType().Name }
    }
    return (@($parts) -join ';')
}

function New-FaultRecorder {
    # Faults that change nothing and keep, for each function, how its answers look and a signature
    # of its calls (arguments and answer types): the sweep's baseline run of each profile.
    param([Parameter(Mandatory = $true)][string[]]$Names)
    $script:Recorded = @{}
    $map = @{}
    foreach ($name in $Names) { $map[$name] = { param($Call) Add-FaultRecord $Call; return , $Call.value } }
    return $map
}

function Add-FaultRecord {
    param($Call)
    if (-not $script:Recorded.ContainsKey($Call.name)) {
        $script:Recorded[$Call.name] = [pscustomobject]@{ record = $false; list = $false; numbers = $false; calls = [System.Collections.Generic.List[string]]::new() }
    }
    $entry = $script:Recorded[$Call.name]
    $shape = Get-FaultAnswerShape $Call.value
    if ($shape.record) { $entry.record = $true }
    if ($shape.list) { $entry.list = $true }
    if ($shape.numbers) { $entry.numbers = $true }
    $entry.calls.Add((Get-FaultCallText $Call.arguments) + ' => ' + $shape.type)
}

function Get-FaultRecorded {
    # What the recorder kept in the last run: function name to its answers' shapes and call texts.
    return $script:Recorded
}

function Test-FaultApplies {
    # Whether a fault can change any answer the function gave in the baseline run.
    param($Recorded, [string]$Kind)
    switch -CaseSensitive ($Kind) {
        'text-for-record' { return $Recorded.record }
        'one-item' { return $Recorded.list }
        'numbers-as-text' { return $Recorded.numbers }
    }
    if (Test-FaultOddNumberKind $Kind) { return $Recorded.numbers }
    return $true
}

function New-FaultInjection {
    # One fault of one kind on one function, for one run: Nth call only when N is above 0.
    param([Parameter(Mandatory = $true)][string]$Function, [Parameter(Mandatory = $true)][string]$Kind, [int]$N = 0)
    $injection = [pscustomobject]@{
        function = $Function; kind = $Kind; n = $N; seen = 0
        applied = [System.Collections.Generic.List[int]]::new()
    }
    return $injection
}

function Enable-FaultInjection {
    # Makes the injection the active fault and gives the map Invoke-FaultRun takes.
    param($Injection)
    $script:Active = $Injection
    if ($null -eq $Injection) { return @{} }
    return @{ $Injection.function = { param($Call) Invoke-FaultAnswer $Call } }
}

Export-ModuleMember -Function Test-FaultOddNumberKind, New-FaultRecorder, Get-FaultRecorded, Test-FaultApplies, Get-FaultKinds, Get-FaultStatementKinds, Get-FaultStatementFunction, Get-FaultTimeLimit, New-FaultInjection, Enable-FaultInjection, Get-FaultCanaryText, ConvertTo-FaultNumberText
