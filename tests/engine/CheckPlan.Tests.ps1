# The write-back estimate and the plan notes beside the answer.
BeforeAll {
    $projectRoot = Split-Path -Parent (Split-Path -Parent $PSScriptRoot)
    Import-Module (Join-Path $projectRoot 'assets/Managed.psm1') -Force -DisableNameChecking -Global
    Import-Module (Join-Path $projectRoot 'assets/Check.psm1') -Force
    . (Join-Path $PSScriptRoot 'CheckResult.Helpers.ps1')
    $null = Add-CheckResultStandIns
    Set-CheckResultDoubles

    function Get-TestWriteback {
        param($Facts, [string]$Install = 'green')
        return InModuleScope Check -Parameters @{ facts = $Facts; install = $Install } { param($facts, $install) Get-CheckWriteback $facts $install }
    }

    function Get-TestPlan {
        param($Facts)
        return InModuleScope Check -Parameters @{ facts = $Facts } { param($facts) Get-CheckPlan $facts }
    }
}

Describe 'Get-CheckWriteback' {
    It 'Should look ready for SQL Server 2019 at level 100 with nothing to do first' {
        $estimate = Get-TestWriteback (New-CheckTestFacts)
        $estimate.state | Should -BeExactly 'looks_ready'
        $estimate.proven.ok | Should -BeTrue
        $estimate.items.Count | Should -Be 0
    }

    It 'Should give after_install with no pair and no items whatever else is true when the install is red' {
        $facts = New-CheckTestFacts
        $facts.odbc = New-CheckTestRead @{ drivers = @(); has17 = $false }
        $estimate = Get-TestWriteback $facts 'red'
        $estimate.state | Should -BeExactly 'after_install'
        $estimate.proven | Should -BeNullOrEmpty
        $estimate.items.Count | Should -Be 0
    }

    It 'Should give <state> with items <items> for <case>' -ForEach @(
        @{ case = 'level 150 and nothing else'; state = 'not_proven'; items = @()
            change = { param($f) $f.sql.database.level = 150 } }
        @{ case = 'a dynamic port on the target'; state = 'needs_it'
            items = @('Clinic IT or AbelDent support: give SQL Server a fixed TCP port; write-back refuses a dynamic or missing one')
            change = { param($f) $f.ports['MSSQLSERVER'] = [pscustomobject]@{ kind = 'dynamic'; port = 49733 } } }
        @{ case = 'the target''s port keys not read'; state = 'needs_it'
            items = @("Kavori reviews: SQL Server's TCP port settings could not be read (the check ran out of time)")
            change = { param($f) $f.ports['MSSQLSERVER'] = [pscustomobject]@{ kind = 'unread'; port = 0; code = 'time' } } }
        @{ case = 'a server read that failed'; state = 'needs_it'
            items = @('Kavori reviews: the SQL Server version and level could not be read (sql_error=-2)')
            change = { param($f) $f.sql.server = New-CheckTestUnread 'sql_error=-2' } }
        @{ case = 'a database read that failed after the server read'; state = 'needs_it'
            items = @('Kavori reviews: the SQL Server version and level could not be read (busy words)')
            change = { param($f) $f.sql.database = New-CheckTestUnread 'busy' } }
        @{ case = 'an account that is not a sysadmin, an unknown owner and no ODBC Driver 17'; state = 'needs_it'
            items = @('Clinic IT: the account that turns write-back on must be a SQL Server administrator; this one is not',
                "The clinic's database administrator: the database's owner is not a sign-in this SQL Server knows, as after a restore from another server. Changing it is the clinic's decision",
                'Clinic IT, or Kavori at the visit: install Microsoft ODBC Driver 17 for SQL Server (x64)')
            change = { param($f) $f.sql.server.is_sysadmin = 0; $f.sql.owner.has_login = 0; $f.odbc.has17 = $false } }
        @{ case = 'an owner read that did not run for want of a sign-in'; state = 'looks_ready'; items = @()
            change = { param($f) $f.sql.owner = New-CheckTestUnread 'not_signed_in' } }
        @{ case = 'an owner read that failed'; state = 'needs_it'
            items = @("Kavori reviews: the database's owner could not be read (sql_error=229)")
            change = { param($f) $f.sql.owner = New-CheckTestUnread 'sql_error=229' } }
        @{ case = 'a database offline, logging on and earlier write-back parts'; state = 'needs_it'
            items = @('AbelDent support: the database Abel is OFFLINE, MULTI_USER; the turn-on adds its own objects and grants, so it needs the database online, writable and open to every user',
                'Clinic IT: PowerShell logging is on (module logging, transcription); Kavori first tries the turn-on with logging on, with clinic IT present',
                'Kavori: parts of an earlier write-back are on this server; Kavori looks at them first')
            change = { param($f) $f.sql.database.state_desc = 'OFFLINE'; $f.powershell.logging = @('module logging', 'transcription'); $f.writeback_parts.present = $true } }
        @{ case = 'ODBC, PowerShell and write-back parts not read'; state = 'needs_it'
            items = @('Kavori reviews: the ODBC drivers could not be read (error=IOException)',
                "Kavori reviews: PowerShell's logging policy could not be read (error=IOException)",
                'Kavori reviews: write-back parts could not be read (error=IOException)')
            change = { param($f) $f.odbc = New-CheckTestUnread 'error=IOException'; $f.powershell = New-CheckTestUnread 'error=IOException'; $f.writeback_parts = New-CheckTestUnread 'error=IOException' } }
    ) {
        $facts = New-CheckTestFacts
        & $change $facts
        $estimate = Get-TestWriteback $facts
        $estimate.state | Should -BeExactly $state
        $expectedItems = @($items | ForEach-Object { $_ -replace 'busy words', 'SQL Server answered slowly, so the check stopped its SQL reads; run it again after hours' })
        @($estimate.items) | Should -Be $expectedItems
    }

    It 'Should report the version and level of a pair not proven' {
        $facts = New-CheckTestFacts
        $facts.sql.database.level = 150
        $estimate = Get-TestWriteback $facts
        $estimate.proven.version | Should -BeExactly '15.0.4355.3'
        $estimate.proven.level | Should -Be 150
    }
}

Describe 'Get-CheckPlan' {
    Context 'When SQL Server''s own backups run nightly' {
        It 'Should propose the no-read time of a regular nightly full backup and nothing else' {
            Get-TestPlan (New-CheckTestFacts) | Should -Be @(
                'Backup: SQL Server records a nightly full backup of Abel on 14 of the last 14 nights, starting 23:00, longest 20 min. Build the installer with no-read 22:45-23:35.')
        }

        It 'Should make the window provisional when Windows Server Backup''s record could not be counted' {
            $facts = New-CheckTestFacts
            $facts.server_backup = New-CheckTestRead @{ installed = $true; history = 'incomplete'; code = ''; rows = @(); gap = 'GAP' }
            (Get-TestPlan $facts)[0] | Should -BeExactly 'Backup: SQL Server records a nightly full backup of Abel on 14 of the last 14 nights, starting 23:00, longest 20 min. Build the installer with no-read 22:45-23:35, a provisional window: GAP; clinic IT confirms the Windows Server Backup schedule.'
        }

        It 'Should add the backups holding the window open and leave backup software out' {
            $facts = New-CheckTestFacts
            $window = New-CheckTestWindow @{ kinds = @('differential'); nights = 12; last = 1384; until = 50; nights_text = ' on 12 of the last 14 nights'
                also_text = '; full also starting then on 2 nights, longest 95 min' }
            $facts.sql.backup = New-CheckTestRead @{ rows = @([pscustomobject]@{ type = 'I'; window = $window }) }
            $facts.backup_software = New-CheckTestRead @{ products = @('Veeam') }
            (Get-TestPlan $facts)[0] | Should -BeExactly 'Backup: SQL Server records a nightly differential backup of Abel on 12 of the last 14 nights, starting 23:00-23:04, longest 20 min; full also starting then on 2 nights, longest 95 min. Build the installer with no-read 22:45-00:50.'
        }
    }

    Context 'When the backups show no regular night' {
        It 'Should write <case>' -ForEach @(
            @{ case = 'only Windows Server Backup nightly, msdb empty'
                note = 'Backup: SQL Server has no backup of Abel in the last 14 nights; Windows Server Backup completes a nightly backup of this server on 14 of the last 14 nights, starting 23:00, longest 20 min. Build the installer with no-read 22:45-23:35. Backup software on this server: Veeam, Acronis; clinic IT confirms its schedule.'
                sql = @(); wsb = @{ kinds = @('Windows Server Backup') } }
            @{ case = 'both kinds nightly'
                note = 'Backup: SQL Server records a nightly full backup of Abel, and Windows Server Backup a nightly backup of this server, on 14 (full) and 9 (Windows Server Backup) of the last 14 nights, starting 23:00, longest 20 min. Build the installer with no-read 22:45-23:35.'
                sql = @('D'); wsb = @{ kinds = @('full', 'Windows Server Backup'); nights_text = ' on 14 (full) and 9 (Windows Server Backup) of the last 14 nights' } }
            @{ case = 'a backup that ran for about a day'
                note = 'Backup: SQL Server records a nightly full backup of Abel on 14 of the last 14 nights, starting 23:00, but a backup starting then ran for about a day (SEEN); clinic IT confirms when the nightly backup runs. Scheduled tasks named for a backup or AbelDent start at 02:30, 23:15. Backup software on this server: Veeam, Acronis; clinic IT confirms its schedule.'
                sql = @('D'); sqlWindow = @{ regular = $false; day = $true } }
            @{ case = 'nightly times at more than one time'
                note = 'Backup: SQL Server records nightly backups of Abel at more than one time in the last 14 nights (TIMES); clinic IT confirms when the nightly backup runs. Scheduled tasks named for a backup or AbelDent start at 02:30, 23:15. Backup software on this server: Veeam, Acronis; clinic IT confirms its schedule.'
                sql = @('D'); sqlWindow = @{ regular = $false } }
            @{ case = 'no regular time in both records'
                note = 'Backup: SQL Server''s backups of Abel and Windows Server Backup''s of this server in the last 14 nights show no regular nightly time (SEEN); clinic IT confirms when the nightly backup runs. Scheduled tasks named for a backup or AbelDent start at 02:30, 23:15. Backup software on this server: Veeam, Acronis; clinic IT confirms its schedule.'
                sql = @('D'); sqlWindow = @{ regular = $false; times = @() }; wsb = @{ regular = $false; times = @() } }
        ) {
            $facts = New-CheckTestFacts
            $facts.backup_tasks = New-CheckTestRead @{ tasks = @([pscustomobject]@{ minute = 150; enabled = $true }, [pscustomobject]@{ minute = 1395; enabled = $false }) }
            $facts.backup_software = New-CheckTestRead @{ products = @('Veeam', 'Acronis') }
            $rows = @()
            if ($null -eq $sqlWindow) { $sqlWindow = @{} }
            foreach ($type in $sql) { $rows += [pscustomobject]@{ type = $type; window = (New-CheckTestWindow $sqlWindow) } }
            $facts.sql.backup = New-CheckTestRead @{ rows = $rows }
            if ($null -ne $wsb) {
                $facts.server_backup = New-CheckTestRead @{ installed = $true; history = 'read'; code = ''
                    rows = @([pscustomobject]@{ type = 'W'; window = (New-CheckTestWindow $wsb) }) }
            }
            (Get-TestPlan $facts)[0] | Should -BeExactly $note
        }

        It 'Should say SQL Server has no backup at all, with the scheduled tasks as a lead' {
            $facts = New-CheckTestFacts
            $facts.sql.backup = New-CheckTestRead @{ rows = @() }
            $facts.backup_tasks = New-CheckTestRead @{ tasks = @([pscustomobject]@{ minute = 1410; enabled = $true }) }
            $facts.server_backup = New-CheckTestUnread 'feature_unknown'
            $facts.server_backup | Add-Member -NotePropertyName gap -NotePropertyValue 'Windows Server Backup could not be read (WORDS)'
            (Get-TestPlan $facts)[0] | Should -BeExactly 'Backup: SQL Server has no backup of Abel in the last 14 nights, so it may be made outside SQL Server; clinic IT confirms when the nightly backup runs. Scheduled tasks named for a backup or AbelDent start at 23:30. Windows Server Backup could not be read (WORDS); clinic IT confirms the Windows Server Backup schedule.'
        }

        It 'Should give <expected> when the backup read is <code>' -ForEach @(
            @{ code = 'not_signed_in'; expected = $null }
            @{ code = 'no_database'; expected = $null }
            @{ code = 'several_instances'; expected = $null }
            @{ code = 'backup_window'; expected = "Backup: not read (the database's backup usually runs now, so the check stopped its SQL reads; run it again later); clinic IT confirms when the nightly backup runs." }
        ) {
            $facts = New-CheckTestFacts
            $facts.sql.backup = New-CheckTestUnread $code
            $facts.sql.database = New-CheckTestUnread $code
            $plan = @((Get-TestPlan $facts))
            if ($null -eq $expected) { @($plan | Where-Object { $_ -clike 'Backup:*' }).Count | Should -Be 0 }
            else { $plan[0] | Should -BeExactly $expected }
        }
    }

    Context 'When disk encryption is not on' {
        It 'Should write "<note>"' -ForEach @(
            @{ protection = 'on'; products = @('VeraCrypt'); note = $null }
            @{ protection = 'off'; products = @(); note = 'BitLocker is off on C:. Clinic IT turns it on before real data.' }
            @{ protection = 'off'; products = @('VeraCrypt'); note = 'BitLocker is off on C:; VeraCrypt is installed: clinic IT confirms it encrypts every volume, and Kavori accepts it as the full-disk encryption before real data.' }
            @{ protection = 'not_installed'; products = @(); note = 'BitLocker is not installed on this server. Clinic IT installs and turns it on, or Kavori accepts an equivalent full-disk encryption, before real data.' }
            @{ protection = 'not_installed'; products = @('VeraCrypt', 'DiskCryptor'); note = 'BitLocker is not installed on this server; VeraCrypt, DiskCryptor are installed: clinic IT confirms one of them encrypts every volume, and Kavori accepts it as the full-disk encryption before real data.' }
            @{ protection = 'unread'; products = @(); note = 'BitLocker could not be read (error=CimException). Clinic IT confirms disk encryption before real data.' }
        ) {
            $facts = New-CheckTestFacts
            $facts.encryption = New-CheckTestRead @{ products = $products }
            $facts.bitlocker = New-CheckTestRead @{ drive = 'C:'; protection = $protection }
            if ($protection -ceq 'unread') { $facts.bitlocker = New-CheckTestUnread 'error=CimException' }
            $plan = @((Get-TestPlan $facts))
            if ($null -eq $note) { $plan.Count | Should -Be 1 } else { $plan[1] | Should -BeExactly $note }
        }
    }

    Context 'When the server and AbelDent say more' {
        It 'Should write the notes in order' {
            $facts = New-CheckTestFacts
            $facts.powershell.logging = @('script block logging')
            $facts.security = New-CheckTestRead @{ defender = 'on'; products = @('ESET', 'Huntress') }
            $facts.compile = 'failed'
            $insert = [pscustomobject]@{ group = 'BUILTIN\Users'; scope = 'database'; kind = 'permission'; what = 'INSERT'; text = 'BUILTIN\Users holding the database permission INSERT' }
            $create = [pscustomobject]@{ group = 'public'; scope = 'database'; kind = 'permission'; what = 'CREATE TABLE'; text = 'public holding the database permission CREATE TABLE' }
            $facts.sql.database_groups.findings = [pscustomobject]@{ broad = @(); confirm = @(); covered = @($insert, $create, $insert); unsure = @() }
            $facts.sql.columns.advisory = @('dbo.dnt.did', 'dbo.pat.phygienist')
            $facts.sql.size.tables['Appointment'] = [long]48211
            $facts.sql.appointments.statuses = [ordered]@{ '(blank)' = [long]12; C = [long]40; A = [long]0 }
            (Get-TestPlan $facts)[1..7] | Should -Be @(
                "PowerShell logging is on (script block logging). Setup's reads have failed under it on a server before: Kavori checks the install with clinic IT."
                "Security software: ESET, Huntress. Clinic IT allows Kavori's programs (the installer, the agent and its updater) in it by their SHA-256 before the visit; Kavori sends the hashes."
                "This server could not run a PowerShell compile step that Kavori Setup also uses (Add-Type): clinic IT checks its security software or policy, and the account's temp folder, before the visit."
                "Setup denies Kavori's account INSERT, UPDATE, DELETE, ALTER, EXECUTE in AbelDent's database (which covers CREATE TABLE, CREATE PROCEDURE, CREATE FUNCTION, ALTER ANY SCHEMA too), so these grants stop nothing and stay as they are: BUILTIN\Users holding the database permission INSERT; public holding the database permission CREATE TABLE."
                'AbelDent lacks 2 columns only the newer roster release reads: Kavori assigns the previous release.'
                "AbelDent's newer Appointment table holds 48211 rows, and Kavori reads dbo.apt only: Kavori checks which table this clinic books in before the first night."
                "No appointment in dbo.apt for the next 14 days has status A, the only status Kavori's query reads: Kavori checks how this clinic books before the first night."
            )
        }

        It 'Should take a status class a as status A and no appointment at all as nothing to say' {
            $facts = New-CheckTestFacts
            $facts.sql.appointments.statuses = [ordered]@{ a = [long]3 }
            @((Get-TestPlan $facts)).Count | Should -Be 1
            $facts.sql.appointments.statuses = [ordered]@{}
            @((Get-TestPlan $facts)).Count | Should -Be 1
        }
    }
}
