# The FACTS and SETUP FACTS lines from hand-built fact records: every label's words, "not read"
# with the raw code, and the rounding each line asks for.
BeforeAll {
    $projectRoot = Split-Path -Parent (Split-Path -Parent $PSScriptRoot)
    Import-Module (Join-Path $projectRoot 'assets/Managed.psm1') -Force -DisableNameChecking
    Import-Module (Join-Path $projectRoot 'assets/Check.psm1') -Force
    . (Join-Path $PSScriptRoot 'ReportWords.Helpers.ps1')
    Initialize-ReportWordsStandIns

    function Get-TestFacts { param($Facts) & (Get-Module Check) { param($f) ConvertTo-CheckFacts $f } $Facts }
    function Get-TestSetupFacts { param($Facts) & (Get-Module Check) { param($f) ConvertTo-CheckSetupFacts $f } $Facts }
    function Get-TestLine {
        # Windows' Updates line is told from AbelDent's by the heading above it.
        param([string[]]$Lines, [string]$Label, [string]$After = '')
        if ($After) { $Lines = $Lines[([array]::IndexOf($Lines, $After))..($Lines.Count - 1)] }
        $found = @($Lines | Where-Object { $_.StartsWith('  ' + $Label.PadRight(12), [StringComparison]::Ordinal) } | Select-Object -First 1)
        $found.Count | Should -Be 1 -Because "one line is labelled $Label"
        return $found[0].Substring(14)
    }
    function New-TestWindow {
        param([bool]$Regular = $true, [bool]$Day = $false, [object[]]$Times = @())
        [pscustomobject][ordered]@{ regular = $Regular; day = $Day; kinds = @('full', 'differential'); nights = 14; first = 1380; last = 1385
            longest = 20; from = 1365; until = 1430; also = @(); times = $Times; seen = @(); intervals = @() }
    }
}

AfterAll {
    Remove-ReportWordsStandIns
}

Describe 'ConvertTo-CheckFacts' {
    BeforeEach {
        Mock -ModuleName Check Get-CheckServerFindings {
            [pscustomobject]@{ broad = @(); confirm = @(); others = @(); paths = @('own'); broad_paths = @(); unsure = @()
                members = @([pscustomobject]@{ id = 1; type = 'S'; sid = '0x01'; name = ''; disabled = $false }) }
        }
        Mock -ModuleName Check Get-CheckBackupWindow { New-TestWindow }
        Mock -ModuleName Check Format-CheckBackupNights { ' on 14 of the last 14 nights' }
        Mock -ModuleName Check Format-CheckStartSpan { '23:00-23:05' }
        Mock -ModuleName Check Format-CheckBackupAlso { '; log also starting then on 2 nights, longest 95 min' }
        Mock -ModuleName Check Format-CheckBackupTimes { 'full starting 06:00 on 9 nights, longest 40 min; full starting 22:00 on 9 nights, longest 40 min' }
    }

    It 'Should give every label in order for a clinic where everything was read' {
        (Get-TestFacts (New-ReportFacts)) -join "`n" | Should -BeExactly (@(
            '  Run as      DENTALSRV\Administrator; Windows administrator; console'
            '  AbelDent    client 14.6.2.118 (C:\ABELDent); database update 14.6.2'
            '  Windows     Windows Server 2019 Standard 17763.6893 (Server), workgroup, not a domain controller'
            '  .NET        4.8 (release 528049)'
            '  PowerShell  5.1.17763.6893; logging policy none; script policy none; FullLanguage'
            '  Instances   MSSQLSERVER (TCP 1433 fixed, holds Abel)'
            '  SQL Server  13.0.6300.2 SP3 Standard Edition (64-bit); instance MSSQLSERVER; Windows sign-in only; this account is a SQL Server administrator'
            '  Database    Abel, 2048 MB, ONLINE, MULTI_USER, level 100, SQL_Latin1_General_CP1_CI_AS (server the same); owner: sa'
            '  SQL admins  1: sa; this account through its own login'
            '  Time        Eastern Standard Time = America/Toronto; clock 3 s behind Kavori'
            '  Network     release host reached directly (public addresses); API api.kavori.com reached directly; no proxy'
            '  Disk        C: 80 GB free'
            '  Security    Microsoft Defender on'
            '  BitLocker   C: off'
            '  ODBC        SQL Server; ODBC Driver 17 for SQL Server'
            '  Backup      nightly full and differential on 14 of the last 14 nights, starting 23:00-23:05, longest 20 min; log also starting then on 2 nights, longest 95 min'
        ) -join "`n")
    }

    It 'Should show <label> as "<value>" when <case>' -ForEach @(
        @{ case = 'the Windows read ran out of time'; label = 'Windows'; value = 'not read (time)'; set = { param($f) $f.windows = New-ReportUnread 'time' } }
        @{ case = 'the session is remote'; label = 'Run as'; value = 'DENTALSRV\Administrator; Windows administrator; Remote Desktop'; set = { param($f) $f.session = 'remote' } }
        @{ case = 'the client is missing and no update is recorded'; label = 'AbelDent'; value = 'client not found at C:\ABELDent; database update none recorded'
            set = { param($f) $f.abel_client = New-ReportRead @{ found = $false; version = '' }; $f.sql.updatelog = New-ReportRead @{ version = '' } } }
        @{ case = 'the update log was not read'; label = 'AbelDent'; value = 'not read (error=IOException); database update not read (not_sysadmin)'
            set = { param($f) $f.abel_client = New-ReportUnread 'error=IOException'; $f.sql.updatelog = New-ReportUnread 'not_sysadmin' } }
        @{ case = 'there is no SQL reading record'; label = 'SQL Server'; value = 'not read'; set = { param($f) $f.sql = $null } }
        @{ case = 'a workstation domain controller has no update revision'; label = 'Windows'
            value = 'Windows 10 Pro 19045 (Client), domain member, a domain controller, workstation edition: install at the console or after hours'
            set = { param($f) $f.windows = New-ReportRead @{ product = 'Windows 10 Pro'; build = 19045; ubr = ''; installation_type = 'Client'; product_type = 1; domain_role = 4; part_of_domain = $true } } }
        @{ case = 'the release names no version'; label = '.NET'; value = 'release 394801'; set = { param($f) $f.dotnet = New-ReportRead @{ release = 394801 } } }
        @{ case = 'logging and script policies are set'; label = 'PowerShell'
            value = '5.1; logging policy module logging, transcription; script policy MachinePolicy RemoteSigned, UserPolicy AllSigned; FullLanguage'
            set = { param($f) $f.powershell = New-ReportRead @{ version = '5.1'; logging = @('module logging', 'transcription'); policy = @('MachinePolicy RemoteSigned', 'UserPolicy AllSigned') } } }
        @{ case = 'Setup found no instance'; label = 'Instances'; value = 'none'; set = { param($f) $f.findings.value.instances = @() } }
        @{ case = "Setup's findings were not read"; label = 'Instances'; value = 'not read (error=RuntimeException)'; set = { param($f) $f.findings = New-ReportUnread 'error=RuntimeException' } }
        @{ case = "Setup's findings were not read"; label = 'Time'; value = 'not read; clock 3 s behind Kavori'; set = { param($f) $f.findings = New-ReportUnread 'error=RuntimeException' } }
        @{ case = 'there is no clinic zone'; label = 'Time'; value = 'Eastern Standard Time (Setup asks); clock offset not read'
            set = { param($f) $f.findings.value.zone = $null; $f.network = New-ReportUnread 'time' } }
        @{ case = 'the clock is ahead'; label = 'Time'; value = 'Eastern Standard Time = America/Toronto; clock 700 s ahead of Kavori'
            set = { param($f) $f.network.server_utc = $f.network.local_utc.AddSeconds(-700) } }
        @{ case = 'the clock matches'; label = 'Time'; value = 'Eastern Standard Time = America/Toronto; clock matches Kavori'
            set = { param($f) $f.network.server_utc = $f.network.local_utc } }
        @{ case = 'a named instance with an update level and mixed sign-in'; label = 'SQL Server'
            value = '15.0.4355.3 RTM CU25 Express Edition (64-bit); instance ABELSQL; Windows and SQL sign-in; this account is not a SQL Server administrator'
            set = { param($f) $f.sql.server = New-ReportRead @{ version = '15.0.4355.3'; major = 15; level = 'RTM'; update_level = 'CU25'; edition = 'Express Edition (64-bit)'
                    instance = 'ABELSQL'; windows_only = 0; collation = 'Latin1_General_CI_AS'; is_sysadmin = 0; is_dbo = 1 } } }
        @{ case = 'the size is unknown, collations differ and the owner has no login'; label = 'Database'
            value = 'Abel, size not read, ONLINE, MULTI_USER, level 100, SQL_Latin1_General_CP1_CI_AS (server Latin1_General_CI_AS); owner: no matching login'
            set = { param($f) $f.sql.database.size_mb = $null; $f.sql.database.owner_is_sa = 0; $f.sql.server.collation = 'Latin1_General_CI_AS'; $f.sql.owner.has_login = 0 } }
        @{ case = 'the server and owner reads failed'; label = 'Database'
            value = 'Abel, 2048 MB, ONLINE, MULTI_USER, level 100, SQL_Latin1_General_CP1_CI_AS; owner not read'
            set = { param($f) $f.sql.database.owner_is_sa = 0; $f.sql.server = New-ReportUnread 'sql_error=-2'; $f.sql.owner = New-ReportUnread 'sql_error=-2' } }
        @{ case = 'the owner maps to a known login'; label = 'Database'
            value = 'Abel, 2048 MB, ONLINE, MULTI_USER, level 100, SQL_Latin1_General_CP1_CI_AS (server the same); owner: a known login'
            set = { param($f) $f.sql.database.owner_is_sa = 0 } }
        @{ case = 'the server groups were not read'; label = 'SQL admins'; value = 'not read (not_sysadmin)'; set = { param($f) $f.sql.server_groups = New-ReportUnread 'not_sysadmin' } }
        @{ case = 'the release host resolved privately and the API is not in this check'; label = 'Network'
            value = 'release host resolved to a private address (not contacted); only the release host was tested (no API address in this check); proxy set for this user and for WinHTTP (the agent uses none)'
            set = { param($f) $f.network = New-ReportRead @{ reached = $false; public = $false; code = 'private_dns' }; $f.api = New-ReportUnread 'no_api_origin'
                $f.proxy = New-ReportRead @{ user = $true; winhttp = $true } } }
        @{ case = 'neither host was reached'; label = 'Network'
            value = 'release host not reached (web=Timeout); API api.kavori.com resolved to a private address (not contacted); proxy set for WinHTTP (the agent uses none)'
            set = { param($f) $f.network = New-ReportRead @{ reached = $false; public = $true; code = 'web=Timeout' }
                $f.api = New-ReportRead @{ reached = $false; public = $false; code = 'private_dns' }; $f.proxy = New-ReportRead @{ user = $false; winhttp = $true } } }
        @{ case = 'the API was not reached and the proxy not read'; label = 'Network'
            value = 'release host reached directly (public addresses); API api.kavori.com not reached (dns); not read (error=IOException)'
            set = { param($f) $f.api = New-ReportRead @{ reached = $false; public = $false; code = 'dns' }; $f.proxy = New-ReportUnread 'error=IOException' } }
        @{ case = 'the package was not read'; label = 'Network'
            value = 'release host reached directly (public addresses); not read (error=FileNotFoundException); no proxy'
            set = { param($f) $f.package = New-ReportUnread 'error=FileNotFoundException'; $f.api = $f.package } }
        @{ case = 'security programs were found'; label = 'Security'; value = 'Microsoft Defender not found; Sophos, Huntress'
            set = { param($f) $f.security = New-ReportRead @{ defender = 'not found'; products = @('Sophos', 'Huntress') } } }
        @{ case = 'BitLocker is not installed'; label = 'BitLocker'; value = 'not installed (this Windows has no BitLocker feature)'
            set = { param($f) $f.bitlocker = New-ReportRead @{ drive = 'C:'; protection = 'not_installed' } } }
        @{ case = 'no SQL Server driver is registered'; label = 'ODBC'; value = 'no SQL Server driver'; set = { param($f) $f.odbc = New-ReportRead @{ drivers = @(); has17 = $false } } }
        @{ case = 'the backup read stopped'; label = 'Backup'; value = 'not read (busy)'; set = { param($f) $f.sql.backup = New-ReportUnread 'busy' } }
    ) {
        $facts = New-ReportFacts
        & $set $facts
        Get-TestLine (Get-TestFacts $facts) $label | Should -BeExactly $value
    }

    It 'Should name every port kind and sign-in state on the Instances line' {
        $facts = New-ReportFacts
        $names = @('MSSQLSERVER', 'DYN', 'PERIP', 'KEYS', 'OFF', 'GONE')
        $probes = @(
            [pscustomobject]@{ state = 'checked'; abel = $false }, [pscustomobject]@{ state = 'not_checked'; abel = $false },
            [pscustomobject]@{ state = 'unusable'; reason = 'tcp_off' }, [pscustomobject]@{ state = 'checked'; abel = $true },
            [pscustomobject]@{ state = 'unusable'; reason = 'tcp_off' }, [pscustomobject]@{ state = 'unusable'; reason = 'tcp_off' })
        $facts.findings.value.instances = @(for ($i = 0; $i -lt $names.Count; $i++) { [pscustomobject]@{ name = $names[$i]; id = $names[$i]; probe = $probes[$i] } })
        $facts.ports['DYN'] = [pscustomobject]@{ kind = 'dynamic'; port = 49733 }
        $facts.ports['PERIP'] = [pscustomobject]@{ kind = 'per_ip'; port = 0 }
        $facts.ports['KEYS'] = [pscustomobject]@{ kind = 'unread'; port = 0; code = 'error=SecurityException' }
        $facts.ports['OFF'] = [pscustomobject]@{ kind = 'off'; port = 0 }
        Get-TestLine (Get-TestFacts $facts) 'Instances' | Should -BeExactly ('MSSQLSERVER (TCP 1433 fixed, no Abel); DYN (TCP 49733 dynamic, not signed in); ' +
            'PERIP (TCP on single addresses only); KEYS (TCP not read (error=SecurityException), holds Abel); OFF (TCP off); GONE (TCP off)')
    }

    It 'Should count sysadmin members by kind and name only groups and sa' {
        Mock -ModuleName Check Get-CheckServerFindings {
            [pscustomobject]@{ broad = @(); confirm = @(); others = @(); paths = @('own', 'BUILTIN\Users'); broad_paths = @('BUILTIN\Users'); unsure = @()
                members = @(
                    [pscustomobject]@{ id = 1; type = 'S'; sid = '0x01'; name = ''; disabled = $true }
                    [pscustomobject]@{ id = 259; type = 'U'; sid = 'S-1-5-21-1111-2222-3333-1001'; name = ''; disabled = $false }
                    [pscustomobject]@{ id = 260; type = 'U'; sid = 'S-1-5-80-3880718306-3832830129-1677859214-2598158968-1052248003'; name = ''; disabled = $false }
                    [pscustomobject]@{ id = 261; type = 'G'; sid = 'S-1-5-32-544'; name = 'BUILTIN\Administrators'; disabled = $false }
                    [pscustomobject]@{ id = 3; type = 'R'; sid = ''; name = ''; disabled = $false })
            }
        }
        Get-TestLine (Get-TestFacts (New-ReportFacts)) 'SQL admins' |
            Should -BeExactly '5: 1 Windows user login, 1 Windows service login, BUILTIN\Administrators, sa (disabled), 1 server role; this account through its own login and BUILTIN\Users'
    }

    It 'Should judge the groups with this computer''s SID' {
        # A RID 513 group is this computer's None group or a domain's Domain Users by this SID.
        Mock -ModuleName Check Get-CheckServerFindings {
            $script:judgedWith = @(@($args) + @($PesterBoundParameters.Values) | ForEach-Object { [string]$_ })
            [pscustomobject]@{ members = @(); paths = @() }
        }
        $null = Get-TestFacts (New-ReportFacts)
        $script:judgedWith | Should -Contain 'S-1-5-21-1111-2222-3333'
    }

    It 'Should give the Backup line for <case>' -ForEach @(
        @{ case = 'no backup row'; window = 'none'; value = 'no backup in the last 14 nights' }
        @{ case = 'a backup that ran for about a day'; window = 'day'
            value = 'nightly full and differential on 14 of the last 14 nights, starting 23:00-23:05, but a backup starting then ran for about a day' }
        @{ case = 'nightly times far apart'; window = 'times'
            value = 'nightly at more than one time in the last 14 nights: full starting 06:00 on 9 nights, longest 40 min; full starting 22:00 on 9 nights, longest 40 min' }
        @{ case = 'no nightly time'; window = 'irregular'; value = 'no regular nightly time in the last 14 nights' }
    ) {
        switch ($window) {
            'none' { Mock -ModuleName Check Get-CheckBackupWindow { $null } }
            'day' { Mock -ModuleName Check Get-CheckBackupWindow { New-TestWindow -Regular $false -Day $true } }
            'times' { Mock -ModuleName Check Get-CheckBackupWindow { New-TestWindow -Regular $false -Times @([pscustomobject]@{ kind = 'full' }, [pscustomobject]@{ kind = 'full' }) } }
            'irregular' { Mock -ModuleName Check Get-CheckBackupWindow { New-TestWindow -Regular $false } }
        }
        Get-TestLine (Get-TestFacts (New-ReportFacts)) 'Backup' | Should -BeExactly $value
    }
}

Describe 'ConvertTo-CheckSetupFacts' {
    BeforeEach {
        Mock -ModuleName Check Get-CheckBackupWindow { New-TestWindow }
        Mock -ModuleName Check Format-CheckBackupSeen { 'full on 14 nights, at most 1 a night, starting 23:00, longest 20 min' }
    }

    It 'Should give every heading and line in order for a clinic where everything was read' {
        (Get-TestSetupFacts (New-ReportFacts)) -join "`n" | Should -BeExactly (@(
            'SETUP FACTS (in this file only)'
            'AbelDent'
            '  Updates     14.6.2 2025-01-10 21:15 success; 14.6.1 unknown not success (newest first)'
            '  Name tags   not read (they are part of patient names): the clinic answers facts-sheet question 16'
            'Clinic size'
            '  Database    data 1900 MB, log 148 MB'
            '  Tables      apt 120000, pat 5000, trn 300000, tdi 250000, itn 10, ixi 0, Appointment none (catalog row counts)'
            '  Patients    900 with an appointment in the last 12 weeks'
            '  Per week    2025-02-24 38, 2025-03-03 40 (appointments in the week from that Monday, status R left out)'
            '  Status A    2025-02-24 29, 2025-03-03 30 (the same weeks, status A only: what Kavori reads)'
            '  Dentists    6 providers booked in the last 12 weeks; 3 of them with no responsible dentist set (likely dentists)'
            'Open days'
            '  Last 8 wks  Mon 20, Tue 21, Wed 22, Thu 23, Fri 24, Sat 0, Sun 0 (appointments, status R left out)'
            '  Next 14 d   Mon 10, Tue 11, Wed 12, Thu 13, Fri 14, Sat 0, Sun 1 (appointments, status R left out)'
            "  Statuses    A 50, (blank) 2 (next 14 days in dbo.apt; Kavori's query reads status A)"
            '  New table   no Appointment table; Kavori reads dbo.apt'
            'Codes'
            '  Posted      bitewings 02142 12, 02144 30; fluoride 12111 4, 12112 unknown, 12113 0; recall exam 01202 80 (posted lines, last 12 weeks)'
            'Windows'
            '  Computer    DENTALSRV'
            '  Updates     active hours 08:00-17:00 (settings); no Group Policy for automatic install (Windows decides); newest update installed 2025-02-20; no restart pending; last start 2025-02-20 03:30'
            '  Time sync   NTP (the clock is set automatically); service running, start Automatic; last sync event 2025-03-12 09:00'
            '  Encryption  none of the known full-disk encryption products besides BitLocker'
            'Backup'
            '  Nights      msdb, last 14 nights: full on 14 nights, at most 1 a night, starting 23:00, longest 20 min'
            '  Tasks       1 nightly start of scheduled tasks named for a backup or AbelDent: 23:00 on'
            '  Software    none of the known backup products'
            '  WS Backup   Windows Server Backup not installed'
            'Hardware'
            '  Processors  8 cores, 16 logical processors'
            "  Memory      32 GB; SQL Server's max server memory no limit"
        ) -join "`n")
    }

    It 'Should show <label> as "<value>" when <case>' -ForEach @(
        @{ case = 'option 4 installs at 03:00 on day 0'; label = 'Updates'
            value = 'active hours not set; automatic install every day at 03:00 (Group Policy); newest update installed 2025-02-20; no restart pending; last start 2025-02-20 03:30'
            set = { param($f) $f.updates.active = $null; $f.updates.policy = $true; $f.updates.option = 4; $f.updates.day = 0; $f.updates.hour = 3 } }
        @{ case = 'option 4 installs on Saturdays at 23:00'; label = 'Updates'
            value = 'active hours 00:00-00:00 (Group Policy); automatic install every Saturday at 23:00 (Group Policy); updates from a WSUS server; no installed update dated; restart pending (component servicing, file renames); last start unknown'
            set = { param($f) $f.updates = New-ReportRead @{ active = [pscustomobject]@{ from = 0; until = 0; source = 'Group Policy' }; policy = $true; no_auto = $false
                    option = 4; day = 7; hour = 23; wsus = $true; last_installed = $null; reboot = @('component servicing', 'file renames'); last_boot = $null } } }
        @{ case = 'option 4 has no install hour'; label = 'Updates'
            value = 'active hours 08:00-17:00 (settings); Group Policy update option 4, no install schedule; newest update installed 2025-02-20; no restart pending; last start 2025-02-20 03:30'
            set = { param($f) $f.updates.policy = $true; $f.updates.option = 4; $f.updates.day = 0; $f.updates.hour = -1 } }
        @{ case = 'Group Policy turns updates off'; label = 'Updates'
            value = 'active hours 08:00-17:00 (settings); automatic updates off (Group Policy); newest update installed 2025-02-20; no restart pending; last start 2025-02-20 03:30'
            set = { param($f) $f.updates.policy = $true; $f.updates.no_auto = $true; $f.updates.option = 4; $f.updates.hour = 3 } }
        @{ case = 'Group Policy sets no option'; label = 'Updates'
            value = 'active hours 08:00-17:00 (settings); Group Policy sets no update option; newest update installed 2025-02-20; no restart pending; last start 2025-02-20 03:30'
            set = { param($f) $f.updates.policy = $true } }
        @{ case = 'the updates read ran out of time'; label = 'Updates'; value = 'not read (time)'; set = { param($f) $f.updates = New-ReportUnread 'time' } }
        @{ case = 'max server memory is set'; label = 'Memory'; value = "32 GB; SQL Server's max server memory 12288 MB"; set = { param($f) $f.sql.config.max_memory_mb = 12288 } }
        @{ case = 'SQL Server does not show its memory limit'; label = 'Memory'; value = "32 GB; SQL Server's max server memory not visible"; set = { param($f) $f.sql.config.max_memory_mb = $null } }
        # Values no SQL Server sends but a read can hand over: the line is still written.
        @{ case = 'a memory limit of NaN'; label = 'Memory'; value = "32 GB; SQL Server's max server memory unknown"; set = { param($f) $f.sql.config.max_memory_mb = [double]::NaN } }
        @{ case = 'a memory limit of infinity'; label = 'Memory'; value = "32 GB; SQL Server's max server memory unknown"; set = { param($f) $f.sql.config.max_memory_mb = [double]::PositiveInfinity } }
        @{ case = 'a memory limit of minus infinity'; label = 'Memory'; value = "32 GB; SQL Server's max server memory unknown"; set = { param($f) $f.sql.config.max_memory_mb = [double]::NegativeInfinity } }
        @{ case = 'a memory limit of text'; label = 'Memory'; value = "32 GB; SQL Server's max server memory unknown"; set = { param($f) $f.sql.config.max_memory_mb = 'not a number' } }
        @{ case = 'a negative memory limit'; label = 'Memory'; value = "32 GB; SQL Server's max server memory -7 MB"; set = { param($f) $f.sql.config.max_memory_mb = [long]-7 } }
        @{ case = 'a memory limit of 2^63-1'; label = 'Memory'; value = "32 GB; SQL Server's max server memory no limit"; set = { param($f) $f.sql.config.max_memory_mb = [long]::MaxValue } }
        @{ case = 'a memory limit as text of a number'; label = 'Memory'; value = "32 GB; SQL Server's max server memory 12288 MB"; set = { param($f) $f.sql.config.max_memory_mb = '12288' } }
        @{ case = 'the hardware and config reads failed'; label = 'Memory'; value = "not read (time); SQL Server's max server memory not read (backup_window)"
            set = { param($f) $f.hardware = New-ReportUnread 'time'; $f.sql.config = New-ReportUnread 'backup_window' } }
        @{ case = 'the hardware read failed'; label = 'Processors'; value = 'not read (time)'; set = { param($f) $f.hardware = New-ReportUnread 'time' } }
        @{ case = 'the clock is not set automatically'; label = 'Time sync'; value = 'NoSync (the clock is not set automatically); service stopped, start Manual; no sync event in the System log'
            set = { param($f) $f.time_sync = New-ReportRead @{ type = 'NoSync'; running = $false; start = 'Manual'; last_sync = $null } } }
        @{ case = 'no time source type is set'; label = 'Time sync'; value = 'no type set; service running, start Automatic; last sync event 2025-03-12 09:00'
            set = { param($f) $f.time_sync.type = '' } }
        @{ case = 'no appointments were booked'; label = 'Per week'; value = 'no appointments in the last 12 full weeks'
            set = { param($f) $f.sql.appointments.weeks = [ordered]@{}; $f.sql.appointments.weeks_a = [ordered]@{} } }
        @{ case = 'no appointments were booked'; label = 'Status A'; value = 'no appointments in the last 12 full weeks'
            set = { param($f) $f.sql.appointments.weeks = [ordered]@{}; $f.sql.appointments.weeks_a = [ordered]@{} } }
        @{ case = 'nothing is booked ahead'; label = 'Statuses'; value = 'no appointments in the next 14 days'; set = { param($f) $f.sql.appointments.statuses = [ordered]@{} } }
        @{ case = 'the patients count is missing'; label = 'Patients'; value = 'unknown with an appointment in the last 12 weeks'; set = { param($f) $f.sql.appointments.patients = $null } }
        @{ case = 'the newer table is there'; label = 'New table'; value = "AbelDent's Appointment table holds 42 rows (catalog count); Kavori reads dbo.apt"
            set = { param($f) $f.sql.size.tables['Appointment'] = [long]42 } }
        @{ case = 'the file sizes are missing'; label = 'Database'; value = 'data unknown MB, log unknown MB'; set = { param($f) $f.sql.size.data_mb = $null; $f.sql.size.log_mb = $null } }
        @{ case = 'the responsible dentists were not read'; label = 'Dentists'; value = '6 providers booked in the last 12 weeks; responsible dentists not read (sql_error=229)'
            set = { param($f) $f.sql.dentists = New-ReportUnread 'sql_error=229' } }
        @{ case = 'no update is recorded'; label = 'Updates'; value = 'none recorded'; set = { param($f) $f.sql.updates.rows = @() } }
        @{ case = 'the SQL reads did not run'; label = 'Posted'; value = 'not read (not_signed_in)'; set = { param($f) $f.sql.codes = New-ReportUnread 'not_signed_in' } }
        @{ case = 'there is no SQL reading record'; label = 'Tables'; value = 'not read'; set = { param($f) $f.sql = $null } }
        @{ case = 'encryption programs are installed'; label = 'Encryption'
            value = 'VeraCrypt, DiskCryptor installed (full-disk encryption besides BitLocker; installed is not proof it encrypts)'
            set = { param($f) $f.encryption.products = @('VeraCrypt', 'DiskCryptor') } }
        @{ case = 'msdb holds no backup'; label = 'Nights'; value = 'no backup in the last 14 nights (msdb)'; set = { param($f) Mock -ModuleName Check Get-CheckBackupWindow { $null } } }
        @{ case = 'there are no nightly tasks'; label = 'Tasks'; value = 'no nightly scheduled task named for a backup or AbelDent'; set = { param($f) $f.backup_tasks.tasks = @() } }
        @{ case = 'two nightly starts, one off'; label = 'Tasks'; value = '2 nightly starts of scheduled tasks named for a backup or AbelDent: 01:30 on, 23:00 off'
            set = { param($f) $f.backup_tasks.tasks = @([pscustomobject]@{ minute = 90; enabled = $true }, [pscustomobject]@{ minute = 1380; enabled = $false }) } }
        @{ case = 'backup programs are installed'; label = 'Software'; value = 'Veeam, Acronis'; set = { param($f) $f.backup_software.products = @('Veeam', 'Acronis') } }
        @{ case = 'the feature state is unknown'; label = 'WS Backup'; value = 'not read (feature_unknown)'; set = { param($f) $f.server_backup = New-ReportUnread 'feature_unknown' } }
        @{ case = 'its record is over the cap'; label = 'WS Backup'; value = 'Windows Server Backup installed; its record holds more than the 200 events the check reads, so no night is counted'
            set = { param($f) $f.server_backup = New-ReportRead @{ installed = $true; history = 'incomplete'; code = ''; rows = @() } } }
        @{ case = 'its record could not be read'; label = 'WS Backup'; value = 'Windows Server Backup installed; its record not read (error=EventLogException)'
            set = { param($f) $f.server_backup = New-ReportRead @{ installed = $true; history = 'unread'; code = 'error=EventLogException'; rows = @() } } }
        @{ case = 'it finished no backup'; label = 'WS Backup'; value = 'Windows Server Backup installed; no backup finished successfully in the last 14 nights'
            set = { param($f) $f.server_backup = New-ReportRead @{ installed = $true; history = 'read'; code = ''; rows = @() } } }
        @{ case = 'it ran nightly'; label = 'WS Backup'; value = 'finished successfully, last 14 nights: full on 14 nights, at most 1 a night, starting 23:00, longest 20 min'
            set = { param($f) $f.server_backup = New-ReportRead @{ installed = $true; history = 'read'; code = ''; rows = @([pscustomobject]@{ type = 'W'; night = '2025-03-10'; per_night = 1; start = 60; minutes = 30 }) } } }
    ) {
        $facts = New-ReportFacts
        & $set $facts
        $after = 'AbelDent'
        if ($case -like '*option*' -or $case -like 'Group Policy*' -or $case -like 'the updates read*') { $after = 'Windows' }
        Get-TestLine (Get-TestSetupFacts $facts) $label $after | Should -BeExactly $value
    }

    It 'Should print the list''s own codes whatever the counts map holds besides them' {
        $facts = New-ReportFacts
        $facts.sql.codes.counts['2142'] = [long]999
        $line = Get-TestLine (Get-TestSetupFacts $facts) 'Posted'
        $line | Should -Not -Match '999'
        $line | Should -Match 'bitewings 02142 12, 02144 30'
    }
}

Describe 'The rounding of the report''s numbers' {
    BeforeEach {
        Mock -ModuleName Check Get-CheckServerFindings { [pscustomobject]@{ members = @(); paths = @() } }
        Mock -ModuleName Check Get-CheckBackupWindow { $null }
    }

    It 'Should show <bytes> bytes as "<value>" on the <label> line, also under fr-CA' -ForEach @(
        # The Disk line rounds down to whole GiB: 0.96 GiB is 0 (the disk item says 1, to one decimal).
        @{ label = 'Disk'; bytes = 1030792151; value = 'C: 0 GB free' }
        @{ label = 'Disk'; bytes = 1073741823; value = 'C: 0 GB free' }
        @{ label = 'Disk'; bytes = 1073741824; value = 'C: 1 GB free' }
        @{ label = 'Disk'; bytes = 3221225471; value = 'C: 2 GB free' }
        @{ label = 'Disk'; bytes = 0; value = 'C: 0 GB free' }
        # Memory rounds to the nearest whole GiB, half to even.
        @{ label = 'Memory'; bytes = 16642998272; value = "16 GB; SQL Server's max server memory no limit" }
        @{ label = 'Memory'; bytes = 17716740096; value = "16 GB; SQL Server's max server memory no limit" }
        @{ label = 'Memory'; bytes = 18790481920; value = "18 GB; SQL Server's max server memory no limit" }
        @{ label = 'Memory'; bytes = 17716740095; value = "16 GB; SQL Server's max server memory no limit" }
        @{ label = 'Memory'; bytes = 17716740097; value = "17 GB; SQL Server's max server memory no limit" }
        @{ label = 'Memory'; bytes = 536870912; value = "0 GB; SQL Server's max server memory no limit" }
    ) {
        $facts = New-ReportFacts
        $facts.disk.free_bytes = [long]$bytes
        $facts.hardware.memory_bytes = [long]$bytes
        $culture = [Threading.Thread]::CurrentThread.CurrentCulture
        try {
            [Threading.Thread]::CurrentThread.CurrentCulture = [Globalization.CultureInfo]::GetCultureInfo('fr-CA')
            $factLines = Get-TestFacts $facts
            $setupLines = Get-TestSetupFacts $facts
            $lines = @($factLines) + @($setupLines)
        } finally {
            [Threading.Thread]::CurrentThread.CurrentCulture = $culture
        }
        Get-TestLine $lines $label | Should -BeExactly $value
    }
}
