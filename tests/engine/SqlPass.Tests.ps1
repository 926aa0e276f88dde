# The SQL reading pass against the simulated clinic server: which statements are sent, in which
# order, where the pass stops and why, and the record it leaves.
BeforeAll {
    $projectRoot = Split-Path -Parent (Split-Path -Parent $PSScriptRoot)
    $script:assets = Join-Path $projectRoot 'assets'
    $script:samplesFolder = Join-Path $projectRoot 'sim/profiles'
    Import-Module (Join-Path $projectRoot 'sim/SimProfile.psm1') -Force -DisableNameChecking
    Import-Module (Join-Path $projectRoot 'sim/Sim.psm1') -Force -DisableNameChecking
    $script:order = @('server', 'backup', 'database', 'owner', 'updatelog', 'server_groups', 'database_groups', 'abel_elsewhere',
        'updates', 'size', 'config', 'appointments', 'providers', 'dentists', 'codes', 'columns')

    function Get-TestProfile {
        param([string]$Name)
        return Import-SimProfile -Path (Join-Path $script:samplesFolder "$Name.json")
    }

    function Invoke-TestFacts {
        # The real fact pass against a profile; the SQL reading record and the statements the
        # simulated server was sent. Replace puts a boundary function of one module ("Check:Name",
        # "Managed:Name") in place of the simulated one, for a failure the profile cannot state.
        param($ServerProfile, [string]$Desktop = '', [hashtable]$Replace = @{})
        Import-Module (Join-Path $script:assets 'Managed.psm1') -Force -DisableNameChecking
        Import-Module (Join-Path $script:assets 'Check.psm1') -Force -DisableNameChecking
        $null = Enable-SimProfile -ServerProfile $ServerProfile -Check (Get-Module Check) -Managed (Get-Module Managed) -Desktop $Desktop -PackageRoot $script:assets
        foreach ($key in @($Replace.Keys)) {
            $moduleName, $functionName = $key -csplit ':', 2
            & (Get-Module $moduleName) { param($n, $b) Set-Item -Path "function:script:$n" -Value $b } $functionName $Replace[$key]
        }
        $facts = & (Get-Module Check) { param($a) Import-CheckManaged -Source $a; $script:CheckClock = New-CheckRunClock; Read-CheckFacts -Source $a } $script:assets
        return [pscustomobject]@{ facts = $facts; sql = $facts.sql; sent = @((Get-SimState).statements | ForEach-Object { $_.name }); state = (Get-SimState) }
    }

    function ConvertTo-TestReportText {
        # What the report would print of these facts: the screen with its FACTS lines, the detail
        # and the setup facts.
        param($Facts, $Result)
        & (Get-Module Check) {
            param($f, $r)
            (@(ConvertTo-CheckScreen $f $r) + @(ConvertTo-CheckDetail $f $r) + @(ConvertTo-CheckSetupFacts $f)) -join "`n"
        } $Facts $Result
    }

    function Get-TestStates {
        # Each entry of the record as "read" or its code, in the record's order.
        param($Sql)
        return @($script:order | ForEach-Object {
                $read = $Sql.$_
                if ($read.state -ceq 'read') { "$_=read" } else { "$_=$($read.code)" }
            })
    }
}

Describe 'Read-CheckSql' {
    It 'Should read every statement of the typical clinic, signed in with the certificate exception' {
        $run = Invoke-TestFacts (Get-TestProfile 'typical-clinic')
        @($run.sql.PSObject.Properties.Name) | Should -Be (@('target', 'signin', 'stopped') + $script:order[0..6] + @('abel_elsewhere') + $script:order[8..15])
        $run.sql.stopped | Should -BeExactly ''
        $run.sql.signin.trust | Should -BeTrue
        "$($run.sql.target.name) $($run.sql.target.database) $($run.sql.target.abel)" | Should -BeExactly 'MSSQLSERVER Abel True'
        $run.sent | Should -Be @('server', 'backup', 'database', 'owner', 'updatelog', 'server_groups', 'database_groups', 'columns',
            'updates', 'size', 'config', 'appointments', 'providers', 'dentists', 'codes')
        @(Get-TestStates $run.sql | Where-Object { $_ -notlike '*=read' }) | Should -Be @('abel_elsewhere=not_signed_in')
        $run.sql.server.major | Should -Be 13
        $run.sql.updatelog.version | Should -BeExactly '14.6.2'
        @($run.sql.codes.counts.Keys) | Should -Be @('02142', '02144', '12111', '12112', '12113', '01202')
        @($run.sql.columns.eligibility) + @($run.sql.columns.payments) + @($run.sql.columns.advisory) | Should -BeNullOrEmpty
        @((Get-SimState).connections | Where-Object { $_.State -ceq 'Open' }) | Should -BeNullOrEmpty
    }

    It 'Should stop with <stopped> in <profile>, having sent <sent>' -ForEach @(
        @{ profile = 'clinic-backup-running'; stopped = 'backup_window'; sent = 'server,backup'; code = 'backup_window' }
        @{ profile = 'clinic-slow-server'; stopped = 'server'; sent = 'server'; code = 'sql_error=-2' }
        @{ profile = 'clinic-busy-server'; stopped = 'busy'; sent = 'server'; code = 'busy' }
    ) {
        $run = Invoke-TestFacts (Get-TestProfile $profile)
        $run.sql.stopped | Should -BeExactly $stopped
        $run.sent -join ',' | Should -BeExactly $sent
        foreach ($name in @('database', 'owner', 'updatelog', 'server_groups', 'database_groups', 'columns', 'updates', 'size', 'config', 'appointments', 'providers', 'dentists', 'codes')) {
            $run.sql.$name.code | Should -BeExactly $code -Because $name
        }
        @((Get-SimState).connections | Where-Object { $_.State -ceq 'Open' }) | Should -BeNullOrEmpty
    }

    It 'Should read nothing when two instances hold Abel and Setup chose none' {
        $run = Invoke-TestFacts (Get-TestProfile 'clinic-two-abel-instances')
        $run.sql.target | Should -BeNullOrEmpty
        $run.sent | Should -BeNullOrEmpty
        @(Get-TestStates $run.sql | Where-Object { $_ -notlike '*=several_instances' }) | Should -BeNullOrEmpty
        $run.sql.signin.code | Should -BeExactly 'several_instances'
    }

    It 'Should find AbelDent''s tables under another name and read that database from there on' {
        $run = Invoke-TestFacts (Get-TestProfile 'clinic-abel-other-name')
        "$($run.sql.target.database) $($run.sql.target.abel)" | Should -BeExactly 'ClinicData True'
        $run.sql.abel_elsewhere.only | Should -BeExactly 'ClinicData'
        $run.sql.abel_elsewhere.setup_name | Should -BeTrue
        $databases = @((Get-SimState).statements | ForEach-Object { "$($_.name)@$($_.database)" })
        $databases[0..2] | Should -Be @('server@master', 'abel_elsewhere@master', 'backup@ClinicData')
        $run.sql.database.name | Should -BeExactly 'ClinicData'
        @(Get-TestStates $run.sql | Where-Object { $_ -notlike '*=read' }) | Should -BeNullOrEmpty
    }

    It 'Should not move when <case>' -ForEach @(
        @{ case = 'one database was skipped'; skipped = 1; second = $false }
        @{ case = 'a second instance is registered'; skipped = 0; second = $true }
    ) {
        $serverProfile = Get-TestProfile 'clinic-abel-other-name'
        $serverProfile.sql[0].statements.abel_elsewhere.rows[1].n = $skipped
        if ($second) {
            $serverProfile.registry['HKLM\SOFTWARE\MICROSOFT\MICROSOFT SQL SERVER\INSTANCE NAMES\SQL'].values['OLDSQL'] = [pscustomobject]@{ kind = 'String'; value = 'MSSQL10.OLDSQL' }
        }
        $run = Invoke-TestFacts $serverProfile
        $run.sql.abel_elsewhere.only | Should -BeExactly ''
        @($run.sql.abel_elsewhere.names) | Should -Be @('ClinicData')
        $run.sql.target.database | Should -BeExactly 'master'
        $run.sql.database.code | Should -BeExactly 'no_database'
        $run.sql.config.state | Should -BeExactly 'read'
    }

    It 'Should take a search answer without its count of skipped databases as a failed read, and never move' {
        $serverProfile = Get-TestProfile 'clinic-abel-other-name'
        $statement = $serverProfile.sql[0].statements.abel_elsewhere
        $statement.rows = @($statement.rows | Where-Object { $_.kind -cne 'skipped' })
        $run = Invoke-TestFacts $serverProfile
        $run.sql.abel_elsewhere.code | Should -BeExactly 'error=DataException'
        $run.sql.target.database | Should -BeExactly 'master'
        $run.sql.database.code | Should -BeExactly 'no_database'
        $result = & (Get-Module Check) { param($f) Get-CheckResult $f } $run.facts
        $result.install | Should -Not -BeExactly 'green'
        @($result.items | ForEach-Object { $_.id }) | Should -Contain 'unread-error=DataException'
    }

    It 'Should carry the failed switch''s code on every statement that needs the database' {
        $serverProfile = Get-TestProfile 'clinic-abel-other-name'
        $serverProfile.sql[0].statements.abel_elsewhere.rows[0].database_name = 'Gone'
        $run = Invoke-TestFacts $serverProfile
        $run.sql.target.database | Should -BeExactly 'master'
        $run.sql.database.code | Should -BeExactly 'sql_error=4060'
        $run.sql.backup.code | Should -BeExactly 'sql_error=4060'
        $run.sql.config.state | Should -BeExactly 'read'
    }

    It 'Should read only what needs neither the database nor a sysadmin when the target is master and the sign-in is no sysadmin' {
        $serverProfile = Get-TestProfile 'clinic-abel-other-name'
        $serverProfile.sql[0].statements.server.rows[0].is_sysadmin = 0
        $run = Invoke-TestFacts $serverProfile
        $run.sql.abel_elsewhere.code | Should -BeExactly 'not_sysadmin'
        $run.sql.server_groups.code | Should -BeExactly 'not_sysadmin'
        @('backup', 'database', 'updatelog', 'updates', 'appointments', 'codes') | ForEach-Object { $run.sql.$_.code | Should -BeExactly 'no_database' -Because $_ }
        $run.sql.config.state | Should -BeExactly 'read'
        $run.sent | Should -Be @('server', 'config')
    }

    It 'Should leave the reads a partial catalog cannot judge unmade, and name a refused one by its number' {
        $run = Invoke-TestFacts (Get-TestProfile 'clinic-partial-catalog')
        Get-TestStates $run.sql | Should -Be @('server=read', 'backup=sql_error=229', 'database=read', 'owner=not_sysadmin', 'updatelog=read',
            'server_groups=not_sysadmin', 'database_groups=not_sysadmin', 'abel_elsewhere=not_signed_in', 'updates=read', 'size=not_sysadmin',
            'config=read', 'appointments=read', 'providers=read', 'dentists=read', 'codes=read', 'columns=not_sysadmin')
        $run.sql.signin.trust | Should -BeFalse
    }

    It 'Should read columns and size for a database owner who is not a sysadmin' {
        $serverProfile = Get-TestProfile 'clinic-partial-catalog'
        $serverProfile.sql[0].databases.Abel.statements.server.rows[0].is_dbo = 1
        $run = Invoke-TestFacts $serverProfile
        $run.sql.columns.state | Should -BeExactly 'read'
        $run.sql.size.state | Should -BeExactly 'read'
        $run.sql.owner.code | Should -BeExactly 'not_sysadmin'
    }

    It 'Should keep the second sign-in attempt''s code when both fail, and send nothing' {
        $serverProfile = Get-TestProfile 'typical-clinic'
        $serverProfile.sql[0].signin = 'refused'
        $run = Invoke-TestFacts $serverProfile
        $run.sql.signin.code | Should -BeExactly 'sql_error=18456'
        $run.sql.target.database | Should -BeExactly 'master'
        $run.sent | Should -BeNullOrEmpty
        @(Get-TestStates $run.sql | Where-Object { $_ -notlike '*=not_signed_in' }) | Should -BeNullOrEmpty
    }

    It 'Should take a close that <how> as closed, with nothing lost from the record, in <profile>' -ForEach @(
        @{ how = 'fails'; profile = 'typical-clinic'; database = 'Abel'; closes = 1 }
        # The switch to the found database closes the first connection too.
        @{ how = 'fails'; profile = 'clinic-abel-other-name'; database = 'ClinicData'; closes = 2 }
        # Whatever a close hands back is not the pass's: the record stays one record.
        @{ how = 'answers a value'; profile = 'typical-clinic'; database = 'Abel'; closes = 1 }
        @{ how = 'answers a value'; profile = 'clinic-abel-other-name'; database = 'ClinicData'; closes = 2 }
    ) {
        $closing = {
            param($Connection)
            if ($null -ne $Connection) { $Connection.State = 'Closed' }
            $script:TestCloses++
            if ($script:TestCloseHow -ceq 'fails') { throw ([KavoriSim.SqlException]::new(10054)) }
            return $null
        }
        $script:TestCloses = 0
        $script:TestCloseHow = $how
        $run = Invoke-TestFacts (Get-TestProfile $profile) -Replace @{ 'Check:Close-CheckConnection' = $closing }
        $script:TestCloses | Should -Be $closes
        ($run.sql -is [System.Management.Automation.PSCustomObject]) | Should -BeTrue -Because 'the SQL reading record is one record'
        $run.sql.target.database | Should -BeExactly $database
        @(Get-TestStates $run.sql | Where-Object { $_ -notlike '*=read' -and $_ -cne 'abel_elsewhere=not_signed_in' }) | Should -BeNullOrEmpty
        $run.sql.stopped | Should -BeExactly ''
        $run.facts.updates.state | Should -BeExactly 'read' -Because 'the fact pass goes on after the SQL pass'
    }

    It 'Should take an empty answer to <case> as a failed attempt with error=unknown, and never answer green' -ForEach @(
        @{ case = 'both sign-in attempts'; profile = 'typical-clinic'; empty = '*'
            signin = 'error=unknown'; database = 'Abel'; unread = 'not_signed_in'; items = @('unread-error=unknown') }
        @{ case = 'the switch to the found database'; profile = 'clinic-abel-other-name'; empty = 'ClinicData'
            signin = 'read'; database = 'master'; unread = 'error=unknown'; items = @('unread-error=unknown') }
    ) {
        $open = [scriptblock]::Create(@"
            param([string]`$Server, [int]`$Port, [string]`$Database, [bool]`$TrustServerCertificate = `$false)
            if (`$Database -like '$empty') { return }
            (Invoke-SimAnswer -Name 'Open-ProvisionConnection' -Arguments @{ Server = `$Server; Port = `$Port; Database = `$Database; TrustServerCertificate = `$TrustServerCertificate }).value
"@)
        $run = Invoke-TestFacts (Get-TestProfile $profile) -Replace @{ 'Managed:Open-ProvisionConnection' = $open }
        if ($signin -ceq 'read') { $run.sql.signin.state | Should -BeExactly 'read' } else { $run.sql.signin.code | Should -BeExactly $signin }
        $run.sql.target.database | Should -BeExactly $database
        foreach ($name in @('database', 'backup', 'appointments')) { $run.sql.$name.code | Should -BeExactly $unread -Because $name }
        $result = & (Get-Module Check) { param($f) Get-CheckResult $f } $run.facts
        $result.install | Should -Not -BeExactly 'green'
        @($result.items | ForEach-Object { $_.id }) | Should -Contain $items[0]
    }

    It 'Should take <case> as a failed read (error=DataException), never as values' -ForEach @(
        @{ case = 'a server answer without a row'; name = 'server'; rows = @(); stopped = 'server' }
        @{ case = 'a server row without a version'; name = 'server'; rows = @(@{ product_version = $null; is_sysadmin = 1; is_dbo = 1 }); stopped = 'server' }
        @{ case = 'a database answer without a row'; name = 'database'; rows = @(); stopped = '' }
        @{ case = 'a database row of NULLs'; name = 'database'; rows = @(@{ database_name = $null; state_desc = $null; user_access_desc = $null; compatibility_level = $null }); stopped = '' }
        @{ case = 'a database row without its state'; name = 'database'; blank = 'state_desc'; stopped = '' }
        @{ case = 'a database row without its user access'; name = 'database'; blank = 'user_access_desc'; stopped = '' }
        @{ case = 'a database row without its level'; name = 'database'; blank = 'compatibility_level'; stopped = '' }
        @{ case = 'an owner answer without a row'; name = 'owner'; rows = @(); stopped = '' }
        @{ case = 'a providers answer without a row'; name = 'providers'; rows = @(); stopped = '' }
        @{ case = 'a dentists answer without a row'; name = 'dentists'; rows = @(); stopped = '' }
    ) {
        $expect = $name + '=error=DataException'
        $serverProfile = Get-TestProfile 'typical-clinic'
        $statement = $serverProfile.sql[0].databases.Abel.statements.$name
        if ($blank) { $statement.rows[0].$blank = $null } else { $statement.rows = @($rows | ForEach-Object { [pscustomobject]$_ }) }
        $run = Invoke-TestFacts $serverProfile
        $states = @(Get-TestStates $run.sql | Where-Object { $_ -notlike '*=read' -and $_ -cne 'abel_elsewhere=not_signed_in' })
        $run.sql.stopped | Should -BeExactly $stopped
        if ($stopped) {
            # Every later statement carries the server read's own code.
            @($states | Where-Object { $_ -notlike '*=error=DataException' }) | Should -BeNullOrEmpty
            $states.Count | Should -Be 15
        } else {
            $states | Should -Be @($expect)
        }
        $result = & (Get-Module Check) { param($f) Get-CheckResult $f } $run.facts
        $ids = @($result.items | ForEach-Object { $_.id })
        $ids | Should -Not -Contain 'unread-not_sysadmin'
        $ids | Should -Not -Contain 'db-state'
        # The answer's own reads name their code among the unread; the facts for setting up only in theirs.
        if ($name -ceq 'server' -or $name -ceq 'database') { $ids | Should -Contain 'unread-error=DataException' }
        $text = (ConvertTo-TestReportText $run.facts $result)
        $text | Should -Not -Match 'longer than the check reads'
        $text | Should -Not -Match ', ,|is ,'
    }

    It 'Should read a memory answer without a row as no limit, and a NULL count as 0' {
        $serverProfile = Get-TestProfile 'typical-clinic'
        $statements = $serverProfile.sql[0].databases.Abel.statements
        $statements.config.rows = @()
        $statements.server.rows[0].is_sysadmin = $null
        $run = Invoke-TestFacts $serverProfile
        $run.sql.config.state | Should -BeExactly 'read'
        $run.sql.config.max_memory_mb | Should -BeNullOrEmpty
        $run.sql.server.is_sysadmin | Should -Be 0
        $run.sql.server_groups.code | Should -BeExactly 'not_sysadmin'
    }

    It 'Should make an answer over the row cap incomplete, and only that one' {
        $serverProfile = Get-TestProfile 'typical-clinic'
        $serverProfile.sql[0].databases.Abel.statements.server_groups | Add-Member -NotePropertyName repeat -NotePropertyValue 600
        $run = Invoke-TestFacts $serverProfile
        $run.sql.server_groups.code | Should -BeExactly 'incomplete'
        $run.sql.database_groups.state | Should -BeExactly 'read'
    }

    It 'Should leave columns unread with the requirements read''s code when the file is missing, and read the rest' {
        Import-Module (Join-Path $script:assets 'Managed.psm1') -Force -DisableNameChecking
        Import-Module (Join-Path $script:assets 'Check.psm1') -Force -DisableNameChecking
        $null = Enable-SimProfile -ServerProfile (Get-TestProfile 'typical-clinic') -Check (Get-Module Check) -Managed (Get-Module Managed) -PackageRoot $script:assets
        $sql = & (Get-Module Check) {
            param($a, $b)
            Import-CheckManaged -Source $a
            $script:CheckClock = New-CheckRunClock
            Read-CheckSql (Get-FreshFindings $a) $b
        } $script:assets (Join-Path $TestDrive 'no-package')
        $sql.columns.code | Should -BeExactly 'error=FileNotFoundException'
        @(Get-TestStates $sql | Where-Object { $_ -notlike '*=read' }) | Should -Be @('abel_elsewhere=not_signed_in', 'columns=error=FileNotFoundException')
    }

    It 'Should start no SQL read after the budget when every statement takes its whole time-out, and still save the report' {
        $serverProfile = Get-TestProfile 'typical-clinic'
        $statements = $serverProfile.sql[0].databases.Abel.statements
        foreach ($name in (Get-SimFieldNames $statements)) { $statements.$name | Add-Member -NotePropertyName ms -NotePropertyValue 10000 -Force }
        # The first statement answers within its 2 s, so the pass does not take the server as busy.
        $statements.server.ms = 2000
        $desktop = Join-Path ([System.IO.Path]::GetTempPath()) ([guid]::NewGuid().ToString('n'))
        $null = New-Item -ItemType Directory -Path $desktop
        try {
            Import-Module (Join-Path $script:assets 'Managed.psm1') -Force -DisableNameChecking
            Import-Module (Join-Path $script:assets 'Check.psm1') -Force -DisableNameChecking
            $null = Enable-SimProfile -ServerProfile $serverProfile -Check (Get-Module Check) -Managed (Get-Module Managed) -Desktop $desktop -PackageRoot $script:assets
            $run = Invoke-ServerCheck -Source $script:assets
            [System.IO.File]::Exists($run['path']) | Should -BeTrue
            $sent = (Get-SimState).statements.ToArray()
            $sent.Count | Should -BeLessThan 15 -Because 'the budget cuts the pass short'
            # The run clock starts with the fact pass, so the simulated clock is never behind it.
            @($sent | Where-Object { $_.at_ms -ge 110000 }) | Should -BeNullOrEmpty
            $run['text'] | Should -BeLike '*the check ran out of time*'
        } finally {
            Remove-Item -Recurse -Force $desktop
        }
    }

    It 'Should not sign in to the database found under another name once the budget is spent, and read no more of it' {
        $serverProfile = Get-TestProfile 'clinic-abel-other-name'
        # The search for AbelDent's tables answers only after the run's 110 s.
        $serverProfile.sql[0].statements.abel_elsewhere | Add-Member -NotePropertyName ms -NotePropertyValue 110000 -Force
        $run = Invoke-TestFacts $serverProfile
        $run.sql.abel_elsewhere.only | Should -BeExactly 'ClinicData'
        @($run.state.calls | Where-Object { $_.name -ceq 'Open-ProvisionConnection' -and $_.at_ms -ge 110000 }) | Should -BeNullOrEmpty
        $run.sql.target.database | Should -BeExactly 'master'
        foreach ($name in @('database', 'backup', 'appointments')) { $run.sql.$name.code | Should -BeExactly 'time' -Because $name }
    }
}

Describe 'The statement readings' {
    It 'Should add status classes up without regard to case, spelled as first seen, and count odd ones as other' {
        $rows = @(
            [pscustomobject]@{ kind = 'next_status'; item = 'A'; n = 5; a_n = 0 }
            [pscustomobject]@{ kind = 'next_status'; item = 'a'; n = 2; a_n = 0 }
            [pscustomobject]@{ kind = 'next_status'; item = 'ABC'; n = 1; a_n = 0 }
            [pscustomobject]@{ kind = 'next_status'; item = '(blank)'; n = 3; a_n = 0 }
            [pscustomobject]@{ kind = 'next_status'; item = 'x?'; n = 4; a_n = 0 }
            [pscustomobject]@{ kind = 'week'; item = '2025-03-03'; n = 40; a_n = 38 }
            [pscustomobject]@{ kind = 'week'; item = '2025-3-3'; n = 1; a_n = 1 }
            [pscustomobject]@{ kind = 'past_day'; item = '6'; n = 9; a_n = 0 }
            [pscustomobject]@{ kind = 'next_day'; item = '7'; n = 9; a_n = 0 }
            [pscustomobject]@{ kind = 'patients'; item = ''; n = 321; a_n = 0 }
        )
        Import-Module (Join-Path $script:assets 'Check.psm1') -Force -DisableNameChecking
        $reading = & (Get-Module Check) { param($r) ConvertTo-CheckAppointmentReading $r } $rows
        @($reading.statuses.Keys) | Should -BeExactly @('A', 'other', '(blank)')
        @($reading.statuses.Values) | Should -Be @(7, 5, 3)
        @($reading.weeks.Keys) | Should -Be @('2025-03-03')
        $reading.weeks_a['2025-03-03'] | Should -Be 38
        @($reading.past) | Should -Be @(0, 0, 0, 0, 0, 0, 9)
        @($reading.next) | Should -Be @(0, 0, 0, 0, 0, 0, 0)
        $reading.patients | Should -Be 321
    }

    It 'Should keep the letters a status class first came with: <items>' -ForEach @(
        @{ items = 'A a'; keys = @('A'); counts = @(15) }
        @{ items = 'a A A'; keys = @('a'); counts = @(20) }
        @{ items = 'Rb rB A rb'; keys = @('Rb', 'A'); counts = @(20, 5) }
    ) {
        # Every class's count is 5 but the second row's, which is 10.
        $rows = @($items -csplit ' ' | ForEach-Object { [pscustomobject]@{ kind = 'next_status'; item = $_; n = 5; a_n = 0 } })
        $rows[1].n = 10
        Import-Module (Join-Path $script:assets 'Check.psm1') -Force -DisableNameChecking
        $reading = & (Get-Module Check) { param($r) ConvertTo-CheckAppointmentReading $r } $rows
        @($reading.statuses.Keys) | Should -BeExactly $keys
        @($reading.statuses.Values) | Should -Be $counts
    }

    It 'Should keep sizes under the counted tables'' own spelling, and pass over rows without an amount' {
        $rows = @(
            [pscustomobject]@{ kind = 'file'; item = 'data'; amount = [long]5120 }
            [pscustomobject]@{ kind = 'file'; item = 'other'; amount = [long]7 }
            [pscustomobject]@{ kind = 'table'; item = 'APPOINTMENT'; amount = [long]10 }
            [pscustomobject]@{ kind = 'table'; item = 'apt'; amount = $null }
            [pscustomobject]@{ kind = 'table'; item = 'pat'; amount = [long]99 }
        )
        Import-Module (Join-Path $script:assets 'Check.psm1') -Force -DisableNameChecking
        $reading = & (Get-Module Check) { param($r) ConvertTo-CheckSizeReading $r } $rows
        $reading.data_mb | Should -Be 5120
        $reading.log_mb | Should -BeNullOrEmpty
        @($reading.tables.Keys) | Should -Be @('Appointment', 'pat')
    }
}
