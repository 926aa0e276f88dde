# The walk both number faults share: a boundary answer copied with each number in it, in records
# and lists three levels down, replaced by what the fault puts in its place.
Set-StrictMode -Version Latest
$ErrorActionPreference = 'Stop'

function Test-FaultRecord {
    # An answer that is a record of fields: not text, a number, a list or one of the simulator's own
    # live objects (a connection, a registry key), whose methods a copy would lose.
    param($Value)
    if ($null -eq $Value) { return $false }
    if ($Value -is [System.Collections.IDictionary]) { return $true }
    if ($Value -isnot [System.Management.Automation.PSCustomObject]) { return $false }
    foreach ($member in $Value.PSObject.Members) { if ($member.MemberType -eq 'ScriptMethod') { return $false } }
    return -not (@($Value.PSObject.TypeNames) -like 'KavoriSim.*')
}

function ConvertTo-FaultNumbers {
    # The same answer with each value that IsNumber takes replaced by Replace of it, and whether
    # anything changed.
    param($Value, [scriptblock]$IsNumber, [scriptblock]$Replace, [int]$Depth = 0)
    $same = [pscustomobject]@{ value = $Value; changed = $false }
    if (& $IsNumber $Value) { return [pscustomobject]@{ value = (& $Replace $Value); changed = $true } }
    if ($Depth -ge 3 -or $null -eq $Value -or $Value -is [string] -or $Value -is [byte[]]) { return $same }
    if ($Value -is [System.Array]) {
        $items = [System.Collections.Generic.List[object]]::new()
        $changed = $false
        foreach ($item in $Value) {
            $inner = ConvertTo-FaultNumbers $item $IsNumber $Replace ($Depth + 1)
            if ($inner.changed) { $changed = $true }
            $items.Add($inner.value)
        }
        return [pscustomobject]@{ value = $items.ToArray(); changed = $changed }
    }
    if (-not (Test-FaultRecord $Value)) { return $same }
    $copy = [ordered]@{}
    $changed = $false
    $dictionary = $Value -is [System.Collections.IDictionary]
    $names = @()
    if ($dictionary) { $names = @($Value.Keys) } else { $names = @($Value.PSObject.Properties | ForEach-Object { $_.Name }) }
    foreach ($name in $names) {
        $field = $null
        if ($dictionary) { $field = $Value[$name] } else { $field = $Value.$name }
        $inner = ConvertTo-FaultNumbers $field $IsNumber $Replace ($Depth + 1)
        if ($inner.changed) { $changed = $true }
        $copy[$name] = $inner.value
    }
    if ($dictionary) { return [pscustomobject]@{ value = $copy; changed = $changed } }
    return [pscustomobject]@{ value = [pscustomobject]$copy; changed = $changed }
}

Export-ModuleMember -Function Test-FaultRecord, ConvertTo-FaultNumbers
