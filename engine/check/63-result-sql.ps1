# The answer's SQL Server area as this account reads it: the server's version, the database's
# state, broad Windows groups holding rights the agent's read-only guard refuses, and the columns
# Kavori's queries read.

function Add-CheckSqlArea {
    param($Answer, $Facts)
    $sql = Get-CheckValue $Facts 'sql'
    if ($null -eq $sql) {
        # A run without the SQL reading record judged nothing of SQL Server: never green for that.
        Add-CheckUnreadEntry $Answer 'sql' "SQL Server's catalog" $null
        return
    }
    $signin = Get-CheckValue $sql 'signin'
    if (-not (Test-CheckRead $signin)) {
        # Setup signed in, the check's own sign-in did not.
        $findings = Get-CheckValue $Facts 'findings'
        $setup = [string](Get-CheckValue (Get-CheckValue $findings 'value') 'signin')
        if ((Test-CheckRead $findings) -and ($null -ne (Get-CheckValue $sql 'target')) -and
            (@('may_grant', 'cannot_grant') -ccontains $setup)) {
            Add-CheckUnreadEntry $Answer 'sql' "SQL Server's catalog" $signin
        }
        return
    }
    Add-CheckServerItems $Answer $sql
    Add-CheckDatabaseStateItem $Answer $sql
    Add-CheckBroadItems $Answer $Facts $sql
    Add-CheckColumnItems $Answer $sql
}

function Add-CheckServerItems {
    param($Answer, $Sql)
    $server = Get-CheckValue $Sql 'server'
    if (-not (Test-CheckRead $server)) {
        Add-CheckUnreadEntry $Answer 'sql-server' 'SQL Server' $server
        return
    }
    $version = Get-CheckText -Value (Get-CheckValue $server 'version') -Max 32
    $major = [long](Get-CheckValue $server 'major')
    if ($major -gt 0 -and $major -lt 11) {
        Add-CheckInstallItem $Answer 'sql-version' 'red' 3 'Kavori' `
            ('SQL Server ' + $version + ' is older than Setup supports (SQL Server 2012 or later)') 'estimate' `
            'this SQL Server is older than Setup supports (SQL Server 2012 or later)'
        return
    }
    # A build below the floor is for Kavori to confirm, never an update to prescribe.
    $floor = Get-CheckTlsFloor -Version $version
    if ($floor -ne '') {
        Add-CheckInstallItem $Answer 'sql-tls' 'amber' 20 'Kavori' `
            ('confirm that this exact SQL Server build (' + $version + ") supports TLS 1.2, which Kavori's service needs to connect to it: " + $floor + ' has it, and some earlier updates do too') `
            'estimate' "confirm that this SQL Server's version has the secure connection (TLS 1.2) Kavori's service needs"
    }
}

function Get-CheckDatabaseAccess {
    # The state and the user access, and read-only when it is; empty when the database is open as
    # Kavori needs it (online, every user, writable).
    param($Database)
    $state = Get-CheckText -Value (Get-CheckValue $Database 'state_desc') -Max 32
    $access = Get-CheckText -Value (Get-CheckValue $Database 'user_access') -Max 32
    $readOnly = (Get-CheckValue $Database 'read_only') -eq 1
    if ($state -ceq 'ONLINE' -and $access -ceq 'MULTI_USER' -and -not $readOnly) { return $null }
    $text = $state + ', ' + $access
    if ($readOnly) { $text += ', read-only' }
    return [pscustomobject]@{ text = $text; online = ($state -ceq 'ONLINE'); multi = ($access -ceq 'MULTI_USER'); read_only = $readOnly }
}

function Add-CheckDatabaseStateItem {
    # A read-only database can be read, but it refuses the user and the grants Setup's script adds.
    param($Answer, $Sql)
    $database = Get-CheckValue $Sql 'database'
    if (-not (Test-CheckRead $database)) {
        if ((Get-CheckMissCode $database) -cne 'no_database') {
            Add-CheckUnreadEntry $Answer 'db-state' "the database's state" $database
        }
        return
    }
    $access = Get-CheckDatabaseAccess $database
    if ($null -eq $access) { return }
    $reasons = @()
    $steps = @()
    if (-not $access.online) {
        $reasons += "Kavori's service cannot read it until it is online"
        $steps += "bring AbelDent's database online; Kavori's service cannot read it until then"
    }
    if (-not $access.multi) {
        $reasons += "Kavori's service cannot read it until it is open to every user"
        $steps += "open AbelDent's database to every user; Kavori's service cannot read it until then"
    }
    if ($access.read_only) {
        $reasons += "Setup cannot give Kavori's account its read-only access in it until it is writable"
        $steps += "make AbelDent's database writable; Setup cannot give Kavori its read-only access until then"
    }
    $name = Get-CheckText -Value (Get-CheckValue $database 'name') -Max 64
    Add-CheckInstallItem $Answer 'db-state' 'amber' 20 'AbelDent support' `
        ('the database ' + $name + ' is ' + $access.text + ': ' + ($reasons -join '; ')) 'estimate' ($steps -join '; ')
}

function Add-CheckColumnItems {
    # The agent's column check is compiled into the agent: only a newly published agent changes this.
    param($Answer, $Sql)
    $columns = Get-CheckValue $Sql 'columns'
    if (-not (Test-CheckRead $columns)) {
        if ((Get-CheckMissCode $columns) -cne 'no_database') {
            Add-CheckUnreadEntry $Answer 'columns' "AbelDent's tables and columns" $columns
        }
        return
    }
    $eligibility = (Get-CheckAnswerList (Get-CheckValue $columns 'eligibility'))
    if ($eligibility.Count -gt 0) {
        Add-CheckInstallItem $Answer 'columns' 'red' 4 'Kavori' `
            ('this AbelDent database lacks ' + (Format-CheckCount $eligibility.Count 'column') + " Kavori's eligibility queries read (such as " + [string]$eligibility[0] + '): Kavori publishes an agent whose column check fits this AbelDent version') `
            'estimate' "this AbelDent version's database lacks data Kavori's program reads; Kavori publishes a version of its program that fits it"
    }
    $payments = (Get-CheckAnswerList (Get-CheckValue $columns 'payments'))
    if ($payments.Count -gt 0) {
        Add-CheckInstallItem $Answer 'columns-payments' 'amber' 40 'Kavori' `
            ('this AbelDent database lacks ' + (Format-CheckCount $payments.Count 'column') + " Kavori's payments queries read (such as " + [string]$payments[0] + "), so pairing stops with Setup's default payments consent. Kavori publishes an agent whose column check fits this AbelDent version first (Connect without payments data also pairs, but an Update cannot add payments data later)") `
            'estimate' "this AbelDent version's database lacks payments data Kavori's program reads; Kavori publishes a version of its program that fits it first"
    }
}
