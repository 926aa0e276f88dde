BeforeAll {
    $projectRoot = Split-Path -Parent (Split-Path -Parent $PSScriptRoot)
    Import-Module (Join-Path $projectRoot 'assets/Check.psm1') -Force
}

Describe 'Get-CheckPortKind' {
    Context 'When the TCP/IP keys were read' {
        It 'Should give <kind> <port> for <case>' -ForEach @(
            @{ case = 'a fixed port with spaces around it'; enabled = $true; fixed = ' 1433 '; dynamic = ''; single = 0; kind = 'fixed'; port = 1433 }
            @{ case = 'a fixed port with leading zeros'; enabled = $true; fixed = '01433'; dynamic = ''; single = 0; kind = 'fixed'; port = 1433 }
            @{ case = 'fixed 0 and one dynamic port'; enabled = $true; fixed = '0'; dynamic = '49733'; single = 0; kind = 'dynamic'; port = 49733 }
            @{ case = 'a fixed port beside a dynamic one'; enabled = $true; fixed = '1433'; dynamic = '49733'; single = 2; kind = 'fixed'; port = 1433 }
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
