# The answer: install items by area, their order, the unread summary and the verdict.
BeforeAll {
    $projectRoot = Split-Path -Parent (Split-Path -Parent $PSScriptRoot)
    Import-Module (Join-Path $projectRoot 'assets/Managed.psm1') -Force -DisableNameChecking -Global
    Import-Module (Join-Path $projectRoot 'assets/Check.psm1') -Force
    . (Join-Path $PSScriptRoot 'CheckResult.Helpers.ps1')
    $null = Add-CheckResultStandIns
    Set-CheckResultDoubles

    function Get-TestIds {
        param($Items)
        return @($Items | ForEach-Object { $_.state + ':' + $_.id })
    }
}

Describe 'Get-CheckVerdict' {
    It 'Should answer <verdict> for items <states>' -ForEach @(
        @{ states = @(); verdict = 'green' }
        @{ states = @('note'); verdict = 'green' }
        @{ states = @('unread'); verdict = 'amber' }
        @{ states = @('note', 'amber'); verdict = 'amber' }
        @{ states = @('amber', 'unread', 'red'); verdict = 'red' }
        @{ states = @('red', 'note'); verdict = 'red' }
        @{ states = @('RED', 'Amber'); verdict = 'green' }
    ) {
        $items = @($states | ForEach-Object { [pscustomobject]@{ state = $_ } })
        InModuleScope Check -Parameters @{ items = $items } { param($items) Get-CheckVerdict $items } | Should -BeExactly $verdict
    }
}

Describe 'Rounding in the answer' {
    # Seconds of clock offset and free gigabytes round half to even; a whole number has no decimal point.
    It 'Should give <expected> for <case>' -ForEach @(
        @{ case = 'a clock 60 s slow'; rule = 'clock'; value = 60.0; expected = 'none' }
        @{ case = 'a clock 60.5 s slow (half to even: 60)'; rule = 'clock'; value = 60.5; expected = 'none' }
        @{ case = 'a clock 60.6 s slow'; rule = 'clock'; value = 60.6; expected = '61 s slow' }
        @{ case = 'a clock 61 s slow'; rule = 'clock'; value = 61.0; expected = '61 s slow' }
        @{ case = 'a clock 61.5 s slow (half to even: 62)'; rule = 'clock'; value = 61.5; expected = '62 s slow' }
        @{ case = 'a clock 62.5 s slow (half to even: 62)'; rule = 'clock'; value = 62.5; expected = '62 s slow' }
        @{ case = 'a clock 599 s fast'; rule = 'clock'; value = -599.0; expected = 'none' }
        @{ case = 'a clock 599.5 s fast (half to even: 600)'; rule = 'clock'; value = -599.5; expected = '600 s fast' }
        @{ case = 'a clock 600 s fast'; rule = 'clock'; value = -600.0; expected = '600 s fast' }
        @{ case = 'a clock 600.5 s fast (half to even: 600)'; rule = 'clock'; value = -600.5; expected = '600 s fast' }
        @{ case = 'one byte short of 1 GiB'; rule = 'disk'; value = 1073741823; expected = 'only 1 GB free' }
        @{ case = 'exactly 1 GiB'; rule = 'disk'; value = 1073741824; expected = 'none' }
        @{ case = '0.25 GiB (half to even: 0.2)'; rule = 'disk'; value = 268435456; expected = 'only 0.2 GB free' }
        @{ case = '0.75 GiB (half to even: 0.8)'; rule = 'disk'; value = 805306368; expected = 'only 0.8 GB free' }
        @{ case = 'half a GiB'; rule = 'disk'; value = 536870912; expected = 'only 0.5 GB free' }
        @{ case = 'no byte free'; rule = 'disk'; value = 0; expected = 'only 0 GB free' }
    ) {
        $facts = New-CheckTestFacts
        if ($rule -ceq 'clock') {
            $local = [DateTime]::new(2025, 3, 12, 18, 0, 0, [DateTimeKind]::Utc)
            $facts.network = New-CheckTestRead @{ reached = $true; public = $true; code = ''; local_utc = $local
                server_utc = $local.AddTicks([long]([decimal]$value * 10000000)) }
        } else {
            $facts.disk = New-CheckTestRead @{ drive = 'C:'; free_bytes = [long]$value }
        }
        $culture = [Threading.Thread]::CurrentThread.CurrentCulture
        try {
            [Threading.Thread]::CurrentThread.CurrentCulture = [Globalization.CultureInfo]::GetCultureInfo('fr-CA')
            $result = Get-CheckTestResult $facts
        } finally {
            [Threading.Thread]::CurrentThread.CurrentCulture = $culture
        }
        $item = @($result.items | Where-Object { $_.id -ceq $rule })
        if ($expected -ceq 'none') {
            $item.Count | Should -Be 0
        } else {
            $item.Count | Should -Be 1
            $item[0].what | Should -BeLike ('*' + $expected + '*')
        }
    }
}

Describe 'Get-CheckResult' {
    Context 'When the typical clinic has everything Setup needs' {
        BeforeAll { $script:result = Get-CheckTestResult (New-CheckTestFacts) }

        It 'Should answer green with no item, no step and no unread entry' {
            $result.install | Should -BeExactly 'green'
            $result.items.Count | Should -Be 0
            $result.staff.Count | Should -Be 0
            $result.unread.Count | Should -Be 0
            $result.writeback.state | Should -BeExactly 'looks_ready'
        }

        It 'Should carry the fields of the result record in order' {
            $result.PSObject.Properties.Name | Should -Be @('install', 'reds', 'ambers', 'staff', 'staff_plain', 'items', 'unread', 'writeback', 'plan')
        }
    }

    Context 'When items of the same order meet' {
        BeforeAll {
            $facts = New-CheckTestFacts
            $open = New-CheckTestInstance 'MSSQLSERVER' -Abel $false
            $closed = New-CheckTestInstance 'DENTAL' -Tcp 'off'
            $facts.findings.value.instances = @($open, $closed)
            $facts.findings.value.chosen = $null
            $facts.findings.value.choice_reason = 'none'
            $facts.findings.value.signin = 'cannot_grant'
            $facts.findings.value.leftover = $true
            $facts.ports['DENTAL'] = [pscustomobject]@{ kind = 'off'; port = 0 }
            $null = Set-CheckTestSql $facts @{
                target = [pscustomobject]@{ name = 'MSSQLSERVER'; port = 1433; database = 'master'; abel = $false }
                server = New-CheckTestRead @{ version = '11.0.5058.0'; major = 11; is_sysadmin = 0; is_dbo = 0 }
                database = New-CheckTestUnread 'no_database'; server_groups = New-CheckTestUnread 'not_sysadmin'
                database_groups = New-CheckTestUnread 'no_database'; columns = New-CheckTestUnread 'no_database'
                abel_elsewhere = New-CheckTestUnread 'not_sysadmin'
            }
            $facts.network = New-CheckTestRead @{ reached = $false; public = $true; code = 'web=Timeout' }
            $facts.api = New-CheckTestRead @{ reached = $false; public = $true; code = 'web=ConnectFailure' }
            $facts.disk = New-CheckTestRead @{ drive = 'C:'; free_bytes = [long]1000 }
            $script:result = Get-CheckTestResult $facts
        }

        It 'Should list the amber items by order, then in the order they were added' {
            Get-TestIds $result.ambers | Should -Be @('amber:tcp-DENTAL', 'amber:sql-tls', 'amber:network', 'amber:network-api',
                'amber:disk', 'amber:leftover', 'unread:unread-not_sysadmin', 'amber:grant')
            $result.install | Should -BeExactly 'amber'
        }

        It 'Should keep every item in the order added with seq counting from 0' {
            @($result.items | ForEach-Object { $_.seq }) | Should -Be @(0..($result.items.Count - 1))
            $result.items[0].id | Should -BeExactly 'tcp-DENTAL'
        }
    }

    Context 'When reds come from several areas' {
        It 'Should sort them by order, then seq' {
            $facts = New-CheckTestFacts
            $facts.windows = New-CheckTestRead @{ build = 9600; installation_type = 'Server Core'; domain_role = 5 }
            $null = Set-CheckTestSql $facts @{
                server = New-CheckTestRead @{ version = '10.50.6000.34'; major = 10; is_sysadmin = 1 }
                columns = New-CheckTestRead @{ eligibility = @('dbo.apt.adate', 'dbo.pat.pid'); payments = @(); advisory = @() }
            }
            $result = Get-CheckTestResult $facts
            Get-TestIds $result.reds | Should -Be @('red:windows', 'red:windows-core', 'red:windows-dc', 'red:sql-version', 'red:columns')
            $result.reds[0].what | Should -BeExactly 'this Windows (build 9600) is older than Kavori supports (Windows Server 2016 or Windows 10 1607)'
            $result.reds[4].what | Should -BeExactly "this AbelDent database lacks 2 columns Kavori's eligibility queries read (such as dbo.apt.adate): Kavori publishes an agent whose column check fits this AbelDent version"
            $result.install | Should -BeExactly 'red'
            $result.writeback.state | Should -BeExactly 'after_install'
        }
    }

    Context 'When facts were not read' {
        It 'Should group the unread entries by code in order of first entry and leave out two codes' {
            $facts = New-CheckTestFacts
            $facts.windows = New-CheckTestUnread 'error=CimException'
            $facts.installed = New-CheckTestUnread 'error=RuntimeException'
            $facts.network = New-CheckTestUnread 'error=CimException'
            $facts.api = New-CheckTestUnread 'no_api_origin'
            $null = Set-CheckTestSql $facts @{ database = New-CheckTestUnread 'not_signed_in'; columns = New-CheckTestUnread 'busy' }
            $result = Get-CheckTestResult $facts
            @($result.unread | ForEach-Object { $_.id + '=' + $_.code }) | Should -Be @(
                'windows=error=CimException', 'installed=error=RuntimeException', 'db-state=not_signed_in', 'columns=busy',
                'network=error=CimException', 'network-api=no_api_origin')
            $summary = @($result.items | Where-Object { $_.state -ceq 'unread' })
            @($summary | ForEach-Object { $_.id }) | Should -Be @('unread-error=CimException', 'unread-error=RuntimeException', 'unread-busy', 'unread-no_api_origin')
            $summary[0].what | Should -BeExactly 'the Windows version, the route to Kavori could not be read (error=CimException)'
            $summary[0].who | Should -BeExactly 'Kavori reviews'
            $summary[2].plain | Should -BeExactly 'what the check could not read (SQL Server answered slowly, so the check stopped its SQL reads; run it again after hours)'
            $result.install | Should -BeExactly 'amber'
        }

        It 'Should answer amber when only the API route is unread because the package has no API origin' {
            $facts = New-CheckTestFacts
            $facts.api = New-CheckTestUnread 'no_api_origin'
            $result = Get-CheckTestResult $facts
            $result.install | Should -BeExactly 'amber'
            @($result.ambers | ForEach-Object { $_.id }) | Should -Be @('unread-no_api_origin')
        }

        It 'Should answer green when the only entries are ones an item elsewhere explains' {
            $facts = New-CheckTestFacts
            $null = Set-CheckTestSql $facts @{ columns = New-CheckTestUnread 'not_signed_in'; database = New-CheckTestUnread 'several_instances' }
            $result = Get-CheckTestResult $facts
            $result.unread.Count | Should -Be 2
            $result.install | Should -BeExactly 'green'
        }

        It 'Should report a host reached without a Date header as the clock not read, code shown as itself' {
            $facts = New-CheckTestFacts
            $facts.network = New-CheckTestRead @{ reached = $true; public = $true; code = ''; server_utc = $null; local_utc = [DateTime]::UtcNow }
            $result = Get-CheckTestResult $facts
            $result.unread[0].id | Should -BeExactly 'clock'
            $result.ambers[0].what | Should -BeExactly 'the clock could not be read (no_date)'
        }

        It 'Should take an unread package for an unread API route and the words "Kavori''s API" for its host' {
            $facts = New-CheckTestFacts
            $facts.package = New-CheckTestUnread 'error=IOException'
            $facts.api = New-CheckTestRead @{ reached = $false; public = $false; code = 'private_dns' }
            $result = Get-CheckTestResult $facts
            $result.ambers[0].what | Should -BeExactly "Kavori's API (Kavori's API) resolved to a private address here. Kavori needs a direct HTTPS connection to it, with no proxy or filtering DNS in the way"
        }
    }

    Context 'When the routes to Kavori fail' {
        It 'Should name the release host and the API host with the failure code' {
            $facts = New-CheckTestFacts
            $facts.network = New-CheckTestRead @{ reached = $false; public = $false; code = 'private_dns' }
            $facts.api = New-CheckTestRead @{ reached = $false; public = $true; code = 'web=TrustFailure' }
            $result = Get-CheckTestResult $facts
            $releaseHost = ([Uri](InModuleScope Check { Get-CheckKavoriOrigin })).Host
            $result.ambers[0].what | Should -BeExactly "Kavori's release host ($releaseHost) resolved to a private address here. Kavori needs a direct HTTPS connection to the internet, with no proxy or filtering DNS in the way"
            $result.ambers[1].what | Should -BeExactly "this server could not reach Kavori's API (api.kavori.test) over HTTPS (web=TrustFailure), which pairing and the nightly uploads use. Kavori needs a direct connection to it on port 443, with no proxy"
            $result.ambers[1].plain | Should -BeExactly "give this server a direct internet connection to Kavori's API (HTTPS on port 443, with no proxy), which pairing and the nightly uploads use; it could not reach the API"
        }
    }
}

Describe 'Get-CheckApiHost' {
    It 'Should give <expected> for <case>' -ForEach @(
        @{ case = 'an origin with a port and a slash'; package = @{ state = 'read'; api_origin = 'https://api.kavori.test:8443/' }; expected = 'api.kavori.test' }
        @{ case = 'a package without an API origin'; package = @{ state = 'read'; api_origin = '' }; expected = "Kavori's API" }
        @{ case = 'a package not read'; package = @{ state = 'unread'; code = 'error=IOException' }; expected = "Kavori's API" }
    ) {
        $facts = [pscustomobject]@{ package = [pscustomobject]$package }
        InModuleScope Check -Parameters @{ facts = $facts } { param($facts) Get-CheckApiHost $facts } | Should -BeExactly $expected
    }
}

Describe 'Get-CheckClockOffset' {
    It 'Should give no offset for <case>' -ForEach @(
        @{ case = 'a route not read'; route = [pscustomobject]@{ state = 'unread'; code = 'time' } }
        @{ case = 'a host not reached'; route = [pscustomobject]@{ state = 'read'; reached = $false; server_utc = $null; local_utc = $null } }
        @{ case = 'an answer without a date'; route = [pscustomobject]@{ state = 'read'; reached = $true; server_utc = $null; local_utc = [DateTime]::UtcNow } }
    ) {
        InModuleScope Check -Parameters @{ route = $route } { param($route) Get-CheckClockOffset $route } | Should -BeNullOrEmpty
    }
}
