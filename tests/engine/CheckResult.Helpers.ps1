# Fact records for the answer's tests, and test doubles for what the answer takes from the group
# judgement, the backup window and Windows Server Backup's record: those have tests of their own,
# so here they hand back what the fixture says they found.

$script:CheckResultForeign = @(
    'Get-CheckServerFindings', 'Get-CheckDatabaseFindings', 'Get-CheckMachineSidText', 'Get-CheckBroadFix',
    'Get-CheckConfirmText', 'Get-CheckGuardNames', 'Get-CheckBackupWindow', 'Format-CheckBackupNights',
    'Format-CheckStartSpan', 'Format-CheckBackupAlso', 'Format-CheckBackupSeen', 'Format-CheckBackupTimes',
    'Get-CheckServerBackupGap'
)

function Add-CheckResultStandIns {
    # A function the module does not have yet gets a stand-in that fails unless a test mocks it.
    # Returns the names that were missing.
    $missing = InModuleScope Check -Parameters @{ names = $script:CheckResultForeign } {
        param($names)
        foreach ($name in $names) {
            if ($null -ne (Get-Command -Name $name -CommandType Function -ErrorAction SilentlyContinue)) { continue }
            Set-Item -Path ('function:script:' + $name) -Value ([scriptblock]::Create(
                    'param($First, $Second) throw "' + $name + ' is not in this module"'))
            $name
        }
    }
    return , @($missing)
}

function Get-CheckResultArgument {
    # The record a double was called with, whatever the real function names its parameters (the
    # other arguments are texts such as the machine SID).
    param($Bound)
    return @($Bound.Values | Where-Object { $null -ne $_ -and $_ -isnot [string] })[0]
}

function Set-CheckResultDoubles {
    # Call inside BeforeAll. With -Names only those functions are replaced.
    param([string[]]$Names = $script:CheckResultForeign)
    $doubles = @{
        'Get-CheckMachineSidText'   = {
            $machine = (Get-CheckResultArgument $PesterBoundParameters).machine
            if ($null -ne $machine -and $machine.state -ceq 'read') { return $machine.sid }
            return ''
        }
        'Get-CheckServerFindings'   = { (Get-CheckResultArgument $PesterBoundParameters).findings }
        'Get-CheckDatabaseFindings' = { (Get-CheckResultArgument $PesterBoundParameters).findings }
        'Get-CheckBroadFix'         = { (Get-CheckResultArgument $PesterBoundParameters).fix }
        'Get-CheckConfirmText'      = { (Get-CheckResultArgument $PesterBoundParameters).text }
        'Get-CheckGuardNames'       = {
            [pscustomobject]@{
                setup_denied       = @('INSERT', 'UPDATE', 'DELETE', 'ALTER', 'EXECUTE')
                setup_alter_covers = @('CREATE TABLE', 'CREATE PROCEDURE', 'CREATE FUNCTION', 'ALTER ANY SCHEMA')
            }
        }
        # Rows of a fixture carry the window their history gives: Windows Server Backup's rows the
        # window of all rows together, SQL Server's rows the window of SQL Server's alone.
        'Get-CheckBackupWindow'     = {
            $rows = @((Get-CheckResultArgument $PesterBoundParameters).rows)
            $server = @($rows | Where-Object { $_.type -ceq 'W' })
            if ($server.Count -gt 0) { return $server[0].window }
            return $rows[0].window
        }
        'Format-CheckBackupNights'  = { (Get-CheckResultArgument $PesterBoundParameters).nights_text }
        'Format-CheckBackupAlso'    = { (Get-CheckResultArgument $PesterBoundParameters).also_text }
        'Format-CheckBackupSeen'    = { 'SEEN' }
        'Format-CheckBackupTimes'   = { 'TIMES' }
        'Format-CheckStartSpan'     = {
            # Ascending: the fixtures' spans do not cross midnight.
            $values = @($PesterBoundParameters.Values | Sort-Object)
            if ($values[0] -eq $values[1]) { return Format-ClockMinutes $values[0] }
            return (Format-ClockMinutes $values[0]) + '-' + (Format-ClockMinutes $values[1])
        }
        'Get-CheckServerBackupGap'  = {
            $record = Get-CheckResultArgument $PesterBoundParameters
            if ($null -eq $record -or $null -eq $record.PSObject.Properties['gap']) { return '' }
            return $record.gap
        }
    }
    foreach ($name in $Names) { Mock -ModuleName Check -CommandName $name -MockWith $doubles[$name] }
}

function New-CheckTestRead {
    param([hashtable]$Fields = @{})
    $record = [ordered]@{ state = 'read' }
    foreach ($key in $Fields.Keys) { $record[$key] = $Fields[$key] }
    return [pscustomobject]$record
}

function New-CheckTestUnread {
    param([string]$Code)
    return [pscustomobject]@{ state = 'unread'; code = $Code }
}

function New-CheckTestWindow {
    # A regular nightly full at 23:00 on 14 nights, 20 minutes: no-read 22:45-23:35.
    param([hashtable]$Fields = @{})
    $window = [ordered]@{
        regular = $true; day = $false; kinds = @('full'); nights = 14; first = 1380; last = 1380; longest = 20
        from = 1365; until = 1415; also = @(); times = @(1); seen = @(1); intervals = @()
        nights_text = ' on 14 of the last 14 nights'; also_text = ''
    }
    foreach ($key in $Fields.Keys) { $window[$key] = $Fields[$key] }
    return [pscustomobject]$window
}

function New-CheckTestSql {
    # A sysadmin signed in to AbelDent's database on SQL Server 2019 at level 100.
    $groups = [pscustomobject]@{ broad = @(); confirm = @(); others = @(); paths = @('own'); broad_paths = @(); members = @(); unsure = @() }
    $covered = [pscustomobject]@{ broad = @(); confirm = @(); covered = @(); unsure = @() }
    $tables = [ordered]@{ apt = [long]120000; Appointment = [long]0 }
    $statuses = [ordered]@{ A = [long]210; R = [long]30 }
    return [pscustomobject][ordered]@{
        target          = [pscustomobject]@{ name = 'MSSQLSERVER'; port = 1433; database = 'Abel'; abel = $true }
        signin          = New-CheckTestRead @{ trust = $true }
        stopped         = ''
        server          = New-CheckTestRead @{ version = '15.0.4355.3'; major = 15; is_sysadmin = 1; is_dbo = 1 }
        backup          = New-CheckTestRead @{ rows = @([pscustomobject]@{ type = 'D'; window = (New-CheckTestWindow) }) }
        database        = New-CheckTestRead @{ name = 'Abel'; state_desc = 'ONLINE'; user_access = 'MULTI_USER'; read_only = 0; level = 100 }
        owner           = New-CheckTestRead @{ has_login = 1 }
        server_groups   = New-CheckTestRead @{ rows = @(); findings = $groups }
        database_groups = New-CheckTestRead @{ rows = @(); findings = $covered }
        abel_elsewhere  = New-CheckTestUnread 'not_signed_in'
        columns         = New-CheckTestRead @{ eligibility = @(); payments = @(); advisory = @() }
        size            = New-CheckTestRead @{ data_mb = [long]2048; log_mb = [long]512; tables = $tables }
        appointments    = New-CheckTestRead @{ statuses = $statuses }
    }
}

function New-CheckTestInstance {
    param([string]$Name, [string]$Tcp = 'on', [string]$Probe = 'checked', [bool]$Abel = $true)
    $probeRecord = [pscustomobject]@{ state = $Probe; reason = ''; abel = $Abel; is_sysadmin = 1 }
    if ($Tcp -cne 'on') { $probeRecord = [pscustomobject]@{ state = 'unusable'; reason = 'tcp_off' } }
    return [pscustomobject]@{ name = $Name; id = 'MSSQL15.' + $Name; port = 1433; tcp = $Tcp; probe = $probeRecord }
}

function New-CheckTestFacts {
    # The typical clinic, green: change any field with -Set (a map of field name to value).
    param([hashtable]$Set = @{})
    $now = [DateTime]::new(2025, 3, 12, 18, 0, 0, [DateTimeKind]::Utc)
    $instance = New-CheckTestInstance 'MSSQLSERVER'
    $ports = New-Object System.Collections.Specialized.OrderedDictionary ([StringComparer]::Ordinal)
    $ports['MSSQLSERVER'] = [pscustomobject]@{ kind = 'fixed'; port = 1433 }
    $facts = [ordered]@{
        ran_at_utc      = $now
        ran_at_local    = $now.AddHours(-5)
        compile         = ''
        package         = New-CheckTestRead @{ version = '1.4.0'; mode = 'pilot'; api_origin = 'https://api.kavori.test' }
        account         = 'DENTALSRV\Administrator'
        session         = 'console'
        installed       = New-CheckTestRead @{ present = $false; version = '' }
        writeback_parts = New-CheckTestRead @{ present = $false }
        windows         = New-CheckTestRead @{ product = 'Windows Server 2019 Standard'; build = 17763; installation_type = 'Server'; domain_role = 3 }
        dotnet          = New-CheckTestRead @{ release = 528049 }
        machine         = New-CheckTestRead @{ sid = 'S-1-5-21-1-2-3' }
        powershell      = New-CheckTestRead @{ version = '5.1.17763.1'; logging = @(); policy = @() }
        disk            = New-CheckTestRead @{ drive = 'C:'; free_bytes = [long]228170137600 }
        security        = New-CheckTestRead @{ defender = 'on'; products = @() }
        bitlocker       = New-CheckTestRead @{ drive = 'C:'; protection = 'on' }
        odbc            = New-CheckTestRead @{ drivers = @('ODBC Driver 17 for SQL Server'); has17 = $true }
        abel_client     = New-CheckTestRead @{ found = $true; version = '14.6.2.118' }
        proxy           = New-CheckTestRead @{ user = $false; winhttp = $false }
        network         = New-CheckTestRead @{ reached = $true; public = $true; code = ''; server_utc = $now; local_utc = $now }
        api             = New-CheckTestRead @{ reached = $true; public = $true; code = ''; server_utc = $now; local_utc = $now }
        findings        = New-CheckTestRead @{ value = [pscustomobject]@{
                instances = @($instance); chosen = [pscustomobject]@{ name = 'MSSQLSERVER'; port = 1433; database = 'Abel'; probe = $instance.probe }
                choice_reason = 'one'; signin = 'may_grant'; zone = 'America/Toronto'; windows_zone = 'Eastern Standard Time'; leftover = $false
            } }
        ports           = $ports
        sql             = New-CheckTestSql
        updates         = New-CheckTestUnread 'time'
        time_sync       = New-CheckTestUnread 'time'
        hardware        = New-CheckTestUnread 'time'
        backup_tasks    = New-CheckTestRead @{ tasks = @() }
        backup_software = New-CheckTestRead @{ products = @() }
        server_backup   = New-CheckTestRead @{ installed = $false; history = 'none'; code = ''; rows = @() }
        encryption      = New-CheckTestRead @{ products = @() }
    }
    foreach ($key in $Set.Keys) { $facts[$key] = $Set[$key] }
    return [pscustomobject]$facts
}

function Set-CheckTestSql {
    # The fact record's SQL reading record with some of its fields replaced.
    param($Facts, [hashtable]$Set)
    foreach ($key in $Set.Keys) { $Facts.sql.$key = $Set[$key] }
    return $Facts
}

function Get-CheckTestResult {
    param($Facts)
    return InModuleScope Check -Parameters @{ facts = $Facts } { param($facts) Get-CheckResult $facts }
}
