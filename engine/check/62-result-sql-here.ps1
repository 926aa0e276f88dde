# The answer's third area: SQL Server as Setup finds it. Setup's own detection decides which
# instances exist, which it would choose and whether this account may grant; the check adds its
# own port reading per instance and its search for AbelDent's tables under another name.
# Turning TCP/IP on costs a SQL Server restart after hours, so it is asked for only once every
# instance with TCP/IP on was signed in to and holds no database named Abel.

function Get-CheckSigninWords {
    param([AllowNull()][string]$Code)
    switch -Exact -CaseSensitive ($Code) {
        'sql_error=18456' { return 'SQL Server has no login for it, or its login is off' }
        'sql_error=18452' { return 'SQL Server does not trust its domain' }
        'sql_error=4060' { return 'it cannot open the database' }
        'sql_error=-2' { return 'SQL Server did not answer in time' }
    }
    $noAnswer = @('sql_error=2', 'sql_error=53', 'sql_error=-1', 'sql_error=10060', 'sql_error=10061', 'sql_error=26', 'sql_error=40')
    if ($noAnswer -ccontains $Code) { return 'SQL Server did not answer on its TCP port' }
    return 'Setup could not sign in'
}

function Get-CheckInstanceView {
    # The findings' instances as the area judges them: printable name, TCP/IP on, signed in, Abel seen.
    param($Findings)
    $view = [System.Collections.Generic.List[object]]::new()
    foreach ($instance in (Get-CheckAnswerList (Get-CheckValue $Findings 'instances'))) {
        if ($null -eq $instance) { continue }
        $probe = Get-CheckValue $instance 'probe'
        $signed = [string](Get-CheckValue $probe 'state') -ceq 'checked'
        $view.Add([pscustomobject]@{
                name   = Get-CheckText -Value (Get-CheckValue $instance 'name') -Max 64
                open   = [string](Get-CheckValue $instance 'tcp') -ceq 'on'
                signed = $signed
                abel   = $signed -and ((Get-CheckValue $probe 'abel') -eq $true)
            })
    }
    return , $view.ToArray()
}

function Add-CheckSqlHereArea {
    param($Answer, $Facts)
    $read = Get-CheckValue $Facts 'findings'
    if (-not (Test-CheckRead $read)) {
        Add-CheckUnreadEntry $Answer 'sql-detect' "Setup's SQL Server detection" $read
        return
    }
    $findings = Get-CheckValue $read 'value'
    $instances = Get-CheckInstanceView $findings
    $chosen = Get-CheckValue $findings 'chosen'
    $abel = @($instances | Where-Object { $_.abel })
    if ($instances.Count -eq 0) {
        # Both texts end with a full stop: the screen prints this item's words alone.
        Add-CheckInstallItem $Answer 'sql-here' 'red' 2 'Kavori' `
            "No SQL Server here: run this on AbelDent's database server." 'exact' `
            "No SQL Server here: run this check on the computer that holds AbelDent's database."
    } elseif ($null -eq $chosen -and $abel.Count -eq 0) {
        Add-CheckNotFoundItems $Answer $Facts $instances
    }
    if ([string](Get-CheckValue $findings 'choice_reason') -ceq 'several') {
        Add-CheckStaffStep $Answer 'choose the SQL Server instance AbelDent uses (more than one holds a database named Abel)' `
            "choose the SQL Server instance AbelDent uses (more than one holds a database that may be AbelDent's)"
    }
    if ($null -eq $chosen -and $abel.Count -gt 1) {
        Add-CheckSeveralInstancesItem $Answer $abel
    }
    Add-CheckSigninItem $Answer $Facts $findings $instances
    Add-CheckZoneStep $Answer $findings
    if ((Get-CheckValue $findings 'leftover') -eq $true) {
        Add-CheckInstallItem $Answer 'leftover' 'amber' 40 'Kavori' `
            'parts of an earlier Kavori install are on this server without its install record. Kavori removes them first (Archive and remove), over Remote Desktop' `
            'exact' 'parts of an earlier Kavori install are on this server; Kavori removes them first, over Remote Desktop'
    }
}

function Add-CheckNotFoundItems {
    # No instance chosen and none holds a database named Abel: AbelDent's database may be on an
    # instance with TCP/IP off, under another name, or not here.
    param($Answer, $Facts, [object[]]$Instances)
    $open = @($Instances | Where-Object { $_.open }).Count
    $signed = @($Instances | Where-Object { $_.signed }).Count
    if ($signed -lt $open) {
        # With none signed in to, the sign-in item says why instead.
        if ($signed -gt 0) {
            Add-CheckUnreadEntry $Answer 'database' "where AbelDent's database is" (Get-CheckUnread -Code 'not_all_signed_in')
        }
    } else {
        foreach ($instance in @($Instances | Where-Object { -not $_.open })) { Add-CheckTcpItem $Answer $Facts $instance.name }
    }
    if ($signed -eq 0) { return }
    $sql = Get-CheckValue $Facts 'sql'
    $search = Get-CheckValue $sql 'abel_elsewhere'
    $target = Get-CheckText -Value (Get-CheckValue (Get-CheckValue $sql 'target') 'name') -Max 64
    $names = @()
    if (Test-CheckRead $search) { $names = @((Get-CheckAnswerList (Get-CheckValue $search 'names')) | ForEach-Object { [string]$_ }) }
    if ($names.Count -gt 0) {
        Add-CheckFoundElsewhere $Answer $search $names $target ($Instances.Count -gt 1)
        return
    }
    if (@($Instances | Where-Object { -not $_.open }).Count -gt 0) { return }
    if (Test-CheckRead $search) {
        if ($signed -lt $open) { return }
        $skipped = [long](Get-CheckValue $search 'skipped')
        if ($skipped -gt 0) {
            Add-CheckInstallItem $Answer 'database' 'amber' 20 'Clinic IT' `
                ('no database named Abel was found, and ' + (Format-CheckCount $skipped 'database') + ' on SQL Server ' + $target + " are offline or close automatically, so the check did not look inside them. Tell Kavori the name of AbelDent's database") `
                'estimate' "tell Kavori the name of AbelDent's database; the check did not find it, and some databases were closed to it"
        } elseif ($open -eq 1) {
            Add-CheckInstallItem $Answer 'database' 'red' 3 'Kavori' "SQL Server is here, but no instance holds AbelDent's database" `
                'exact' "SQL Server is here, but none of its databases is AbelDent's"
        } else {
            # Other names are looked for on one instance only.
            Add-CheckUnreadEntry $Answer 'database' "where AbelDent's database is" (Get-CheckUnread -Code 'other_instances')
        }
    } elseif ((Get-CheckMissCode $search) -cne 'not_signed_in') {
        Add-CheckUnreadEntry $Answer 'database' "where AbelDent's database is" $search
    }
}

function Add-CheckTcpItem {
    # An instance with TCP/IP off, by the check's own reading of its keys; an unread port is never off.
    param($Answer, $Facts, [string]$Name)
    $kind = Get-CheckValue (Get-CheckValue $Facts 'ports') $Name
    $value = [string](Get-CheckValue $kind 'kind')
    if ($value -ceq 'unread') {
        Add-CheckUnreadEntry $Answer ('tcp-' + $Name) ('SQL Server ' + $Name + "'s TCP/IP settings") $kind
    } elseif ($value -ceq 'per_ip') {
        Add-CheckInstallItem $Answer ('tcp-' + $Name) 'amber' 20 'Clinic IT or AbelDent support' `
            ('SQL Server ' + $Name + ' has TCP/IP on with its port set on single addresses only (IPAll is empty), which Setup does not read. Set the port under IPAll in SQL Server Configuration Manager, then restart SQL Server after hours (the restart stops AbelDent)') `
            'exact' "set a SQL Server instance's network port for all of this server's addresses (IPAll, in SQL Server Configuration Manager), then restart SQL Server after hours (the restart stops AbelDent)"
    } else {
        Add-CheckInstallItem $Answer ('tcp-' + $Name) 'amber' 20 'Clinic IT or AbelDent support' `
            ('turn on TCP/IP with a fixed port for SQL Server ' + $Name + ' in SQL Server Configuration Manager, then restart SQL Server after hours (the restart stops AbelDent)') `
            'exact' 'turn on network access (TCP/IP, with a fixed port) for a SQL Server instance in SQL Server Configuration Manager, then restart SQL Server after hours (the restart stops AbelDent)'
    }
}

function Add-CheckFoundElsewhere {
    # AbelDent's tables under another database name, from the search on the target instance only.
    param($Answer, $Search, [string[]]$Names, [string]$Target, [bool]$Others)
    $only = [string](Get-CheckValue $Search 'only')
    if ($Names.Count -eq 1 -and $only -ne '') {
        # The search saw every database: read as AbelDent's, as Setup finds it once staff type its name.
        if ((Get-CheckValue $Search 'setup_name') -eq $true) {
            Add-CheckStaffStep $Answer ("type AbelDent's database name (" + $Names[0] + ') under Change these') `
                "type AbelDent's database name under Change these (INSTALL below gives it)"
        } else {
            Add-CheckInstallItem $Answer 'database-name' 'amber' 20 'Kavori' `
                ("AbelDent's database here is named " + $Names[0] + ", which Setup cannot take: its database box accepts only letters, digits, spaces, _ and -, at most 64 characters. Kavori plans this install with clinic IT") `
                'estimate' "AbelDent's database has a name Setup's form cannot take, so Kavori plans this install with clinic IT"
        }
        return
    }
    if ($Names.Count -eq 1) {
        $reasons = @()
        if ($Others) { $reasons += 'SQL Server has other instances here the check did not search' }
        $skipped = [long](Get-CheckValue $Search 'skipped')
        if ($skipped -gt 0) {
            $reasons += 'SQL Server ' + $Target + ' has ' + (Format-CheckCount $skipped 'database') + ' the check did not look inside (offline, or closing automatically)'
        }
        Add-CheckInstallItem $Answer 'database' 'amber' 20 'Clinic IT' `
            ('one database on SQL Server ' + $Target + " holds AbelDent's tables under another name (" + $Names[0] + '), but ' + ($reasons -join ', and ') + '. Tell Kavori which instance and database AbelDent uses: the check read none of it') `
            'estimate' 'tell Kavori which SQL Server instance and database AbelDent uses; the check found one that may be it, under another name, and read none of it'
        return
    }
    $shown = ($Names | Select-Object -First 5) -join ', '
    if ($Names.Count -gt 5) { $shown += ' and ' + ($Names.Count - 5).ToString([Globalization.CultureInfo]::InvariantCulture) + ' more' }
    Add-CheckInstallItem $Answer 'database' 'amber' 20 'Clinic IT or AbelDent support' `
        ('more than one database on SQL Server ' + $Target + " holds AbelDent's tables (" + $shown + '). Tell Kavori which one AbelDent uses: the check read none of them') `
        'estimate' "tell Kavori which database AbelDent uses; more than one holds AbelDent's tables, and the check read none of them"
}

function Add-CheckSeveralInstancesItem {
    # The SQL reads ran on none of them, so no answer about the database holds yet.
    param($Answer, [object[]]$Abel)
    Add-CheckUnreadEntry $Answer 'instance' 'which SQL Server instance AbelDent uses' (Get-CheckUnread -Code 'several_instances')
    $names = ($Abel | ForEach-Object { $_.name }) -join ', '
    Add-CheckInstallItem $Answer 'instance' 'amber' 5 'Clinic IT or AbelDent support' `
        ('more than one SQL Server instance here holds a database named Abel (' + $names + "). Tell Kavori which one AbelDent uses: the check read neither one's settings, so this answer is not about the database yet") `
        'exact' "tell Kavori which SQL Server instance AbelDent uses; more than one holds a database that may be AbelDent's, so the check has not read AbelDent's database yet"
}

function Add-CheckSigninItem {
    # Setup's own rule decides; a dynamic TCP port is not judged here (only write-back refuses one).
    param($Answer, $Facts, $Findings, [object[]]$Instances)
    $signin = [string](Get-CheckValue $Findings 'signin')
    $account = [string](Get-CheckValue $Facts 'account')
    if ($signin -ceq 'cannot_grant') {
        Add-CheckInstallItem $Answer 'grant' 'amber' 55 'Clinic IT' `
            ($account + " cannot grant Kavori's read-only database access, which needs a SQL Server administrator. Run Setup as one, or, after installing, a database administrator runs the script Setup writes") `
            'exact' 'run Setup as a Windows account that is a SQL Server administrator (this one is not), or have a database administrator run the script Setup writes after installing'
        return
    }
    if ($signin -ceq 'may_grant' -or @($Instances | Where-Object { $_.open }).Count -eq 0) { return }
    $sql = Get-CheckValue $Facts 'sql'
    $code = ''
    $own = Get-CheckValue $sql 'signin'
    if (-not (Test-CheckRead $own)) { $code = Get-CheckMissCode $own }
    $where = ''
    $target = Get-CheckText -Value (Get-CheckValue (Get-CheckValue $sql 'target') 'name') -Max 64
    if ($target -ne '') { $where = ' ' + $target }
    $cause = Get-CheckSigninWords $code
    if ($code -ne '') { $cause += ', ' + $code }
    Add-CheckInstallItem $Answer 'signin' 'amber' 55 'Clinic IT' `
        ($account + ' could not sign in to SQL Server' + $where + ' (' + $cause + '). Give this account a SQL Server login, or have a SQL Server administrator run Setup') `
        'exact' 'give this account a SQL Server login, or have a SQL Server administrator run Setup (this account could not sign in to SQL Server)'
}

function Add-CheckZoneStep {
    param($Answer, $Findings)
    $zone = Get-CheckValue $Findings 'zone'
    if ($null -ne $zone -and [string]$zone -ne '') { return }
    $text = "choose the clinic's time zone"
    $windows = Get-CheckText -Value (Get-CheckValue $Findings 'windows_zone') -Max 64
    if ($windows -ne '') { $text += " (Windows' zone is " + $windows + ')' }
    Add-CheckStaffStep $Answer $text "choose the clinic's time zone"
}
