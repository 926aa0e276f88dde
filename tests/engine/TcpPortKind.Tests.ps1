BeforeAll {
    $projectRoot = Split-Path -Parent (Split-Path -Parent $PSScriptRoot)
    Import-Module (Join-Path $projectRoot 'assets/Check.psm1') -Force
    . (Join-Path $PSScriptRoot 'TestRegistry.Helpers.ps1')
    $script:registry = New-TestRegistry @{}
    $script:sql64 = 'HKLM\SOFTWARE\Microsoft\Microsoft SQL Server\MSSQL15.MSSQLSERVER\MSSQLServer\SuperSocketNetLib\Tcp'
    $script:sql32 = 'HKLM\SOFTWARE\WOW6432Node\Microsoft\Microsoft SQL Server\MSSQL15.MSSQLSERVER\MSSQLServer\SuperSocketNetLib\Tcp'

    function New-TestTcp {
        param([string]$Root, $Enabled, $IpAll, [hashtable]$Entries = @{})
        $keys = [ordered]@{}
        $tcp = [ordered]@{}
        if ($null -ne $Enabled) { $tcp['Enabled'] = $Enabled }
        $keys[$Root] = $tcp
        if ($null -ne $IpAll) { $keys[$Root + '\IPAll'] = $IpAll }
        foreach ($name in $Entries.Keys) { $keys[$Root + '\' + $name] = $Entries[$name] }
        return $keys
    }
}

Describe 'Get-CheckPortKind' {
    Context 'When the TCP/IP keys were read' {
        It 'Should give <kind> <port> for <case>' -ForEach @(
            @{ case = 'a fixed port with spaces around it'; enabled = $true; fixed = ' 1433 '; dynamic = ''; single = 0; kind = 'fixed'; port = 1433 }
            @{ case = 'a fixed port with leading zeros'; enabled = $true; fixed = '01433'; dynamic = ''; single = 0; kind = 'fixed'; port = 1433 }
            @{ case = 'fixed 0 and one dynamic port'; enabled = $true; fixed = '0'; dynamic = '49733'; single = 0; kind = 'dynamic'; port = 49733 }
            @{ case = 'a fixed port beside a dynamic one'; enabled = $true; fixed = '1433'; dynamic = '49733'; single = 2; kind = 'fixed'; port = 1433 }
            @{ case = 'a fixed port followed by a line break'; enabled = $true; fixed = "1433`n"; dynamic = ''; single = 1; kind = 'per_ip'; port = 0 }
            @{ case = 'two fixed ports separated by a comma'; enabled = $true; fixed = '1433,1434'; dynamic = ''; single = 1; kind = 'per_ip'; port = 0 }
            @{ case = 'two fixed ports and a dynamic one'; enabled = $true; fixed = '1433, 1434'; dynamic = '50001'; single = 0; kind = 'dynamic'; port = 50001 }
            @{ case = 'a fixed port above 65535'; enabled = $true; fixed = '65536'; dynamic = ''; single = 0; kind = 'off'; port = 0 }
            @{ case = 'the highest fixed port'; enabled = $true; fixed = '65535'; dynamic = ''; single = 0; kind = 'fixed'; port = 65535 }
            @{ case = 'a fixed port of many digits'; enabled = $true; fixed = '99999999999999999999'; dynamic = ''; single = 0; kind = 'off'; port = 0 }
            @{ case = 'dynamic ports whose first is 0'; enabled = $true; fixed = ''; dynamic = '0, 52000'; single = 0; kind = 'dynamic'; port = 52000 }
            @{ case = 'a dynamic port glued to a letter'; enabled = $true; fixed = ''; dynamic = 'x52000 52001'; single = 0; kind = 'dynamic'; port = 52001 }
            @{ case = 'dynamic ports split by a tab'; enabled = $true; fixed = ''; dynamic = "70000`t52002"; single = 0; kind = 'dynamic'; port = 52002 }
            @{ case = 'no IPAll port but one single address'; enabled = $true; fixed = ''; dynamic = ''; single = 1; kind = 'per_ip'; port = 0 }
            @{ case = 'TCP/IP on and no port anywhere'; enabled = $true; fixed = ''; dynamic = ''; single = 0; kind = 'off'; port = 0 }
            @{ case = 'TCP/IP off with a fixed port'; enabled = $false; fixed = '1433'; dynamic = '49733'; single = 3; kind = 'off'; port = 0 }
        ) {
            $keys = [pscustomobject]@{ state = 'read'; enabled = $enabled; ipall_port = $fixed; ipall_dynamic = $dynamic; single_ports = $single }
            $result = InModuleScope Check -Parameters @{ keys = $keys } { param($keys) Get-CheckPortKind $keys }
            $result.kind | Should -BeExactly $kind
            $result.port | Should -Be $port
            $result.PSObject.Properties.Name | Should -Not -Contain 'code'
        }
    }

    Context 'When the TCP/IP keys were not read' {
        It 'Should give unread with <code> for <case>' -ForEach @(
            @{ case = 'an unread code'; keys = [pscustomobject]@{ state = 'unread'; code = 'error=SecurityException' }; code = 'error=SecurityException' }
            @{ case = 'the run out of time'; keys = [pscustomobject]@{ state = 'unread'; code = 'time' }; code = 'time' }
            @{ case = 'no value at all'; keys = $null; code = 'error=unknown' }
            @{ case = 'a state in upper case'; keys = [pscustomobject]@{ state = 'READ'; enabled = $true; ipall_port = '1433' }; code = 'error=unknown' }
        ) {
            $result = InModuleScope Check -Parameters @{ keys = $keys } { param($keys) Get-CheckPortKind $keys }
            $result.kind | Should -BeExactly 'unread'
            $result.port | Should -Be 0
            $result.code | Should -BeExactly $code
        }
    }
}

Describe 'Get-CheckTlsFloor' {
    It 'Should give "<floor>" for <version>' -ForEach @(
        @{ version = '11.0.6019.0'; floor = 'SQL Server 2012 Service Pack 3 (11.0.6020) or later' }
        @{ version = '11.0.2100'; floor = 'SQL Server 2012 Service Pack 3 (11.0.6020) or later' }
        @{ version = '11.0.6020.0'; floor = '' }
        @{ version = '12.0.4438.0'; floor = 'SQL Server 2014 Service Pack 1 CU5 (12.0.4439) or later' }
        @{ version = '12.0.4439'; floor = '' }
        @{ version = '12.1.2000.0'; floor = '' }
        @{ version = '13.0.1601.5'; floor = '' }
        @{ version = '15.0.2000.5'; floor = '' }
        @{ version = '11.0.2100x'; floor = '' }
        @{ version = '11.0.1234567'; floor = '' }
        @{ version = ' 11.0.2100.60'; floor = '' }
        @{ version = ''; floor = '' }
    ) {
        InModuleScope Check -Parameters @{ version = $version } { param($version) Get-CheckTlsFloor -Version $version } |
            Should -BeExactly $floor
    }
}

Describe 'Get-CheckDottedVersion' {
    It 'Should give "<expected>" for <case>' -ForEach @(
        @{ case = 'two dotted numbers with spaces around them'; value = ' 5.2 '; expected = '5.2' }
        @{ case = 'four dotted numbers'; value = '12.0.1.77'; expected = '12.0.1.77' }
        @{ case = 'a single number'; value = '12'; expected = 'unknown' }
        @{ case = 'five dotted numbers'; value = '1.2.3.4.5'; expected = 'unknown' }
        @{ case = 'a letter before the version'; value = 'v12.1'; expected = 'unknown' }
        @{ case = 'an empty group'; value = '12..1'; expected = 'unknown' }
        @{ case = 'digits of another script'; value = ([string][char]0x0661 + '.2'); expected = 'unknown' }
        @{ case = 'exactly 100 characters'; value = ('1.' + ('0' * 98)); expected = ('1.' + ('0' * 98)) }
        @{ case = 'more than 100 characters'; value = ('1.' + ('0' * 99)); expected = 'unknown' }
        @{ case = 'a database null'; value = [System.DBNull]::Value; expected = 'unknown' }
        @{ case = 'no value'; value = $null; expected = 'unknown' }
        @{ case = 'empty text'; value = ''; expected = 'unknown' }
    ) {
        InModuleScope Check -Parameters @{ value = $value } { param($value) Get-CheckDottedVersion -Value $value } |
            Should -BeExactly $expected
    }
}

Describe 'Read-CheckTcpKeys' {
    BeforeEach {
        Mock -ModuleName Check Get-CheckRegistryKey { Get-TestRegistryKey $script:registry $Hive $Path }
    }

    Context 'When neither root has the Tcp key' {
        It 'Should read TCP/IP off, which the port kind reports as off and not unread' {
            $script:registry = New-TestRegistry @{ 'HKLM\SOFTWARE\Microsoft\Microsoft SQL Server\MSSQL15.MSSQLSERVER' = [ordered]@{} }
            $keys = InModuleScope Check { Invoke-CheckRead { Read-CheckTcpKeys -Id 'MSSQL15.MSSQLSERVER' } }
            $keys.state | Should -BeExactly 'read'
            $keys.enabled | Should -BeFalse
            $keys.ipall_port | Should -BeExactly ''
            $keys.ipall_dynamic | Should -BeExactly ''
            $keys.single_ports | Should -Be 0
            (InModuleScope Check -Parameters @{ keys = $keys } { param($keys) Get-CheckPortKind $keys }).kind | Should -BeExactly 'off'
        }
    }

    Context 'When a Tcp key is there' {
        It 'Should read enabled <enabled> from an Enabled value <case>' -ForEach @(
            @{ case = 'DWORD 1'; value = @('DWord', 1); enabled = $true }
            @{ case = 'DWORD 0'; value = @('DWord', 0); enabled = $false }
            @{ case = 'DWORD 2'; value = @('DWord', 2); enabled = $false }
            @{ case = 'text 1'; value = @('String', '1'); enabled = $false }
            @{ case = 'QWORD 1'; value = @('QWord', [long]1); enabled = $false }
            @{ case = 'absent'; value = $null; enabled = $false }
        ) {
            $enabledValue = $null
            if ($null -ne $value) { $enabledValue = New-TestValue $value[0] $value[1] }
            $script:registry = New-TestRegistry (New-TestTcp -Root $script:sql64 -Enabled $enabledValue -IpAll ([ordered]@{ TcpPort = New-TestValue 'String' '1433' }))
            $keys = InModuleScope Check { Read-CheckTcpKeys -Id 'MSSQL15.MSSQLSERVER' }
            $keys.enabled | Should -Be $enabled
            $keys.ipall_port | Should -BeExactly '1433'
        }

        It 'Should read the 32-bit root only when the 64-bit root has no Tcp key' {
            $keys32 = New-TestTcp -Root $script:sql32 -Enabled (New-TestValue 'DWord' 1) -IpAll ([ordered]@{ TcpPort = New-TestValue 'String' '1500' })
            $script:registry = New-TestRegistry $keys32
            $keys = InModuleScope Check { Read-CheckTcpKeys -Id 'MSSQL15.MSSQLSERVER' }
            $keys.enabled | Should -BeTrue
            $keys.ipall_port | Should -BeExactly '1500'

            $both = New-TestTcp -Root $script:sql64 -Enabled (New-TestValue 'DWord' 0) -IpAll ([ordered]@{ TcpPort = New-TestValue 'String' '1433' })
            foreach ($path in $keys32.Keys) { $both[$path] = $keys32[$path] }
            $script:registry = New-TestRegistry $both
            $keys = InModuleScope Check { Read-CheckTcpKeys -Id 'MSSQL15.MSSQLSERVER' }
            $keys.enabled | Should -BeFalse
            $keys.ipall_port | Should -BeExactly '1433'
        }

        It 'Should keep the IPAll port texts as stored' {
            $script:registry = New-TestRegistry (New-TestTcp -Root $script:sql64 -Enabled (New-TestValue 'DWord' 1) -IpAll ([ordered]@{
                TcpPort = New-TestValue 'String' ' 1433 '; TcpDynamicPorts = New-TestValue 'String' '49733, 49734' }))
            $keys = InModuleScope Check { Read-CheckTcpKeys -Id 'MSSQL15.MSSQLSERVER' }
            $keys.ipall_port | Should -BeExactly ' 1433 '
            $keys.ipall_dynamic | Should -BeExactly '49733, 49734'
        }

        It 'Should count only the single addresses that are on and have a port of their own' {
            $on = New-TestValue 'DWord' 1
            $script:registry = New-TestRegistry (New-TestTcp -Root $script:sql64 -Enabled $on -IpAll ([ordered]@{ TcpPort = New-TestValue 'String' '' }) -Entries @{
                'IP1' = [ordered]@{ Enabled = $on; TcpPort = New-TestValue 'String' ' 1500 ' }
                'IP2' = [ordered]@{ Enabled = New-TestValue 'String' '1'; TcpPort = New-TestValue 'String' '1501' }
                'IP3' = [ordered]@{ Enabled = New-TestValue 'DWord' 0; TcpPort = New-TestValue 'String' '1502' }
                'IP4' = [ordered]@{ Enabled = $on; TcpPort = New-TestValue 'String' '' }
                'IP5' = [ordered]@{ Enabled = $on; TcpPort = New-TestValue 'String' '1503,1504' }
                'IP6' = [ordered]@{ Enabled = $on }
                'ip7' = [ordered]@{ Enabled = $on; TcpPort = New-TestValue 'String' '1505' }
                'IP8x' = [ordered]@{ Enabled = $on; TcpPort = New-TestValue 'String' '1506' }
                'IP9' = 'fails'
                'IP10' = [ordered]@{ Enabled = $on; TcpPort = New-TestValue 'String' '1507' }
            })
            $keys = InModuleScope Check { Read-CheckTcpKeys -Id 'MSSQL15.MSSQLSERVER' }
            $keys.single_ports | Should -Be 3
            (InModuleScope Check -Parameters @{ keys = $keys } { param($keys) Get-CheckPortKind $keys }).kind | Should -BeExactly 'per_ip'
        }
    }

    Context 'When the Tcp key cannot be read' {
        It 'Should leave the keys unread, and the port kind unread with that code' {
            $script:registry = New-TestRegistry @{ $script:sql64 = 'fails' }
            $keys = InModuleScope Check { Invoke-CheckRead { Read-CheckTcpKeys -Id 'MSSQL15.MSSQLSERVER' } }
            $keys.state | Should -BeExactly 'unread'
            $kind = InModuleScope Check -Parameters @{ keys = $keys } { param($keys) Get-CheckPortKind $keys }
            $kind.kind | Should -BeExactly 'unread'
            $kind.code | Should -BeExactly 'error=SecurityException'
        }
    }
}

Describe 'The fact record''s port map' {
    BeforeEach {
        Mock -ModuleName Check Get-CheckRegistryKey { Get-TestRegistryKey $script:registry $Hive $Path }
    }

    It 'Should give each instance its port kind, an instance with TCP/IP off as off' {
        $on = New-TestValue 'DWord' 1
        $root = 'HKLM\SOFTWARE\Microsoft\Microsoft SQL Server\'
        $keys = [ordered]@{}
        $keys[$root + 'MSSQL15.MSSQLSERVER\MSSQLServer\SuperSocketNetLib\Tcp'] = [ordered]@{ Enabled = $on }
        $keys[$root + 'MSSQL15.MSSQLSERVER\MSSQLServer\SuperSocketNetLib\Tcp\IPAll'] = [ordered]@{ TcpPort = New-TestValue 'String' '1433' }
        $keys[$root + 'MSSQL15.ABELDENT\MSSQLServer\SuperSocketNetLib\Tcp'] = [ordered]@{ Enabled = $on }
        $keys[$root + 'MSSQL15.ABELDENT\MSSQLServer\SuperSocketNetLib\Tcp\IPAll'] = [ordered]@{ TcpPort = New-TestValue 'String' ''; TcpDynamicPorts = New-TestValue 'String' '51234' }
        $keys[$root + 'MSSQL15.SQLEXPRESS\MSSQLServer\SuperSocketNetLib\Tcp'] = [ordered]@{ Enabled = New-TestValue 'DWord' 0 }
        $keys[$root + 'MSSQL15.SQLEXPRESS\MSSQLServer\SuperSocketNetLib\Tcp\IPAll'] = [ordered]@{ TcpPort = New-TestValue 'String' '1434' }
        $keys[$root + 'MSSQL15.BROKEN\MSSQLServer\SuperSocketNetLib\Tcp'] = 'fails'
        $script:registry = New-TestRegistry $keys
        $findings = [pscustomobject]@{ instances = @(
            [pscustomobject]@{ name = 'MSSQLSERVER'; id = 'MSSQL15.MSSQLSERVER' }
            [pscustomobject]@{ name = 'ABELDENT'; id = 'MSSQL15.ABELDENT' }
            [pscustomobject]@{ name = 'SQLEXPRESS'; id = 'MSSQL15.SQLEXPRESS' }
            [pscustomobject]@{ name = 'NOTCP'; id = 'MSSQL15.NOTCP' }
            [pscustomobject]@{ name = 'BROKEN'; id = 'MSSQL15.BROKEN' }
        ) }
        $ports = InModuleScope Check -Parameters @{ findings = $findings } { param($findings) Read-CheckPortMap -Findings $findings }
        @($ports.Keys) | Should -BeExactly @('MSSQLSERVER', 'ABELDENT', 'SQLEXPRESS', 'NOTCP', 'BROKEN')
        @($ports.Values | ForEach-Object { $_.kind }) | Should -BeExactly @('fixed', 'dynamic', 'off', 'off', 'unread')
        @($ports.Values | ForEach-Object { $_.port }) | Should -Be @(1433, 51234, 0, 0, 0)
        $ports['BROKEN'].code | Should -BeExactly 'error=SecurityException'
    }
}
