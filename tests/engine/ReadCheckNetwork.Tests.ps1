# The HTTPS route test: name resolution, the public-address gate, and the one HEAD request.
# Every test here replaces both network boundaries, so no test ever resolves or contacts a host.
BeforeAll {
    $script:projectRoot = Split-Path -Parent (Split-Path -Parent $PSScriptRoot)
    Import-Module (Join-Path $projectRoot 'assets/Managed.psm1') -Force -DisableNameChecking
    Import-Module (Join-Path $projectRoot 'assets/Check.psm1') -Force

    function New-TestAnswer {
        param([int]$Status, [string]$Date)
        [pscustomobject]@{ answered = $true; failure = ''; status = $Status; date = $Date }
    }
    $script:now = [DateTime]::new(2025, 3, 4, 10, 0, 5, [DateTimeKind]::Utc)
}

Describe 'Read-CheckNetwork' {
    BeforeEach {
        Mock -ModuleName Check Get-CheckHostAddresses { throw 'No test may resolve a real name.' }
        Mock -ModuleName Check Send-CheckHeadRequest { throw 'No test may send a real request.' }
        Mock -ModuleName Check Get-CheckUtcNow { $script:now }
    }

    Context 'When any address of the host is not public' {
        It 'Should send nothing and read private_dns for <case>' -ForEach @(
            @{ case = 'one public and one private address'; addresses = @('203.0.114.7', '10.0.0.5') }
            @{ case = 'a private address before a public one'; addresses = @('192.168.1.20', '8.8.8.8') }
            @{ case = 'a public IPv6 address beside a documentation one'; addresses = @('2606:4700::1111', '2001:db8::1') }
            @{ case = 'an IPv4-mapped private address'; addresses = @('::ffff:10.0.0.1') }
            @{ case = 'a carrier-grade NAT address'; addresses = @('100.64.0.1') }
            @{ case = 'platform address objects, one of them loopback'; addresses = @([System.Net.IPAddress]::Parse('1.1.1.1'), [System.Net.IPAddress]::Loopback) }
        ) {
            Mock -ModuleName Check Get-CheckHostAddresses { , @($addresses) }
            $route = InModuleScope Check { Read-CheckNetwork -Origin 'https://releases.kavori.com' }
            Should -Invoke -ModuleName Check Send-CheckHeadRequest -Exactly 0 -Scope It
            $route.state | Should -BeExactly 'read'
            $route.reached | Should -BeFalse
            $route.public | Should -BeFalse
            $route.code | Should -BeExactly 'private_dns'
            $route.server_utc | Should -BeNullOrEmpty
            $route.local_utc | Should -BeNullOrEmpty
        }
    }

    Context 'When the name does not resolve' {
        It 'Should send nothing and read dns when <case>' -ForEach @(
            @{ case = 'resolution fails'; fails = $true }
            @{ case = 'resolution gives no address'; fails = $false }
        ) {
            Mock -ModuleName Check Get-CheckHostAddresses {
                if ($fails) { throw (New-Object System.Net.Sockets.SocketException 11001) }
                , @()
            }
            $route = InModuleScope Check { Read-CheckNetwork -Origin 'https://api.kavori.com' }
            Should -Invoke -ModuleName Check Send-CheckHeadRequest -Exactly 0 -Scope It
            $route.reached | Should -BeFalse
            $route.public | Should -BeFalse
            $route.code | Should -BeExactly 'dns'
        }
    }

    Context 'When every address is public' {
        BeforeEach {
            Mock -ModuleName Check Get-CheckHostAddresses { , @([System.Net.IPAddress]::Parse('8.8.4.4'), [System.Net.IPAddress]::Parse('2606:4700::1111')) }
        }

        It 'Should send one request to the origin, resolved by its host name' {
            Mock -ModuleName Check Send-CheckHeadRequest { New-TestAnswer -Status 200 -Date 'Tue, 04 Mar 2025 10:00:00 GMT' }
            $null = InModuleScope Check { Read-CheckNetwork -Origin 'https://api.kavori.com' }
            Should -Invoke -ModuleName Check Get-CheckHostAddresses -Exactly 1 -Scope It -ParameterFilter { $Name -ceq 'api.kavori.com' }
            Should -Invoke -ModuleName Check Send-CheckHeadRequest -Exactly 1 -Scope It -ParameterFilter { $Uri.AbsoluteUri -ceq 'https://api.kavori.com/' }
        }

        It 'Should count an answer with status <status> as reached' -ForEach @(
            @{ status = 200 }
            @{ status = 301 }
            @{ status = 302 }
            @{ status = 404 }
            @{ status = 503 }
        ) {
            Mock -ModuleName Check Send-CheckHeadRequest { New-TestAnswer -Status $status -Date 'Tue, 04 Mar 2025 10:00:00 GMT' }
            $route = InModuleScope Check { Read-CheckNetwork -Origin 'https://releases.kavori.com' }
            Should -Invoke -ModuleName Check Send-CheckHeadRequest -Exactly 1 -Scope It
            $route.state | Should -BeExactly 'read'
            $route.reached | Should -BeTrue
            $route.public | Should -BeTrue
            $route.code | Should -BeExactly ''
            $route.local_utc | Should -Be $script:now
            $route.server_utc | Should -Be ([DateTime]::new(2025, 3, 4, 10, 0, 0, [DateTimeKind]::Utc))
            $route.server_utc.Kind | Should -Be ([DateTimeKind]::Utc)
        }

        It 'Should leave server_utc empty but count as reached when the Date header is <case>' -ForEach @(
            @{ case = 'absent'; date = '' }
            @{ case = 'in the RFC 850 form'; date = 'Tuesday, 04-Mar-25 10:00:00 GMT' }
            @{ case = 'in the asctime form'; date = 'Tue Mar  4 10:00:00 2025' }
            @{ case = 'with a numeric zone'; date = 'Tue, 04 Mar 2025 10:00:00 +0000' }
            @{ case = 'with a weekday that does not fit the date'; date = 'Wed, 04 Mar 2025 10:00:00 GMT' }
            @{ case = 'with a one-digit day'; date = 'Tue, 4 Mar 2025 10:00:00 GMT' }
            @{ case = 'with a French month'; date = 'Tue, 04 mars 2025 10:00:00 GMT' }
            @{ case = 'two dates joined'; date = 'Tue, 04 Mar 2025 10:00:00 GMT, Tue, 04 Mar 2025 10:00:01 GMT' }
        ) {
            Mock -ModuleName Check Send-CheckHeadRequest { New-TestAnswer -Status 200 -Date $date }
            $route = InModuleScope Check { Read-CheckNetwork -Origin 'https://releases.kavori.com' }
            $route.reached | Should -BeTrue
            $route.code | Should -BeExactly ''
            $route.server_utc | Should -BeNullOrEmpty
            $route.local_utc | Should -Be $script:now
        }

        It 'Should read the Date header the same under the culture <culture>' -ForEach @(
            @{ culture = 'fr-CA' }
            @{ culture = 'de-DE' }
        ) {
            Mock -ModuleName Check Send-CheckHeadRequest { New-TestAnswer -Status 200 -Date 'Sat, 01 Feb 2025 23:59:58 GMT' }
            $saved = [Threading.Thread]::CurrentThread.CurrentCulture
            try {
                [Threading.Thread]::CurrentThread.CurrentCulture = [Globalization.CultureInfo]::GetCultureInfo($culture)
                $route = InModuleScope Check { Read-CheckNetwork -Origin 'https://releases.kavori.com' }
            } finally {
                [Threading.Thread]::CurrentThread.CurrentCulture = $saved
            }
            $route.server_utc | Should -Be ([DateTime]::new(2025, 2, 1, 23, 59, 58, [DateTimeKind]::Utc))
        }

        It 'Should read web=<status> when the request got no HTTP answer' -ForEach @(
            @{ status = 'Timeout' }
            @{ status = 'ConnectFailure' }
            @{ status = 'TrustFailure' }
            @{ status = 'SecureChannelFailure' }
        ) {
            Mock -ModuleName Check Send-CheckHeadRequest { [pscustomobject]@{ answered = $false; failure = $status; status = 0; date = '' } }
            $route = InModuleScope Check { Read-CheckNetwork -Origin 'https://releases.kavori.com' }
            $route.state | Should -BeExactly 'read'
            $route.reached | Should -BeFalse
            $route.public | Should -BeTrue
            $route.code | Should -BeExactly "web=$status"
            $route.server_utc | Should -BeNullOrEmpty
            $route.local_utc | Should -BeNullOrEmpty
        }

        It 'Should leave the route unread when the request fails without being a web failure' {
            Mock -ModuleName Check Send-CheckHeadRequest { throw (New-Object System.InvalidOperationException 'no') }
            $route = InModuleScope Check { Invoke-CheckRead { Read-CheckNetwork -Origin 'https://releases.kavori.com' } }
            $route.state | Should -BeExactly 'unread'
            $route.code | Should -BeExactly 'error=InvalidOperationException'
        }
    }

    Context 'When the origin is malformed' {
        It 'Should leave the route unread and resolve nothing for <origin>' -ForEach @(
            @{ origin = 'releases.kavori.com' }
            @{ origin = 'https://' }
            @{ origin = '' }
        ) {
            $route = InModuleScope Check -Parameters @{ origin = $origin } { param($origin) Invoke-CheckRead { Read-CheckNetwork -Origin $origin } }
            $route.state | Should -BeExactly 'unread'
            Should -Invoke -ModuleName Check Get-CheckHostAddresses -Exactly 0 -Scope It
            Should -Invoke -ModuleName Check Send-CheckHeadRequest -Exactly 0 -Scope It
        }
    }
}

Describe 'Get-CheckKavoriOrigin' {
    BeforeAll {
        $script:builtFolder = Join-Path ([System.IO.Path]::GetTempPath()) ('kavori-engine-' + [guid]::NewGuid().ToString('N'))
        $script:build = Join-Path $projectRoot 'tools/build-engine'
    }

    AfterAll {
        if (Test-Path -LiteralPath $script:builtFolder) { Remove-Item -LiteralPath $script:builtFolder -Recurse -Force }
    }

    It 'Should be a bare HTTPS origin fixed in the built module' {
        $origin = InModuleScope Check { Get-CheckKavoriOrigin }
        $origin | Should -Match '^https://[a-z0-9.-]+(:[0-9]+)?$'
    }

    It 'Should carry the release origin the engine was built with' {
        $saved = $env:KAVORI_RELEASE_ORIGIN
        try {
            $env:KAVORI_RELEASE_ORIGIN = 'https://releases.staging.kavori.com:8443'
            & bash $script:build $script:builtFolder
            $LASTEXITCODE | Should -Be 0
        } finally {
            $env:KAVORI_RELEASE_ORIGIN = $saved
        }
        $module = Import-Module (Join-Path $script:builtFolder 'Check.psm1') -Force -PassThru
        try {
            & $module { Get-CheckKavoriOrigin } | Should -BeExactly 'https://releases.staging.kavori.com:8443'
        } finally {
            # Two modules of one name confuse every later test: only the shipped one stays loaded.
            Remove-Module -ModuleInfo $module -Force
            Import-Module (Join-Path $projectRoot 'assets/Check.psm1') -Force
        }
    }

    It 'Should refuse to build with the release origin <origin>' -ForEach @(
        @{ origin = 'http://releases.kavori.com' }
        @{ origin = 'https://releases.kavori.com/v1' }
        @{ origin = 'https://releases.kavori.com/' }
        @{ origin = 'https://Releases.Kavori.com' }
        @{ origin = "https://releases.kavori.com'; Remove-Item x; '" }
    ) {
        $saved = $env:KAVORI_RELEASE_ORIGIN
        try {
            $env:KAVORI_RELEASE_ORIGIN = $origin
            & bash $script:build $script:builtFolder 2>$null
            $LASTEXITCODE | Should -Not -Be 0
        } finally {
            $env:KAVORI_RELEASE_ORIGIN = $saved
        }
    }
}
