# The sign-in probe: what the Windows account that runs Setup may do on one instance, learned with
# statements any login may run. The probe never fails and keeps no error text.

function ConvertTo-FreshSqlLiteral {
    # A Unicode string literal with every single quote doubled: the text can only ever be one value.
    param([string] $Text)
    "N'" + $Text.Replace("'", "''") + "'"
}

function New-FreshDatabaseQuery {
    param([string] $DatabaseName)
    # One SELECT without FROM: it reads no catalog, so any login may run it.
    'SELECT DB_ID(' + (ConvertTo-FreshSqlLiteral $DatabaseName) + ') AS abel_id, ' +
    "ISNULL(IS_SRVROLEMEMBER(N'sysadmin'), 0) AS is_sysadmin, " +
    "ISNULL(HAS_PERMS_BY_NAME(NULL, NULL, N'ALTER ANY LOGIN'), 0) AS can_create_login, " +
    "CASE WHEN HAS_PERMS_BY_NAME(NULL, NULL, N'VIEW ANY DATABASE') = 1 " +
    "OR HAS_PERMS_BY_NAME(NULL, NULL, N'ALTER ANY DATABASE') = 1 THEN 1 ELSE 0 END AS can_list_databases;"
}

function Get-FreshOwnerQuery {
    "SELECT CASE WHEN USER_NAME() = N'dbo' THEN 1 ELSE 0 END AS is_dbo;"
}

function Get-FreshRowValue {
    # One column of a row, or empty for a NULL, a missing column or no row at all.
    param([object] $Row, [string] $Name)
    if ($null -eq $Row) { return $null }
    if ($Row -is [Collections.IDictionary]) {
        if (-not $Row.Contains($Name)) { return $null }
        $value = $Row[$Name]
    } else {
        $property = $Row.PSObject.Properties[$Name]
        if ($null -eq $property) { return $null }
        $value = $property.Value
    }
    if ($value -is [DBNull]) { return $null }
    $value
}

function ConvertTo-FreshProbeNumber {
    # A NULL counts as 0.
    param([object] $Row, [string] $Name)
    $value = Get-FreshRowValue $Row $Name
    if ($null -eq $value) { return 0 }
    [int]$value
}

function New-FreshProbeRecord {
    param([string] $State, [string] $Reason, [bool] $Trust, [bool] $Abel, [int] $IsSysadmin,
        [int] $CanCreateLogin, [int] $IsDbo)
    [pscustomobject][ordered]@{
        state = $State; reason = $Reason; trust = $Trust; abel = $Abel
        is_sysadmin = $IsSysadmin; can_create_login = $CanCreateLogin; is_dbo = $IsDbo
    }
}

function Get-FreshUnusableProbe {
    [pscustomobject][ordered]@{ state = 'unusable'; reason = 'tcp_off' }
}

function Invoke-FreshProbe {
    param([int] $Port, [string] $DatabaseName)
    $statement = New-FreshDatabaseQuery $DatabaseName
    $trust = $false
    # The statement has no FROM, so SQL Server always answers one row: an answer without it is a
    # failed attempt, never a sign-in that learned nothing.
    try {
        $row = Invoke-FreshProbeQuery -Port $Port -Database 'master' -Trust $false -Statement $statement
        if ($null -eq $row) { throw [System.Data.DataException]::new('The probe answered no row.') }
    } catch {
        # The certificate exception is tried only against this computer, and only after a plain sign-in failed.
        try {
            $row = Invoke-FreshProbeQuery -Port $Port -Database 'master' -Trust $true -Statement $statement
            if ($null -eq $row) { throw [System.Data.DataException]::new('The probe answered no row.') }
            $trust = $true
        } catch {
            return New-FreshProbeRecord 'not_checked' 'signin' $false $false 0 0 0
        }
    }
    $abel = $null -ne (Get-FreshRowValue $row 'abel_id')
    $isSysadmin = ConvertTo-FreshProbeNumber $row 'is_sysadmin'
    $canCreateLogin = ConvertTo-FreshProbeNumber $row 'can_create_login'
    if (-not $abel -and (ConvertTo-FreshProbeNumber $row 'can_list_databases') -ne 1) {
        # DB_ID is NULL for a missing database and for one this sign-in cannot see alike.
        return New-FreshProbeRecord 'not_checked' 'list' $trust $false $isSysadmin $canCreateLogin 0
    }
    $isDbo = 0
    if ($abel -and $isSysadmin -ne 1) {
        try {
            $owner = Invoke-FreshProbeQuery -Port $Port -Database $DatabaseName -Trust $trust -Statement (Get-FreshOwnerQuery)
            $isDbo = ConvertTo-FreshProbeNumber $owner 'is_dbo'
        } catch {
            # Not knowing whether this sign-in owns the database reads as not owning it.
            $isDbo = 0
        }
    }
    New-FreshProbeRecord 'checked' '' $trust $abel $isSysadmin $canCreateLogin $isDbo
}

function Test-FreshMayGrant {
    param([object] $Probe)
    if ($null -eq $Probe -or -not ($Probe.state -ceq 'checked')) { return $false }
    if ($Probe.is_sysadmin -eq 1) { return $true }
    ($Probe.can_create_login -eq 1 -and $Probe.is_dbo -eq 1)
}
