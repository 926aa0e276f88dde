# Shared by the tests of the report's words: a full fact record and result record built by hand,
# and stand-ins for the few helpers of other parts of the engine that the words call by name.
#
# The words call helpers the judgement, the SQL reading pass and the setting-up readers own
# (the clock offset, the API host, the stamp and weekday texts, the code and table lists, the
# machine SID). A stand-in is defined, globally, only while the built module lacks the helper,
# and follows the helper's documented rule; once the module has it, the module's own is used.
# Helpers whose output is a phrase of their own (the backup window's texts, the server group
# findings) get a throwing stand-in only, so that a test must mock them with a fixed answer.

function Initialize-ReportWordsStandIns {
    $check = Get-Module Check
    $missing = {
        param($Name)
        $null -eq (& $check { param($n) Get-Command -Name $n -CommandType Function -ErrorAction SilentlyContinue } $Name)
    }
    $standIns = [ordered]@{
        'Format-CheckStamp' = {
            param($Value)
            if ($Value -is [DateTime]) { return $Value.ToString('yyyy-MM-dd HH:mm', [Globalization.CultureInfo]::InvariantCulture) }
            return 'unknown'
        }
        'Get-CheckWeekdayName' = { param($Day) @('Mon', 'Tue', 'Wed', 'Thu', 'Fri', 'Sat', 'Sun')[[int]$Day] }
        'Get-CheckProcedureCodes' = {
            $pairs = foreach ($pair in @(@('bitewings', '02142'), @('bitewings', '02144'), @('fluoride', '12111'), @('fluoride', '12112'),
                    @('fluoride', '12113'), @('recall exam', '01202'))) {
                [pscustomobject][ordered]@{ service = $pair[0]; code = $pair[1] }
            }
            return , @($pairs)
        }
        'Get-CheckTableNames' = { @('apt', 'pat', 'trn', 'tdi', 'itn', 'ixi', 'Appointment') }
        'Get-CheckMachineSidText' = {
            param($Facts)
            if ($Facts.machine.state -ceq 'read') { return [string]$Facts.machine.sid }
            return ''
        }
        'Get-CheckApiHost' = {
            param($Facts)
            if ($Facts.package.state -ceq 'read' -and $Facts.package.api_origin) { return ([Uri]$Facts.package.api_origin).Host }
            return "Kavori's API"
        }
        'Get-CheckClockOffset' = {
            param($Route)
            if ($null -eq $Route -or $Route.state -cne 'read') { return $null }
            if ($Route.server_utc -isnot [DateTime] -or $Route.local_utc -isnot [DateTime]) { return $null }
            return [long][Math]::Round(($Route.server_utc - $Route.local_utc).TotalSeconds, 0, [MidpointRounding]::ToEven)
        }
    }
    foreach ($name in @('Get-CheckServerFindings', 'Get-CheckBackupWindow', 'Format-CheckStartSpan', 'Format-CheckBackupNights',
            'Format-CheckBackupAlso', 'Format-CheckBackupTimes', 'Format-CheckBackupSeen', 'Get-CheckResult')) {
        $standIns[$name] = [scriptblock]::Create("throw 'mock $name in this test'")
    }
    $global:ReportWordsStandIns = @()
    foreach ($name in $standIns.Keys) {
        if (& $missing $name) {
            Set-Item -Path "function:global:$name" -Value $standIns[$name]
            $global:ReportWordsStandIns += $name
        }
    }
}

function Remove-ReportWordsStandIns {
    # Later test files run the real engine in this process: no stand-in may outlive its file.
    # A scope name in the path is honoured when setting a function, not when removing one.
    foreach ($name in @($global:ReportWordsStandIns)) { Remove-Item -Path "function:$name" }
    $global:ReportWordsStandIns = @()
}

function New-ReportRead {
    param([hashtable]$Fields = @{})
    $record = [ordered]@{ state = 'read' }
    foreach ($key in $Fields.Keys) { $record[$key] = $Fields[$key] }
    return [pscustomobject]$record
}

function New-ReportUnread {
    param([string]$Code)
    return [pscustomobject]@{ state = 'unread'; code = $Code }
}

function New-ReportFacts {
    # A typical clinic, every read read; Set-ReportFact changes one field.
    $ports = New-Object System.Collections.Specialized.OrderedDictionary ([StringComparer]::Ordinal)
    $ports['MSSQLSERVER'] = [pscustomobject]@{ kind = 'fixed'; port = 1433 }
    $instance = [pscustomobject][ordered]@{
        name = 'MSSQLSERVER'; id = 'MSSQL13.MSSQLSERVER'; port = 1433; tcp = 'on'
        probe = [pscustomobject]@{ state = 'checked'; reason = ''; abel = $true; is_sysadmin = 1 }
    }
    $findings = [pscustomobject][ordered]@{
        instances = @($instance); chosen = $null; choice_reason = 'one'; signin = 'may_grant'
        zone = 'America/Toronto'; windows_zone = 'Eastern Standard Time'; leftover = $false
    }
    $weeks = [ordered]@{ '2025-03-03' = [long]40; '2025-02-24' = [long]38 }
    $weeksA = [ordered]@{ '2025-03-03' = [long]30; '2025-02-24' = [long]29 }
    $statuses = [ordered]@{ 'A' = [long]50; '(blank)' = [long]2 }
    $tables = [ordered]@{ apt = [long]120000; pat = [long]5000; trn = [long]300000; tdi = [long]250000; itn = [long]10; ixi = [long]0 }
    $counts = [ordered]@{ '02142' = [long]12; '02144' = [long]30; '12111' = [long]4; '12112' = $null; '12113' = [long]0; '01202' = [long]80 }
    $sql = [pscustomobject][ordered]@{
        target = [pscustomobject]@{ name = 'MSSQLSERVER'; port = 1433; database = 'Abel'; abel = $true }
        signin = New-ReportRead @{ trust = $true }
        stopped = ''
        server = New-ReportRead @{ version = '13.0.6300.2'; major = 13; level = 'SP3'; update_level = ''; edition = 'Standard Edition (64-bit)'
            instance = ''; windows_only = 1; collation = 'SQL_Latin1_General_CP1_CI_AS'; is_sysadmin = 1; is_dbo = 1 }
        backup = New-ReportRead @{ rows = @() }
        database = New-ReportRead @{ name = 'Abel'; state_desc = 'ONLINE'; user_access = 'MULTI_USER'; read_only = 0; level = 100
            collation = 'SQL_Latin1_General_CP1_CI_AS'; size_mb = 2048; owner_is_sa = 1 }
        owner = New-ReportRead @{ has_login = 1 }
        updatelog = New-ReportRead @{ version = '14.6.2' }
        server_groups = New-ReportRead @{ rows = @() }
        database_groups = New-ReportRead @{ rows = @() }
        abel_elsewhere = New-ReportUnread 'no_database'
        updates = New-ReportRead @{ rows = @(
                [pscustomobject]@{ version = '14.6.2'; at = [DateTime]'2025-01-10T21:15:00'; success = $true },
                [pscustomobject]@{ version = '14.6.1'; at = $null; success = $false }) }
        size = New-ReportRead @{ data_mb = [long]1900; log_mb = [long]148; tables = $tables }
        config = New-ReportRead @{ max_memory_mb = 2147483647 }
        appointments = New-ReportRead @{ weeks = $weeks; weeks_a = $weeksA; past = @([long]20, 21, 22, 23, 24, 0, 0); next = @([long]10, 11, 12, 13, 14, 0, 1)
            statuses = $statuses; patients = [long]900 }
        providers = New-ReportRead @{ booked = [long]6 }
        dentists = New-ReportRead @{ own = [long]3 }
        codes = New-ReportRead @{ counts = $counts }
        columns = New-ReportRead @{ missing = @() }
    }
    return [pscustomobject][ordered]@{
        ran_at_utc = [DateTime]'2025-03-12T18:00:00'
        ran_at_local = [DateTime]'2025-03-12T14:00:00'
        compile = ''
        package = New-ReportRead @{ version = '0.6.0-pilot'; mode = 'pilot'; api_origin = 'https://api.kavori.com'
            requirements = ('ab' * 32); agent_version = '2.4.1'; agent_commit = ('c' * 40) }
        account = 'DENTALSRV\Administrator'
        session = 'console'
        installed = New-ReportRead @{ present = $false; version = '' }
        writeback_parts = New-ReportRead @{ present = $false }
        windows = New-ReportRead @{ product = 'Windows Server 2019 Standard'; build = 17763; ubr = '6893'; installation_type = 'Server'
            product_type = 3; domain_role = 2; part_of_domain = $false }
        dotnet = New-ReportRead @{ release = 528049 }
        machine = New-ReportRead @{ sid = 'S-1-5-21-1111-2222-3333' }
        powershell = New-ReportRead @{ version = '5.1.17763.6893'; logging = @(); policy = @() }
        disk = New-ReportRead @{ drive = 'C:'; free_bytes = [long]85899345920 }
        security = New-ReportRead @{ defender = 'on'; products = @() }
        bitlocker = New-ReportRead @{ drive = 'C:'; protection = 'off' }
        odbc = New-ReportRead @{ drivers = @('SQL Server', 'ODBC Driver 17 for SQL Server'); has17 = $true }
        abel_client = New-ReportRead @{ found = $true; version = '14.6.2.118' }
        proxy = New-ReportRead @{ user = $false; winhttp = $false }
        network = New-ReportRead @{ reached = $true; public = $true; code = ''; server_utc = [DateTime]'2025-03-12T18:00:03'; local_utc = [DateTime]'2025-03-12T18:00:00' }
        api = New-ReportRead @{ reached = $true; public = $true; code = ''; server_utc = $null; local_utc = $null }
        findings = New-ReportRead @{ value = $findings }
        ports = $ports
        sql = $sql
        updates = New-ReportRead @{ active = [pscustomobject]@{ from = 8; until = 17; source = 'settings' }; policy = $false; no_auto = $false
            option = 0; day = -1; hour = -1; wsus = $false; last_installed = [DateTime]'2025-02-20T03:10:00'; reboot = @()
            last_boot = [DateTime]'2025-02-20T03:30:00' }
        time_sync = New-ReportRead @{ type = 'NTP'; running = $true; start = 'Automatic'; last_sync = [DateTime]'2025-03-12T09:00:00' }
        hardware = New-ReportRead @{ computer = 'DENTALSRV'; cores = 8; logical = 16; memory_bytes = [long]34359738368 }
        backup_tasks = New-ReportRead @{ tasks = @([pscustomobject]@{ minute = 1380; enabled = $true }) }
        backup_software = New-ReportRead @{ products = @() }
        server_backup = New-ReportRead @{ installed = $false; history = 'none'; code = ''; rows = @() }
        encryption = New-ReportRead @{ products = @() }
    }
}

function Set-ReportFact {
    # Replaces one field of a fact record or of its SQL reading record ("sql.server").
    param($Facts, [string]$Name, $Value)
    $parts = $Name.Split('.')
    $target = $Facts
    for ($i = 0; $i -lt $parts.Count - 1; $i++) { $target = $target.($parts[$i]) }
    $target.($parts[$parts.Count - 1]) = $Value
}

function New-ReportItem {
    param([string]$Id, [string]$State = 'amber', [int]$Order = 20, [int]$Seq = 0, [string]$Who = 'Clinic IT',
        [string]$What = '', [string]$Plain = '', [string]$Kind = 'estimate')
    if (-not $What) { $What = 'what of ' + $Id }
    if (-not $Plain) { $Plain = 'plain of ' + $Id }
    return [pscustomobject][ordered]@{ id = $Id; state = $State; order = $Order; seq = $Seq; who = $Who; what = $What; kind = $Kind; plain = $Plain }
}

function New-ReportResult {
    # A result record in the judgement's shape from the items in the order added.
    param([object[]]$Items = @(), [object[]]$Unread = @(), [string[]]$Staff = @(), [string[]]$StaffPlain = @(),
        $Writeback = $null, [string[]]$Plan = @())
    $reds = @($Items | Where-Object { $_.state -ceq 'red' } | Sort-Object -Property order, seq)
    $ambers = @($Items | Where-Object { $_.state -ceq 'amber' -or $_.state -ceq 'unread' } | Sort-Object -Property order, seq)
    $install = 'green'
    if ($ambers.Count -gt 0) { $install = 'amber' }
    if ($reds.Count -gt 0) { $install = 'red' }
    if ($null -eq $Writeback) { $Writeback = [pscustomobject]@{ state = 'looks_ready'; proven = $null; items = @() } }
    return [pscustomobject][ordered]@{
        install = $install; reds = $reds; ambers = $ambers; staff = $Staff; staff_plain = $StaffPlain
        items = @($Items); unread = @($Unread); writeback = $Writeback; plan = $Plan
    }
}
