# What the write-back executor and the agent meet outside SQL Server: ODBC drivers, AbelDent's
# client program and the proxy settings, each read through a test registry or test file.
BeforeAll {
    $projectRoot = Split-Path -Parent (Split-Path -Parent $PSScriptRoot)
    Import-Module (Join-Path $projectRoot 'assets/Check.psm1') -Force
    . (Join-Path $PSScriptRoot 'TestRegistry.Helpers.ps1')
    $script:registry = New-TestRegistry @{}
}

Describe 'Read-CheckOdbc' {
    BeforeEach {
        Mock -ModuleName Check Get-CheckRegistryKey { Get-TestRegistryKey $script:registry $Hive $Path }
    }

    It 'Should read no drivers, and still be read, when the drivers key is missing' {
        $script:registry = New-TestRegistry @{}
        $odbc = InModuleScope Check { Read-CheckOdbc }
        $odbc.state | Should -BeExactly 'read'
        @($odbc.drivers).Count | Should -Be 0
        $odbc.has17 | Should -BeFalse
    }

    It 'Should list the SQL Server drivers in the registry order, has17 <has17>, for <case>' -ForEach @(
        @{ case = 'the usual drivers'; names = @('SQL Server', 'Microsoft Access Driver (*.mdb)', 'ODBC Driver 17 for SQL Server')
            drivers = @('SQL Server', 'ODBC Driver 17 for SQL Server'); has17 = $true }
        @{ case = 'driver 17 under another letter case'; names = @('odbc driver 17 FOR sql server')
            drivers = @('odbc driver 17 FOR sql server'); has17 = $true }
        @{ case = 'driver 18 only'; names = @('ODBC Driver 18 for SQL Server', 'SQL Server Native Client 11.0')
            drivers = @('ODBC Driver 18 for SQL Server', 'SQL Server Native Client 11.0'); has17 = $false }
        @{ case = 'a name that only contains driver 17'; names = @('ODBC Driver 17 for SQL Server (old)')
            drivers = @('ODBC Driver 17 for SQL Server (old)'); has17 = $false }
        @{ case = 'a name with a tab and a long tail'; names = @("SQL Server`t" + ('x' * 80))
            drivers = @('SQL Server?' + ('x' * 53)); has17 = $false }
    ) {
        $values = [ordered]@{}
        foreach ($name in $names) { $values[$name] = New-TestValue 'String' 'Installed' }
        $script:registry = New-TestRegistry @{ 'HKLM\SOFTWARE\ODBC\ODBCINST.INI\ODBC Drivers' = $values }
        $odbc = InModuleScope Check { Read-CheckOdbc }
        $odbc.state | Should -BeExactly 'read'
        @($odbc.drivers) | Should -BeExactly $drivers
        $odbc.has17 | Should -Be $has17
    }

    It 'Should count a driver whatever its value holds' {
        $script:registry = New-TestRegistry @{ 'HKLM\SOFTWARE\ODBC\ODBCINST.INI\ODBC Drivers' = [ordered]@{
            'ODBC Driver 17 for SQL Server' = New-TestValue 'String' ''
            'SQL Server' = New-TestValue 'DWord' 0 } }
        $odbc = InModuleScope Check { Read-CheckOdbc }
        @($odbc.drivers) | Should -BeExactly @('ODBC Driver 17 for SQL Server', 'SQL Server')
        $odbc.has17 | Should -BeTrue
    }

    It 'Should fail the read when the key cannot be read' {
        $script:registry = New-TestRegistry @{ 'HKLM\SOFTWARE\ODBC\ODBCINST.INI\ODBC Drivers' = 'fails' }
        $odbc = InModuleScope Check { Invoke-CheckRead { Read-CheckOdbc } }
        $odbc.state | Should -BeExactly 'unread'
        $odbc.code | Should -BeExactly 'error=SecurityException'
    }
}

Describe 'Read-CheckAbelClient' {
    It 'Should read not found when the program file is missing' {
        Mock -ModuleName Check Test-CheckFile { $false }
        Mock -ModuleName Check Get-CheckFileVersion { throw 'not to be read' }
        $client = InModuleScope Check { Read-CheckAbelClient }
        $client.state | Should -BeExactly 'read'
        $client.found | Should -BeFalse
        $client.version | Should -BeExactly ''
        Should -Invoke -ModuleName Check Test-CheckFile -Exactly 1 -Scope It -ParameterFilter { $Path -ceq 'C:\ABELDent\ABELAdo.exe' }
    }

    It 'Should join the four numeric parts of the file version' {
        Mock -ModuleName Check Test-CheckFile { $true }
        Mock -ModuleName Check Get-CheckFileVersion { [pscustomobject]@{ major = 12; minor = 10; build = 0; private = 3045 } }
        $client = InModuleScope Check { Read-CheckAbelClient }
        $client.found | Should -BeTrue
        $client.version | Should -BeExactly '12.10.0.3045'
        Should -Invoke -ModuleName Check Get-CheckFileVersion -Exactly 1 -Scope It -ParameterFilter { $Path -ceq 'C:\ABELDent\ABELAdo.exe' }
    }
}

Describe 'Read-CheckProxy' {
    BeforeEach {
        Mock -ModuleName Check Get-CheckRegistryKey { Get-TestRegistryKey $script:registry $Hive $Path }
    }

    It 'Should read user <user> and winhttp <winhttp> for <case>' -ForEach @(
        @{ case = 'no keys at all'; settings = $null; winhttpBytes = $null; user = $false; winhttp = $false }
        @{ case = 'ProxyEnable 1'; settings = [ordered]@{ ProxyEnable = @('DWord', 1) }; winhttpBytes = $null; user = $true; winhttp = $false }
        @{ case = 'ProxyEnable 0'; settings = [ordered]@{ ProxyEnable = @('DWord', 0); ProxyServer = @('String', 'proxy:8080') }; winhttpBytes = $null; user = $false; winhttp = $false }
        @{ case = 'ProxyEnable 1 stored as text'; settings = [ordered]@{ ProxyEnable = @('String', '1') }; winhttpBytes = $null; user = $true; winhttp = $false }
        @{ case = 'an automatic configuration script'; settings = [ordered]@{ ProxyEnable = @('DWord', 0); AutoConfigURL = @('String', 'http://wpad/proxy.pac') }; winhttpBytes = $null; user = $true; winhttp = $false }
        @{ case = 'an empty automatic configuration script'; settings = [ordered]@{ AutoConfigURL = @('String', '') }; winhttpBytes = $null; user = $false; winhttp = $false }
        @{ case = 'a WinHTTP proxy list of 14 bytes'; settings = $null; winhttpBytes = [byte[]](0x28, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 14, 0, 0, 0, 0x70); user = $false; winhttp = $true }
        @{ case = 'a WinHTTP proxy list whose length has its top bit set'; settings = $null; winhttpBytes = [byte[]](0x28, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0x80); user = $false; winhttp = $true }
        @{ case = 'WinHTTP set to direct access'; settings = $null; winhttpBytes = [byte[]](0x28, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0); user = $false; winhttp = $false }
        @{ case = 'WinHTTP settings of 15 bytes'; settings = $null; winhttpBytes = [byte[]](0x28, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 9, 0, 0); user = $false; winhttp = $false }
    ) {
        $keys = @{}
        if ($null -ne $settings) {
            $values = [ordered]@{}
            foreach ($name in $settings.Keys) { $values[$name] = New-TestValue $settings[$name][0] $settings[$name][1] }
            $keys['HKCU\Software\Microsoft\Windows\CurrentVersion\Internet Settings'] = $values
        }
        if ($null -ne $winhttpBytes) {
            $keys['HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Internet Settings\Connections'] = [ordered]@{
                WinHttpSettings = New-TestValue 'Binary' $winhttpBytes }
        }
        $script:registry = New-TestRegistry $keys
        $proxy = InModuleScope Check { Read-CheckProxy }
        $proxy.state | Should -BeExactly 'read'
        $proxy.user | Should -Be $user
        $proxy.winhttp | Should -Be $winhttp
    }
}
