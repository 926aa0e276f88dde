# Every statement the check sends, Setup's sign-in probe included: one read-only SELECT, written in
# the oldest SQL Server's grammar, keeping the practice database's values inside SQL Server, and
# naming only catalog views, columns, functions and server properties that the oldest SQL Server the
# check reads has. Microsoft's T-SQL parser is the judge; no SQL Server runs here.
BeforeDiscovery {
    $names = @('server', 'backup', 'database', 'owner', 'updatelog', 'server_groups', 'database_groups', 'abel_elsewhere',
        'updates', 'size', 'config', 'appointments', 'providers', 'dentists', 'codes', 'columns', 'sign-in probe', 'owner question')
    $statements = @($names | ForEach-Object { @{ name = $_ } })
    $plants = Import-PowerShellDataFile (Join-Path $PSScriptRoot 'data/SqlPlants.psd1')
}

BeforeAll {
    $projectRoot = Split-Path -Parent (Split-Path -Parent $PSScriptRoot)
    Import-Module (Join-Path $projectRoot 'assets/Managed.psm1') -Force -DisableNameChecking
    Import-Module (Join-Path $projectRoot 'assets/Check.psm1') -Force
    . (Join-Path $PSScriptRoot 'SqlStatement.Helpers.ps1')
    . (Join-Path $PSScriptRoot 'SqlTree.Helpers.ps1')
    . (Join-Path $PSScriptRoot 'SqlDateWindow.Helpers.ps1')
    . (Join-Path $PSScriptRoot 'SqlPrivacy.Helpers.ps1')
    $script:catalog = Get-Content -Raw -Path (Join-Path $PSScriptRoot 'data/SqlCatalog.json') | ConvertFrom-Json
    $script:set = InModuleScope Check { Get-CheckSql }
    $assets = Join-Path $projectRoot 'assets'
    $script:columnsSql = InModuleScope Check -Parameters @{ assets = $assets } { param($assets) Get-CheckSchemaSql (Read-CheckRequirements -Source $assets) }
    # Setup's sign-in probe, sent in master, and its owner question, sent in the database itself.
    $script:probeSql = New-FreshDatabaseQuery 'Abel'
    $script:ownerSql = InModuleScope Managed { Get-FreshOwnerQuery }
    function Get-TestProofProblems {
        # What every proof says of a text: the read-only walk, the grammar and catalog walks and
        # the privacy walk.
        param([string]$Text)
        $all = @(Get-SqlStatementProblems $Text) + @((Get-SqlPrivacyProblems $Text).problems) + @(Get-SqlCatalogProblems $Text $script:catalog)
        return , @($all | Where-Object { $_ })
    }
    function Get-TestStatement {
        param([string]$Name)
        if ($Name -ceq 'columns') { return $script:columnsSql }
        if ($Name -ceq 'sign-in probe') { return $script:probeSql }
        if ($Name -ceq 'owner question') { return $script:ownerSql }
        return $script:set[$Name]
    }
    # A statement that passes every walk, to plant one fault at a time.
    $script:goodCount = @"
SELECT COUNT(*) AS n, COUNT(DISTINCT a.apid) AS patients
FROM dbo.apt AS a
WHERE a.adate >= DATEADD(day, -84, DATEADD(day, DATEDIFF(day, 0, GETDATE()), 0)) AND a.adate < DATEADD(day, DATEDIFF(day, 0, GETDATE()), 0);
"@
}

Describe 'Get-CheckSql' {
    It 'Should hold the fifteen named statements in their order' {
        @($script:set.Keys) | Should -Be @('server', 'backup', 'database', 'owner', 'updatelog', 'server_groups', 'database_groups',
            'abel_elsewhere', 'updates', 'size', 'config', 'appointments', 'providers', 'dentists', 'codes')
    }

    It 'Should give the same texts on every call' {
        $again = InModuleScope Check { Get-CheckSql }
        foreach ($name in $script:set.Keys) { $again[$name] | Should -BeExactly $script:set[$name] }
    }

    It 'Should send <name> as one read-only SELECT' -ForEach $statements {
        Assert-ReadOnlySelect (Get-TestStatement $name)
    }

    It 'Should let no value of AbelDent''s tables out of <name>, and bound every read of dbo.apt and dbo.tdi by its date' -ForEach $statements {
        $walk = Get-SqlPrivacyProblems (Get-TestStatement $name)
        $walk.problems | Should -BeNullOrEmpty
    }

    It 'Should read AbelDent''s tables only in the statements that count them or read its version log' {
        $reading = @($script:set.Keys | Where-Object { @((Get-SqlPrivacyProblems $script:set[$_]).reads).Count -gt 0 })
        $reading | Should -Be @('updatelog', 'updates', 'appointments', 'providers', 'dentists', 'codes')
        @((Get-SqlPrivacyProblems $script:set['dentists']).reads) | Should -Be @('dbo.apt', 'dbo.dnt')
    }

    It 'Should write <name> in the grammar of SQL Server 2008' -ForEach $statements {
        Get-SqlGrammarProblems (Get-TestStatement $name) $script:catalog | Should -BeNullOrEmpty
    }

    It 'Should name in <name> only catalog objects, columns, functions and properties of SQL Server 2008' -ForEach $statements {
        Get-SqlCatalogProblems (Get-TestStatement $name) $script:catalog | Should -BeNullOrEmpty
    }

    It 'Should embed the guard''s lists quoted, so a name stays one literal' {
        $script:set['server_groups'] | Should -BeLike "*r.name IN (N'sysadmin',N'securityadmin')*"
        $script:set['database_groups'] | Should -BeLike "*s.name NOT IN (N'BUILTIN\Users',N'db_datareader',N'db_datawriter')*"
        $script:set['codes'] | Should -BeLike "*(0,N'02142',N'2142'),(1,N'02144',N'2144'),(2,N'12111',N'12111'),*(5,N'01202',N'1202')*"
    }
}

Describe 'The privacy walk' {
    It 'Should pass the planted statement it starts from' {
        (Get-SqlPrivacyProblems $script:goodCount).problems | Should -BeNullOrEmpty
    }

    It 'Should fail on <case>' -ForEach @(
        @{ case = 'a selected patient column'; find = 'COUNT(*) AS n'; put = 'p.plname AS n'; extra = 'JOIN dbo.tdi AS p ON p.ipid = a.apid AND p.idate >= GETDATE() AND p.idate < GETDATE()' }
        @{ case = 'a patient column of apt'; find = 'COUNT(*) AS n'; put = 'a.apid AS n'; extra = '' }
        @{ case = 'MAX of a patient name'; find = 'COUNT(*) AS n'; put = 'MAX(a.plname) AS n'; extra = '' }
        @{ case = 'a raw appointment date'; find = 'COUNT(*) AS n'; put = 'DATEDIFF(day, 0, a.adate) AS n'; extra = '' }
        @{ case = 'every column'; find = 'COUNT(*) AS n'; put = 'a.*'; extra = '' }
        @{ case = 'a missing lower date bound'; find = 'a.adate >= DATEADD(day, -84, DATEADD(day, DATEDIFF(day, 0, GETDATE()), 0)) AND '; put = ''; extra = '' }
        @{ case = 'a missing upper date bound'; find = ' AND a.adate < DATEADD(day, DATEDIFF(day, 0, GETDATE()), 0)'; put = ''; extra = '' }
        @{ case = 'a bound only on one side of an OR'; find = ' AND a.adate < '; put = ' OR a.adate < '; extra = '' }
        @{ case = 'a bound made from another column'; find = 'a.adate < DATEADD(day, DATEDIFF(day, 0, GETDATE()), 0)'; put = 'a.adate < a.adate'; extra = '' }
        @{ case = 'a status returned without its class test'; find = 'COUNT(*) AS n'; put = "CASE WHEN a.astatus <> N'' THEN a.astatus ELSE N'other' END AS n"; extra = '' }
        @{ case = 'a status class that lets three characters through'; find = 'COUNT(*) AS n'; put = "CASE WHEN a.astatus COLLATE Latin1_General_BIN2 LIKE N'[A-Za-z0-9][A-Za-z0-9][A-Za-z0-9]' THEN a.astatus END AS n"; extra = '' }
        @{ case = 'a status class tested case-insensitively'; find = 'COUNT(*) AS n'; put = "CASE WHEN a.astatus LIKE N'[A-Za-z0-9]' THEN a.astatus END AS n"; extra = '' }
    ) {
        $text = $script:goodCount.Replace($find, $put)
        if ($extra) { $text = $text.Replace('FROM dbo.apt AS a', 'FROM dbo.apt AS a ' + $extra) }
        $text | Should -Not -BeExactly $script:goodCount
        (Get-SqlPrivacyProblems $text).problems | Should -Not -BeNullOrEmpty
    }

    It 'Should fail on <case>, as every table outside sys, INFORMATION_SCHEMA and msdb is the practice''s' -ForEach @(
        @{ case = 'a patient column of pat'; text = 'SELECT p.plname FROM dbo.pat AS p;'; problem = 'the column dbo.pat.plname reaches the output' }
        @{ case = 'a column of trn'; text = 'SELECT t.tamount AS n FROM dbo.trn AS t;'; problem = 'the column dbo.trn.tamount reaches the output' }
        @{ case = 'a per-row CASE over a patient column'; text = "SELECT CASE WHEN p.plname LIKE N'A%' THEN 1 ELSE 0 END AS n FROM dbo.pat AS p;"; problem = 'the column dbo.pat.plname reaches the output' }
        @{ case = 'a per-row week of each appointment'; text = 'SELECT DATEADD(day, DATEDIFF(day, 0, a.adate) / 7 * 7, 0) AS n FROM dbo.apt AS a WHERE a.adate >= DATEADD(day, -84, GETDATE()) AND a.adate < GETDATE();'; problem = 'a per-row value of the column dbo.apt.adate reaches the output' }
        @{ case = 'pat named without its schema'; text = 'SELECT p.plname AS n FROM pat AS p;'; problem = 'the column dbo.pat.plname reaches the output' }
        @{ case = 'pat named with its database'; text = 'SELECT p.plname AS n FROM Abel.dbo.pat AS p;'; problem = 'the column dbo.pat.plname reaches the output' }
        @{ case = 'pat named through a linked server'; text = 'SELECT p.plname AS n FROM srv.msdb.dbo.pat AS p;'; problem = 'the column dbo.pat.plname reaches the output' }
        @{ case = 'pat read inside a common table expression'; text = 'WITH x AS (SELECT p.plname FROM dbo.pat AS p) SELECT COUNT(*) AS n FROM x;'; problem = 'the column dbo.pat.plname reaches the output' }
        @{ case = 'a table function of the practice database'; text = 'SELECT f.plname AS n FROM dbo.PatientList() AS f;'; problem = 'the column dbo.patientlist.plname reaches the output' }
        @{ case = 'an unbounded read of apt named without its schema'; text = 'SELECT COUNT(*) AS n FROM apt AS a;'; problem = 'a read of dbo.apt without both bounds on adate' }
        @{ case = 'an unbounded read of apt named with its database'; text = 'SELECT COUNT(*) AS n FROM Abel.dbo.apt AS a;'; problem = 'a read of dbo.apt without both bounds on adate' }
        @{ case = 'a version log column other than its versions, dates and states'; text = 'SELECT TOP (10) u.UpdateUser AS n FROM dbo.UpdateLog AS u;'; problem = 'the column dbo.updatelog.updateuser reaches the output' }
        @{ case = 'the version log read without TOP'; text = 'SELECT u.UpdateVersion AS n FROM dbo.UpdateLog AS u;'; problem = 'a read of dbo.updatelog without TOP (10) or less' }
        @{ case = 'the version log read eleven rows'; text = 'SELECT TOP (11) u.UpdateVersion AS n FROM dbo.UpdateLog AS u;'; problem = 'a read of dbo.updatelog without TOP (10) or less' }
    ) {
        Assert-ReadOnlySelect $text
        (Get-SqlPrivacyProblems $text).problems | Should -Contain $problem
    }

    It 'Should pass <case>' -ForEach @(
        @{ case = 'a count over a CASE on a patient column'; text = "SELECT COUNT(CASE WHEN p.plname LIKE N'A%' THEN 1 END) AS n FROM dbo.pat AS p;" }
        @{ case = 'a catalog view of the practice database and msdb''s history'; text = 'SELECT o.name, s.database_name FROM Abel.sys.objects AS o JOIN msdb.dbo.backupset AS s ON s.database_name = o.name;' }
        @{ case = 'a common table expression of counts'; text = 'WITH x AS (SELECT COUNT(*) AS n FROM dbo.pat AS p) SELECT x.n FROM x;' }
    ) {
        (Get-SqlPrivacyProblems $text).problems | Should -BeNullOrEmpty
    }

    It 'Should refuse a plant of <kind>: <case>' -ForEach $plants.refused {
        $found = Get-TestProofProblems $text
        @($found | Where-Object { $_ -like $problem }) | Should -Not -BeNullOrEmpty -Because ($found -join '; ')
    }

    It 'Should take <case>' -ForEach $plants.taken {
        Get-TestProofProblems $text | Should -BeNullOrEmpty
    }

    It 'Should fail on <case> in <statement>, planted into the statement as sent' -ForEach @(
        @{ case = 'the weekday kept apart from its group'; statement = 'appointments'; find = 'GROUP BY DATEDIFF(day, 0, a.adate) % 7'; put = 'GROUP BY DATEDIFF(day, 0, a.adate) % 7, a.apid'; problem = 'a per-row value of the column dbo.apt.adate reaches the output' }
        @{ case = 'the week and the weekday added into a date'; statement = 'appointments'; find = 'CAST(DATEDIFF(day, 0, a.adate) % 7 AS nvarchar(16))'; put = 'CAST(DATEDIFF(day, 0, a.adate) / 7 * 7 + DATEDIFF(day, 0, a.adate) % 7 AS nvarchar(16))'; problem = 'the column dbo.apt.adate reaches the output' }
        @{ case = 'a status class whose LIKE tests the patient'; statement = 'appointments'; find = "WHEN LTRIM(RTRIM(ISNULL(a.astatus, N''))) COLLATE Latin1_General_BIN2 LIKE N'[A-Za-z0-9]' OR"; put = "WHEN LTRIM(RTRIM(ISNULL(a.apid, N''))) COLLATE Latin1_General_BIN2 LIKE N'[A-Za-z0-9]' OR"; problem = 'the column dbo.apt.* reaches the output' }
        @{ case = 'a twelve-week read made a year wide'; statement = 'providers'; find = 'a.adate >= DATEADD(day, -84,'; put = 'a.adate >= DATEADD(day, -365,'; problem = 'a read of dbo.apt over more than 84 days*' }
        @{ case = 'the next fourteen days made thirty'; statement = 'appointments'; find = 'a.adate < DATEADD(day, 14,'; put = 'a.adate < DATEADD(day, 30,'; problem = 'a read of dbo.apt over more than 84 days*' }
        @{ case = 'a ledger read with its lower bound in a CASE'; statement = 'codes'; find = 'AND t.idate >= DATEADD(day, -84, DATEADD(day, DATEDIFF(day, 0, GETDATE()), 0))'; put = 'AND 1 = CASE WHEN t.idate >= DATEADD(day, -84, DATEADD(day, DATEDIFF(day, 0, GETDATE()), 0)) THEN 1 ELSE 1 END'; problem = 'a read of dbo.tdi without both bounds on idate' }
        @{ case = 'the ledger kept whole by the join its bounds stand in'; statement = 'codes'; find = 'LEFT JOIN dbo.tdi AS t'; put = 'RIGHT JOIN dbo.tdi AS t'; problem = 'a read of dbo.tdi without both bounds on idate' }
        @{ case = 'the version log filtered by the patients'; statement = 'updates'; find = 'FROM dbo.UpdateLog AS u'; put = 'FROM dbo.UpdateLog AS u WHERE EXISTS (SELECT 1 FROM dbo.pat AS p WHERE p.pid = u.LogId)'; problem = 'rows chosen by the column dbo.pat.pid*' }
    ) {
        $text = $script:set[$statement].Replace($find, $put)
        $text | Should -Not -BeExactly $script:set[$statement]
        $found = Get-TestProofProblems $text
        @($found | Where-Object { $_ -like $problem }) | Should -Not -BeNullOrEmpty -Because ($found -join '; ')
    }

    It 'Should fail on a read of dbo.tdi without its date, as the codes statement would be without it' {
        $text = $script:set['codes'].Replace("AND t.idate >= DATEADD(day, -84, DATEADD(day, DATEDIFF(day, 0, GETDATE()), 0)) AND t.idate < DATEADD(day, DATEDIFF(day, 0, GETDATE()), 0)", '')
        $text | Should -Not -BeExactly $script:set['codes']
        (Get-SqlPrivacyProblems $text).problems | Should -Not -BeNullOrEmpty
    }
}

Describe 'The catalog walk' {
    It 'Should fail on a planted <case>' -ForEach @(
        @{ case = 'misspelled column'; find = 'd.user_access_desc AS'; put = 'd.user_acess_desc AS'; statement = 'database' }
        @{ case = 'misspelled view'; find = 'sys.login_token'; put = 'sys.login_tokens'; statement = 'server_groups' }
        @{ case = 'misspelled server property'; find = "SERVERPROPERTY('IsIntegratedSecurityOnly')"; put = "SERVERPROPERTY('IsIntegratedSecurity')"; statement = 'server' }
        @{ case = 'misspelled function'; find = 'SUSER_SID()'; put = 'SUSER_ID()'; statement = 'server_groups' }
        @{ case = 'column newer than SQL Server 2008'; find = 'd.is_read_only AS'; put = 'd.is_ledger_on AS'; statement = 'database' }
        @{ case = 'unqualified column of a catalog view'; find = 'WHERE c.name ='; put = 'WHERE name ='; statement = 'config' }
    ) {
        $text = $script:set[$statement].Replace($find, $put)
        $text | Should -Not -BeExactly $script:set[$statement]
        Get-SqlCatalogProblems $text $script:catalog | Should -Not -BeNullOrEmpty
    }

    It 'Should fail on <case> planted in <statement>, which only a later SQL Server takes' -ForEach @(
        @{ case = 'IIF'; statement = 'server'; find = "CASE WHEN USER_NAME() = N'dbo' THEN 1 ELSE 0 END"; put = "IIF(USER_NAME() = N'dbo', 1, 0)"; problem = 'does not parse as SQL Server 2008 (TSql100Parser)*' }
        @{ case = 'TRY_CAST'; statement = 'server'; find = "CAST(SERVERPROPERTY('IsIntegratedSecurityOnly') AS int)"; put = "TRY_CAST(SERVERPROPERTY('IsIntegratedSecurityOnly') AS int)"; problem = 'does not parse as SQL Server 2008 (TSql100Parser)*' }
        @{ case = 'TRY_CONVERT'; statement = 'backup'; find = 'CONVERT(nvarchar(10), DATEADD(hour, -12, s.backup_start_date), 120)'; put = 'TRY_CONVERT(nvarchar(10), DATEADD(hour, -12, s.backup_start_date), 120)'; problem = 'function TRY_CONVERT is not in the reference data' }
        @{ case = 'TRY_PARSE'; statement = 'database'; find = 'CAST(d.is_read_only AS int)'; put = "TRY_PARSE(d.name AS int USING 'en-US')"; problem = 'does not parse as SQL Server 2008 (TSql100Parser)*' }
        @{ case = 'AT TIME ZONE'; statement = 'backup'; find = 's.backup_start_date AS started'; put = "s.backup_start_date AT TIME ZONE 'UTC' AS started"; problem = 'does not parse as SQL Server 2008 (TSql100Parser)*' }
        @{ case = 'OFFSET/FETCH'; statement = 'config'; find = "N'max server memory (MB)';"; put = "N'max server memory (MB)' ORDER BY c.name OFFSET 0 ROWS FETCH NEXT 1 ROWS ONLY;"; problem = 'does not parse as SQL Server 2008 (TSql100Parser)*' }
        @{ case = 'a window frame (ROWS BETWEEN)'; statement = 'backup'; find = 'MAX(b.run_minutes) OVER (PARTITION BY b.backup_type, b.night)'; put = 'MAX(b.run_minutes) OVER (PARTITION BY b.backup_type, b.night ORDER BY b.started ROWS BETWEEN UNBOUNDED PRECEDING AND CURRENT ROW)'; problem = 'does not parse as SQL Server 2008 (TSql100Parser)*' }
        @{ case = 'an ordered window of an aggregate'; statement = 'backup'; find = 'MAX(b.run_minutes) OVER (PARTITION BY b.backup_type, b.night)'; put = 'MAX(b.run_minutes) OVER (PARTITION BY b.backup_type, b.night ORDER BY b.started)'; problem = 'function MAX with ORDER BY in its OVER clause is newer than SQL Server 10.0' }
        @{ case = 'a built-in table function (STRING_SPLIT)'; statement = 'config'; find = 'FROM sys.configurations AS c'; put = "FROM sys.configurations AS c CROSS APPLY STRING_SPLIT(c.name, N' ') AS w"; problem = 'function STRING_SPLIT is not in the reference data' }
        @{ case = 'a catalog table function'; statement = 'config'; find = 'FROM sys.configurations AS c'; put = 'FROM sys.configurations AS c CROSS APPLY sys.dm_exec_cursors(0) AS w'; problem = 'catalog object sys.dm_exec_cursors is not in the reference data' }
    ) {
        $text = $script:set[$statement].Replace($find, $put)
        $text | Should -Not -BeExactly $script:set[$statement]
        Assert-ReadOnlySelect $text
        @(Get-SqlCatalogProblems $text $script:catalog | Where-Object { $_ -like $problem }) | Should -Not -BeNullOrEmpty
    }

    It 'Should fail on a name the reference data lists as newer than the oldest SQL Server' {
        $newer = $script:catalog | ConvertTo-Json -Depth 10 | ConvertFrom-Json
        $newer.objects.'sys.databases'.columns.state_desc = '13.0'
        $newer.server_properties.Edition.since = '12.0'
        $problems = Get-SqlCatalogProblems $script:set['database'] $newer
        $problems | Should -Contain 'column sys.databases.state_desc is newer than SQL Server 10.0'
        $problems = Get-SqlCatalogProblems $script:set['server'] $newer
        $problems | Should -Contain 'server property Edition is newer than SQL Server 10.0'
    }

    It 'Should take a property the server answers with NULL when older, and only that' {
        $strict = $script:catalog | ConvertTo-Json -Depth 10 | ConvertFrom-Json
        $strict.server_properties.ProductUpdateLevel.null_before = $false
        $problems = Get-SqlCatalogProblems $script:set['server'] $strict
        $problems | Should -Contain 'server property ProductUpdateLevel is newer than SQL Server 10.0'
    }

    It 'Should give every entry of the reference data its version and its reference page' {
        foreach ($section in @($script:catalog.objects, $script:catalog.functions, $script:catalog.server_properties, $script:catalog.types, $script:catalog.collations)) {
            foreach ($p in $section.PSObject.Properties) {
                [version]$p.Value.since | Should -BeOfType [version]
                $p.Value.page | Should -Match '^https://learn\.microsoft\.com/en-us/sql/'
            }
        }
    }
}

Describe 'ConvertTo-CheckSqlList' {
    It 'Should quote <case>' -ForEach @(
        @{ case = 'names as Unicode literals joined by commas'; texts = @('sysadmin', 'securityadmin'); expected = "N'sysadmin',N'securityadmin'" }
        @{ case = 'a single quote doubled, so the item stays one literal'; texts = @("O'Brien", 'x'); expected = "N'O''Brien',N'x'" }
        @{ case = 'a backslash as it is'; texts = @('BUILTIN\Users'); expected = "N'BUILTIN\Users'" }
    ) {
        InModuleScope Check -Parameters @{ texts = $texts } { param($texts) ConvertTo-CheckSqlList $texts } | Should -BeExactly $expected
    }
}

Describe 'Get-CheckProcedureCodes and Get-CheckShortCode' {
    It 'Should list the six codes in order with their services' {
        $codes = InModuleScope Check { Get-CheckProcedureCodes }
        @($codes | ForEach-Object { $_.service + '=' + $_.code }) | Should -Be @('bitewings=02142', 'bitewings=02144', 'fluoride=12111', 'fluoride=12112', 'fluoride=12113', 'recall exam=01202')
    }

    It 'Should shorten <code> to <short>' -ForEach @(
        @{ code = '02142'; short = '2142' }
        @{ code = '01202'; short = '1202' }
        @{ code = '12111'; short = '12111' }
        @{ code = '0214'; short = '0214' }
        @{ code = '002142'; short = '002142' }
    ) {
        InModuleScope Check -Parameters @{ code = $code } { param($code) Get-CheckShortCode $code } | Should -BeExactly $short
    }
}

Describe 'Get-CheckSchemaSql' {
    It 'Should list one row per requirement with its ordinal, in order' {
        $sql = InModuleScope Check {
            Get-CheckSchemaSql @(
                [pscustomobject]@{ schema = 'dbo'; object = 'apt'; column = 'adate'; query_ids = @('01') }
                [pscustomobject]@{ schema = 'dbo'; object = 'AllInsuranceInfoView'; column = 'insSupportsCOB'; query_ids = @('03') }
            )
        }
        $sql | Should -BeLike "*(VALUES (0,N'dbo',N'apt',N'adate'),(1,N'dbo',N'AllInsuranceInfoView',N'insSupportsCOB')) AS r*"
        Assert-ReadOnlySelect $sql
    }

    It 'Should refuse <case> before building any text' -ForEach @(
        @{ case = 'an empty list'; column = $null }
        @{ case = 'a name with a space'; column = 'a date' }
        @{ case = 'a name with a bracket'; column = 'adate]' }
        @{ case = 'a name with a quote'; column = "adate'" }
        @{ case = 'a name starting with a digit'; column = '1adate' }
        @{ case = 'a name of 129 characters'; column = 'a' * 129 }
        @{ case = 'a non-ASCII letter'; column = 'ad' + [char]0x00E9 }
        @{ case = 'a Kelvin sign, which a case-insensitive class lets through'; column = 'ad' + [char]0x212A }
    ) {
        $list = @()
        if ($null -ne $column) { $list = @([pscustomobject]@{ schema = 'dbo'; object = 'apt'; column = $column; query_ids = @('01') }) }
        { InModuleScope Check -Parameters @{ list = $list } { param($list) Get-CheckSchemaSql $list } } | Should -Throw 'The column requirements are invalid.'
    }

    It 'Should take a name of 128 characters' {
        $list = @([pscustomobject]@{ schema = 'dbo'; object = '_' + ('x' * 127); column = 'adate'; query_ids = @('01') })
        { InModuleScope Check -Parameters @{ list = $list } { param($list) Get-CheckSchemaSql $list } } | Should -Not -Throw
    }
}
