# Setup's public-address rule. Its cases come from the table the launcher's address tests read too,
# so the two rules cannot drift apart.
BeforeDiscovery {
    $table = Join-Path (Split-Path -Parent $PSScriptRoot) 'data/ip-addresses.tsv'
    $addressCases = foreach ($line in [System.IO.File]::ReadAllLines($table)) {
        if ($line.Trim().Length -eq 0 -or $line.StartsWith('#')) { continue }
        $columns = $line.Split("`t")
        if ($columns[0] -ceq 'address') { continue }
        @{ address = $columns[0]; public = ($columns[1].Trim() -ceq 'true'); note = ($columns[2..($columns.Count - 1)] -join ' ') }
    }
}

BeforeAll {
    $projectRoot = Split-Path -Parent (Split-Path -Parent $PSScriptRoot)
    Import-Module (Join-Path $projectRoot 'assets/Managed.psm1') -Force -DisableNameChecking
}

Describe 'Test-PublicIPAddress' {
    Context 'When given the text of an address from the shared table' {
        It 'Should judge <address> public <public> (<note>)' -ForEach $addressCases {
            Test-PublicIPAddress $address | Should -Be $public
        }
    }

    Context 'When given an address as name resolution hands it over' {
        It 'Should judge <case> public <public>' -ForEach @(
            @{ case = 'a public IPv4 address'; text = '8.8.8.8'; scope = 0; public = $true }
            @{ case = 'a private IPv4 address'; text = '192.168.10.4'; scope = 0; public = $false }
            @{ case = 'an IPv4-mapped private address'; text = '::ffff:172.16.0.9'; scope = 0; public = $false }
            @{ case = 'an IPv4-mapped public address'; text = '::ffff:8.8.4.4'; scope = 0; public = $true }
            @{ case = 'a public IPv6 address'; text = '2606:4700::1111'; scope = 0; public = $true }
            @{ case = 'a link-local address with its interface'; text = 'fe80::1'; scope = 3; public = $false }
            @{ case = 'a global IPv6 address with an interface'; text = '2606:4700::1111'; scope = 3; public = $false }
        ) {
            $address = [System.Net.IPAddress]::Parse($text)
            if ($scope -ne 0) { $address.ScopeId = $scope }
            Test-PublicIPAddress $address | Should -Be $public
        }
    }

    Context 'When given no address' {
        It 'Should judge <case> not public' -ForEach @(
            @{ case = 'nothing'; value = $null }
            @{ case = 'empty text'; value = '' }
            @{ case = 'a list of two addresses'; value = @('8.8.8.8', '1.1.1.1') }
            @{ case = 'an IPv4 address followed by a line break'; value = "8.8.8.8`n" }
            @{ case = 'an IPv6 address followed by a line break'; value = "2606:4700::1111`n" }
        ) {
            Test-PublicIPAddress $value | Should -BeFalse
        }
    }
}
