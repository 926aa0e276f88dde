# The client, ODBC, proxy, route and port facts of the sample clinic servers, read by the real fact
# pass against each simulated server. No request may ever go to a host with an address that is not public.
BeforeDiscovery {
    $profileCases = @(
        @{ profile = 'typical-clinic'; has17 = $true; client = '14.6.2.118'; user = $false; winhttp = $false
            network = 'reached'; api = 'reached'; ports = @('MSSQLSERVER=fixed/1433') }
        @{ profile = 'clinic-needs-help'; has17 = $false; client = '14.6.2.118'; user = $true; winhttp = $true
            network = 'reached'; api = 'reached'; ports = @('MSSQLSERVER=dynamic/49721') }
        @{ profile = 'clinic-needs-another-plan'; has17 = $false; client = '14.6.2.118'; user = $false; winhttp = $false
            network = 'reached'; api = 'private_dns'; ports = @('ABELSQL=fixed/1433') }
        @{ profile = 'clinic-two-abel-instances'; has17 = $true; client = '14.6.2.118'; user = $false; winhttp = $false
            network = 'reached'; api = 'reached'; ports = @('MSSQLSERVER=fixed/1433', 'SQLEXPRESS=dynamic/50211', 'BKUPEXEC=off/0') }
    )
}

BeforeAll {
    . (Join-Path (Split-Path -Parent (Split-Path -Parent $PSScriptRoot)) 'sim/SimPackage.ps1')
    $projectRoot = Split-Path -Parent (Split-Path -Parent $PSScriptRoot)
    $script:assets = Join-Path $projectRoot 'assets'
    # The package as the build makes it, with its manifest: the API route is tested only for a
    # package that names an API origin.
    $script:package = New-SimPackage -Folder (Join-Path ([System.IO.Path]::GetTempPath()) ('kavori-package-' + [guid]::NewGuid().ToString('N'))) -Assets $script:assets
    $script:profiles = Join-Path $projectRoot 'sim/profiles'
    Import-Module (Join-Path $projectRoot 'sim/SimProfile.psm1') -Force -DisableNameChecking
    Import-Module (Join-Path $projectRoot 'sim/Sim.psm1') -Force -DisableNameChecking

    function Get-TestRouteWord {
        param($Route)
        if ($Route.state -cne 'read') { return 'unread ' + $Route.code }
        if ($Route.reached) { return 'reached' }
        return $Route.code
    }
}

AfterAll {
    Remove-Item -LiteralPath $script:package -Recurse -Force
}

Describe 'The network, client and port facts of <profile>' -ForEach $profileCases {
    BeforeAll {
        Import-Module (Join-Path $script:assets 'Managed.psm1') -Force -DisableNameChecking
        Import-Module (Join-Path $script:assets 'Check.psm1') -Force -DisableNameChecking
        $script:serverProfile = Import-SimProfile -Path (Join-Path $script:profiles ($profile + '.json'))
        $null = Enable-SimProfile -ServerProfile $script:serverProfile -Check (Get-Module Check) -Managed (Get-Module Managed) -PackageRoot $script:package
        $script:facts = InModuleScope Check -Parameters @{ source = $script:package } { param($source) Read-CheckFacts -Source $source }
        $script:calls = (Get-SimState).calls.ToArray()
    }

    It 'Should send a HEAD request only to hosts whose every address is public' {
        foreach ($call in $script:calls) {
            if ($call.name -cne 'Send-CheckHeadRequest') { continue }
            $hostName = ([uri]$call.arguments.Uri).DnsSafeHost
            $resolved = @($script:calls | Where-Object { $_.name -ceq 'Get-CheckHostAddresses' -and $_.arguments.Name -ceq $hostName })
            $resolved.Count | Should -BeGreaterThan 0 -Because "$hostName was resolved before it was contacted"
            $entry = $script:serverProfile.dns.$hostName
            $addresses = @($entry)
            if ($entry -isnot [System.Array]) { $addresses = @($entry.addresses) }
            foreach ($address in $addresses) { Test-PublicIPAddress ([string]$address) | Should -BeTrue -Because "$hostName was contacted" }
        }
    }

    It 'Should read the ODBC drivers, the client and the proxy' {
        $script:facts.odbc.state | Should -BeExactly 'read'
        $script:facts.odbc.has17 | Should -Be $has17
        $script:facts.abel_client.state | Should -BeExactly 'read'
        $script:facts.abel_client.found | Should -Be ($client -ne '')
        $script:facts.abel_client.version | Should -BeExactly $client
        $script:facts.proxy.user | Should -Be $user
        $script:facts.proxy.winhttp | Should -Be $winhttp
    }

    It 'Should read the release route <network> and the API route <api>' {
        Get-TestRouteWord $script:facts.network | Should -BeExactly $network
        Get-TestRouteWord $script:facts.api | Should -BeExactly $api
    }

    It 'Should give every instance its port kind' {
        $found = foreach ($name in $script:facts.ports.Keys) {
            $name + '=' + $script:facts.ports[$name].kind + '/' + $script:facts.ports[$name].port
        }
        @($found) | Should -BeExactly $ports
    }
}
