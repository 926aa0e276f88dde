# The engine's frame: the read wrapper and its budget, the fact pass and the run.
BeforeAll {
    $projectRoot = Split-Path -Parent (Split-Path -Parent $PSScriptRoot)
    Import-Module (Join-Path $projectRoot 'assets/Managed.psm1') -Force -DisableNameChecking
    Import-Module (Join-Path $projectRoot 'assets/Check.psm1') -Force

    # Readers other parts build may not exist yet; a stub that throws lets Pester mock them.
    function Add-CheckStub {
        param([string[]]$Names)
        foreach ($name in $Names) {
            InModuleScope Check -Parameters @{ n = $name } {
                param($n)
                if ($null -eq (Get-Command -Name $n -ErrorAction SilentlyContinue)) {
                    Set-Item -Path "function:script:$n" -Value { throw 'stub called without a test double' }
                }
            }
        }
    }

    function Set-CheckTestClock {
        param([long]$Milliseconds)
        InModuleScope Check -Parameters @{ ms = $Milliseconds } {
            param($ms)
            $script:CheckClock = [pscustomobject]@{ ElapsedMilliseconds = $ms }
        }
    }
}

Describe 'Check module import' {
    It 'Should export Invoke-ServerCheck only' {
        @((Get-Module Check).ExportedFunctions.Keys) | Should -Be @('Invoke-ServerCheck')
    }

    It 'Should start with no run clock' {
        Import-Module (Join-Path $projectRoot 'assets/Check.psm1') -Force
        InModuleScope Check { $null -eq $script:CheckClock } | Should -BeTrue
    }
}

Describe 'Invoke-CheckRead' {
    Context 'When the run clock is at the edge of a reserve' {
        It 'Should <outcome> at <ms> ms with a reserve of <reserve> ms' -ForEach @(
            @{ ms = 79999; reserve = 30000; outcome = 'start' }
            @{ ms = 80000; reserve = 30000; outcome = 'not start' }
            @{ ms = 89999; reserve = 20000; outcome = 'start' }
            @{ ms = 90000; reserve = 20000; outcome = 'not start' }
            @{ ms = 109999; reserve = 0; outcome = 'start' }
            @{ ms = 110000; reserve = 0; outcome = 'not start' }
            @{ ms = 150000; reserve = 0; outcome = 'not start' }
        ) {
            Set-CheckTestClock $ms
            $result = InModuleScope Check -Parameters @{ r = $reserve } {
                param($r)
                $script:started = 0
                $answer = Invoke-CheckRead -Reserve $r { $script:started++; [pscustomobject]@{ state = 'read'; value = 1 } }
                [pscustomobject]@{ answer = $answer; started = $script:started }
            }
            if ($outcome -eq 'start') {
                $result.started | Should -Be 1
                $result.answer.state | Should -BeExactly 'read'
            } else {
                $result.started | Should -Be 0
                $result.answer.state | Should -BeExactly 'unread'
                $result.answer.code | Should -BeExactly 'time'
            }
        }
    }

    Context 'When the read fails or answers unread' {
        BeforeEach { Set-CheckTestClock 0 }

        It 'Should make a failure unread with <code> for <case>' -ForEach @(
            @{ case = 'a reader that is not there'; read = { Read-CheckSomethingNotBuilt }; code = 'error=CommandNotFoundException' }
            @{ case = 'a thrown text'; read = { throw 'The .NET Framework release is not a number.' }; code = 'error=RuntimeException' }
            @{ case = 'a missing field under strict mode'; read = { $o = [pscustomobject]@{ a = 1 }; $o.b }; code = 'error=PropertyNotFoundException' }
            @{ case = 'a non-terminating error'; read = { Write-Error 'not found' -Category ObjectNotFound; [pscustomobject]@{ state = 'read' } }; code = 'error=WriteErrorException' }
        ) {
            $answer = InModuleScope Check -Parameters @{ r = $read } { param($r) Invoke-CheckRead ([scriptblock]::Create($r.ToString())) }
            $answer.state | Should -BeExactly 'unread'
            $answer.code | Should -BeExactly $code
        }

        It 'Should pass a reader''s own unread record through' {
            $answer = InModuleScope Check { Invoke-CheckRead { Get-CheckUnread -Code 'busy' } }
            $answer.code | Should -BeExactly 'busy'
        }

        It 'Should not let a failing read''s earlier output through' {
            $answer = @(InModuleScope Check { Invoke-CheckRead { 'partial'; throw 'late failure' } })
            $answer.Count | Should -Be 1
            $answer[0].code | Should -BeExactly 'error=RuntimeException'
        }
    }
}

Describe 'Get-CheckMilliseconds' {
    It 'Should start a run clock when there is none' {
        InModuleScope Check {
            $script:CheckClock = $null
            $first = Get-CheckMilliseconds
            $first | Should -BeOfType [long]
            $script:CheckClock | Should -Not -BeNullOrEmpty
        }
    }
}

Describe 'Test-CheckRead' {
    It 'Should give <expected> for <case>' -ForEach @(
        @{ case = 'a read record'; value = [pscustomobject]@{ state = 'read' }; expected = $true }
        @{ case = 'a read map'; value = @{ state = 'read' }; expected = $true }
        @{ case = 'another letter case'; value = [pscustomobject]@{ state = 'Read' }; expected = $false }
        @{ case = 'an unread record'; value = [pscustomobject]@{ state = 'unread'; code = 'time' }; expected = $false }
        @{ case = 'a record without a state'; value = [pscustomobject]@{ present = $true }; expected = $false }
        @{ case = 'an absent value'; value = $null; expected = $false }
    ) {
        InModuleScope Check -Parameters @{ v = $value } { param($v) Test-CheckRead $v } | Should -Be $expected
    }
}

Describe 'Get-CheckSession' {
    AfterEach { $env:SESSIONNAME = $script:sessionBefore }
    BeforeAll { $script:sessionBefore = $env:SESSIONNAME }

    It 'Should give <expected> for the session name "<name>"' -ForEach @(
        @{ name = 'RDP-Tcp#3'; expected = 'remote' }
        @{ name = 'rdp-tcp#0'; expected = 'remote' }
        @{ name = 'Console'; expected = 'console' }
        @{ name = 'XRDP-1'; expected = 'console' }
        @{ name = $null; expected = 'console' }
    ) {
        $env:SESSIONNAME = $name
        InModuleScope Check { Get-CheckSession } | Should -BeExactly $expected
    }
}

Describe 'Read-CheckFacts' {
    BeforeAll {
        Add-CheckStub @('Read-CheckNetwork', 'Read-CheckTcpKeys', 'Get-CheckKavoriOrigin', 'Read-CheckSql')
    }

    Context 'When every wrapped read answers' {
        BeforeAll {
            Mock -ModuleName Check Get-FreshUserName { "CLINIC\Zo$([char]0xEB)`tx" }
            Mock -ModuleName Check Invoke-CheckRead {
                $given = 0
                if ($null -ne $Reserve) { $given = $Reserve }
                $script:wrapped.Add([pscustomobject]@{ read = $Read.ToString().Trim(); reserve = $given })
                [pscustomobject]@{ state = 'unread'; code = 'x' }
            }
            Mock -ModuleName Check Read-CheckSql { $null }
            $script:wrapped = New-Object System.Collections.Generic.List[object]
            $script:facts = InModuleScope Check { Read-CheckFacts -Source '/pkg' -Compile 'failed' }
        }

        It 'Should hold the 30 fields in their order' {
            @($facts.PSObject.Properties.Name) | Should -Be @(
                'ran_at_utc', 'ran_at_local', 'compile', 'package', 'account', 'session', 'installed',
                'writeback_parts', 'windows', 'dotnet', 'machine', 'powershell', 'disk', 'security',
                'bitlocker', 'odbc', 'abel_client', 'proxy', 'network', 'api', 'findings', 'ports', 'sql',
                'updates', 'time_sync', 'hardware', 'backup_tasks', 'backup_software', 'server_backup', 'encryption')
        }

        It 'Should call each reader by name, in order, with its reserve' {
            $expected = @(
                @('Read-CheckPackage', 0), @('Read-CheckInstalled', 0), @('Test-WritebackPartsPresent', 0),
                @('Read-CheckWindows', 0), @('Read-CheckDotNet', 0), @('Read-CheckMachineSid', 0),
                @('Read-CheckPowerShell', 0), @('Read-CheckDisk', 0), @('Read-CheckSecurity', 0),
                @('Read-CheckBitLocker', 0), @('Read-CheckOdbc', 0), @('Read-CheckAbelClient', 0),
                @('Read-CheckProxy', 0), @('Read-CheckNetwork', 0), @('Get-FreshFindings', 0),
                @('Read-CheckUpdates', 30000), @('Read-CheckTimeSync', 20000), @('Read-CheckHardware', 20000),
                @('Read-CheckBackupTasks', 20000), @('Read-CheckBackupSoftware', 20000),
                @('Read-CheckServerBackup', 20000), @('Read-CheckEncryption', 20000))
            $wrapped.Count | Should -Be $expected.Count
            for ($i = 0; $i -lt $expected.Count; $i++) {
                $wrapped[$i].read | Should -Match ([regex]::Escape($expected[$i][0])) -Because "read $i"
                $wrapped[$i].reserve | Should -Be $expected[$i][1] -Because "read $i ($($expected[$i][0]))"
            }
        }

        It 'Should take the account through the text cleaner, the compile outcome as given' {
            $facts.account | Should -BeExactly 'CLINIC\Zo??x'
            $facts.compile | Should -BeExactly 'failed'
            $facts.ran_at_utc.Kind | Should -Be ([DateTimeKind]::Utc)
        }

        It 'Should give api the unread package record itself' {
            [object]::ReferenceEquals($facts.api, $facts.package) | Should -BeTrue
        }

        It 'Should leave the port map empty without findings' {
            $facts.ports.Count | Should -Be 0
        }
    }

    Context 'When the installed record is read' {
        It 'Should give present <present> and version "<version>" for <case>' -ForEach @(
            @{ case = 'no install'; record = $null; present = $false; version = '' }
            @{ case = 'an install with a version'; record = [pscustomobject]@{ version = " 1.4.2`r`n" }; present = $true; version = '1.4.2??' }
            @{ case = 'an install without a version'; record = [pscustomobject]@{ product = 'Kavori.ManagedSync.v1' }; present = $true; version = '' }
            @{ case = 'a long version'; record = @{ version = 'v' * 50 }; present = $true; version = 'v' * 40 }
        ) {
            Add-CheckStub @('Get-Install')
            Mock -ModuleName Check Get-Install { $record }
            $answer = InModuleScope Check { Read-CheckInstalled }
            $answer.state | Should -BeExactly 'read'
            $answer.present | Should -Be $present
            $answer.version | Should -BeExactly $version
        }
    }
}

Describe 'Read-CheckApiRoute' {
    BeforeAll {
        Add-CheckStub @('Read-CheckNetwork')
        Set-CheckTestClock 0
    }
    BeforeEach {
        Mock -ModuleName Check Read-CheckNetwork { [pscustomobject]@{ state = 'read'; origin = $Origin } }
    }

    It 'Should give unread no_api_origin and send nothing when the package has no API origin' {
        $answer = InModuleScope Check { Read-CheckApiRoute -Package ([pscustomobject]@{ state = 'read'; api_origin = '' }) }
        $answer.code | Should -BeExactly 'no_api_origin'
        Should -Invoke -ModuleName Check Read-CheckNetwork -Times 0 -Exactly
    }

    It 'Should test the route to the package''s API origin' {
        $answer = InModuleScope Check { Read-CheckApiRoute -Package ([pscustomobject]@{ state = 'read'; api_origin = 'https://api.kavori.example' }) }
        $answer.origin | Should -BeExactly 'https://api.kavori.example'
        Should -Invoke -ModuleName Check Read-CheckNetwork -Times 1 -Exactly
    }

    It 'Should make a failing route test unread' {
        Mock -ModuleName Check Read-CheckNetwork { throw [System.Net.WebException]::new('api.kavori.example refused') }
        $answer = InModuleScope Check { Read-CheckApiRoute -Package ([pscustomobject]@{ state = 'read'; api_origin = 'https://api.kavori.example' }) }
        $answer.code | Should -BeExactly 'error=WebException'
    }
}

Describe 'Read-CheckPortMap' {
    BeforeAll {
        Add-CheckStub @('Read-CheckTcpKeys')
        Set-CheckTestClock 0
    }

    It 'Should key each instance by its cleaned name, a repeated name keeping its first place' {
        Mock -ModuleName Check Read-CheckTcpKeys { [pscustomobject]@{ state = 'read'; id = $Id } }
        Mock -ModuleName Check Get-CheckPortKind { param($keys) [pscustomobject]@{ id = $keys.id } }
        $findings = [pscustomobject]@{ instances = @(
                [pscustomobject]@{ name = 'SQLEXPRESS'; id = 'MSSQL15.SQLEXPRESS' }
                [pscustomobject]@{ name = "ABEL$([char]0x2013)1"; id = 'MSSQL16.ABEL1' }
                [pscustomobject]@{ name = ' SQLEXPRESS '; id = 'MSSQL16.SQLEXPRESS' }
                [pscustomobject]@{ name = 'MSSQLSERVER'; id = 7 }
            )
        }
        $ports = InModuleScope Check -Parameters @{ f = $findings } { param($f) Read-CheckPortMap -Findings $f }
        @($ports.Keys) | Should -Be @('SQLEXPRESS', 'ABEL?1', 'MSSQLSERVER')
        $ports['SQLEXPRESS'].id | Should -BeExactly 'MSSQL16.SQLEXPRESS'
        $ports['MSSQLSERVER'].id | Should -BeExactly '7'
    }

    It 'Should match instance names without regard to letter case, the first spelling keeping its place' {
        Mock -ModuleName Check Read-CheckTcpKeys { [pscustomobject]@{ state = 'read'; id = $Id } }
        Mock -ModuleName Check Get-CheckPortKind { param($keys) [pscustomobject]@{ id = $keys.id } }
        $findings = [pscustomobject]@{ instances = @(
                [pscustomobject]@{ name = 'SQLEXPRESS'; id = 'MSSQL15.SQLEXPRESS' }
                [pscustomobject]@{ name = 'Abel'; id = 'MSSQL16.ABEL' }
                [pscustomobject]@{ name = 'SqlExpress'; id = 'MSSQL16.SQLEXPRESS' }
            )
        }
        $ports = InModuleScope Check -Parameters @{ f = $findings } { param($f) Read-CheckPortMap -Findings $f }
        @($ports.Keys) | Should -BeExactly @('SQLEXPRESS', 'Abel')
        $ports['sqlexpress'].id | Should -BeExactly 'MSSQL16.SQLEXPRESS'
        $ports.Contains('ABEL') | Should -BeTrue
    }

    It 'Should keep a failed TCP read as an unread value for its instance' {
        Mock -ModuleName Check Read-CheckTcpKeys { throw [System.Security.SecurityException]::new('HKLM\SOFTWARE\secret') }
        Mock -ModuleName Check Get-CheckPortKind { param($keys) [pscustomobject]@{ given = $keys } }
        $findings = @{ instances = @(@{ name = 'SQLEXPRESS'; id = 'MSSQL15.SQLEXPRESS' }) }
        $ports = InModuleScope Check -Parameters @{ f = $findings } { param($f) Read-CheckPortMap -Findings $f }
        $ports['SQLEXPRESS'].given.code | Should -BeExactly 'error=SecurityException'
    }
}

Describe 'Read-CheckSqlFacts' {
    It 'Should hand the findings value and the package folder to the SQL pass' {
        Add-CheckStub @('Read-CheckSql')
        Mock -ModuleName Check Read-CheckSql { [pscustomobject]@{ findings = $Findings; source = $Source } }
        $sql = InModuleScope Check { Read-CheckSqlFacts -Findings $null -Source '/pkg' }
        $sql.findings | Should -BeNullOrEmpty
        $sql.source | Should -BeExactly '/pkg'
    }
}

Describe 'Invoke-ServerCheck' {
    BeforeAll {
        $script:desk = Join-Path $TestDrive 'desk'
        $null = New-Item -ItemType Directory -Path $desk
        Mock -ModuleName Check Get-CheckDesktopFolder { $desk }
        Mock -ModuleName Check Set-CheckClipboardText { }
    }
    BeforeEach {
        Get-ChildItem -LiteralPath $desk | Remove-Item -Force
        Mock -ModuleName Check Import-CheckManaged { }
    }

    Context 'When the language mode is not FullLanguage' {
        It 'Should give the language answer for <mode> and import and read nothing' -ForEach @(
            @{ mode = 'ConstrainedLanguage' }
            @{ mode = 'fulllanguage' }
        ) {
            Mock -ModuleName Check Get-CheckLanguageMode { $mode }
            Mock -ModuleName Check Read-CheckFacts { throw 'must not read' }
            $run = InModuleScope Check { Invoke-ServerCheck -Source '/pkg' }
            $text = [string]$run['text']
            ($text -split "`r`n")[-3..-1] | Should -Be @('DETAIL (for Kavori)', 'kavori-server-check=1', "language_mode=$mode")
            $run['path'] | Should -Not -BeNullOrEmpty
            $run['copied'] | Should -BeTrue
            Should -Invoke -ModuleName Check Import-CheckManaged -Times 0 -Exactly
        }
    }

    Context 'When the account is not an administrator or the process not 64-bit' {
        It 'Should answer with the two lines only for "<message>"' -ForEach @(
            @{ message = 'Open Kavori Setup as an administrator.' }
            @{ message = 'Use the 64-bit setup application.' }
        ) {
            Mock -ModuleName Check Assert-Admin { throw $message }
            Mock -ModuleName Check Read-CheckFacts { throw 'must not read' }
            $run = InModuleScope Check { Invoke-ServerCheck -Source '/pkg' }
            @($run.Keys) | Should -Be @('lines', 'text', 'path', 'copied', 'staff')
            $run['lines'] | Should -Be @(
                'Kavori server check - read-only, nothing was changed',
                'The check must run as a Windows administrator: open it again and click Yes at the Windows prompt.')
            $run['text'] | Should -BeNullOrEmpty
            $null -eq $run['text'] | Should -BeTrue
            $run['path'] | Should -BeNullOrEmpty
            $run['copied'] | Should -BeFalse
            $null -eq $run['staff'] | Should -BeTrue
            @(Get-ChildItem -LiteralPath $desk).Count | Should -Be 0
            Should -Invoke -ModuleName Check Set-CheckClipboardText -Times 0 -Exactly
        }
    }

    Context 'When the facts are read but there is no judgement of them' {
        BeforeAll {
            Mock -ModuleName Check Assert-Admin { }
            Mock -ModuleName Check Test-CheckAnswerAvailable { $false }
            Mock -ModuleName Check Get-FreshUserName { 'CLINIC\itadmin' }
            Mock -ModuleName Check Get-CheckUtcNow { [DateTime]::new(2026, 3, 4, 5, 6, 7, [DateTimeKind]::Utc) }
            Mock -ModuleName Check Get-CheckLocalNow { [DateTime]::new(2026, 3, 4, 0, 6, 7, [DateTimeKind]::Local) }
        }

        It 'Should count the budget from the fact pass, not from the import' {
            Set-CheckTestClock 200000
            Mock -ModuleName Check Read-CheckFacts { throw ('clock=' + (& (Get-Module Check) { Get-CheckMilliseconds })) }
            $failure = { InModuleScope Check { Invoke-ServerCheck -Source '/pkg' } } | Should -Throw -PassThru
            [long]($failure.Exception.Message -replace '^clock=', '') | Should -BeLessThan 5000
        }

        It 'Should save a report that gives every fact''s read state and no verdict' {
            Mock -ModuleName Check Read-CheckFacts {
                [pscustomobject][ordered]@{
                    ran_at_utc = [DateTime]::new(2026, 3, 4, 5, 6, 7, [DateTimeKind]::Utc)
                    ran_at_local = [DateTime]::new(2026, 3, 4, 0, 6, 7, [DateTimeKind]::Local); compile = ''
                    package = [pscustomobject]@{ state = 'read'; version = '0.9.1'; mode = 'pilot'; api_origin = ''; requirements = 'ab' * 32; agent_version = '2.1'; agent_commit = '' }
                    account = 'CLINIC\itadmin'; session = 'remote'
                    installed = [pscustomobject]@{ state = 'unread'; code = 'error=CommandNotFoundException' }
                    api = [pscustomobject]@{ state = 'unread'; code = 'no_api_origin' }
                    ports = [ordered]@{ SQLEXPRESS = [pscustomobject]@{ state = 'unread'; code = 'time' } }
                    sql = $null
                }
            }
            $run = InModuleScope Check { Invoke-ServerCheck -Source '/pkg' }
            $lines = @($run['lines'])
            $lines[0] | Should -BeExactly 'Kavori server check 0.9.1 2026-03-04 00:06 - read-only, nothing was changed'
            $lines[1] | Should -BeExactly 'Run as CLINIC\itadmin: a Windows administrator, over Remote Desktop.'
            $lines | Should -Contain '  package: read'
            $lines | Should -Contain '  installed: not read (error=CommandNotFoundException)'
            $lines | Should -Contain "  api: not read (this check was built without Kavori's API address, so only the release host was tested)"
            $lines | Should -Contain '  ports.SQLEXPRESS: not read (the check ran out of time)'
            $lines | Should -Contain '  sql: not read'
            ($lines -join "`n") | Should -Not -Match '\b(green|amber|red|ready)\b|(?m)^INSTALL '
            $lines[-2] | Should -Match '^Saved .*kavori-server-check-20260304-000607\.txt \(also on the clipboard\)\.$'
            $null -eq $run['staff'] | Should -BeTrue
            ($run['text'] -split "`r`n")[-6..-1] | Should -Be @(
                'DETAIL (for Kavori)', 'kavori-server-check=1', 'package=0.9.1 pilot',
                "requirements_sha256=$('ab' * 32) agent=not recorded", 'ran_at_utc=2026-03-04T05:06:07Z',
                'run_as=CLINIC\itadmin session=remote')
        }

        It 'Should let a failing unwrapped step end the run with its error' {
            Mock -ModuleName Check Get-FreshUserName { throw [System.InvalidOperationException]::new('Patient data') }
            { InModuleScope Check { Invoke-ServerCheck -Source '/pkg' } } | Should -Throw -ExceptionType ([System.InvalidOperationException])
        }
    }
}
