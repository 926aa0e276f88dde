# Setup's connection string: exactly its seven keys, and a database name that can only ever be the
# Initial Catalog, whatever characters it holds.
BeforeAll {
    $projectRoot = Split-Path -Parent (Split-Path -Parent $PSScriptRoot)
    Import-Module (Join-Path $projectRoot 'assets/Managed.psm1') -Force

    function ConvertFrom-ConnectionString {
        # Parsed back by the framework's generic parser, not by the builder that wrote it.
        param([string] $Text)
        $parsed = New-Object System.Data.Common.DbConnectionStringBuilder
        $parsed.set_ConnectionString($Text)
        $map = [ordered]@{}
        foreach ($key in @($parsed.Keys)) { $map[[string]$key] = [string]$parsed[$key] }
        $map
    }
}

Describe 'New-ProvisionConnectionString' {
    Context 'When the database name is ordinary' {
        It 'Should carry exactly the sign-in keys with trust <trust>' -ForEach @(
            @{ trust = $false; text = 'False' }
            @{ trust = $true; text = 'True' }
        ) {
            $keys = ConvertFrom-ConnectionString (New-ProvisionConnectionString -Server 'localhost' -Port 1433 -DatabaseName 'Abel' -TrustServerCertificate $trust)
            @($keys.Keys | Sort-Object) | Should -Be @('connect timeout', 'data source', 'encrypt', 'initial catalog',
                'integrated security', 'pooling', 'trustservercertificate')
            $keys['data source'] | Should -BeExactly 'tcp:localhost,1433'
            $keys['initial catalog'] | Should -BeExactly 'Abel'
            $keys['integrated security'] | Should -BeExactly 'True'
            $keys['encrypt'] | Should -BeExactly 'True'
            $keys['trustservercertificate'] | Should -BeExactly $text
            $keys['connect timeout'] | Should -BeExactly '5'
            $keys['pooling'] | Should -BeExactly 'False'
        }
    }

    Context 'When the database name is hostile' {
        It 'Should keep <name> as the one Initial Catalog and add no key' -ForEach @(
            @{ name = ';' }
            @{ name = '=' }
            @{ name = "'" }
            @{ name = '"' }
            @{ name = '{' }
            @{ name = '}' }
            @{ name = 'Abel;Data Source=tcp:evil.example,1433' }
            @{ name = "x';Integrated Security=false;Pooling=true;'" }
            @{ name = 'x";Encrypt=false;"' }
            @{ name = '{x};TrustServerCertificate=true' }
            @{ name = "a'b`"c=d;e{f}" }
            @{ name = ' padded ' }
        ) {
            $keys = ConvertFrom-ConnectionString (New-ProvisionConnectionString -Server 'localhost' -Port 50123 -DatabaseName $name -TrustServerCertificate $false)
            $keys.Count | Should -Be 7
            $keys['initial catalog'] | Should -BeExactly $name
            $keys['data source'] | Should -BeExactly 'tcp:localhost,50123'
            $keys['integrated security'] | Should -BeExactly 'True'
            $keys['encrypt'] | Should -BeExactly 'True'
            $keys['trustservercertificate'] | Should -BeExactly 'False'
            $keys['pooling'] | Should -BeExactly 'False'
        }
    }
}
