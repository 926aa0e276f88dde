# A service's start type, read where the service control manager keeps it, so that it reads the same
# on every .NET Framework and a start type that cannot be read fails only its own value.

function Get-CheckServiceStartType {
    # The start type's name (Boot, System, Automatic, Manual, Disabled) from the service's Start value;
    # fails when the service has no key, or its Start value is missing or not one of those.
    param([Parameter(Mandatory = $true)][string]$Name)
    $start = Get-CheckRegistryValue -Hive 'HKLM' -Path ('SYSTEM\CurrentControlSet\Services\' + $Name) -Name 'Start'
    $names = @('Boot', 'System', 'Automatic', 'Manual', 'Disabled')
    if ($null -eq $start -or $start.kind -cne 'DWord' -or $start.value -isnot [int] -or $start.value -lt 0 -or $start.value -ge $names.Count) {
        throw ([System.IO.InvalidDataException]::new('The service''s start type is not readable.'))
    }
    return $names[$start.value]
}
