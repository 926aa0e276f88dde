# Canonical JSON: one text per plain value, so that the SHA-256 of the text is the value's key and two
# values are equal exactly when their keys are. Only values that print the same on Windows PowerShell
# 5.1 and PowerShell 7 are written; everything else is refused.

function Get-CanonicalIntegerTypes {
    , @([sbyte], [byte], [int16], [uint16], [int32], [uint32], [int64], [uint64])
}

function ConvertTo-CanonicalJSONString {
    param([string] $Text)
    if ([regex]::IsMatch($Text, '\A[\x20\x21\x23-\x5B\x5D-\x7E]*\z')) { return '"' + $Text + '"' }
    $builder = [System.Text.StringBuilder]::new()
    [void]$builder.Append('"')
    foreach ($c in $Text.ToCharArray()) {
        $code = [int]$c
        if ($c -ceq '"') { [void]$builder.Append('\"') }
        elseif ($c -ceq '\') { [void]$builder.Append('\\') }
        elseif ($code -eq 10) { [void]$builder.Append('\n') }
        elseif ($code -eq 13) { [void]$builder.Append('\r') }
        elseif ($code -eq 9) { [void]$builder.Append('\t') }
        elseif ($code -lt 32 -or $code -gt 126) {
            # One escape per UTF-16 code unit, so a character outside the BMP becomes its two surrogates.
            [void]$builder.Append('\u').Append($code.ToString('x4', [Globalization.CultureInfo]::InvariantCulture))
        } else { [void]$builder.Append($c) }
    }
    [void]$builder.Append('"')
    $builder.ToString()
}

function Get-CanonicalRefusal {
    param([string] $What)
    "Setup refuses a value it does not write: $What."
}

function Add-CanonicalJSONMap {
    param([System.Text.StringBuilder] $Builder, [string[]] $Names, [object[]] $Values, [bool] $Sorted)
    $order = [int[]]::new($Names.Count)
    for ($i = 0; $i -lt $order.Count; $i++) { $order[$i] = $i }
    if ($Sorted) {
        $keys = [string[]]$Names.Clone()
        [Array]::Sort($keys, $order, [StringComparer]::Ordinal)
    }
    [void]$Builder.Append('{')
    for ($i = 0; $i -lt $order.Count; $i++) {
        if ($i -gt 0) { [void]$Builder.Append(',') }
        [void]$Builder.Append((ConvertTo-CanonicalJSONString $Names[$order[$i]])).Append(':')
        Add-CanonicalJSON -Builder $Builder -Value $Values[$order[$i]] -Sorted $Sorted
    }
    [void]$Builder.Append('}')
}

function Add-CanonicalJSON {
    param([System.Text.StringBuilder] $Builder, [object] $Value, [bool] $Sorted)
    if ($null -eq $Value) { [void]$Builder.Append('null'); return }
    $base = $Value.PSObject.BaseObject
    $type = $base.GetType()
    if ($type -eq [bool]) {
        if ($base) { [void]$Builder.Append('true') } else { [void]$Builder.Append('false') }
    } elseif ($type -eq [string]) {
        [void]$Builder.Append((ConvertTo-CanonicalJSONString $base))
    } elseif ((Get-CanonicalIntegerTypes) -contains $type) {
        [void]$Builder.Append($base.ToString([Globalization.CultureInfo]::InvariantCulture))
    } elseif ($base -is [System.Collections.IDictionary]) {
        $names = [System.Collections.Generic.List[string]]::new()
        $values = [System.Collections.Generic.List[object]]::new()
        foreach ($entry in $base.GetEnumerator()) {
            if ($null -eq $entry.Key -or $entry.Key.GetType() -ne [string]) {
                throw (Get-CanonicalRefusal 'a key that is not text')
            }
            $names.Add($entry.Key)
            $values.Add($entry.Value)
        }
        Add-CanonicalJSONMap -Builder $Builder -Names $names.ToArray() -Values $values.ToArray() -Sorted $Sorted
    } elseif ($base -is [System.Collections.IList]) {
        [void]$Builder.Append('[')
        $first = $true
        foreach ($item in $base) {
            if (-not $first) { [void]$Builder.Append(',') }
            $first = $false
            Add-CanonicalJSON -Builder $Builder -Value $item -Sorted $Sorted
        }
        [void]$Builder.Append(']')
    } elseif ($base -is [System.Management.Automation.PSCustomObject]) {
        $fields = @($Value.PSObject.Properties | Where-Object { $_.MemberType -eq 'NoteProperty' })
        $names = [string[]]@($fields | ForEach-Object { $_.Name })
        $values = [object[]]::new($fields.Count)
        for ($i = 0; $i -lt $fields.Count; $i++) { $values[$i] = $fields[$i].Value }
        Add-CanonicalJSONMap -Builder $Builder -Names $names -Values $values -Sorted $Sorted
    } else {
        # Floating-point, decimal, date, big-integer and character values print differently on the
        # two PowerShell versions; they fall here with everything else Setup never writes.
        throw (Get-CanonicalRefusal $type.FullName)
    }
}

function ConvertTo-CanonicalJSON {
    param([object] $Value, [switch] $Sorted)
    $builder = [System.Text.StringBuilder]::new()
    Add-CanonicalJSON -Builder $builder -Value $Value -Sorted $Sorted.IsPresent
    $builder.ToString()
}

function Get-BytesSHA256 {
    param([byte[]] $Bytes)
    $sha = [System.Security.Cryptography.SHA256]::Create()
    try { $hash = $sha.ComputeHash($Bytes) } finally { $sha.Dispose() }
    [BitConverter]::ToString($hash).Replace('-', '').ToLowerInvariant()
}

function Get-TextSHA256 {
    param([string] $Text)
    Get-BytesSHA256 -Bytes ([System.Text.UTF8Encoding]::new($false)).GetBytes($Text)
}

function Get-RepairValueKey {
    param([object] $Value)
    Get-TextSHA256 (ConvertTo-CanonicalJSON -Value $Value -Sorted)
}
