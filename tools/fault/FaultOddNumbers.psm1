# The odd-number faults: every number in a boundary function's answer replaced by one value no
# server should send but a read can hand over (a driver's bug, a provider's garbage): NaN, either
# infinity, a negative number, the largest 64-bit integer, or text where the number was. The steps
# the read wrapper does not guard (the result, the facts' texts, the report) must not stop on any.
Set-StrictMode -Version Latest
$ErrorActionPreference = 'Stop'

Import-Module (Join-Path $PSScriptRoot 'FaultWalk.psm1') -DisableNameChecking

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
    param([string]$Kind, $Value)
    return ConvertTo-FaultNumbers $Value ${function:Test-FaultOddNumber} { param($Number) Get-FaultOddValue $Kind $Number }
}

Export-ModuleMember -Function Get-FaultOddNumberKinds, Test-FaultOddNumberKind, ConvertTo-FaultOddNumbers
