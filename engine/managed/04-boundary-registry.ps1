# Setup reads the registry only: HKEY_LOCAL_MACHINE in its 64-bit view, keys opened read-only.

function Open-WritebackRegistryView {
    # HKEY_LOCAL_MACHINE in the registry's 64-bit view, through the registry interface itself. The
    # caller opens its keys read-only from it and closes the view on every path.
    return [Microsoft.Win32.RegistryKey]::OpenBaseKey([Microsoft.Win32.RegistryHive]::LocalMachine, [Microsoft.Win32.RegistryView]::Registry64)
}

function Get-FreshRegistryKey {
    # One key under HKEY_LOCAL_MACHINE ("SOFTWARE\..."), opened read-only in the 64-bit view: each value
    # with its kind (such as "DWord", "String") and its data as stored, environment references not
    # expanded, in the registry's order; and the names of its subkeys. Empty when the key does not
    # exist; a key that cannot be opened or read fails.
    param([Parameter(Mandatory = $true)][string]$Path)
    $base = Open-WritebackRegistryView
    try {
        $key = $base.OpenSubKey($Path, $false)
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
