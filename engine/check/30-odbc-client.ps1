# What the write-back executor meets on this server: the 64-bit ODBC drivers and AbelDent's client.

function Read-CheckOdbc {
    $key = Get-CheckRegistryKey -Hive HKLM -Path 'SOFTWARE\ODBC\ODBCINST.INI\ODBC Drivers'
    $drivers = [System.Collections.Generic.List[string]]::new()
    $has17 = $false
    if ($null -ne $key) {
        foreach ($name in @($key.values.Keys)) {
            # A driver counts with any value under its name, as the write-back turn-on counts it.
            if ($null -eq $key.values[$name].value) { continue }
            # ODBC driver names are compared without regard to letter case, as Windows does.
            if ($name -ieq 'ODBC Driver 17 for SQL Server') { $has17 = $true }
            if ($name.IndexOf('SQL Server', [StringComparison]::OrdinalIgnoreCase) -ge 0) {
                $drivers.Add((Get-CheckText -Value $name -Max 64))
            }
        }
    }
    return [pscustomobject]@{ state = 'read'; drivers = $drivers.ToArray(); has17 = $has17 }
}

function Read-CheckAbelClient {
    $path = 'C:\ABELDent\ABELAdo.exe'
    if (-not (Test-CheckFile -Path $path)) {
        return [pscustomobject]@{ state = 'read'; found = $false; version = '' }
    }
    # The numeric file version only: the version text is the maker's free text.
    $file = Get-CheckFileVersion -Path $path
    $invariant = [Globalization.CultureInfo]::InvariantCulture
    $parts = foreach ($name in 'major', 'minor', 'build', 'private') {
        ([long](Get-CheckValue $file $name)).ToString($invariant)
    }
    return [pscustomobject]@{ state = 'read'; found = $true; version = ($parts -join '.') }
}
