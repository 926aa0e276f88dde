# The screen, the staff summary and the detail lines, told from one hand-built result record,
# and the whole report they make with the report completion.
BeforeAll {
    $projectRoot = Split-Path -Parent (Split-Path -Parent $PSScriptRoot)
    Import-Module (Join-Path $projectRoot 'assets/Managed.psm1') -Force -DisableNameChecking
    Import-Module (Join-Path $projectRoot 'assets/Check.psm1') -Force
    . (Join-Path $PSScriptRoot 'ReportWords.Helpers.ps1')
    Initialize-ReportWordsStandIns

    # Each gives its lines one by one, so a test can pipe them into Should.
    function Get-TestScreen { param($Facts, $Result) $lines = & (Get-Module Check) { param($f, $r) ConvertTo-CheckScreen $f $r } $Facts $Result; return $lines }
    function Get-TestStaff { param($Facts, $Result) & (Get-Module Check) { param($f, $r) Get-CheckStaffSummary $f $r } $Facts $Result }
    function Get-TestDetail { param($Facts, $Result) $lines = & (Get-Module Check) { param($f, $r) ConvertTo-CheckDetail $f $r } $Facts $Result; return $lines }
    function Get-TestStaffLines { param($Staff) $lines = & (Get-Module Check) { param($s) ConvertTo-CheckStaffLines $s } $Staff; return $lines }
    function Get-TestInstall {
        # The screen's lines from INSTALL up to the write-back estimate.
        param([string[]]$Screen)
        $from = [array]::IndexOf($Screen, @($Screen | Where-Object { $_.StartsWith('INSTALL ', [StringComparison]::Ordinal) })[0])
        $to = [array]::IndexOf($Screen, @($Screen | Where-Object { $_.StartsWith('WRITE-BACK ', [StringComparison]::Ordinal) })[0])
        return $Screen[$from..($to - 1)]
    }
    function Set-TestFactMocks {
        # The fact lines at the end of the screen are told elsewhere; here they need only an answer.
        Mock -ModuleName Check Get-CheckServerFindings { [pscustomobject]@{ members = @(); paths = @() } }
        Mock -ModuleName Check Get-CheckBackupWindow { $null }
    }
    $script:sqlHere = @{ Id = 'sql-here'; State = 'red'; Order = 2; Who = 'Kavori'; Kind = 'exact'
        What = "No SQL Server here: run this on AbelDent's database server."
        Plain = "No SQL Server here: run this check on the computer that holds AbelDent's database." }
    $script:windowsOld = @{ Id = 'windows'; State = 'red'; Order = 1; Who = 'Kavori'
        What = 'this Windows (build 9600) is older than Kavori supports (Windows Server 2016 or Windows 10 1607)'
        Plain = 'this Windows is older than Kavori supports (Windows Server 2016 or Windows 10 1607)' }
}

AfterAll {
    Remove-ReportWordsStandIns
}

Describe 'ConvertTo-CheckScreen' {
    BeforeEach { Set-TestFactMocks }

    It 'Should give the heading, INSTALL, SECURITY, WRITE-BACK, PLAN and FACTS in order for an amber answer' {
        $facts = New-ReportFacts
        $items = @(
            (New-ReportItem -Id 'tcp-ABEL2' -Order 20 -Seq 0 -Who 'Clinic IT or AbelDent support' -What 'turn on TCP/IP with a fixed port for SQL Server ABEL2')
            (New-ReportItem -Id 'broad-confirm' -State 'note' -Order 15 -Seq 1 -What 'confirm these groups need SQL administrator rights; Kavori''s service account is not in them: NT AUTHORITY\NETWORK in SQL Server''s sysadmin role')
            (New-ReportItem -Id 'clock' -Order 30 -Seq 2 -Who 'Clinic staff or clinic IT' -What 'this server''s clock is 75 s slow')
        )
        $writeback = [pscustomobject]@{ state = 'not_proven'; proven = [pscustomobject]@{ ok = $false; version = '13.0.6300.2'; level = 130 }
            items = @('Clinic IT, or Kavori at the visit: install Microsoft ODBC Driver 17 for SQL Server (x64)') }
        $result = New-ReportResult -Items $items -Staff @('choose the clinic''s time zone (Windows'' zone is Eastern Standard Time)') -StaffPlain @('choose the clinic''s time zone') `
            -Writeback $writeback -Plan @('BitLocker is off on C:. Clinic IT turns it on before real data.')
        $screen = Get-TestScreen $facts $result
        $factsStart = [array]::IndexOf($screen, 'FACTS')
        $screen[0..($factsStart)] | Should -Be @(
            'Kavori server check 0.6.0-pilot 2025-03-12 14:00 - read-only, nothing was changed'
            'Run as DENTALSRV\Administrator: a Windows administrator, at the console.'
            'Setup signs in to SQL Server as this account. Run Setup as this same account, or run this check again as the account that will.'
            ''
            'INSTALL     Setup needs extra help first:'
            '  1. Clinic IT or AbelDent support: turn on TCP/IP with a fixed port for SQL Server ABEL2.'
            '  2. Clinic staff or clinic IT: this server''s clock is 75 s slow.'
            '  At install, staff will choose the clinic''s time zone (Windows'' zone is Eastern Standard Time).'
            'SECURITY    Clinic IT: confirm these groups need SQL administrator rights; Kavori''s service account is not in them: NT AUTHORITY\NETWORK in SQL Server''s sysadmin role. This does not stop Setup. Before taking a group away, give AbelDent''s own accounts and the real administrators their own SQL logins, then have staff open AbelDent.'
            'WRITE-BACK  (an estimate; the turn-on runs its own checks) not yet proven on this SQL Server (13.0.6300.2, level 130). Kavori proves it on a matching test server first.'
            '  Also needed before a write-back visit:'
            '  - Clinic IT, or Kavori at the visit: install Microsoft ODBC Driver 17 for SQL Server (x64).'
            'PLAN        (notes for Kavori)'
            '  - BitLocker is off on C:. Clinic IT turns it on before real data.'
            ''
            'FACTS'
        )
        $screen[$factsStart + 1] | Should -BeLike '  Run as      *'
        $screen.Count | Should -Be ($factsStart + 17) -Because 'the sixteen fact lines close the screen'
    }

    It 'Should say the run was over Remote Desktop and leave out the version of an unread package' {
        $facts = New-ReportFacts
        $facts.session = 'remote'
        $facts.package = New-ReportUnread 'error=IOException'
        $screen = Get-TestScreen $facts (New-ReportResult)
        $screen[0] | Should -BeExactly 'Kavori server check 2025-03-12 14:00 - read-only, nothing was changed'
        $screen[1] | Should -BeExactly 'Run as DENTALSRV\Administrator: a Windows administrator, over Remote Desktop.'
    }

    It 'Should give a red answer whose first item is sql-here its words alone, without staff steps' {
        $result = New-ReportResult -Items @((New-ReportItem @script:sqlHere)) -Staff @('choose the clinic''s time zone') -StaffPlain @('choose the clinic''s time zone')
        Get-TestInstall (Get-TestScreen (New-ReportFacts) $result) | Should -Be @("INSTALL     No SQL Server here: run this on AbelDent's database server.")
    }

    It 'Should give a red answer the first red item, then each further one, with one full stop each' {
        $items = @((New-ReportItem @script:sqlHere -Seq 0), (New-ReportItem @script:windowsOld -Seq 1),
            (New-ReportItem -Id 'columns' -State 'red' -Order 4 -Seq 2 -Who 'Kavori' -What 'this AbelDent database lacks 3 columns'))
        Get-TestInstall (Get-TestScreen (New-ReportFacts) (New-ReportResult -Items $items)) | Should -Be @(
            'INSTALL     Setup needs a different plan: this Windows (build 9600) is older than Kavori supports (Windows Server 2016 or Windows 10 1607) (Kavori).'
            "  Also: No SQL Server here: run this on AbelDent's database server."
            '  Also: this AbelDent database lacks 3 columns.'
        )
    }

    It 'Should number five of seven amber items and count the rest' {
        $items = @(for ($i = 0; $i -lt 7; $i++) { New-ReportItem -Id "item$i" -Order (20 + $i) -Seq $i })
        $install = Get-TestInstall (Get-TestScreen (New-ReportFacts) (New-ReportResult -Items $items))
        $install.Count | Should -Be 7
        $install[5] | Should -BeExactly '  5. Clinic IT: what of item4.'
        $install[6] | Should -BeExactly '  (2 more in the saved file)'
    }

    It 'Should list amber and unread items by order, then seq' {
        $items = @((New-ReportItem -Id 'unread-time' -State 'unread' -Order 40 -Seq 0 -Who 'Kavori reviews'),
            (New-ReportItem -Id 'grant' -Order 55 -Seq 1), (New-ReportItem -Id 'broad' -Order 10 -Seq 2))
        $install = Get-TestInstall (Get-TestScreen (New-ReportFacts) (New-ReportResult -Items $items))
        $install[1..3] | Should -Be @('  1. Clinic IT: what of broad.', '  2. Kavori reviews: what of unread-time.', '  3. Clinic IT: what of grant.')
    }

    It 'Should give a green answer the account, the staff steps and the pairing line, and say Kavori is already installed' {
        $facts = New-ReportFacts
        $facts.installed = New-ReportRead @{ present = $true; version = '2.4.0' }
        $result = New-ReportResult -Staff @('type AbelDent''s database name (ClinicData) under Change these') -StaffPlain @('type AbelDent''s database name under Change these (INSTALL below gives it)')
        $screen = Get-TestScreen $facts $result
        $screen[3] | Should -BeExactly 'Kavori is already installed here (version 2.4.0): Setup will offer Update and Repair, or finish pairing if this server is not paired yet.'
        Get-TestInstall $screen | Should -Be @(
            'INSTALL     Setup will work with the few-click installer when DENTALSRV\Administrator runs it.'
            '  At install, staff will type AbelDent''s database name (ClinicData) under Change these.'
            "  Pairing: the code Setup shows must be approved within 10 minutes, by the clinic's admin login in Kavori's dashboard or by Kavori."
        )
    }

    It 'Should leave out the install line when the install record was not read or has no version' {
        $facts = New-ReportFacts
        $facts.installed = New-ReportUnread 'error=InvalidOperationException'
        (Get-TestScreen $facts (New-ReportResult))[3] | Should -BeExactly ''
        $facts.installed = New-ReportRead @{ present = $true; version = '' }
        (Get-TestScreen $facts (New-ReportResult))[3] | Should -BeExactly 'Kavori is already installed here: Setup will offer Update and Repair, or finish pairing if this server is not paired yet.'
    }

    It 'Should give the write-back estimate <state> as its lines' -ForEach @(
        @{ state = 'after_install'; items = @(); lines = @('WRITE-BACK  (an estimate; the turn-on runs its own checks) after the install plan is settled.') }
        @{ state = 'needs_it'; items = @('Clinic IT: the account that turns write-back on must be a SQL Server administrator; this one is not', 'Kavori reviews: write-back parts could not be read (time)')
            lines = @('WRITE-BACK  (an estimate; the turn-on runs its own checks) needs IT first:'
                '  - Clinic IT: the account that turns write-back on must be a SQL Server administrator; this one is not.'
                '  - Kavori reviews: write-back parts could not be read (time).') }
        @{ state = 'not_proven'; items = @(); lines = @('WRITE-BACK  (an estimate; the turn-on runs its own checks) not yet proven on this SQL Server (15.0.2000.5, level 150). Kavori proves it on a matching test server first.') }
        @{ state = 'looks_ready'; items = @(); lines = @('WRITE-BACK  (an estimate; the turn-on runs its own checks) looks ready.') }
    ) {
        $writeback = [pscustomobject]@{ state = $state; proven = [pscustomobject]@{ ok = $false; version = '15.0.2000.5'; level = 150 }; items = $items }
        $screen = Get-TestScreen (New-ReportFacts) (New-ReportResult -Writeback $writeback)
        $start = [array]::IndexOf($screen, $lines[0])
        $start | Should -BeGreaterThan 0
        $screen[$start..($start + $lines.Count)] | Should -Be (@($lines) + @('PLAN        (notes for Kavori) none.'))
    }

    It 'Should add one SECURITY line to a green answer with a confirm-group note, and say nothing of it to staff' {
        $note = New-ReportItem -Id 'broad-confirm' -State 'note' -Order 15 -What 'confirm these groups need SQL administrator rights; Kavori''s service account is not in them: Domain Users in SQL Server''s sysadmin role'
        $result = New-ReportResult -Items @($note)
        $result.install | Should -BeExactly 'green'
        $screen = Get-TestScreen (New-ReportFacts) $result
        @($screen | Where-Object { $_ -like 'SECURITY*' }).Count | Should -Be 1
        $staff = Get-TestStaff (New-ReportFacts) $result
        ($staff.sentence + ($staff.during -join ' ')) | Should -Not -Match 'group|Domain Users'
    }
}

Describe 'Get-CheckStaffSummary' {
    BeforeEach { Set-TestFactMocks }

    It 'Should give five of seven different steps and count two more' {
        $items = @(for ($i = 0; $i -lt 7; $i++) { New-ReportItem -Id "item$i" -Order (20 + $i) -Seq $i })
        $staff = Get-TestStaff (New-ReportFacts) (New-ReportResult -Items $items)
        $staff.state | Should -BeExactly 'amber'
        $staff.sentence | Should -BeExactly 'A few things first, before Kavori Setup runs on this server:'
        $staff.steps | Should -Be @('Clinic IT: plain of item0', 'Clinic IT: plain of item1', 'Clinic IT: plain of item2', 'Clinic IT: plain of item3', 'Clinic IT: plain of item4')
        $staff.more | Should -Be 2
    }

    It 'Should list a step two instances share once, and count a sixth item among the rest' {
        $tcp = 'turn on network access (TCP/IP, with a fixed port) for a SQL Server instance in SQL Server Configuration Manager, then restart SQL Server after hours (the restart stops AbelDent)'
        $items = @((New-ReportItem -Id 'tcp-A' -Seq 0 -Who 'Clinic IT or AbelDent support' -What 'turn on TCP/IP for SQL Server A' -Plain $tcp),
            (New-ReportItem -Id 'tcp-B' -Seq 1 -Who 'Clinic IT or AbelDent support' -What 'turn on TCP/IP for SQL Server B' -Plain $tcp))
        $items += @(for ($i = 2; $i -lt 6; $i++) { New-ReportItem -Id "item$i" -Order 30 -Seq $i })
        $result = New-ReportResult -Items $items
        $install = Get-TestInstall (Get-TestScreen (New-ReportFacts) $result)
        $install[1..2] | Should -Be @('  1. Clinic IT or AbelDent support: turn on TCP/IP for SQL Server A.', '  2. Clinic IT or AbelDent support: turn on TCP/IP for SQL Server B.')
        $install[5] | Should -BeExactly '  5. Clinic IT: what of item4.'
        $staff = Get-TestStaff (New-ReportFacts) $result
        $staff.steps | Should -Be @(('Clinic IT or AbelDent support: ' + $tcp), 'Clinic IT: plain of item2', 'Clinic IT: plain of item3', 'Clinic IT: plain of item4')
        $staff.more | Should -Be 1
    }

    It 'Should give a red answer whose first item is sql-here its plain words alone, with no steps and no during line' {
        $result = New-ReportResult -Items @((New-ReportItem @script:sqlHere)) -Staff @('choose the clinic''s time zone') -StaffPlain @('choose the clinic''s time zone')
        $staff = Get-TestStaff (New-ReportFacts) $result
        $staff.state | Should -BeExactly 'red'
        $staff.sentence | Should -BeExactly "No SQL Server here: run this check on the computer that holds AbelDent's database."
        $staff.steps | Should -BeNullOrEmpty
        $staff.also | Should -BeNullOrEmpty
        $staff.during | Should -BeNullOrEmpty
    }

    It 'Should give another red answer Kavori''s sentence and the further red items under also' {
        $items = @((New-ReportItem @script:windowsOld -Seq 0), (New-ReportItem -Id 'columns' -State 'red' -Order 4 -Seq 1 -Plain 'this AbelDent version''s database lacks data Kavori''s program reads'))
        $staff = Get-TestStaff (New-ReportFacts) (New-ReportResult -Items $items)
        $staff.sentence | Should -BeExactly 'Kavori needs to help with this server: this Windows is older than Kavori supports (Windows Server 2016 or Windows 10 1607).'
        $staff.also | Should -Be @('this AbelDent version''s database lacks data Kavori''s program reads')
    }

    It 'Should tell staff of a green answer the steps during Setup and the pairing, or that Kavori is already installed' {
        $facts = New-ReportFacts
        $result = New-ReportResult -Staff @('a', 'b') -StaffPlain @('choose the SQL Server instance AbelDent uses', 'choose the clinic''s time zone')
        $staff = Get-TestStaff $facts $result
        $staff.sentence | Should -BeExactly 'Ready: Kavori Setup can be run with a few clicks by DENTALSRV\Administrator.'
        $staff.during | Should -Be @(
            "During Setup, staff will choose the SQL Server instance AbelDent uses; choose the clinic's time zone."
            "During Setup, the pairing code Setup shows must be approved within 10 minutes, by the clinic's admin login in Kavori's dashboard or by Kavori.")
        $facts.installed = New-ReportRead @{ present = $true; version = '2.4.0' }
        (Get-TestStaff $facts $result).during[1] | Should -BeExactly 'Kavori is already installed on this server: Setup will offer Update and Repair, or finish pairing if this server is not paired yet.'
    }

    It 'Should not tell staff of an amber answer that Kavori is already installed' {
        $facts = New-ReportFacts
        $facts.installed = New-ReportRead @{ present = $true; version = '2.4.0' }
        $staff = Get-TestStaff $facts (New-ReportResult -Items @((New-ReportItem -Id 'disk' -Order 25)))
        $staff.during | Should -BeNullOrEmpty
        (Get-TestScreen $facts (New-ReportResult -Items @((New-ReportItem -Id 'disk' -Order 25))))[3] | Should -BeLike 'Kavori is already installed here*'
    }
}

Describe 'No printed line ends in two full stops' {
    BeforeEach { Set-TestFactMocks }

    It 'Should close a sql-here item with one full stop as a further red item on the screen and in the staff part' {
        $result = New-ReportResult -Items @((New-ReportItem @script:windowsOld -Seq 0), (New-ReportItem @script:sqlHere -Seq 1))
        $facts = New-ReportFacts
        $lines = @(Get-TestScreen $facts $result) + @(Get-TestStaffLines (Get-TestStaff $facts $result))
        $lines | Should -Contain "  Also: No SQL Server here: run this check on the computer that holds AbelDent's database."
        @($lines | Where-Object { $_.EndsWith('..', [StringComparison]::Ordinal) }) | Should -BeNullOrEmpty
    }

    It 'Should add no second full stop to words that end with one: <case>' -ForEach @(
        @{ case = 'an amber item'; items = { @(New-ReportItem -Id 'x' -What 'ends with a stop.' -Plain 'plain ends too.') }; wbText = '' }
        @{ case = 'a write-back item'; items = { @() }; wbText = 'done.' }
    ) {
        $writeback = $null
        if ($wbText) { $writeback = [pscustomobject]@{ state = 'needs_it'; proven = $null; items = @('Clinic IT: ' + $wbText) } }
        $result = New-ReportResult -Items (& $items) -Writeback $writeback -Staff @('do it.') -StaffPlain @('do it.')
        $facts = New-ReportFacts
        $lines = @(Get-TestScreen $facts $result) + @(Get-TestStaffLines (Get-TestStaff $facts $result))
        @($lines | Where-Object { $_.Contains('..') }) | Should -BeNullOrEmpty
    }
}

Describe 'ConvertTo-CheckDetail' {
    BeforeEach { Set-TestFactMocks }

    It 'Should give the detail lines in order for a full answer' {
        $items = @((New-ReportItem -Id 'tcp-ABEL2' -Seq 0 -Who 'Clinic IT or AbelDent support' -Kind 'exact' -What 'turn on TCP/IP for SQL Server ABEL2'),
            (New-ReportItem -Id 'unread-time' -State 'unread' -Order 40 -Seq 1 -Who 'Kavori reviews' -What 'the clock could not be read (the check ran out of time)'))
        $unread = @([pscustomobject]@{ id = 'clock'; item = 'the clock'; code = 'time' }, [pscustomobject]@{ id = 'sql-detect'; item = 'x'; code = 'not_signed_in' })
        $writeback = [pscustomobject]@{ state = 'needs_it'; proven = $null; items = @('Kavori: parts of an earlier write-back are on this server; Kavori looks at them first') }
        $facts = New-ReportFacts
        $facts.sql.stopped = 'busy'
        Get-TestDetail $facts (New-ReportResult -Items $items -Unread $unread -Writeback $writeback) | Should -Be @(
            'DETAIL (for Kavori)'
            'kavori-server-check=1'
            'package=0.6.0-pilot pilot'
            ('requirements_sha256=' + ('ab' * 32) + ' agent=2.4.1 commit=' + ('c' * 40))
            'ran_at_utc=2025-03-12T18:00:00Z'
            'run_as=DENTALSRV\Administrator session=console'
            'install=amber tcp-ABEL2,unread-time'
            'writeback=needs_it'
            'check.tcp-ABEL2=amber exact Clinic IT or AbelDent support: turn on TCP/IP for SQL Server ABEL2'
            'check.unread-time=unread estimate Kavori reviews: the clock could not be read (the check ran out of time)'
            'unread.clock=time'
            'unread.sql-detect=not_signed_in'
            'writeback.item=Kavori: parts of an earlier write-back are on this server; Kavori looks at them first'
            'sql.stopped=busy'
            'next_step=Kavori times the query release after hours with the counts check'
        )
    }

    It 'Should say unknown for an unread package, not recorded for a missing commit, and end the install line in a space without items' {
        $facts = New-ReportFacts
        $facts.package.agent_commit = ''
        $detail = Get-TestDetail $facts (New-ReportResult)
        $detail[3] | Should -BeExactly ('requirements_sha256=' + ('ab' * 32) + ' agent=not recorded')
        $detail[6] | Should -BeExactly 'install=green '
        $facts.package = New-ReportUnread 'error=IOException'
        $facts.sql = $null
        $detail = Get-TestDetail $facts (New-ReportResult)
        $detail[2..3] | Should -Be @('package=unknown', 'requirements_sha256=unknown')
        $detail[-2] | Should -BeExactly 'sql.stopped='
    }
}

Describe 'The full answer''s report' {
    BeforeEach { Set-TestFactMocks }

    It 'Should hold the staff part, the screen, FACTS, SETUP FACTS and DETAIL in that order, and print only the first two' {
        Mock -ModuleName Check Save-CheckReport { 'C:\Users\Administrator\Desktop\kavori-server-check-20250312-140000.txt' }
        Mock -ModuleName Check Set-CheckClipboard { $true }
        $facts = New-ReportFacts
        $result = New-ReportResult -Items @((New-ReportItem -Id 'disk' -Order 25))
        $run = & (Get-Module Check) {
            param($f, $r)
            Complete-CheckReport -Screen (ConvertTo-CheckScreen $f $r) -Detail (ConvertTo-CheckDetail $f $r) -More (ConvertTo-CheckSetupFacts $f) -Staff (Get-CheckStaffSummary $f $r)
        } $facts $result
        $text = $run['text'] -split "`r`n"
        $marks = @('KAVORI SERVER CHECK: FOR CLINIC STAFF', 'FOR KAVORI', 'INSTALL     Setup needs extra help first:', 'FACTS', 'SETUP FACTS (in this file only)', 'DETAIL (for Kavori)')
        $places = @($marks | ForEach-Object { [array]::IndexOf($text, $_) })
        $places | Should -Not -Contain -1
        ($places | Sort-Object) | Should -Be $places
        $run['lines'] | Should -Not -Contain 'SETUP FACTS (in this file only)'
        $run['lines'] | Should -Not -Contain 'DETAIL (for Kavori)'
        $run['lines'] | Should -Contain 'FACTS'
        $run['staff'].steps | Should -Be @('Clinic IT: plain of disk')
    }
}

Describe 'Invoke-ServerCheck with the judgement' {
    BeforeEach {
        Set-TestFactMocks
        Mock -ModuleName Check Import-CheckManaged { }
        Mock -ModuleName Check Assert-Admin { }
        Mock -ModuleName Check Read-CheckFacts { New-ReportFacts }
        # The judgement is its own step; here it answers with a fixed result record.
        Mock -ModuleName Check Get-CheckResult { New-ReportResult -Items @((New-ReportItem -Id 'disk' -Order 25 -What 'free up disk space on C: (only 0.9 GB free; Setup needs 1 GB)')) }
        Mock -ModuleName Check Save-CheckReport { 'C:\Users\Administrator\Desktop\kavori-server-check-20250312-140000.txt' }
        Mock -ModuleName Check Set-CheckClipboard { $true }
    }

    It 'Should judge the facts once and complete the report with the screen, the detail, the setup facts and the staff summary' {
        $run = & (Get-Module Check) { Invoke-ServerCheck -Source '/pkg' }
        Should -Invoke -ModuleName Check Get-CheckResult -Exactly 1
        $run['staff'].state | Should -BeExactly 'amber'
        $run['lines'] | Should -Contain '  1. Clinic IT: free up disk space on C: (only 0.9 GB free; Setup needs 1 GB).'
        $text = $run['text'] -split "`r`n"
        $text | Should -Contain 'SETUP FACTS (in this file only)'
        $text | Should -Contain 'install=amber disk'
        $text | Should -Not -Contain 'FACT VALUES (in this file only, not judged)'
    }
}
