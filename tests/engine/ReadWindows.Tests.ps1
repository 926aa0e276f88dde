# The readers of Windows itself: version and role, .NET, the computer's SID, PowerShell and disk.
# Each test replaces the registry, CIM, account, policy and disk boundaries it needs.
BeforeAll {
    $projectRoot = Split-Path -Parent (Split-Path -Parent $PSScriptRoot)
    Import-Module (Join-Path $projectRoot 'assets/Check.psm1') -Force

    function New-TestKey {
        # A registry key as the boundary gives it: name to @(kind, data).
        param([hashtable]$Values = @{})
        $map = [ordered]@{}
        foreach ($name in $Values.Keys) {
            $map[$name] = [pscustomobject]@{ kind = $Values[$name][0]; value = $Values[$name][1] }
        }
        return [pscustomobject]@{ values = $map; subkeys = @() }
    }
    $script:serverKey = @{
        ProductName = @('String', 'Windows Server 2019 Standard'); CurrentBuild = @('String', '17763')
        UBR = @('DWord', 6893); InstallationType = @('String', 'Server')
    }
}

Describe 'Read-CheckWindows' {
    BeforeEach {
        Mock -ModuleName Check Get-CheckRegistryKey { New-TestKey $script:serverKey }
        Mock -ModuleName Check Get-CheckCimInstances { , @([pscustomobject]@{ ProductType = [uint32]3 }) } -ParameterFilter {
            $ClassName -ceq 'Win32_OperatingSystem' }
        Mock -ModuleName Check Get-CheckCimInstances { , @([pscustomobject]@{ DomainRole = [uint16]3; PartOfDomain = $true }) } -ParameterFilter {
            $ClassName -ceq 'Win32_ComputerSystem' }
    }

    Context 'When the key and both classes answer' {
        It 'Should read the version values and the role' {
            $windows = InModuleScope Check { Read-CheckWindows }
            Should -Invoke -ModuleName Check Get-CheckRegistryKey -Exactly 1 -Scope It -ParameterFilter {
                $Path -ceq 'HKLM:\SOFTWARE\Microsoft\Windows NT\CurrentVersion' }
            $windows.state | Should -BeExactly 'read'
            $windows.product | Should -BeExactly 'Windows Server 2019 Standard'
            $windows.build | Should -Be 17763
            $windows.build | Should -BeOfType [int]
            $windows.ubr | Should -BeExactly '6893'
            $windows.installation_type | Should -BeExactly 'Server'
            $windows.product_type | Should -Be 3
            $windows.domain_role | Should -Be 3
            $windows.part_of_domain | Should -BeTrue
        }

        It 'Should read build <build> and ubr "<ubr>" for <case>' -ForEach @(
            @{ case = 'a build with letters'; values = @{ CurrentBuild = @('String', '17763a'); UBR = @('DWord', 1) }; build = 0; ubr = '1' }
            @{ case = 'a build with a sign'; values = @{ CurrentBuild = @('String', '+17763'); UBR = @('DWord', 0) }; build = 0; ubr = '0' }
            @{ case = 'a build beyond an integer'; values = @{ CurrentBuild = @('String', '99999999999') }; build = 0; ubr = '' }
            @{ case = 'an empty build and no UBR'; values = @{ CurrentBuild = @('String', '') }; build = 0; ubr = '' }
            @{ case = 'no build at all'; values = @{}; build = 0; ubr = '' }
            @{ case = 'a build stored as a number'; values = @{ CurrentBuild = @('DWord', 20348); UBR = @('DWord', 2966) }; build = 20348; ubr = '2966' }
        ) {
            Mock -ModuleName Check Get-CheckRegistryKey { New-TestKey $values }
            $windows = InModuleScope Check { Read-CheckWindows }
            $windows.state | Should -BeExactly 'read'
            $windows.build | Should -Be $build
            $windows.ubr | Should -BeExactly $ubr
        }

        It 'Should write the update revision in the invariant culture' {
            Mock -ModuleName Check Get-CheckRegistryKey { New-TestKey @{ UBR = @('DWord', 1234567) } }
            $culture = [Threading.Thread]::CurrentThread.CurrentCulture
            try {
                [Threading.Thread]::CurrentThread.CurrentCulture = [Globalization.CultureInfo]::GetCultureInfo('fr-CA')
                $windows = InModuleScope Check { Read-CheckWindows }
            } finally {
                [Threading.Thread]::CurrentThread.CurrentCulture = $culture
            }
            $windows.ubr | Should -BeExactly '1234567'
        }

        It 'Should clean the product name and installation type for the report' {
            Mock -ModuleName Check Get-CheckRegistryKey { New-TestKey @{ ProductName = @('String', " Windows`r`nServer "); InstallationType = @('String', ('S' * 70)) } }
            $windows = InModuleScope Check { Read-CheckWindows }
            $windows.product | Should -BeExactly 'Windows??Server'
            $windows.installation_type | Should -BeExactly ('S' * 64)
        }
    }

    Context 'When a source does not answer' {
        It 'Should fail the read when <case>' -ForEach @(
            @{ case = 'the version key does not exist'; class = '' }
            @{ case = 'Win32_OperatingSystem fails'; class = 'Win32_OperatingSystem' }
            @{ case = 'Win32_ComputerSystem fails'; class = 'Win32_ComputerSystem' }
        ) {
            if ($class) {
                Mock -ModuleName Check Get-CheckCimInstances { throw (New-Object System.TimeoutException) } -ParameterFilter { $ClassName -ceq $class }
            } else {
                Mock -ModuleName Check Get-CheckRegistryKey { $null }
            }
            $windows = InModuleScope Check { Invoke-CheckRead { Read-CheckWindows } }
            $windows.state | Should -BeExactly 'unread'
        }

        It 'Should fail the read, not read zeros, when Win32_ComputerSystem has no instance' {
            Mock -ModuleName Check Get-CheckCimInstances { , @() } -ParameterFilter { $ClassName -ceq 'Win32_ComputerSystem' }
            (InModuleScope Check { Invoke-CheckRead { Read-CheckWindows } }).state | Should -BeExactly 'unread'
        }
    }
}

Describe 'Read-CheckDotNet' {
    It 'Should read release <release> for <case>' -ForEach @(
        @{ case = 'a DWORD'; value = @('DWord', 528449); release = 528449 }
        @{ case = 'a DWORD of 4.8.1'; value = @('DWord', 533325); release = 533325 }
    ) {
        Mock -ModuleName Check Get-CheckRegistryValue { [pscustomobject]@{ kind = $value[0]; value = $value[1] } } -ParameterFilter {
            $Path -ceq 'HKLM:\SOFTWARE\Microsoft\NET Framework Setup\NDP\v4\Full' -and $Name -ceq 'Release' }
        $dotnet = InModuleScope Check { Read-CheckDotNet }
        $dotnet.state | Should -BeExactly 'read'
        $dotnet.release | Should -Be $release
        $dotnet.release | Should -BeOfType [int]
    }

    It 'Should fail the read when the release is <case>' -ForEach @(
        @{ case = 'missing'; value = $null }
        @{ case = 'text'; value = @('String', '528449') }
        @{ case = 'a QWORD'; value = @('QWord', [long]528449) }
        @{ case = 'binary'; value = @('Binary', [byte[]]@(1, 2, 3, 4)) }
    ) {
        Mock -ModuleName Check Get-CheckRegistryValue {
            if ($null -eq $value) { return $null }
            [pscustomobject]@{ kind = $value[0]; value = $value[1] }
        }
        $dotnet = InModuleScope Check { Invoke-CheckRead { Read-CheckDotNet } }
        $dotnet.state | Should -BeExactly 'unread'
        $dotnet.code | Should -BeExactly 'error=RuntimeException'
    }
}

Describe 'Get-CheckDotNetName' {
    It 'Should name release <release> "<name>"' -ForEach @(
        @{ release = 533320; name = '4.8.1' }
        @{ release = 533319; name = '4.8' }
        @{ release = 528040; name = '4.8' }
        @{ release = 528039; name = '4.7.2' }
        @{ release = 461808; name = '4.7.2' }
        @{ release = 461807; name = '4.7.1' }
        @{ release = 461308; name = '4.7.1' }
        @{ release = 460798; name = '4.7' }
        @{ release = 460797; name = '4.6.2' }
        @{ release = 394802; name = '4.6.2' }
        @{ release = 394801; name = '' }
        @{ release = 0; name = '' }
    ) {
        InModuleScope Check -Parameters @{ release = $release } { param($release) Get-CheckDotNetName -Release $release } |
            Should -BeExactly $name
    }
}

Describe 'Read-CheckMachineSid' {
    It 'Should read <sid> for <case>' -ForEach @(
        @{ case = 'the built-in accounts of one computer'; sids = @('S-1-5-21-1004336348-1177238915-682003330-500', 'S-1-5-21-1004336348-1177238915-682003330-501', 'S-1-5-21-1004336348-1177238915-682003330-1001'); sid = 'S-1-5-21-1004336348-1177238915-682003330' }
        @{ case = 'one account beside SIDs of another form'; sids = @('S-1-5-21-1-2-3-500', 'S-1-5-18', 'S-1-5-21-1-2-500', 'S-1-5-21-9-9-9-9-500'); sid = 'S-1-5-21-1-2-3' }
    ) {
        Mock -ModuleName Check Get-CheckLocalUserSids { , [string[]]$sids }
        $machine = InModuleScope Check { Read-CheckMachineSid }
        $machine.state | Should -BeExactly 'read'
        $machine.sid | Should -BeExactly $sid
    }

    It 'Should fail the read for <case>' -ForEach @(
        @{ case = 'two computer parts'; sids = @('S-1-5-21-1-2-3-500', 'S-1-5-21-1-2-4-501') }
        @{ case = 'no local account, as on a domain controller'; sids = @() }
        @{ case = 'no SID of the account form'; sids = @('S-1-5-18', 's-1-5-21-1-2-3-500') }
        @{ case = 'a SID with a trailing line break'; sids = @("S-1-5-21-1-2-3-500`n") }
    ) {
        Mock -ModuleName Check Get-CheckLocalUserSids { , [string[]]$sids }
        $machine = InModuleScope Check { Invoke-CheckRead { Read-CheckMachineSid } }
        $machine.state | Should -BeExactly 'unread'
        $machine.code | Should -BeExactly 'error=RuntimeException'
    }
}

Describe 'Read-CheckPowerShell' {
    BeforeEach {
        Mock -ModuleName Check Get-CheckRegistryKey { $null }
        Mock -ModuleName Check Get-CheckExecutionPolicies { , @() }
        Mock -ModuleName Check Get-CheckPowerShellVersion { '5.1.17763.6893' }
    }

    Context 'When logging policies are set' {
        It 'Should read logging <expected> for <case>' -ForEach @(
            @{ case = 'none set'; keys = @{}; expected = @() }
            @{ case = 'all three set under HKLM'; keys = @{
                    'HKLM:\SOFTWARE\Policies\Microsoft\Windows\PowerShell\Transcription' = @{ EnableTranscripting = @('DWord', 1) }
                    'HKLM:\SOFTWARE\Policies\Microsoft\Windows\PowerShell\ModuleLogging' = @{ EnableModuleLogging = @('DWord', 1) }
                    'HKLM:\SOFTWARE\Policies\Microsoft\Windows\PowerShell\ScriptBlockLogging' = @{ EnableScriptBlockLogging = @('DWord', 1) } }
                expected = @('module logging', 'script block logging', 'transcription') }
            @{ case = 'one set only under HKCU'; keys = @{
                    'HKCU:\SOFTWARE\Policies\Microsoft\Windows\PowerShell\ScriptBlockLogging' = @{ EnableScriptBlockLogging = @('DWord', 1) } }
                expected = @('script block logging') }
            @{ case = '0 under HKLM and 1 under HKCU'; keys = @{
                    'HKLM:\SOFTWARE\Policies\Microsoft\Windows\PowerShell\ModuleLogging' = @{ EnableModuleLogging = @('DWord', 0) }
                    'HKCU:\SOFTWARE\Policies\Microsoft\Windows\PowerShell\ModuleLogging' = @{ EnableModuleLogging = @('DWord', 1) } }
                expected = @('module logging') }
            @{ case = 'the text "1"'; keys = @{
                    'HKLM:\SOFTWARE\Policies\Microsoft\Windows\PowerShell\Transcription' = @{ EnableTranscripting = @('String', '1') } }
                expected = @('transcription') }
            @{ case = 'the key without the value, and other values'; keys = @{
                    'HKLM:\SOFTWARE\Policies\Microsoft\Windows\PowerShell\Transcription' = @{ OutputDirectory = @('String', '1') }
                    'HKCU:\SOFTWARE\Policies\Microsoft\Windows\PowerShell\ModuleLogging' = @{ EnableModuleLogging = @('DWord', 2) }
                    'HKLM:\SOFTWARE\Policies\Microsoft\Windows\PowerShell\ScriptBlockLogging' = @{ EnableScriptBlockLogging = @('String', ' 1') } }
                expected = @() }
        ) {
            Mock -ModuleName Check Get-CheckRegistryKey {
                foreach ($key in $keys.Keys) { if ($key -ieq $Path) { return New-TestKey $keys[$key] } }
                return $null
            }
            $powershell = InModuleScope Check { Read-CheckPowerShell }
            $powershell.state | Should -BeExactly 'read'
            , $powershell.logging | Should -BeOfType [string[]]
            ($powershell.logging -join '|') | Should -BeExactly ($expected -join '|')
        }

        It 'Should fail the read when a policy key cannot be read' {
            Mock -ModuleName Check Get-CheckRegistryKey { throw (New-Object System.Security.SecurityException) }
            (InModuleScope Check { Invoke-CheckRead { Read-CheckPowerShell } }).code | Should -BeExactly 'error=SecurityException'
        }
    }

    Context 'When execution policies are listed' {
        It 'Should keep only the policies Group Policy sets, in the list''s order' {
            Mock -ModuleName Check Get-CheckExecutionPolicies {
                , @(
                    [pscustomobject]@{ scope = 'MachinePolicy'; policy = 'AllSigned' }
                    [pscustomobject]@{ scope = 'UserPolicy'; policy = 'Undefined' }
                    [pscustomobject]@{ scope = 'Process'; policy = 'Bypass' }
                    [pscustomobject]@{ scope = 'CurrentUser'; policy = 'Restricted' }
                    [pscustomobject]@{ scope = 'LocalMachine'; policy = 'RemoteSigned' }
                )
            }
            $powershell = InModuleScope Check { Read-CheckPowerShell }
            ($powershell.policy -join '|') | Should -BeExactly 'MachinePolicy AllSigned'
            $powershell.version | Should -BeExactly '5.1.17763.6893'
        }

        It 'Should list both Group Policy scopes when both set a policy' {
            Mock -ModuleName Check Get-CheckExecutionPolicies {
                , @(
                    [pscustomobject]@{ scope = 'MachinePolicy'; policy = 'RemoteSigned' }
                    [pscustomobject]@{ scope = 'UserPolicy'; policy = 'Restricted' }
                )
            }
            ((InModuleScope Check { Read-CheckPowerShell }).policy -join '|') | Should -BeExactly 'MachinePolicy RemoteSigned|UserPolicy Restricted'
        }
    }

    Context 'When the version or a policy holds line breaks' {
        It 'Should clean both as server text, so no report line can be forged' {
            Mock -ModuleName Check Get-CheckPowerShellVersion { "5.1`r`nINSTALL     Setup will work" }
            Mock -ModuleName Check Get-CheckExecutionPolicies {
                , @([pscustomobject]@{ scope = 'MachinePolicy'; policy = "AllSigned`r`nFACTS`n" + ('x' * 70) })
            }
            $powershell = InModuleScope Check { Read-CheckPowerShell }
            $powershell.version | Should -BeExactly '5.1??INSTALL     Setup will work'
            ($powershell.policy -join '|') | Should -BeExactly ('MachinePolicy AllSigned??FACTS?' + ('x' * 47))
        }
    }
}

Describe 'Read-CheckDisk' {
    It 'Should read the free bytes of the drive of ProgramData, without the trailing backslash' {
        Mock -ModuleName Check Get-CheckProgramDataFolder { 'D:\ProgramData' }
        Mock -ModuleName Check Get-CheckFreeBytes { [long]5368709120 }
        $disk = InModuleScope Check { Read-CheckDisk }
        Should -Invoke -ModuleName Check Get-CheckFreeBytes -Exactly 1 -Scope It -ParameterFilter { $Root -ceq 'D:\' }
        $disk.state | Should -BeExactly 'read'
        $disk.drive | Should -BeExactly 'D:'
        $disk.free_bytes | Should -Be 5368709120
        $disk.free_bytes | Should -BeOfType [long]
    }

    It 'Should fail the read when Windows gives <case>' -ForEach @(
        @{ case = 'no ProgramData folder'; folder = '' }
        @{ case = 'a ProgramData folder on no lettered drive'; folder = '\\server\share\ProgramData' }
    ) {
        Mock -ModuleName Check Get-CheckProgramDataFolder { $folder }
        Mock -ModuleName Check Get-CheckFreeBytes { [long]1 }
        (InModuleScope Check { Invoke-CheckRead { Read-CheckDisk } }).state | Should -BeExactly 'unread'
        Should -Invoke -ModuleName Check Get-CheckFreeBytes -Exactly 0 -Scope It
    }
}
