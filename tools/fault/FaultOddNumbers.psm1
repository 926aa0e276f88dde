# The odd-number faults: every number in a boundary function's answer replaced by one value no
# server should send but a read can hand over (a driver's bug, a provider's garbage): NaN, either
# infinity, a negative number, the largest 64-bit integer, or text where the number was. The steps
# the read wrapper does not guard (the result, the facts' texts, the report) must not stop on any.
Set-StrictMode -Version Latest
$ErrorActionPreference = 'Stop'

function Get-FaultOddNumberKinds {
    return [string[]]@('odd-nan', 'odd-infinity', 'odd-minus-infinity', 'odd-negative', 'odd-largest', 'odd-text')
}

function Test-FaultOddNumberKind {
    param([string]$Kind)
    return (Get-FaultOddNumberKinds) -ccontains $Kind
}

function Test-FaultOddNumber {
    param($Value)
    return ($Value -is [int] -or $Value -is [long] -or $Value -is [double] -or $Value -is [decimal] -or $Value -is [int16] -or
        $Value -is [uint32] -or $Value -is [uint64] -or $Value -is [byte] -or $Value -is [single])
}

function Test-FaultOddRecord {
    # A record of fields whose copy keeps what it is: not the simulator's live objects (a connection,
    # a registry key), whose methods a copy would lose.
    param($Value)
    if ($null -eq $Value) { return $false }
    if ($Value -is [System.Collections.IDictionary]) { return $true }
    if ($Value -isnot [System.Management.Automation.PSCustomObject]) { return $false }
    foreach ($member in $Value.PSObject.Members) { if ($member.MemberType -eq 'ScriptMethod') { return $false } }
    return -not (@($Value.PSObject.TypeNames) -like 'KavoriSim.*')
}

function Get-FaultOddValue {
    # The odd value that takes a number's place. A negative number keeps the number's type where
    # the type has one.
    param([string]$Kind, $Number)
    switch -CaseSensitive ($Kind) {
        'odd-nan' { return [double]::NaN }
        'odd-infinity' { return [double]::PositiveInfinity }
        'odd-minus-infinity' { return [double]::NegativeInfinity }
        'odd-largest' { return [long]::MaxValue }
        'odd-text' { return 'not a number' }
        'odd-negative' {
            if ($Number -is [int]) { return [int]-7 }
            if ($Number -is [int16]) { return [int16]-7 }
            if ($Number -is [double]) { return [double]-7.5 }
            if ($Number -is [single]) { return [single]-7.5 }
            if ($Number -is [decimal]) { return [decimal]-7.5 }
            return [long]-7
        }
    }
    throw "No odd-number fault named $Kind."
}

function ConvertTo-FaultOddNumbers {
    # The same answer with every number in it, in records and lists three levels down, replaced by
    # the kind's odd value, and whether anything changed.
    param([string]$Kind, $Value, [int]$Depth = 0)
    $same = [pscustomobject]@{ value = $Value; changed = $false }
    if (Test-FaultOddNumber $Value) { return [pscustomobject]@{ value = (Get-FaultOddValue $Kind $Value); changed = $true } }
    if ($Depth -ge 3 -or $null -eq $Value -or $Value -is [string] -or $Value -is [byte[]]) { return $same }
    if ($Value -is [System.Array]) {
        $items = [System.Collections.Generic.List[object]]::new()
        $changed = $false
        foreach ($item in $Value) {
            $inner = ConvertTo-FaultOddNumbers $Kind $item ($Depth + 1)
            if ($inner.changed) { $changed = $true }
            $items.Add($inner.value)
        }
        return [pscustomobject]@{ value = $items.ToArray(); changed = $changed }
    }
    if (-not (Test-FaultOddRecord $Value)) { return $same }
    $copy = [ordered]@{}
    $changed = $false
    $dictionary = $Value -is [System.Collections.IDictionary]
    $names = @()
    if ($dictionary) { $names = @($Value.Keys) } else { $names = @($Value.PSObject.Properties | ForEach-Object { $_.Name }) }
    foreach ($name in $names) {
        $field = $null
        if ($dictionary) { $field = $Value[$name] } else { $field = $Value.$name }
        $inner = ConvertTo-FaultOddNumbers $Kind $field ($Depth + 1)
        if ($inner.changed) { $changed = $true }
        $copy[$name] = $inner.value
    }
    if ($dictionary) { return [pscustomobject]@{ value = $copy; changed = $changed } }
    return [pscustomobject]@{ value = [pscustomobject]$copy; changed = $changed }
}

Export-ModuleMember -Function Get-FaultOddNumberKinds, Test-FaultOddNumberKind, ConvertTo-FaultOddNumbers
