# Setup's own reader of security descriptors in SDDL form. It is ours, not the platform's, so that
# a descriptor compares the same on every computer and every PowerShell. Every letter test is
# case-sensitive, and every refusal is the one sentence below.

function Get-SDDLRefusal {
    'Setup cannot read this security descriptor.'
}

function Get-SDDLAbbreviations {
    $table = [System.Collections.Generic.Dictionary[string, string]]::new([StringComparer]::Ordinal)
    $pairs = @(
        'AN', 'S-1-5-7', 'AO', 'S-1-5-32-548', 'AU', 'S-1-5-11', 'BA', 'S-1-5-32-544',
        'BG', 'S-1-5-32-546', 'BO', 'S-1-5-32-551', 'BU', 'S-1-5-32-545', 'CG', 'S-1-3-1',
        'CO', 'S-1-3-0', 'CY', 'S-1-5-32-569', 'ER', 'S-1-5-32-573', 'HA', 'S-1-5-32-578',
        'IS', 'S-1-5-32-568', 'IU', 'S-1-5-4', 'LS', 'S-1-5-19', 'LU', 'S-1-5-32-559',
        'MU', 'S-1-5-32-558', 'NO', 'S-1-5-32-556', 'OW', 'S-1-3-4', 'PO', 'S-1-5-32-550',
        'PS', 'S-1-5-10', 'PU', 'S-1-5-32-547', 'RC', 'S-1-5-12', 'RD', 'S-1-5-32-555',
        'RE', 'S-1-5-32-552', 'RM', 'S-1-5-32-580', 'RU', 'S-1-5-32-554', 'SO', 'S-1-5-32-549',
        'SU', 'S-1-5-6', 'SY', 'S-1-5-18', 'WD', 'S-1-1-0', 'WR', 'S-1-5-33',
        'AC', 'S-1-15-2-1', 'NS', 'S-1-5-20', 'NU', 'S-1-5-2'
    )
    for ($i = 0; $i -lt $pairs.Count; $i += 2) { $table.Add($pairs[$i], $pairs[$i + 1]) }
    , $table
}

function Get-SDDLNumberTable {
    param([object[]] $Pairs)
    $table = [System.Collections.Generic.Dictionary[string, long]]::new([StringComparer]::Ordinal)
    for ($i = 0; $i -lt $Pairs.Count; $i += 2) { $table.Add([string]$Pairs[$i], [long]$Pairs[$i + 1]) }
    , $table
}

function Get-SDDLEntryTypes {
    Get-SDDLNumberTable @('A', 0, 'D', 1, 'AU', 2, 'AL', 3, 'OA', 5, 'OD', 6, 'OU', 7, 'OL', 8,
        'XA', 9, 'XD', 10, 'ZA', 11, 'XU', 13, 'ML', 17, 'RA', 18, 'SP', 19)
}

function Get-SDDLEntryFlags {
    Get-SDDLNumberTable @('OI', 0x1, 'CI', 0x2, 'NP', 0x4, 'IO', 0x8, 'ID', 0x10, 'SA', 0x40, 'FA', 0x80)
}

function Get-SDDLRights {
    # Written as texts so that GR stays the positive 0x80000000 and never the negative Int32 literal.
    $pairs = @(
        'GA', '10000000', 'GR', '80000000', 'GW', '40000000', 'GX', '20000000',
        'RC', '20000', 'SD', '10000', 'WD', '40000', 'WO', '80000', 'RP', '10', 'WP', '20',
        'CC', '1', 'DC', '2', 'LC', '4', 'SW', '8', 'LO', '80', 'DT', '40', 'CR', '100',
        'FA', '1F01FF', 'FR', '120089', 'FW', '120116', 'FX', '1200A0',
        'KA', 'F003F', 'KR', '20019', 'KW', '20006', 'KX', '20019'
    )
    $table = [System.Collections.Generic.Dictionary[string, long]]::new([StringComparer]::Ordinal)
    for ($i = 0; $i -lt $pairs.Count; $i += 2) { $table.Add($pairs[$i], [Convert]::ToInt64($pairs[$i + 1], 16)) }
    , $table
}

function Test-SDDLFullSID {
    param([string] $Text)
    [regex]::IsMatch($Text, '\AS-1-[0-9]+(?:-[0-9]+)+\z')
}

# OR of the two-capital-letter codes that make up $Text, looked up in $Table; empty text gives 0.
function ConvertFrom-SDDLLetterPairs {
    param([string] $Text, $Table)
    if ($Text.Length % 2 -ne 0) { throw (Get-SDDLRefusal) }
    [long] $value = 0
    for ($i = 0; $i -lt $Text.Length; $i += 2) {
        $pair = $Text.Substring($i, 2)
        if (-not [regex]::IsMatch($pair, '\A[A-Z]{2}\z') -or -not $Table.ContainsKey($pair)) { throw (Get-SDDLRefusal) }
        $value = $value -bor $Table[$pair]
    }
    $value
}

function ConvertFrom-SDDLRights {
    param([string] $Rights)
    if ([regex]::IsMatch($Rights, '\A0[xX][0-9A-Fa-f]{1,8}\z')) {
        return [Convert]::ToInt64($Rights.Substring(2), 16)
    }
    ConvertFrom-SDDLLetterPairs -Text $Rights -Table (Get-SDDLRights)
}

function ConvertFrom-SDDLSID {
    param([string] $Token)
    if (Test-SDDLFullSID $Token) { return $Token }
    if (-not [regex]::IsMatch($Token, '\A[A-Z]{2}\z')) { throw (Get-SDDLRefusal) }
    $table = Get-SDDLAbbreviations
    if ($table.ContainsKey($Token)) { return $table[$Token] }
    # A domain- or machine-relative abbreviation needs that domain's SID; "?" keeps it unequal to any real SID.
    '?' + $Token
}

function Test-SDDLSectionStart {
    param([string] $Text, [int] $Position)
    if ($Position -lt 0 -or $Position + 1 -ge $Text.Length) { return $false }
    if ($Text[$Position + 1] -cne ':') { return $false }
    @('O', 'G', 'D', 'S') -ccontains [string]$Text[$Position]
}

function Read-SDDLSIDToken {
    param([string] $Text, [int] $Position)
    if ($Position + 1 -lt $Text.Length -and $Text.Substring($Position, 2) -ceq 'S-') {
        $match = [regex]::new('\GS-1-[0-9]+(?:-[0-9]+)+').Match($Text, $Position)
        if (-not $match.Success) { throw (Get-SDDLRefusal) }
        return [pscustomobject]@{ sid = $match.Value; next = $Position + $match.Length }
    }
    if ($Position + 2 -gt $Text.Length) { throw (Get-SDDLRefusal) }
    $sid = ConvertFrom-SDDLSID $Text.Substring($Position, 2)
    [pscustomobject]@{ sid = $sid; next = $Position + 2 }
}

function ConvertFrom-SDDLACE {
    param([string] $Body, [int] $Start, [int] $Length)
    # Conditional and resource-attribute entries nest an expression or add a field; Setup owns none.
    if ($Body.Contains('(')) { throw (Get-SDDLRefusal) }
    $fields = $Body.Split([char]';')
    if ($fields.Count -ne 6) { throw (Get-SDDLRefusal) }
    $types = Get-SDDLEntryTypes
    if (-not [regex]::IsMatch($fields[0], '\A[A-Z]{1,2}\z') -or -not $types.ContainsKey($fields[0])) {
        throw (Get-SDDLRefusal)
    }
    [pscustomobject][ordered]@{
        type = [int]$types[$fields[0]]
        flags = [int](ConvertFrom-SDDLLetterPairs -Text $fields[1] -Table (Get-SDDLEntryFlags))
        mask = [long](ConvertFrom-SDDLRights $fields[2])
        sid = [string](ConvertFrom-SDDLSID $fields[5])
        start = $Start
        length = $Length
    }
}

# The access list's flags run from $Position to the first entry or the next section.
function Read-SDDLACLFlags {
    param([string] $Text, [int] $Position)
    $null_list = $false
    $protected = $false
    while ($Position -lt $Text.Length -and $Text[$Position] -cne '(' -and -not (Test-SDDLSectionStart $Text $Position)) {
        if ([string]::CompareOrdinal($Text, $Position, 'NO_ACCESS_CONTROL', 0, 17) -eq 0) {
            $null_list = $true
            $Position += 17
        } elseif ($Text[$Position] -ceq 'P') {
            $protected = $true
            $Position += 1
        } elseif ($Position + 1 -lt $Text.Length -and @('AI', 'AR') -ccontains $Text.Substring($Position, 2)) {
            # Inheritance requests only say how the list was made; they change nothing Setup compares.
            $Position += 2
        } else {
            throw (Get-SDDLRefusal)
        }
    }
    [pscustomobject]@{ null_list = $null_list; protected = $protected; next = $Position }
}

function Read-SDDLACL {
    param([string] $Text, [int] $Position)
    $flags = Read-SDDLACLFlags $Text $Position
    $Position = $flags.next
    $aces = [System.Collections.Generic.List[object]]::new()
    while ($Position -lt $Text.Length -and $Text[$Position] -ceq '(') {
        $close = $Text.IndexOf([char]')', $Position + 1)
        if ($close -lt 0) { throw (Get-SDDLRefusal) }
        $body = $Text.Substring($Position + 1, $close - $Position - 1)
        $aces.Add((ConvertFrom-SDDLACE -Body $body -Start $Position -Length ($close - $Position + 1)))
        $Position = $close + 1
    }
    if ($Position -lt $Text.Length -and -not (Test-SDDLSectionStart $Text $Position)) { throw (Get-SDDLRefusal) }
    if ($flags.null_list -and $aces.Count -gt 0) { throw (Get-SDDLRefusal) }
    [pscustomobject]@{ null_list = $flags.null_list; protected = $flags.protected; aces = $aces; next = $Position }
}

# The audit list is kept as text and never interpreted; only its parentheses must balance.
function Read-SDDLAuditText {
    param([string] $Text, [int] $Position)
    $begin = $Position
    $depth = 0
    while ($Position -lt $Text.Length) {
        if ($depth -eq 0 -and (Test-SDDLSectionStart $Text $Position)) { break }
        $c = $Text[$Position]
        if ($c -ceq '(') { $depth++ }
        elseif ($c -ceq ')') {
            if ($depth -eq 0) { throw (Get-SDDLRefusal) }
            $depth--
        }
        $Position++
    }
    if ($depth -ne 0) { throw (Get-SDDLRefusal) }
    [pscustomobject]@{ text = $Text.Substring($begin, $Position - $begin); next = $Position }
}

function ConvertFrom-SDDL {
    param([string] $Sddl)
    if ([string]::IsNullOrEmpty($Sddl)) { throw (Get-SDDLRefusal) }
    $result = [pscustomobject][ordered]@{
        owner = $null; group = $null; dacl_present = $false; dacl_null = $false; dacl_protected = $false
        aces = [System.Collections.Generic.List[object]]::new(); dacl_end = -1; sacl = $null
    }
    $seen = [System.Collections.Generic.HashSet[string]]::new([StringComparer]::Ordinal)
    $position = 0
    while ($position -lt $Sddl.Length) {
        if (-not (Test-SDDLSectionStart $Sddl $position)) { throw (Get-SDDLRefusal) }
        $letter = [string]$Sddl[$position]
        if (-not $seen.Add($letter)) { throw (Get-SDDLRefusal) }
        $position += 2
        switch -CaseSensitive ($letter) {
            'D' {
                $acl = Read-SDDLACL $Sddl $position
                $result.dacl_present = $true
                $result.dacl_null = $acl.null_list
                $result.dacl_protected = $acl.protected
                $result.aces = $acl.aces
                $result.dacl_end = $acl.next
                $position = $acl.next
            }
            'S' {
                $audit = Read-SDDLAuditText $Sddl $position
                $result.sacl = $audit.text
                $position = $audit.next
            }
            default {
                $token = Read-SDDLSIDToken $Sddl $position
                if ($token.next -lt $Sddl.Length -and -not (Test-SDDLSectionStart $Sddl $token.next)) {
                    throw (Get-SDDLRefusal)
                }
                if ($letter -ceq 'O') { $result.owner = $token.sid } else { $result.group = $token.sid }
                $position = $token.next
            }
        }
    }
    $result
}
