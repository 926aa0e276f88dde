# The sync agent's read-only guard as the check knows it: the rights it refuses, the groups Kavori's
# service account is in (broad), those it is not in (confirm), and the one it may or may not be in
# while this computer's SID is unknown (unsure). Every list is compared case-sensitively.

function Get-CheckGuardNames {
    return [pscustomobject][ordered]@{
        server_roles = [string[]]@('sysadmin', 'securityadmin')
        server_permissions = [string[]]@('CONTROL SERVER', 'ALTER ANY LOGIN', 'ALTER ANY SERVER ROLE', 'IMPERSONATE ANY LOGIN')
        database_roles = [string[]]@('db_owner', 'db_securityadmin')
        database_permissions = [string[]]@('INSERT', 'UPDATE', 'DELETE', 'ALTER', 'EXECUTE', 'CONTROL', 'CREATE TABLE',
            'CREATE PROCEDURE', 'CREATE FUNCTION', 'ALTER ANY SCHEMA', 'IMPERSONATE ANY USER')
        schema_permissions = [string[]]@('INSERT', 'UPDATE', 'DELETE', 'ALTER', 'EXECUTE', 'CONTROL')
        not_judged_kinds = [string[]]@('object_permission')
        # Setup's grant script denies these to Kavori's database user; that DENY overrides any grant
        # of the same permission through a group or role, so the guard never sees one.
        setup_denied = [string[]]@('INSERT', 'UPDATE', 'DELETE', 'ALTER', 'EXECUTE')
        setup_alter_covers = [string[]]@('CREATE TABLE', 'CREATE PROCEDURE', 'CREATE FUNCTION', 'ALTER ANY SCHEMA')
        setup_denied_schemas = [string[]]@('BUILTIN\Users', 'db_datareader', 'db_datawriter')
        schema_owner = 'owner of a schema'
        advisory_columns = [string[]]@('dbo.apt.apallocate', 'dbo.dnt.did', 'dbo.dnt.dresponsible', 'dbo.pat.phygienist')
    }
}

function ConvertTo-CheckSidText {
    # A SID's text form computed from its bytes, without the platform's SID type; empty when the
    # bytes do not add up.
    param($Bytes)
    if ($Bytes -isnot [byte[]] -or $Bytes.Length -lt 8) { return '' }
    $count = [int]$Bytes[1]
    if ($Bytes.Length -ne 8 + 4 * $count) { return '' }
    [long]$authority = 0
    for ($i = 2; $i -le 7; $i++) { $authority = $authority * 256 + [long]$Bytes[$i] }
    $culture = [Globalization.CultureInfo]::InvariantCulture
    $parts = [System.Collections.Generic.List[string]]::new()
    $parts.Add('S')
    $parts.Add(([int]$Bytes[0]).ToString($culture))
    $parts.Add($authority.ToString($culture))
    for ($i = 0; $i -lt $count; $i++) {
        $parts.Add(([BitConverter]::ToUInt32($Bytes, 8 + 4 * $i)).ToString($culture))
    }
    return ($parts.ToArray() -join '-')
}

function Test-CheckDomainSid {
    # S-1-5-21 with exactly three decimal sub-authorities, then the given relative identifier.
    param([string]$Sid, [string]$Rid)
    return [bool]($Sid -cmatch ('^S-1-5-21-[0-9]+-[0-9]+-[0-9]+-' + $Rid + '\z'))
}

function Get-CheckBroadGroup {
    # The groups in the login token of a plain local user signed in as a service over a loopback
    # connection: the agent's own token, so a right held by one of them stops the agent.
    param([string]$Sid, $PrincipalId, [string]$Scope, [string]$MachineSid = '')
    if ($null -ne $PrincipalId -and '' -ne $PrincipalId) {
        $id = Get-CheckWhole $PrincipalId
        if ($Scope -ceq 'server' -and $id -eq 2) { return 'public' }
        if ($Scope -ceq 'database' -and $id -eq 0) { return 'public' }
    }
    switch -Exact -CaseSensitive ($Sid) {
        'S-1-1-0' { return 'Everyone' }
        'S-1-5-32-545' { return 'BUILTIN\Users' }
        'S-1-5-11' { return 'NT AUTHORITY\Authenticated Users' }
        'S-1-5-6' { return 'NT AUTHORITY\SERVICE' }
        'S-1-5-15' { return 'NT AUTHORITY\This Organization' }
        'S-1-5-113' { return 'NT AUTHORITY\Local account' }
        'S-1-2-0' { return 'LOCAL' }
        'S-1-2-1' { return 'CONSOLE LOGON' }
        'S-1-5-64-10' { return 'NT AUTHORITY\NTLM Authentication' }
    }
    # Matched by SID: the None group's name depends on Windows' language.
    if ($MachineSid -and $Sid -ceq ($MachineSid + '-513')) { return "this computer's None group" }
    return $null
}

function Get-CheckConfirmGroup {
    param([string]$Sid, [string]$MachineSid = '')
    switch -Exact -CaseSensitive ($Sid) {
        'S-1-5-2' { return 'NT AUTHORITY\NETWORK' }
        'S-1-5-4' { return 'NT AUTHORITY\INTERACTIVE' }
        'S-1-5-3' { return 'NT AUTHORITY\BATCH' }
    }
    # While this computer's SID is unknown, RID 513 may be its own None group: never a confirm group.
    if ($MachineSid -and (Test-CheckDomainSid $Sid '513') -and $Sid -cne ($MachineSid + '-513')) { return 'Domain Users' }
    if (Test-CheckDomainSid $Sid '515') { return 'Domain Computers' }
    return $null
}

function Test-CheckUnsureGroup {
    param([string]$Sid, [string]$MachineSid = '')
    return ((-not $MachineSid) -and (Test-CheckDomainSid $Sid '513'))
}

function Get-CheckGroupName {
    # Another Windows group: well-known ones by SID, without a domain; any other by its login name.
    param([string]$Sid, $LoginName)
    if ($Sid -ceq 'S-1-5-32-544') { return 'BUILTIN\Administrators' }
    if (Test-CheckDomainSid $Sid '512') { return 'Domain Admins' }
    if (Test-CheckDomainSid $Sid '519') { return 'Enterprise Admins' }
    $name = Get-CheckText -Value $LoginName -Max 64
    if (-not $name) { return 'a Windows group' }
    return $name
}

function Test-CheckGuarded {
    param([string]$What)
    $guard = Get-CheckGuardNames
    foreach ($list in @($guard.server_roles, $guard.server_permissions, $guard.database_roles, $guard.database_permissions, $guard.schema_permissions)) {
        if ($list -ccontains $What) { return $true }
    }
    foreach ($permission in $guard.schema_permissions) {
        if ($What -ceq ($permission + ' on a schema')) { return $true }
    }
    return ($What -ceq $guard.schema_owner)
}

function Get-CheckMachineSidText {
    param($Facts)
    $machine = Get-CheckValue $Facts 'machine'
    if (-not (Test-CheckRead $machine)) { return '' }
    $sid = Get-CheckValue $machine 'sid'
    if ($null -eq $sid) { return '' }
    return [string]$sid
}
