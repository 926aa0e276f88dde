# The write-back estimate: whether the separate turn-on, which runs its own checks and is the
# authority, looks ready here, from facts already read. It never changes the install verdict.
# The only proven pair is SQL Server 2019 (major 15) with the database at compatibility level 100.

function Get-CheckReviewLine {
    param([string]$Item, $Record)
    return 'Kavori reviews: ' + $Item + ' could not be read (' + (Get-CheckCodeWords -Code (Get-CheckMissCode $Record)) + ')'
}

function Get-CheckWriteback {
    param($Facts, [string]$Install)
    if ($Install -ceq 'red') {
        return [pscustomobject]@{ state = 'after_install'; proven = $null; items = [string[]]@() }
    }
    $sql = Get-CheckValue $Facts 'sql'
    $server = Get-CheckValue $sql 'server'
    $database = Get-CheckValue $sql 'database'
    $items = [System.Collections.Generic.List[string]]::new()
    $proven = $null
    if ((Test-CheckRead $server) -and (Test-CheckRead $database)) {
        $major = [long](Get-CheckValue $server 'major')
        $level = Get-CheckValue $database 'level'
        $proven = [pscustomobject]@{
            ok = ($major -eq 15 -and $null -ne $level -and [long]$level -eq 100)
            version = Get-CheckText -Value (Get-CheckValue $server 'version') -Max 32
            level = $level
        }
    } elseif (Test-CheckRead $server) {
        $items.Add((Get-CheckReviewLine 'the SQL Server version and level' $database))
    } else {
        $items.Add((Get-CheckReviewLine 'the SQL Server version and level' $server))
    }
    if ((Test-CheckRead $server) -and (Get-CheckValue $server 'is_sysadmin') -ne 1) {
        # The turn-on asks only that its account is a sysadmin, through any path.
        $items.Add('Clinic IT: the account that turns write-back on must be a SQL Server administrator; this one is not')
    }
    if (Test-CheckRead $database) {
        $access = Get-CheckDatabaseAccess $database
        if ($null -ne $access) {
            $name = Get-CheckText -Value (Get-CheckValue $database 'name') -Max 64
            $items.Add('AbelDent support: the database ' + $name + ' is ' + $access.text + '; the turn-on adds its own objects and grants, so it needs the database online, writable and open to every user')
        }
    }
    foreach ($line in (Get-CheckWritebackHostItems $Facts $sql)) { $items.Add($line) }
    $state = 'looks_ready'
    if ($null -ne $proven -and -not $proven.ok) {
        $state = 'not_proven'
    } elseif ($items.Count -gt 0) {
        $state = 'needs_it'
    }
    return [pscustomobject]@{ state = $state; proven = $proven; items = $items.ToArray() }
}

function Get-CheckWritebackHostItems {
    # The port, the owner, the ODBC driver, PowerShell's logging and parts of an earlier write-back.
    param($Facts, $Sql)
    $items = [System.Collections.Generic.List[string]]::new()
    $target = Get-CheckValue $Sql 'target'
    if ($null -ne $target) {
        $kind = Get-CheckValue (Get-CheckValue $Facts 'ports') (Get-CheckText -Value (Get-CheckValue $target 'name') -Max 64)
        if ($null -ne $kind) {
            $value = [string](Get-CheckValue $kind 'kind')
            if ($value -ceq 'unread') {
                $items.Add((Get-CheckReviewLine "SQL Server's TCP port settings" $kind))
            } elseif ($value -cne 'fixed') {
                $items.Add('Clinic IT or AbelDent support: give SQL Server a fixed TCP port; write-back refuses a dynamic or missing one')
            }
        }
    }
    $owner = Get-CheckValue $Sql 'owner'
    if (Test-CheckRead $owner) {
        if ((Get-CheckValue $owner 'has_login') -ne 1) {
            $items.Add("The clinic's database administrator: the database's owner is not a sign-in this SQL Server knows, as after a restore from another server. Changing it is the clinic's decision")
        }
    } elseif (@('not_signed_in', 'no_database', 'several_instances') -cnotcontains (Get-CheckMissCode $owner)) {
        $items.Add((Get-CheckReviewLine "the database's owner" $owner))
    }
    $odbc = Get-CheckValue $Facts 'odbc'
    if (Test-CheckRead $odbc) {
        if ((Get-CheckValue $odbc 'has17') -ne $true) { $items.Add('Clinic IT, or Kavori at the visit: install Microsoft ODBC Driver 17 for SQL Server (x64)') }
    } else { $items.Add((Get-CheckReviewLine 'the ODBC drivers' $odbc)) }
    $powershell = Get-CheckValue $Facts 'powershell'
    if (Test-CheckRead $powershell) {
        $logging = (Get-CheckAnswerList (Get-CheckValue $powershell 'logging'))
        if ($logging.Count -gt 0) {
            $items.Add('Clinic IT: PowerShell logging is on (' + ($logging -join ', ') + '); Kavori first tries the turn-on with logging on, with clinic IT present')
        }
    } else { $items.Add((Get-CheckReviewLine "PowerShell's logging policy" $powershell)) }
    $parts = Get-CheckValue $Facts 'writeback_parts'
    if (Test-CheckRead $parts) {
        if ((Get-CheckValue $parts 'present') -eq $true) { $items.Add('Kavori: parts of an earlier write-back are on this server; Kavori looks at them first') }
    } else { $items.Add((Get-CheckReviewLine 'write-back parts' $parts)) }
    return , $items.ToArray()
}
