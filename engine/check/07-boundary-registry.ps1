# The registry, read only, always in its 64-bit view. A key is named either by a whole path,
# "HKLM:\SOFTWARE\..." or "HKCU:\Software\...", or by a hive (HKLM or HKCU) and a path under it.

function Get-CheckRegistryKey {
    # One key: each value with its kind (such as "DWord", "String") and its data as stored, environment
    # references not expanded, in the registry's order; and the names of its subkeys. Empty when the key
    # does not exist; a key that cannot be opened or read fails.
    param(
        [Parameter(Mandatory = $true)][string]$Path,
        [string]$Hive = ''
    )
    $subPath = $Path
    if (-not $Hive) { $Hive, $subPath = $Path -csplit ':\\', 2 }
    $root = [Microsoft.Win32.RegistryHive]::LocalMachine
    if ($Hive -ceq 'HKCU') { $root = [Microsoft.Win32.RegistryHive]::CurrentUser }
    elseif ($Hive -cne 'HKLM') { throw "The check reads only HKLM and HKCU: $Hive" }
    $base = [Microsoft.Win32.RegistryKey]::OpenBaseKey($root, [Microsoft.Win32.RegistryView]::Registry64)
    try {
        $key = $base.OpenSubKey($subPath, $false)
        if ($null -eq $key) { return $null }
        try {
            $values = [ordered]@{}
            foreach ($name in $key.GetValueNames()) {
                $values[$name] = [pscustomobject]@{
                    kind = $key.GetValueKind($name).ToString()
                    value = $key.GetValue($name, $null, [Microsoft.Win32.RegistryValueOptions]::DoNotExpandEnvironmentNames)
                }
            }
            return [pscustomobject]@{ values = $values; subkeys = @($key.GetSubKeyNames()) }
        } finally {
            $key.Close()
        }
    } finally {
        $base.Close()
    }
}

function Get-CheckRegistryValue {
    # One value of one key, with its kind and its data as stored; empty when the key or the value does
    # not exist. A key that cannot be opened or read fails. Value names ignore case, as in the registry.
    param(
        [Parameter(Mandatory = $true)][string]$Path,
        [Parameter(Mandatory = $true)][AllowEmptyString()][string]$Name,
        [string]$Hive = ''
    )
    $key = Get-CheckRegistryKey -Path $Path -Hive $Hive
    if ($null -eq $key -or -not $key.values.Contains($Name)) { return $null }
    return $key.values[$Name]
}
