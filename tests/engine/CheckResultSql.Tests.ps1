# The answer's SQL Server areas: finding AbelDent's SQL Server and signing in, and what this
# account reads there (version, database state, broad groups, columns).
BeforeAll {
    $projectRoot = Split-Path -Parent (Split-Path -Parent $PSScriptRoot)
    Import-Module (Join-Path $projectRoot 'assets/Managed.psm1') -Force -DisableNameChecking -Global
    Import-Module (Join-Path $projectRoot 'assets/Check.psm1') -Force
    . (Join-Path $PSScriptRoot 'CheckResult.Helpers.ps1')
    $null = Add-CheckResultStandIns
    Set-CheckResultDoubles

    function New-TestNotFound {
        # No instance chosen and none holds Abel: the target is the first instance with TCP/IP on.
        param([object[]]$Instances, [string]$Signin = 'cannot_grant', $Search = $null, [hashtable]$Ports = @{})
        $facts = New-CheckTestFacts
        $facts.findings.value.instances = $Instances
        $facts.findings.value.chosen = $null
        $facts.findings.value.choice_reason = 'none'
        $facts.findings.value.signin = $Signin
        $facts.ports.Clear()
        foreach ($name in $Ports.Keys) { $facts.ports[$name] = $Ports[$name] }
        $open = @($Instances | Where-Object { $_.tcp -ceq 'on' })
        $target = $null
        if ($open.Count -gt 0) { $target = [pscustomobject]@{ name = $open[0].name; port = 1433; database = 'master'; abel = $false } }
        if ($null -eq $Search) { $Search = New-CheckTestRead @{ names = @(); skipped = 0; only = ''; setup_name = $false } }
        $null = Set-CheckTestSql $facts @{
            target = $target; database = New-CheckTestUnread 'no_database'; database_groups = New-CheckTestUnread 'no_database'
            columns = New-CheckTestUnread 'no_database'; abel_elsewhere = $Search
        }
        if ($null -eq $target) { $facts.sql.signin = New-CheckTestUnread 'not_signed_in' }
        return $facts
    }

    function Get-TestAnswer {
        # Items as state:id, then unread entries as id=code, then staff steps.
        param($Result, [switch]$All)
        $items = @($Result.items | Where-Object { $All -or $_.id -cnotlike 'unread-*' } | ForEach-Object { $_.state + ':' + $_.id })
        $unread = @($Result.unread | ForEach-Object { $_.id + '=' + $_.code })
        return @($items + $unread + @($Result.staff))
    }
}

Describe 'Get-CheckSigninWords' {
    It 'Should give "<words>" for <code>' -ForEach @(
        @{ code = 'sql_error=18456'; words = 'SQL Server has no login for it, or its login is off' }
        @{ code = 'sql_error=18452'; words = 'SQL Server does not trust its domain' }
        @{ code = 'sql_error=4060'; words = 'it cannot open the database' }
        @{ code = 'sql_error=-2'; words = 'SQL Server did not answer in time' }
        @{ code = 'sql_error=10061'; words = 'SQL Server did not answer on its TCP port' }
        @{ code = 'sql_error=40'; words = 'SQL Server did not answer on its TCP port' }
        @{ code = 'sql_error=4'; words = 'Setup could not sign in' }
        @{ code = 'error=Win32Exception'; words = 'Setup could not sign in' }
        @{ code = ''; words = 'Setup could not sign in' }
    ) {
        InModuleScope Check -Parameters @{ code = $code } { param($code) Get-CheckSigninWords $code } | Should -BeExactly $words
    }
}

Describe 'Finding AbelDent''s SQL Server' {
    It 'Should answer <expected> for <case>' -ForEach @(
        @{ case = 'no SQL Server at all'; instances = @(); signin = 'not_checked'
            expected = @('red:sql-here') }
        @{ case = 'one open instance signed in, nothing found elsewhere'; instances = @('A|on|checked'); signin = 'cannot_grant'
            expected = @('red:database', 'amber:grant') }
        @{ case = 'two open instances signed in, nothing found elsewhere'; instances = @('A|on|checked', 'B|on|checked'); signin = 'may_grant'
            expected = @('database=other_instances') }
        @{ case = 'one open signed in and one open not signed in'; instances = @('A|on|checked', 'B|on|not_checked'); signin = 'may_grant'
            expected = @('database=not_all_signed_in') }
        @{ case = 'one open signed in and one closed with TCP/IP off'; instances = @('A|on|checked', 'B|off'); signin = 'may_grant'
            ports = @{ B = [pscustomobject]@{ kind = 'off'; port = 0 } }; expected = @('amber:tcp-B') }
        @{ case = 'one closed whose port is set on single addresses'; instances = @('A|on|checked', 'B|off'); signin = 'may_grant'
            ports = @{ B = [pscustomobject]@{ kind = 'per_ip'; port = 0 } }; expected = @('amber:tcp-B') }
        @{ case = 'one closed whose keys could not be read'; instances = @('A|on|checked', 'B|off'); signin = 'may_grant'
            ports = @{ B = [pscustomobject]@{ kind = 'unread'; port = 0; code = 'error=SecurityException' } }; expected = @('tcp-B=error=SecurityException') }
        @{ case = 'instances with TCP/IP off only'; instances = @('A|off', 'B|off'); signin = 'not_checked'
            expected = @('amber:tcp-A', 'amber:tcp-B') }
        @{ case = 'one open not signed in and one closed'; instances = @('A|on|not_checked', 'B|off'); signin = 'not_checked'
            expected = @('amber:signin') }
    ) {
        $records = @($instances | ForEach-Object {
                $parts = $_ -split '\|'
                if ($parts[1] -ceq 'on') { New-CheckTestInstance $parts[0] -Probe $parts[2] -Abel $false }
                else { New-CheckTestInstance $parts[0] -Tcp 'off' }
            })
        if ($null -eq $ports) { $ports = @{} }
        $facts = New-TestNotFound -Instances $records -Signin $signin -Ports $ports
        $result = Get-CheckTestResult $facts
        Get-TestAnswer $result | Should -Be $expected
    }

    Context 'When the words of the items are read' {
        It 'Should word the red database item and an IPAll port' {
            $facts = New-TestNotFound -Instances @((New-CheckTestInstance 'A' -Abel $false)) -Signin 'may_grant'
            (Get-CheckTestResult $facts).reds[0].what | Should -BeExactly "SQL Server is here, but no instance holds AbelDent's database"
            $facts = New-TestNotFound -Instances @((New-CheckTestInstance 'A' -Abel $false), (New-CheckTestInstance 'DENTAL' -Tcp 'off')) `
                -Signin 'may_grant' -Ports @{ DENTAL = [pscustomobject]@{ kind = 'per_ip'; port = 0 } }
            (Get-CheckTestResult $facts).ambers[0].what | Should -BeExactly 'SQL Server DENTAL has TCP/IP on with its port set on single addresses only (IPAll is empty), which Setup does not read. Set the port under IPAll in SQL Server Configuration Manager, then restart SQL Server after hours (the restart stops AbelDent)'
        }

        It 'Should name the target and the cause of a failed sign-in with its code' {
            $facts = New-TestNotFound -Instances @((New-CheckTestInstance 'CLINIC' -Probe 'not_checked' -Abel $false), (New-CheckTestInstance 'B' -Tcp 'off')) -Signin 'not_checked'
            $facts.sql.signin = New-CheckTestUnread 'sql_error=18456'
            $item = (Get-CheckTestResult $facts).ambers[0]
            $item.what | Should -BeExactly 'DENTALSRV\Administrator could not sign in to SQL Server CLINIC (SQL Server has no login for it, or its login is off, sql_error=18456). Give this account a SQL Server login, or have a SQL Server administrator run Setup'
            $item.plain | Should -BeExactly 'give this account a SQL Server login, or have a SQL Server administrator run Setup (this account could not sign in to SQL Server)'
        }

        It 'Should show the first five of seven names found elsewhere and count the rest' {
            $search = New-CheckTestRead @{ names = @('D1', 'D2', 'D3', 'D4', 'D5', 'D6', 'D7'); skipped = 0; only = ''; setup_name = $false }
            $facts = New-TestNotFound -Instances @((New-CheckTestInstance 'A' -Abel $false)) -Signin 'may_grant' -Search $search
            $item = (Get-CheckTestResult $facts).ambers[0]
            $item.who | Should -BeExactly 'Clinic IT or AbelDent support'
            $item.what | Should -BeExactly "more than one database on SQL Server A holds AbelDent's tables (D1, D2, D3, D4, D5 and 2 more). Tell Kavori which one AbelDent uses: the check read none of them"
        }

        It 'Should give the reasons one name found elsewhere is not read as AbelDent''s' {
            $search = New-CheckTestRead @{ names = @('ClinicData'); skipped = 1; only = ''; setup_name = $false }
            $facts = New-TestNotFound -Instances @((New-CheckTestInstance 'A' -Abel $false), (New-CheckTestInstance 'B' -Abel $false)) -Signin 'may_grant' -Search $search
            $result = Get-CheckTestResult $facts
            Get-TestAnswer $result | Should -Be @('amber:database')
            $result.ambers[0].what | Should -BeExactly "one database on SQL Server A holds AbelDent's tables under another name (ClinicData), but SQL Server has other instances here the check did not search, and SQL Server A has 1 database the check did not look inside (offline, or closing automatically). Tell Kavori which instance and database AbelDent uses: the check read none of it"
        }

        It 'Should ask for the name when nothing was found but databases were skipped' {
            $search = New-CheckTestRead @{ names = @(); skipped = 2; only = ''; setup_name = $false }
            $facts = New-TestNotFound -Instances @((New-CheckTestInstance 'A' -Abel $false)) -Signin 'may_grant' -Search $search
            (Get-CheckTestResult $facts).ambers[0].what | Should -BeExactly "no database named Abel was found, and 2 databases on SQL Server A are offline or close automatically, so the check did not look inside them. Tell Kavori the name of AbelDent's database"
        }
    }

    Context 'When one database holds AbelDent''s tables under another name and the search saw every database' {
        It 'Should give <expected> for the name <name>' -ForEach @(
            @{ name = 'ClinicData'; setup = $true; expected = @("type AbelDent's database name (ClinicData) under Change these") }
            @{ name = 'Clinic.Data'; setup = $false; expected = @('amber:database-name') }
        ) {
            $search = New-CheckTestRead @{ names = @($name); skipped = 0; only = $name; setup_name = $setup }
            $facts = New-TestNotFound -Instances @((New-CheckTestInstance 'A' -Abel $false)) -Signin 'may_grant' -Search $search
            $result = Get-CheckTestResult $facts
            Get-TestAnswer $result | Should -Be $expected
            if ($setup) {
                $result.install | Should -BeExactly 'green'
                $result.staff_plain | Should -Be @("type AbelDent's database name under Change these (INSTALL below gives it)")
            }
        }
    }

    Context 'When two instances hold a database named Abel and none is chosen' {
        It 'Should ask staff and clinic IT which instance, and leave the several-instances code out of the summary' {
            $facts = New-CheckTestFacts
            $facts.findings.value.instances = @((New-CheckTestInstance 'ABEL1'), (New-CheckTestInstance 'ABEL2'))
            $facts.findings.value.chosen = $null
            $facts.findings.value.choice_reason = 'several'
            $several = New-CheckTestUnread 'several_instances'
            $sql = $facts.sql
            foreach ($field in @('signin', 'server', 'backup', 'database', 'owner', 'server_groups', 'database_groups', 'abel_elsewhere', 'columns', 'size', 'appointments')) { $sql.$field = $several }
            $sql.target = $null
            $result = Get-CheckTestResult $facts
            Get-TestAnswer $result -All | Should -Be @('amber:instance', 'instance=several_instances',
                'choose the SQL Server instance AbelDent uses (more than one holds a database named Abel)')
            $result.ambers[0].what | Should -BeExactly "more than one SQL Server instance here holds a database named Abel (ABEL1, ABEL2). Tell Kavori which one AbelDent uses: the check read neither one's settings, so this answer is not about the database yet"
        }
    }

    Context 'When Setup''s findings say more' {
        It 'Should report Setup''s detection not read and nothing else of it' {
            $facts = New-CheckTestFacts
            $facts.findings = New-CheckTestUnread 'error=InvalidDataException'
            Get-TestAnswer (Get-CheckTestResult $facts) | Should -Be @('sql-detect=error=InvalidDataException')
        }

        It 'Should ask staff for the time zone, naming Windows'' zone when known' {
            $facts = New-CheckTestFacts
            $facts.findings.value.zone = $null
            $facts.findings.value.windows_zone = "GMT Standard`tTime"
            $facts.findings.value.leftover = $true
            $result = Get-CheckTestResult $facts
            $result.staff | Should -Be @("choose the clinic's time zone (Windows' zone is GMT Standard?Time)")
            $result.staff_plain | Should -Be @("choose the clinic's time zone")
            Get-TestAnswer $result | Should -Be @('amber:leftover', "choose the clinic's time zone (Windows' zone is GMT Standard?Time)")
        }
    }
}

Describe 'The SQL Server answers read as this account' {
    It 'Should never answer green when the run has no SQL reading record' {
        $facts = New-CheckTestFacts
        $facts.sql = $null
        $result = Get-CheckTestResult $facts
        Get-TestAnswer $result | Should -Be @('sql=error=unknown')
        $result.install | Should -BeExactly 'amber'
        $result.writeback.items[0] | Should -BeExactly 'Kavori reviews: the SQL Server version and level could not be read (error=unknown)'
        $result.plan[0] | Should -BeExactly 'Backup: not read (error=unknown); clinic IT confirms when the nightly backup runs.'
    }

    It 'Should give an unread catalog when Setup signed in and the check did not' {
        $facts = New-CheckTestFacts
        $facts.sql.signin = New-CheckTestUnread 'sql_error=-2'
        Get-TestAnswer (Get-CheckTestResult $facts) | Should -Be @('sql=sql_error=-2')
    }

    It 'Should ask Kavori to confirm TLS 1.2 below the floor of SQL Server 2014' {
        $facts = New-CheckTestFacts
        $facts.sql.server = New-CheckTestRead @{ version = '12.0.2000.8'; major = 12; is_sysadmin = 1 }
        $item = (Get-CheckTestResult $facts).ambers[0]
        $item.id | Should -BeExactly 'sql-tls'
        $item.what | Should -BeExactly "confirm that this exact SQL Server build (12.0.2000.8) supports TLS 1.2, which Kavori's service needs to connect to it: SQL Server 2014 Service Pack 1 CU5 (12.0.4439) or later has it, and some earlier updates do too"
    }

    It 'Should give a read-only database open to restricted users both reasons and steps, in order' {
        $facts = New-CheckTestFacts
        $facts.sql.database = New-CheckTestRead @{ name = 'Abel'; state_desc = 'ONLINE'; user_access = 'RESTRICTED_USER'; read_only = 1; level = 100 }
        $item = (Get-CheckTestResult $facts).ambers[0]
        $item.what | Should -BeExactly "the database Abel is ONLINE, RESTRICTED_USER, read-only: Kavori's service cannot read it until it is open to every user; Setup cannot give Kavori's account its read-only access in it until it is writable"
        $item.plain | Should -BeExactly "open AbelDent's database to every user; Kavori's service cannot read it until then; make AbelDent's database writable; Setup cannot give Kavori its read-only access until then"
    }

    It 'Should word a missing payments column as an amber item with its count' {
        $facts = New-CheckTestFacts
        $facts.sql.columns = New-CheckTestRead @{ eligibility = @(); payments = @('dbo.trn.tpamt'); advisory = @('dbo.dnt.did') }
        $item = (Get-CheckTestResult $facts).ambers[0]
        $item.id | Should -BeExactly 'columns-payments'
        $item.what | Should -BeLike "this AbelDent database lacks 1 column Kavori's payments queries read (such as dbo.trn.tpamt), so pairing stops*"
    }

    Context 'When broad Windows groups hold guarded rights' {
        BeforeAll {
            function New-TestGroups {
                param([object[]]$Broad = @(), [object[]]$Confirm = @(), [object[]]$Unsure = @(), [string[]]$Others = @(),
                    [string[]]$Paths = @('own'), [string[]]$BroadPaths = @())
                return [pscustomobject]@{ broad = $Broad; confirm = $Confirm; others = $Others; paths = $Paths
                    broad_paths = $BroadPaths; members = @(); unsure = $Unsure }
            }
            $script:users = [pscustomobject]@{ group = 'BUILTIN\Users'; scope = 'server'; kind = 'member'; what = 'sysadmin'; fix = "remove BUILTIN\Users from SQL Server's sysadmin role" }
            $script:usersAgain = [pscustomobject]@{ group = 'BUILTIN\Users'; scope = 'server'; kind = 'member'; what = 'sysadmin'; fix = "remove BUILTIN\Users from SQL Server's sysadmin role" }
            $script:everyone = [pscustomobject]@{ group = 'Everyone'; scope = 'database'; kind = 'schema'; what = 'CONTROL'; fix = 'take the schema permission CONTROL away from Everyone' }
            $script:network = [pscustomobject]@{ group = 'NT AUTHORITY\NETWORK'; scope = 'server'; kind = 'member'; what = 'sysadmin'; text = "NT AUTHORITY\NETWORK in SQL Server's sysadmin role" }
        }

        It 'Should give each fix once and name the account when its only ways into sysadmin are broad groups' {
            $facts = New-CheckTestFacts
            $facts.sql.server_groups.findings = New-TestGroups -Broad @($users, $usersAgain) -Paths @('BUILTIN\Users') -BroadPaths @('BUILTIN\Users')
            $facts.sql.database_groups.findings = [pscustomobject]@{ broad = @($everyone); confirm = @(); covered = @(); unsure = @() }
            $item = (Get-CheckTestResult $facts).ambers[0]
            $item.id | Should -BeExactly 'broad'
            $item.order | Should -Be 10
            $item.what | Should -BeExactly "give AbelDent's own accounts, the real administrators and DENTALSRV\Administrator (who will run Setup) their own SQL logins, then remove BUILTIN\Users from SQL Server's sysadmin role; take the schema permission CONTROL away from Everyone. Then have staff open AbelDent and check the night's backup ran"
        }

        It 'Should not name the account that is a sysadmin by its own login too' {
            $facts = New-CheckTestFacts
            $facts.sql.server_groups.findings = New-TestGroups -Broad @($users) -Paths @('own', 'BUILTIN\Users') -BroadPaths @('BUILTIN\Users')
            (Get-CheckTestResult $facts).ambers[0].plain | Should -BeExactly "give AbelDent's own accounts and the real administrators their own SQL Server logins, then take away the SQL Server rights that broad Windows groups hold (INSTALL below names them). Then have staff open AbelDent and check the night's backup ran"
        }

        It 'Should make a confirm group a note that leaves the answer green' {
            $facts = New-CheckTestFacts
            $facts.sql.server_groups.findings = New-TestGroups -Confirm @($network, $network)
            $result = Get-CheckTestResult $facts
            $result.install | Should -BeExactly 'green'
            $result.items[0].state | Should -BeExactly 'note'
            $result.items[0].what | Should -BeExactly "confirm these groups need SQL administrator rights; Kavori's service account is not in them: NT AUTHORITY\NETWORK in SQL Server's sysadmin role"
        }

        It 'Should ask who is in another Windows group in sysadmin' {
            $facts = New-CheckTestFacts
            $facts.sql.server_groups.findings = New-TestGroups -Others @('CLINIC\IT Staff')
            $item = (Get-CheckTestResult $facts).ambers[0]
            $item.id | Should -BeExactly 'group-CLINIC\IT Staff'
            $item.what | Should -BeExactly "who is in CLINIC\IT Staff? It is a Windows group login in SQL Server's sysadmin role, so Kavori needs to know Kavori's service will not be in it"
        }

        It 'Should give this computer''s SID not read when a RID 513 group is unsure' {
            $facts = New-CheckTestFacts
            $facts.machine = New-CheckTestUnread 'error=RuntimeException'
            $facts.sql.server_groups.findings = New-TestGroups -Unsure @([pscustomobject]@{ scope = 'server'; kind = 'member'; what = 'sysadmin' })
            $result = Get-CheckTestResult $facts
            Get-TestAnswer $result | Should -Be @('machine-sid=error=RuntimeException')
            $result.install | Should -BeExactly 'amber'
        }

        It 'Should give <expected> when the database group read is <code>' -ForEach @(
            @{ code = 'no_database'; expected = @() }
            @{ code = 'not_sysadmin'; expected = @('broad-database=not_sysadmin') }
            @{ code = 'sql_error=1222'; expected = @('broad-database=sql_error=1222') }
        ) {
            $facts = New-CheckTestFacts
            $facts.sql.database_groups = New-CheckTestUnread $code
            Get-TestAnswer (Get-CheckTestResult $facts) | Should -Be $expected
        }
    }
}
