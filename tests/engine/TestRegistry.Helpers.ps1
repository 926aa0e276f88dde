# A registry for tests: keys by whole path ("HKLM\SOFTWARE\..."), found without regard to letter case
# as Windows finds them, answered in the shape of Get-CheckRegistryKey. A key given as the text
# 'fails' fails when it is read.

function New-TestRegistry {
    param([System.Collections.IDictionary]$Keys)
    $registry = New-Object 'System.Collections.Generic.Dictionary[string, object]' ([StringComparer]::OrdinalIgnoreCase)
    foreach ($path in $Keys.Keys) { $registry[$path] = $Keys[$path] }
    return , $registry
}

function New-TestValue {
    param([string]$Kind, $Value)
    return [pscustomobject]@{ kind = $Kind; value = $Value }
}

function Get-TestRegistryKey {
    param($Registry, [string]$Hive, [string]$Path)
    $full = $Path -replace '^(HKLM|HKCU):\\', '$1\'
    if ($Hive) { $full = $Hive + '\' + $Path }
    if (-not $Registry.ContainsKey($full)) { return $null }
    $entry = $Registry[$full]
    if ($entry -is [string] -and $entry -ceq 'fails') { throw (New-Object System.Security.SecurityException 'Requested registry access is not allowed.') }
    $values = [ordered]@{}
    foreach ($name in $entry.Keys) { $values[$name] = $entry[$name] }
    $subkeys = foreach ($other in $Registry.Keys) {
        if ($other.StartsWith($full + '\', [StringComparison]::OrdinalIgnoreCase)) {
            $rest = $other.Substring($full.Length + 1)
            if ($rest.IndexOf('\') -lt 0) { $rest }
        }
    }
    return [pscustomobject]@{ values = $values; subkeys = @($subkeys) }
}
