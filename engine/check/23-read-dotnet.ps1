# The .NET Framework 4 release, and the version name it stands for.

function Read-CheckDotNet {
    $value = Get-CheckRegistryValue -Path 'HKLM:\SOFTWARE\Microsoft\NET Framework Setup\NDP\v4\Full' -Name 'Release'
    $release = $null
    if ($null -ne $value -and [string]$value.kind -ceq 'DWord') { $release = Get-CheckInt32 $value.value }
    if ($null -eq $release) { throw 'The .NET Framework release is not a number.' }
    return [pscustomobject][ordered]@{ state = 'read'; release = $release }
}

function Get-CheckInt32 {
    param($Value)
    # A whole number of a 32-bit range as an integer, or empty for anything else (text, a fraction).
    $integral = @([int], [long], [uint32], [int16], [uint16], [byte], [sbyte])
    if ($null -eq $Value -or $integral -notcontains $Value.GetType()) { return $null }
    if ([long]$Value -lt [int]::MinValue -or [long]$Value -gt [int]::MaxValue) { return $null }
    return [int]$Value
}

function Get-CheckDotNetName {
    param([Parameter(Mandatory = $true)][long]$Release)
    # Microsoft's documented minimum release of each version, tested from the highest down.
    $minimums = @(
        @(533320, '4.8.1'), @(528040, '4.8'), @(461808, '4.7.2'),
        @(461308, '4.7.1'), @(460798, '4.7'), @(394802, '4.6.2')
    )
    foreach ($entry in $minimums) {
        if ($Release -ge $entry[0]) { return $entry[1] }
    }
    return ''
}
