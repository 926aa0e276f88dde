# Registry: keys and values in the 64-bit view, as RegistryKey gives them.
# Dot-sourced by SimAnswers.ps1; each answer takes the engine's arguments by parameter name.

function Get-SimRegistryEntry {
    # A key of the profile's registry by a path written "HKLM:\X", "HKLM\X" or, under HKLM, "X".
    param([string]$Path)
    # Hive names ignore case, as the registry's names do.
    $normal = ConvertTo-SimPath ($Path -ireplace '^(HKLM|HKCU):', '$1')
    if ($normal -inotmatch '^(HKLM|HKCU)(\\|$)') { $normal = 'HKLM\' + $normal }
    $entry = $null
    if ($script:Sim.profile.registry.ContainsKey($normal)) { $entry = $script:Sim.profile.registry[$normal] }
    Add-SimTime 'registry' $entry
    if ($null -eq $entry) { return $null }
    Assert-SimNoError $entry
    return $entry
}

function Join-SimHivePath {
    param($Arguments)
    if ($Arguments.Hive) { return $Arguments.Hive + '\' + $Arguments.Path }
    return $Arguments.Path
}

function Get-SimSubkeyNames {
    param([string]$Path)
    $prefix = (ConvertTo-SimPath $Path) + '\'
    $names = [System.Collections.Generic.List[string]]::new()
    foreach ($entry in $script:Sim.profile.registry.Values) {
        $normal = ConvertTo-SimPath $entry.path
        if ($normal.StartsWith($prefix, [StringComparison]::Ordinal) -and $normal.Substring($prefix.Length).IndexOf('\') -lt 0) {
            $names.Add($entry.path.Substring($prefix.Length))
        }
    }
    # The registry lists subkeys by name, letter case ignored, whatever order they were made in.
    $names.Sort([StringComparer]::OrdinalIgnoreCase)
    return $names.ToArray()
}

function New-SimRegistryRecord {
    param($Entry)
    $values = [ordered]@{}
    foreach ($name in $Entry.values.Keys) {
        $values[$name] = [pscustomobject]@{ kind = $Entry.values[$name].kind; value = $Entry.values[$name].value }
    }
    return [pscustomobject]@{ values = $values; subkeys = @(Get-SimSubkeyNames $Entry.path) }
}

function New-SimRegistryKeyObject {
    # A stand-in for a registry key object opened read-only: the members Setup's readers use. A script
    # method's output is unrolled, so every list (a byte[], a one-item string[]) is returned with the
    # comma that keeps it the type RegistryKey gives.
    param($Entry)
    $key = [pscustomobject]@{ Name = $Entry.path; Entry = $Entry }
    $key | Add-Member -MemberType ScriptMethod -Name OpenSubKey -Value {
        param([string]$Name, $Writable = $false)
        if ($Writable) { throw ([System.UnauthorizedAccessException]::new('The simulated registry is read-only.')) }
        $child = Get-SimRegistryEntry ($this.Entry.path + '\' + $Name)
        if ($null -eq $child) { return $null }
        return New-SimRegistryKeyObject $child
    }
    $key | Add-Member -MemberType ScriptMethod -Name GetValueNames -Value { return , [string[]]@($this.Entry.values.Keys) }
    $key | Add-Member -MemberType ScriptMethod -Name GetSubKeyNames -Value { return , [string[]]@(Get-SimSubkeyNames $this.Entry.path) }
    $key | Add-Member -MemberType ScriptMethod -Name GetValue -Value {
        param([string]$Name, $Default = $null, $Options = $null)
        if (-not $this.Entry.values.Contains($Name)) { return , $Default }
        return , $this.Entry.values[$Name].value
    }
    $key | Add-Member -MemberType ScriptMethod -Name GetValueKind -Value {
        param([string]$Name)
        if (-not $this.Entry.values.Contains($Name)) { throw ([System.IO.IOException]::new('The specified registry value does not exist.')) }
        return [Microsoft.Win32.RegistryValueKind]$this.Entry.values[$Name].kind
    }
    $key | Add-Member -MemberType ScriptMethod -Name GetAccessControl -Value {
        $security = [pscustomobject]@{ Sddl = $this.Entry.sddl }
        $security | Add-Member -MemberType ScriptMethod -Name GetSecurityDescriptorSddlForm -Value { param($Sections) return $this.Sddl }
        return $security
    }
    $key | Add-Member -MemberType ScriptMethod -Name Close -Value { }
    $key | Add-Member -MemberType ScriptMethod -Name Dispose -Value { }
    return $key
}

Add-SimAnswers @{
    'Get-CheckRegistryKey' = @{ list = $false; run = {
        param($a)
        $entry = Get-SimRegistryEntry (Join-SimHivePath $a)
        if ($null -eq $entry) { return $null }
        return New-SimRegistryRecord $entry
    } }
    'Get-CheckRegistryValue' = @{ list = $false; run = {
        param($a)
        $entry = Get-SimRegistryEntry (Join-SimHivePath $a)
        if ($null -eq $entry -or -not $entry.values.Contains($a.Name)) { return $null }
        $value = $entry.values[$a.Name]
        return [pscustomobject]@{ kind = $value.kind; value = $value.value }
    } }
    'Open-WritebackRegistryView' = @{ list = $false; run = {
        param($a)
        Add-SimTime 'registry' $null
        return New-SimRegistryKeyObject ([pscustomobject]@{ path = 'HKLM'; values = [ordered]@{}; sddl = ''; error = $null; ms = $null })
    } }
    'Get-FreshRegistryKey' = @{ list = $false; run = {
        param($a)
        $entry = Get-SimRegistryEntry ('HKLM\' + $a.Path)
        if ($null -eq $entry) { return $null }
        return New-SimRegistryRecord $entry
    } }
}
