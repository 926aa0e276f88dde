# SQL Server instances registered on this computer and the TCP port Setup finds for each, read through
# the registry boundary only.
BeforeAll {
    $projectRoot = Split-Path -Parent (Split-Path -Parent $PSScriptRoot)
    Import-Module (Join-Path $projectRoot 'assets/Managed.psm1') -Force

    $script:root64 = 'SOFTWARE\Microsoft\Microsoft SQL Server'
    $script:root32 = 'SOFTWARE\WOW6432Node\Microsoft\Microsoft SQL Server'

    function New-Key {
        # A key as the registry boundary gives it: values by name with their kind and data.
        param([object[]] $Values = @())
        $map = [ordered]@{}
        foreach ($v in $Values) { $map[$v[0]] = [pscustomobject]@{ kind = $v[1]; value = $v[2] } }
        [pscustomobject]@{ values = $map; subkeys = @() }
    }

    function Add-Instance {
        # The Tcp key and its IPAll subkey of one instance id under one root.
        param([hashtable] $Keys, [string] $Root, [string] $Id, [object] $Enabled = @('DWord', 1),
            [object] $TcpPort = $null, [object] $TcpDynamicPorts = $null)
        $tcp = @()
        if ($null -ne $Enabled) { $tcp += , @('Enabled', $Enabled[0], $Enabled[1]) }
        $Keys["$Root\$Id\MSSQLServer\SuperSocketNetLib\Tcp"] = New-Key $tcp
        $ipAll = @()
        if ($null -ne $TcpPort) { $ipAll += , @('TcpPort', 'String', $TcpPort) }
        if ($null -ne $TcpDynamicPorts) { $ipAll += , @('TcpDynamicPorts', 'String', $TcpDynamicPorts) }
        $Keys["$Root\$Id\MSSQLServer\SuperSocketNetLib\Tcp\IPAll"] = New-Key $ipAll
    }

    function Use-Registry {
        # The registry boundary answers from this table; a key not in it does not exist, and a key whose
        # entry is 'fail' cannot be read.
        param([hashtable] $Keys)
        $script:registry = $Keys
        Mock -ModuleName Managed Get-FreshRegistryKey {
            $entry = $script:registry[$Path]
            if ($entry -is [string] -and $entry -ceq 'fail') { throw [UnauthorizedAccessException]::new('Access denied') }
            $entry
        }
    }
}

Describe 'Get-FreshIPAllPort' {
    It 'Should give <port> for TcpPort <fixed> and TcpDynamicPorts <dynamic>' -ForEach @(
        @{ fixed = '1433'; dynamic = $null; port = 1433 }
        @{ fixed = '  1433 '; dynamic = $null; port = 1433 }
        @{ fixed = '1433,1434'; dynamic = $null; port = 0 }
        @{ fixed = '1433,1434'; dynamic = '50123'; port = 50123 }
        @{ fixed = ''; dynamic = '49152'; port = 49152 }
        @{ fixed = $null; dynamic = '0'; port = 0 }
        @{ fixed = $null; dynamic = '65536'; port = 0 }
        @{ fixed = $null; dynamic = '65535'; port = 65535 }
        @{ fixed = $null; dynamic = '0, 1500'; port = 0 }
        @{ fixed = $null; dynamic = '1500, 1600'; port = 1500 }
        @{ fixed = $null; dynamic = ' 1500'; port = 1500 }
        @{ fixed = $null; dynamic = 'x1500, 1600'; port = 1600 }
        @{ fixed = '0'; dynamic = '1700'; port = 1700 }
        @{ fixed = '99999999999999999999'; dynamic = $null; port = 0 }
        @{ fixed = '+1433'; dynamic = $null; port = 0 }
        @{ fixed = '1433x'; dynamic = '1800'; port = 1800 }
        @{ fixed = $null; dynamic = $null; port = 0 }
    ) {
        Get-FreshIPAllPort -TcpPort $fixed -TcpDynamicPorts $dynamic | Should -Be $port
    }
}

Describe 'Get-SQLInstances' {
    Context 'When instances are registered under both roots' {
        It 'Should list a name and id seen under both roots once, 64-bit values first' {
            $keys = @{
                "$root64\Instance Names\SQL" = New-Key @(, @('MSSQLSERVER', 'String', 'MSSQL15.MSSQLSERVER'))
                "$root32\Instance Names\SQL" = New-Key @(@('OLDAPP', 'String', 'MSSQL10.OLDAPP'), @('MSSQLSERVER', 'String', 'MSSQL15.MSSQLSERVER'))
            }
            Add-Instance $keys $root64 'MSSQL15.MSSQLSERVER' -TcpPort '1433'
            Add-Instance $keys $root32 'MSSQL10.OLDAPP' -TcpDynamicPorts '50200'
            Use-Registry $keys

            $instances = Get-SQLInstances

            @($instances | ForEach-Object { "$($_.name)|$($_.id)|$($_.port)|$($_.tcp)" }) |
                Should -Be @('MSSQLSERVER|MSSQL15.MSSQLSERVER|1433|on', 'OLDAPP|MSSQL10.OLDAPP|50200|on')
        }

        It 'Should look under the 32-bit root only when the 64-bit root gives <why>' -ForEach @(
            @{ why = 'TCP/IP off'; first = @{ Enabled = @('DWord', 0); TcpPort = '1433' } }
            @{ why = 'no usable port'; first = @{ TcpPort = '1433,1434' } }
            @{ why = 'an unreadable key'; first = 'fail' }
        ) {
            $keys = @{
                "$root64\Instance Names\SQL" = New-Key @(, @('CLINIC', 'String', 'MSSQL15.CLINIC'))
                "$root32\Instance Names\SQL" = New-Key @(, @('CLINIC', 'String', 'MSSQL15.CLINIC'))
            }
            if ($first -is [string]) { $keys["$root64\MSSQL15.CLINIC\MSSQLServer\SuperSocketNetLib\Tcp"] = 'fail' }
            else { Add-Instance $keys $root64 'MSSQL15.CLINIC' @first }
            Add-Instance $keys $root32 'MSSQL15.CLINIC' -TcpPort '2433'
            Use-Registry $keys

            $instances = Get-SQLInstances

            $instances.Count | Should -Be 1
            @($instances[0].port, $instances[0].tcp) | Should -Be @(2433, 'on')
        }

        It 'Should not look under the 32-bit root when the 64-bit root gives a port' {
            $keys = @{
                "$root64\Instance Names\SQL" = New-Key @(, @('CLINIC', 'String', 'MSSQL15.CLINIC'))
                "$root32\Instance Names\SQL" = New-Key @(, @('CLINIC', 'String', 'MSSQL15.CLINIC'))
            }
            Add-Instance $keys $root64 'MSSQL15.CLINIC' -TcpPort '1433'
            Add-Instance $keys $root32 'MSSQL15.CLINIC' -TcpPort '2433'
            Use-Registry $keys

            (Get-SQLInstances)[0].port | Should -Be 1433
            Should -Invoke -ModuleName Managed Get-FreshRegistryKey -Exactly 0 -ParameterFilter { $Path -like "$root32\MSSQL15*" }
        }
    }

    Context 'When the registered values are not all instances' {
        It 'Should skip <case>' -ForEach @(
            @{ case = 'the Windows Internal Database'; value = @('MICROSOFT##WID', 'String', 'MSSQL10.WID') }
            @{ case = 'the Windows Internal Database in other letter case'; value = @('Microsoft##SSEE', 'String', 'MSSQL9.SSEE') }
            @{ case = 'a value with empty data'; value = @('EMPTY', 'String', '') }
            @{ case = 'a value whose data is not text'; value = @('NUMBER', 'DWord', 7) }
        ) {
            $keys = @{ "$root64\Instance Names\SQL" = New-Key @($value, @('CLINIC', 'String', 'MSSQL15.CLINIC')) }
            Add-Instance $keys $root64 'MSSQL15.CLINIC' -TcpPort '1433'
            Use-Registry $keys

            (Get-SQLInstances).ForEach({ $_.name }) | Should -Be @('CLINIC')
        }
    }

    Context 'When TCP/IP gives no port' {
        It 'Should read the instance off with port 0 for <case>' -ForEach @(
            @{ case = 'Enabled stored as the text 1'; tcp = @{ Enabled = @('String', '1'); TcpPort = '1433' } }
            @{ case = 'Enabled 0 with a port left behind'; tcp = @{ Enabled = @('DWord', 0); TcpPort = '1433' } }
            @{ case = 'no Enabled value'; tcp = @{ Enabled = $null; TcpPort = '1433' } }
            @{ case = 'a dynamic port of 0'; tcp = @{ TcpDynamicPorts = '0' } }
            @{ case = 'a dynamic port above 65535'; tcp = @{ TcpDynamicPorts = '70000' } }
            @{ case = 'a dynamic list whose first number is 0'; tcp = @{ TcpDynamicPorts = '0,1500' } }
        ) {
            $keys = @{ "$root64\Instance Names\SQL" = New-Key @(, @('CLINIC', 'String', 'MSSQL15.CLINIC')) }
            Add-Instance $keys $root64 'MSSQL15.CLINIC' @tcp
            Use-Registry $keys

            $instance = (Get-SQLInstances)[0]

            @($instance.port, $instance.tcp) | Should -Be @(0, 'off')
        }
    }

    Context 'When a root cannot be read' {
        It 'Should skip a missing root and an unreadable one and still list the other' {
            $keys = @{ "$root64\Instance Names\SQL" = 'fail'; "$root32\Instance Names\SQL" = New-Key @(, @('OLD', 'String', 'MSSQL10.OLD')) }
            Add-Instance $keys $root32 'MSSQL10.OLD' -TcpPort '1500'
            Use-Registry $keys

            (Get-SQLInstances).ForEach({ "$($_.name)|$($_.port)" }) | Should -Be @('OLD|1500')
        }

        It 'Should give an empty list when nothing is registered' {
            Use-Registry @{}

            (Get-SQLInstances).Count | Should -Be 0
        }
    }
}
