# The simulated clinic server: profiles, the answer for every boundary function, and whole runs of the
# real engine against the sample profiles on the simulated run clock.
BeforeDiscovery {
    $projectRoot = Split-Path -Parent (Split-Path -Parent $PSScriptRoot)
    $samples = @(Get-ChildItem -Path (Join-Path $projectRoot 'sim/profiles') -Filter '*.json' | ForEach-Object { @{ path = $_.FullName; name = $_.BaseName } })
}

BeforeAll {
    $projectRoot = Split-Path -Parent (Split-Path -Parent $PSScriptRoot)
    $script:assets = Join-Path $projectRoot 'assets'
    $script:samplesFolder = Join-Path $projectRoot 'sim/profiles'
    Import-Module (Join-Path $projectRoot 'sim/SimProfile.psm1') -Force -DisableNameChecking
    Import-Module (Join-Path $projectRoot 'sim/Sim.psm1') -Force -DisableNameChecking

    function New-TestFolder {
        $path = Join-Path ([System.IO.Path]::GetTempPath()) ([guid]::NewGuid().ToString('n'))
        $null = New-Item -ItemType Directory -Path $path
        return $path
    }

    function Import-TestModules {
        # Fresh modules for each simulated run: the simulation replaces functions inside them.
        Import-Module (Join-Path $script:assets 'Managed.psm1') -Force -DisableNameChecking
        Import-Module (Join-Path $script:assets 'Check.psm1') -Force -DisableNameChecking
    }

    function Write-TestProfile {
        param([string]$Folder, [string]$Json)
        $path = Join-Path $Folder 'profile.json'
        [System.IO.File]::WriteAllText($path, $Json, (New-Object System.Text.UTF8Encoding($false)))
        return $path
    }
}

Describe 'Enable-SimProfile' {
    It 'Should have an answer for every function the boundary files of both modules define' {
        $defined = @(Get-SimBoundaryFunctions -ModulePath (Join-Path $script:assets 'Check.psm1')) +
            @(Get-SimBoundaryFunctions -ModulePath (Join-Path $script:assets 'Managed.psm1'))
        $defined.Count | Should -BeGreaterThan 20 -Because 'the scan must find the boundary regions of the built modules'
        $answered = @(Get-SimAnswerNames)
        @($defined | Where-Object { $answered -cnotcontains $_ }) | Should -BeNullOrEmpty
    }

    It 'Should fail loudly when a boundary function has no simulated answer' {
        { Invoke-SimAnswer -Name 'Get-CheckSomethingNew' } | Should -Throw -ExceptionType ([KavoriSim.MissingAnswerException])
    }

    It 'Should make the modules'' own callers reach the simulated answers, and Setup''s folders follow the simulated known folders' {
        Import-TestModules
        $profile = Import-SimProfile -Path (Join-Path $script:samplesFolder 'typical-clinic.json')
        $null = Enable-SimProfile -ServerProfile $profile -Check (Get-Module Check) -Managed (Get-Module Managed)
        & (Get-Module Check) { Get-FreshUserName } | Should -BeExactly 'DENTALSRV\Administrator'
        & (Get-Module Managed) { $script:ProgramFolder } | Should -BeExactly 'C:\Program Files\Kavori\SyncAgent'
        $key = & (Get-Module Check) { Get-CheckRegistryKey -Path 'HKLM:\SOFTWARE\Microsoft\Microsoft SQL Server\MSSQL13.MSSQLSERVER\MSSQLServer\SuperSocketNetLib\Tcp' }
        $key.values['Enabled'].kind | Should -BeExactly 'DWord'
        @($key.subkeys) | Should -Be @('IP1', 'IP2', 'IPAll')
    }

    It 'Should make the check module reach Setup''s simulated boundary too, through the global scope' {
        # The check module calls Setup's boundary functions (the SQL connection) through the global
        # scope, where an import made before the replacement holds the real functions.
        Import-Module (Join-Path $script:assets 'Managed.psm1') -Force -DisableNameChecking -Global
        Import-Module (Join-Path $script:assets 'Check.psm1') -Force -DisableNameChecking
        $profile = Import-SimProfile -Path (Join-Path $script:samplesFolder 'typical-clinic.json')
        $null = Enable-SimProfile -ServerProfile $profile -Check (Get-Module Check) -Managed (Get-Module Managed) -PackageRoot $script:assets
        $real = @(Get-SimBoundaryFunctions -ModulePath (Join-Path $script:assets 'Managed.psm1') | Where-Object {
                $body = & (Get-Module Check) { param($n) (Get-Command -Name $n -CommandType Function).ScriptBlock.ToString() } $_
                -not $body.Contains('Invoke-SimAnswer') })
        $real | Should -BeNullOrEmpty
        $facts = & (Get-Module Check) { param($s) Read-CheckFacts -Source $s } $script:assets
        ($facts.sql.signin | ConvertTo-Json -Compress) | Should -BeExactly '{"state":"read","trust":true}'
    }

    It 'Should put a second profile in place of the first on the same modules, parameters and all' {
        Import-TestModules
        $first = Import-SimProfile -Path (Join-Path $script:samplesFolder 'typical-clinic.json')
        $null = Enable-SimProfile -ServerProfile $first -Check (Get-Module Check) -Managed (Get-Module Managed)
        $folder = New-TestFolder
        try {
            $second = Import-SimProfile -Path (Write-TestProfile $folder '{ "host": { "user": "OTHERSRV\\Admin" } }')
            $replaced = @(Enable-SimProfile -ServerProfile $second -Check (Get-Module Check) -Managed (Get-Module Managed))
        } finally { Remove-Item -Recurse -Force $folder }
        $replaced.Count | Should -BeGreaterThan 20
        & (Get-Module Check) { Get-FreshUserName } | Should -BeExactly 'OTHERSRV\Admin'
        & (Get-Module Check) { Get-CheckRegistryKey -Path 'HKLM:\SOFTWARE\Microsoft\Microsoft SQL Server' } | Should -BeNullOrEmpty
        $call = @((Get-SimState).calls | Where-Object { $_.name -ceq 'Get-CheckRegistryKey' })[-1]
        $call.arguments['Path'] | Should -BeExactly 'HKLM:\SOFTWARE\Microsoft\Microsoft SQL Server'
    }
}

Describe 'Import-SimProfile' {
    BeforeEach { $script:folder = New-TestFolder }
    AfterEach { Remove-Item -Recurse -Force $script:folder }

    It 'Should refuse a date written in the ISO form, which PowerShell 7 turns into a date and 5.1 keeps as text' {
        $path = Write-TestProfile $script:folder '{"cim": {"Win32_OperatingSystem": [{"LastBootUpTime": "2025-03-01T02:00:00"}]}}'
        if ($PSVersionTable.PSVersion.Major -ge 6) {
            { Import-SimProfile -Path $path } | Should -Throw '*$date*'
        }
    }

    It 'Should give the typed values the platform gives: <json>' -ForEach @(
        @{ json = '{"$date": "2025-03-01 02:00:00"}'; type = [datetime]; text = '2025-03-01 02:00' }
        @{ json = '{"$bytes": "0x010500"}'; type = [byte[]]; text = '1 5 0' }
        @{ json = '{"$long": 8192}'; type = [long]; text = '8192' }
        @{ json = '{"$join": ["2025-03-01", "T02:00:00-05:00"]}'; type = [string]; text = '2025-03-01T02:00:00-05:00' }
        @{ json = '42'; type = [int]; text = '42' }
        @{ json = '34359738368'; type = [long]; text = '34359738368' }
    ) {
        $value = ConvertFrom-SimValue (ConvertFrom-Json -InputObject ('{"v": ' + $json + '}')).v
        $value.GetType() | Should -Be $type
        $shown = "$value"
        if ($value -is [datetime]) { $shown = $value.ToString('yyyy-MM-dd HH:mm', [System.Globalization.CultureInfo]::InvariantCulture) }
        $shown | Should -BeExactly $text
    }

    It 'Should <outcome> a database at level <level> on SQL Server <version>, answered <where>' -ForEach @(
        @{ version = '10.50.6000.34'; level = 130; where = 'per database'; outcome = 'refuse' }
        @{ version = '10.50.6000.34'; level = 100; where = 'per database'; outcome = 'take' }
        @{ version = '11.0.7001.0'; level = 120; where = 'by the instance for the server'; outcome = 'refuse' }
        @{ version = '16.0.4135.4'; level = 160; where = 'by the instance for the server'; outcome = 'take' }
        @{ version = '13.0.6445.1'; level = 140; where = 'by the instance for both'; outcome = 'refuse' }
    ) {
        $server = '"server": {"rows": [{"product_version": "' + $version + '"}]}'
        $database = '"database": {"rows": [{"database_name": "Abel", "compatibility_level": ' + $level + '}]}'
        $instance = switch ($where) {
            'per database' { '"databases": {"Abel": {"statements": {' + $server + ', ' + $database + '}}}' }
            'by the instance for the server' { '"statements": {' + $server + '}, "databases": {"Abel": {"statements": {' + $database + '}}}' }
            default { '"statements": {' + $server + ', ' + $database + '}' }
        }
        $path = Write-TestProfile $script:folder ('{"sql": {"instances": [{"name": "ABELSQL", "port": 1433, ' + $instance + '}]}}')
        if ($outcome -ceq 'refuse') {
            { Import-SimProfile -Path $path } | Should -Throw "*level $level*above*SQL Server $version*"
        } else {
            (Import-SimProfile -Path $path).sql[0].name | Should -BeExactly 'ABELSQL'
        }
    }
}

Describe 'A profile that extends another' {
    BeforeEach { $script:folder = New-TestFolder }
    AfterEach { Remove-Item -Recurse -Force $script:folder }

    It 'Should <what>' -ForEach @(
        @{ what = 'merge objects field by field, the profile''s own fields winning'; base = '{"host": {"user": "A\\x", "administrator": true}}'; over = '{"host": {"user": "B\\y"}}'; field = 'host'; shown = '{"user":"B\\y","administrator":true}' }
        @{ what = 'replace a list whole, not item by item'; base = '{"local_users": ["S-1-5-21-1-2-3-500", "S-1-5-21-1-2-3-501"]}'; over = '{"local_users": ["S-1-5-21-1-2-3-1001"]}'; field = 'local_users'; shown = '["S-1-5-21-1-2-3-1001"]' }
        @{ what = 'replace an object by a value of another kind'; base = '{"defender": {"am_service_enabled": true}}'; over = '{"defender": "none"}'; field = 'defender'; shown = '"none"' }
        @{ what = 'remove a field the profile sets to null, deep down too'; base = '{"dns": {"a.example": ["10.0.0.1"], "b.example": ["10.0.0.2"]}}'; over = '{"dns": {"a.example": null}}'; field = 'dns'; shown = '{"b.example":["10.0.0.2"]}' }
        @{ what = 'keep a field only the base has'; base = '{"powershell": {"version": "5.1"}}'; over = '{"dns": {}}'; field = 'powershell'; shown = '{"version":"5.1"}' }
    ) {
        [System.IO.File]::WriteAllText((Join-Path $script:folder 'base.json'), $base)
        $path = Write-TestProfile $script:folder ($over.Substring(0, $over.Length - 1) + ', "extends": "base"}')
        $merged = Read-SimProfileJson -Path $path
        (ConvertTo-Json -InputObject $merged.$field -Compress -Depth 5) | Should -BeExactly $shown
        $merged.PSObject.Properties['extends'] | Should -BeNullOrEmpty
        (Import-SimProfile -Path $path).name | Should -BeExactly 'profile'
    }

    It 'Should refuse profiles that extend each other in a cycle, and a missing base' {
        [System.IO.File]::WriteAllText((Join-Path $script:folder 'a.json'), '{"extends": "b"}')
        [System.IO.File]::WriteAllText((Join-Path $script:folder 'b.json'), '{"extends": "a"}')
        { Import-SimProfile -Path (Join-Path $script:folder 'a.json') } | Should -Throw '*extends itself*'
        $path = Write-TestProfile $script:folder '{"extends": "nowhere"}'
        { Import-SimProfile -Path $path } | Should -Throw '*no *nowhere.json*'
    }
}

Describe 'The simulated registry' {
    BeforeAll {
        $script:folder = New-TestFolder
        $json = '{"registry": {"HKLM\\SOFTWARE\\Kavori\\Kinds": {"values": {' +
            '"String": "text", "ExpandString": {"ExpandString": "%ProgramFiles%\\x"}, ' +
            '"MultiString": {"MultiString": ["a", "b"]}, "MultiStringOne": {"MultiString": ["only"]}, ' +
            '"MultiStringNone": {"MultiString": []}, "DWord": 7, "QWord": {"QWord": 8589934592}, ' +
            '"Binary": {"Binary": "0x0102030405"}, "BinaryOne": {"Binary": "0x01"}}}, ' +
            '"HKLM\\SOFTWARE\\Kavori\\One": {"values": {"only": 1}}, "HKLM\\SOFTWARE\\Kavori\\One\\Child": {"values": {}}}}'
        Import-TestModules
        $profile = Import-SimProfile -Path (Write-TestProfile $script:folder $json)
        $null = Enable-SimProfile -ServerProfile $profile -Check (Get-Module Check) -Managed (Get-Module Managed)
    }
    AfterAll { Remove-Item -Recurse -Force $script:folder }

    # RegistryKey.GetValue's own types for each kind, which the registry provider hands on unchanged.
    It 'Should give a <name> value as <type>, as the registry does, through <path>' -ForEach @(
        foreach ($case in @(
                @{ name = 'String'; type = 'System.String' }
                @{ name = 'ExpandString'; type = 'System.String' }
                @{ name = 'MultiString'; type = 'System.String[]' }
                @{ name = 'MultiStringOne'; type = 'System.String[]' }
                @{ name = 'MultiStringNone'; type = 'System.String[]' }
                @{ name = 'DWord'; type = 'System.Int32' }
                @{ name = 'QWord'; type = 'System.Int64' }
                @{ name = 'Binary'; type = 'System.Byte[]' }
                @{ name = 'BinaryOne'; type = 'System.Byte[]' }
            )) {
            @{ name = $case.name; type = $case.type; path = 'the key object Setup opens' }
            @{ name = $case.name; type = $case.type; path = 'the check''s key record' }
        }
    ) {
        if ($path -ceq 'the key object Setup opens') {
            $value = & (Get-Module Managed) {
                param($n)
                $view = Open-WritebackRegistryView
                $key = $view.OpenSubKey('SOFTWARE\Kavori\Kinds', $false)
                , $key.GetValue($n, $null, [Microsoft.Win32.RegistryValueOptions]::DoNotExpandEnvironmentNames)
            } $name
        } else {
            $value = & (Get-Module Check) { param($n) , (Get-CheckRegistryValue -Path 'HKLM:\SOFTWARE\Kavori\Kinds' -Name $n).value } $name
        }
        $null -eq $value | Should -BeFalse
        $value.GetType().FullName | Should -BeExactly $type
    }

    It 'Should give a key''s value and subkey names as a list even when there is one' {
        $names = & (Get-Module Managed) {
            $view = Open-WritebackRegistryView
            , $view.OpenSubKey('SOFTWARE\Kavori\One', $false).GetValueNames()
        }
        $names.GetType().FullName | Should -BeExactly 'System.String[]'
        $subkeys = & (Get-Module Managed) { , (Open-WritebackRegistryView).OpenSubKey('SOFTWARE\Kavori\One', $false).GetSubKeyNames() }
        $subkeys.GetType().FullName | Should -BeExactly 'System.String[]'
    }
}

Describe 'A simulated run of the real check' {
    BeforeEach { $script:desktop = New-TestFolder }
    AfterEach { Remove-Item -Recurse -Force $script:desktop }

    It 'Should save the report of <name> on the simulated Desktop and copy the same text' -ForEach $samples {
        Import-TestModules
        $profile = Import-SimProfile -Path $path
        $profile.about | Should -Not -BeNullOrEmpty -Because 'every sample says in a few lines what clinic it is'
        $null = Enable-SimProfile -ServerProfile $profile -Check (Get-Module Check) -Managed (Get-Module Managed) -Desktop $script:desktop -PackageRoot $script:assets
        $run = Invoke-ServerCheck -Source $script:assets
        $run['path'] | Should -Not -BeNullOrEmpty
        [System.IO.File]::Exists($run['path']) | Should -BeTrue
        [System.IO.File]::ReadAllText($run['path']) | Should -BeExactly ((Get-SimState).clipboard + "`r`n")
        # Every connection the run opened was closed again.
        @((Get-SimState).connections | Where-Object { $_.State -ceq 'Open' }) | Should -BeNullOrEmpty
    }

    It 'Should leave the later late reads unread "time" when each late read costs 10 s, and still save the report' {
        Import-TestModules
        $profile = Import-SimProfile -Path (Join-Path $script:samplesFolder 'typical-clinic.json')
        $null = Enable-SimProfile -ServerProfile $profile -Check (Get-Module Check) -Managed (Get-Module Managed) -Desktop $script:desktop -PackageRoot $script:assets
        # The late reads start 50 s into the run, and from there every CIM and event-log read takes 10 s.
        & (Get-Module Check) {
            Set-Item -Path function:script:Read-CheckSqlFacts -Value {
                [KavoriSim.Clock]::Advance(50000 - (Get-CheckMilliseconds))
                (Get-SimState).profile.costs = [pscustomobject]@{ cim = 10000; events = 10000 }
                $null
            }
        }
        $facts = & (Get-Module Check) { $script:CheckClock = New-CheckRunClock; Read-CheckFacts -Source $args[0] } $script:assets
        $codes = @('updates', 'time_sync', 'hardware', 'backup_tasks', 'backup_software', 'server_backup', 'encryption' | ForEach-Object {
                $value = $facts.$_
                if ($value.state -ceq 'read') { 'read' } else { $value.code }
            })
        # Updates (two CIM reads) end at 70 s, time sync (one event read) at 80 s, hardware (two CIM reads)
        # at 100 s; from there no late read's 20 s fits, and once one is too late, every later one is too.
        $codes | Should -Be @('read', 'read', 'read', 'time', 'time', 'time', 'time')
        @((Get-SimState).calls | Where-Object { $_.at_ms -ge 110000 }) | Should -BeNullOrEmpty
        (Get-SimMilliseconds) | Should -BeLessThan 110000
        $run = & (Get-Module Check) { Complete-CheckReport -Screen @('x') -Detail @('DETAIL (for Kavori)') }
        [System.IO.File]::Exists($run['path']) | Should -BeTrue
    }
}
