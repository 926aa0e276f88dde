# A folder ACL value holds what Setup sets on a folder or key (owner, protection, access entries) in a
# form whose value key does not depend on how Windows prints the descriptor.

# Entries are given as lists of type, flags, mask and SID, or none when there is no access list or a
# NULL one; a list of no entries stays a list, since an empty list lets no one in and a NULL list
# lets everyone in.
function New-FolderACLValue {
    param([object] $Owner, [bool] $Protected, [object] $Entries)
    # A descriptor without an owner keeps an empty owner, which no real owner equals.
    $ownerText = $null
    if ($null -ne $Owner) { $ownerText = [string]$Owner }
    $aces = $null
    if ($null -ne $Entries) {
        $items = @($Entries)
        $keys = [string[]]::new($items.Count)
        $order = [int[]]::new($items.Count)
        $entries = [object[]]::new($items.Count)
        for ($i = 0; $i -lt $items.Count; $i++) {
            $e = $items[$i]
            $entry = @([int]$e[0], [int]$e[1], [long]$e[2], [string]$e[3])
            $entries[$i] = $entry
            $order[$i] = $i
            $keys[$i] = [string]::Format([Globalization.CultureInfo]::InvariantCulture,
                '{0}|{1}|{2}|{3}{4}{5}', $entry[0], $entry[1], $entry[2], $entry[3], [char]0, $i)
        }
        # Windows may print the entries in another order; an ordinal sort makes that order irrelevant.
        # The sort moves indexes, not the entries: PowerShell would hand Array.Sort a converted copy of them.
        [Array]::Sort($keys, $order, [StringComparer]::Ordinal)
        $aces = [System.Collections.Generic.List[object]]::new()
        foreach ($i in $order) { $aces.Add($entries[$i]) }
    }
    [pscustomobject][ordered]@{ exists = $true; owner = $ownerText; protected = $Protected; aces = $aces }
}

function ConvertTo-FolderACLValue {
    param([string] $Sddl)
    if ([string]::IsNullOrEmpty($Sddl)) { return [pscustomobject][ordered]@{ exists = $false } }
    $parsed = ConvertFrom-SDDL $Sddl
    $entries = $null
    if ($parsed.dacl_present -and -not $parsed.dacl_null) {
        $entries = [System.Collections.Generic.List[object]]::new()
        foreach ($ace in $parsed.aces) { $entries.Add(@($ace.type, $ace.flags, $ace.mask, $ace.sid)) }
    }
    New-FolderACLValue -Owner $parsed.owner -Protected $parsed.dacl_protected -Entries $entries
}
