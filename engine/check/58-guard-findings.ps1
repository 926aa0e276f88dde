# The group rows of the two group statements judged against the guard: broad groups (the agent would
# refuse), confirm groups (clinic IT confirms), unsure entries, other groups in sysadmin, this
# sign-in's own ways into sysadmin, and the database rights Setup's own DENY covers.

function New-CheckGroupFinding {
    param([string]$Group, [string]$Scope, [string]$Kind, [string]$What)
    return [pscustomobject][ordered]@{ group = $Group; scope = $Scope; kind = $Kind; what = $What }
}

function New-CheckUnsureEntry {
    param([string]$Scope, [string]$Kind, [string]$What)
    return [pscustomobject][ordered]@{ scope = $Scope; kind = $Kind; what = $What }
}

function Add-CheckOnce {
    param($List, [string]$Name)
    if (-not $List.Contains($Name)) { $List.Add($Name) }
}

function Get-CheckGroupRows {
    param($Read)
    if (-not (Test-CheckRead $Read)) { return , @() }
    $rows = Get-CheckValue $Read 'rows'
    return , @(@($rows) | Where-Object { $null -ne $_ })
}

function Get-CheckServerFindings {
    param($Read, [string]$MachineSid = '')
    $broad = [System.Collections.Generic.List[object]]::new()
    $confirm = [System.Collections.Generic.List[object]]::new()
    $others = [System.Collections.Generic.List[string]]::new()
    $paths = [System.Collections.Generic.List[string]]::new()
    $broadPaths = [System.Collections.Generic.List[string]]::new()
    $members = [System.Collections.Generic.List[object]]::new()
    $unsure = [System.Collections.Generic.List[object]]::new()
    $seen = [System.Collections.Generic.HashSet[string]]::new([StringComparer]::Ordinal)
    foreach ($row in (Get-CheckGroupRows $Read)) {
        $what = [string](Get-CheckValue $row 'what')
        if (-not (Test-CheckGuarded $what)) { continue }
        $sid = ConvertTo-CheckSidText (Get-CheckValue $row 'sid')
        $principalId = Get-CheckValue $row 'principal_id'
        $kind = [string](Get-CheckValue $row 'kind')
        $type = [string](Get-CheckValue $row 'principal_type')
        $broadName = Get-CheckBroadGroup -Sid $sid -PrincipalId $principalId -Scope 'server' -MachineSid $MachineSid
        $confirmName = $null
        $isUnsure = $false
        if ($null -eq $broadName) { $confirmName = Get-CheckConfirmGroup -Sid $sid -MachineSid $MachineSid }
        if ($null -eq $broadName -and $null -eq $confirmName) { $isUnsure = Test-CheckUnsureGroup -Sid $sid -MachineSid $MachineSid }
        if (-not $seen.Add($kind + "`n" + $what + "`n" + [string]$principalId)) { continue }
        if ($kind -ceq 'path') {
            $name = $null
            if ((Get-CheckWhole (Get-CheckValue $row 'is_self')) -eq 1) { $name = 'own' }
            elseif ($null -ne $broadName) { $name = $broadName }
            elseif ($null -ne $confirmName) { $name = $confirmName }
            elseif ($type -ceq 'SERVER ROLE') { $name = 'a server role' }
            else { $name = Get-CheckGroupName -Sid $sid -LoginName (Get-CheckValue $row 'group_name') }
            Add-CheckOnce $paths $name
            if ($null -ne $broadName -and $name -ceq $broadName) { Add-CheckOnce $broadPaths $name }
            continue
        }
        if ($kind -ceq 'member' -and $what -ceq 'sysadmin') {
            $memberName = ''
            if ($null -ne $broadName) { $memberName = $broadName }
            elseif ($null -ne $confirmName) { $memberName = $confirmName }
            elseif ($type -ceq 'G') { $memberName = Get-CheckGroupName -Sid $sid -LoginName (Get-CheckValue $row 'group_name') }
            $members.Add([pscustomobject][ordered]@{
                id = $principalId; type = $type; sid = $sid; name = $memberName
                disabled = ((Get-CheckWhole (Get-CheckValue $row 'is_disabled')) -eq 1)
            })
            # Setup makes Kavori's service account a plain local user, never an administrator.
            if ($type -ceq 'G' -and $null -eq $broadName -and $null -eq $confirmName -and -not $isUnsure -and $sid -cne 'S-1-5-32-544') {
                Add-CheckOnce $others $memberName
            }
        }
        if ($kind -ceq 'member' -or $kind -ceq 'permission') {
            if ($null -ne $broadName) { $broad.Add((New-CheckGroupFinding $broadName 'server' $kind $what)) }
            elseif ($null -ne $confirmName) { $confirm.Add((New-CheckGroupFinding $confirmName 'server' $kind $what)) }
            elseif ($isUnsure) { $unsure.Add((New-CheckUnsureEntry 'server' $kind $what)) }
        }
    }
    return [pscustomobject][ordered]@{
        broad = $broad.ToArray(); confirm = $confirm.ToArray(); others = $others.ToArray(); paths = $paths.ToArray()
        broad_paths = $broadPaths.ToArray(); members = $members.ToArray(); unsure = $unsure.ToArray()
    }
}

function Get-CheckDatabaseFindings {
    param($Read, [string]$MachineSid = '')
    $guard = Get-CheckGuardNames
    $broad = [System.Collections.Generic.List[object]]::new()
    $confirm = [System.Collections.Generic.List[object]]::new()
    $covered = [System.Collections.Generic.List[object]]::new()
    $unsure = [System.Collections.Generic.List[object]]::new()
    $seen = [System.Collections.Generic.HashSet[string]]::new([StringComparer]::Ordinal)
    foreach ($row in (Get-CheckGroupRows $Read)) {
        $what = [string](Get-CheckValue $row 'what')
        if (-not (Test-CheckGuarded $what)) { continue }
        $sid = ConvertTo-CheckSidText (Get-CheckValue $row 'sid')
        $kind = [string](Get-CheckValue $row 'kind')
        $name = Get-CheckBroadGroup -Sid $sid -PrincipalId (Get-CheckValue $row 'principal_id') -Scope 'database' -MachineSid $MachineSid
        $isBroad = $null -ne $name
        if (-not $isBroad) { $name = Get-CheckConfirmGroup -Sid $sid -MachineSid $MachineSid }
        $permission = $what
        if ($what.EndsWith(' on a schema', [StringComparison]::Ordinal)) { $permission = $what.Substring(0, $what.Length - ' on a schema'.Length) }
        $isCovered = ($guard.setup_denied -ccontains $permission) -or ($guard.setup_alter_covers -ccontains $what)
        if ($null -eq $name) {
            if (-not $isCovered -and (Test-CheckUnsureGroup -Sid $sid -MachineSid $MachineSid)) { $unsure.Add((New-CheckUnsureEntry 'database' $kind $what)) }
            continue
        }
        if (-not $seen.Add($kind + "`n" + $what + "`n" + $name)) { continue }
        $finding = New-CheckGroupFinding $name 'database' $kind $what
        if ($isCovered) { $covered.Add($finding) }
        elseif ($isBroad) { $broad.Add($finding) }
        else { $confirm.Add($finding) }
    }
    return [pscustomobject][ordered]@{ broad = $broad.ToArray(); confirm = $confirm.ToArray(); covered = $covered.ToArray(); unsure = $unsure.ToArray() }
}

function Get-CheckGroupWordsCase {
    # Which of the nine wordings applies to a finding; the fix and the confirmation share them.
    param($Finding)
    $what = [string]$Finding.what
    $isRole = @('sysadmin', 'securityadmin', 'db_owner', 'db_securityadmin') -ccontains $what
    if ([string]$Finding.scope -ceq 'server') {
        if ($isRole) { return 'server_role' }
        if ([string]$Finding.kind -ceq 'member') { return 'server_member' }
        return 'server_permission'
    }
    if ($isRole) { return 'database_role' }
    if ($what -ceq 'owner of a schema') {
        if ([string]$Finding.kind -ceq 'member') { return 'owner_member' }
        return 'owner'
    }
    if ([string]$Finding.kind -ceq 'member') { return 'database_member' }
    if ([string]$Finding.kind -ceq 'schema') { return 'schema_permission' }
    return 'database_permission'
}

function Get-CheckBroadFix {
    param($Finding)
    $group = [string]$Finding.group
    $what = [string]$Finding.what
    switch -Exact -CaseSensitive (Get-CheckGroupWordsCase $Finding) {
        'server_role' { return "remove $group from SQL Server's $what role" }
        'server_member' { return "take $group out of the server role that holds $what" }
        'server_permission' { return "take the server permission $what away from $group" }
        'database_role' { return "remove $group from the AbelDent database's $what role" }
        'owner_member' { return "take $group out of the database role that owns a schema in AbelDent's database" }
        'owner' { return "give the schemas $group owns in AbelDent's database another owner" }
        'database_member' { return "take $group out of the database role that holds $what" }
        'schema_permission' { return "take the schema permission $what away from $group" }
    }
    return "take the database permission $what away from $group"
}

function Get-CheckConfirmText {
    param($Finding)
    $group = [string]$Finding.group
    $what = [string]$Finding.what
    switch -Exact -CaseSensitive (Get-CheckGroupWordsCase $Finding) {
        'server_role' { return "$group in SQL Server's $what role" }
        'server_member' { return "$group in a server role that holds $what" }
        'server_permission' { return "$group holding the server permission $what" }
        'database_role' { return "$group in the AbelDent database's $what role" }
        'owner_member' { return "$group in a database role that owns a schema in AbelDent's database" }
        'owner' { return "$group owning a schema in AbelDent's database" }
        'database_member' { return "$group in a database role that holds $what" }
        'schema_permission' { return "$group holding the schema permission $what" }
    }
    return "$group holding the database permission $what"
}
