# Security software and BitLocker: names and states only, each read through its boundary.
BeforeAll {
    $projectRoot = Split-Path -Parent (Split-Path -Parent $PSScriptRoot)
    Import-Module (Join-Path $PSScriptRoot 'Stubs/WindowsStubs.psm1') -Force
    Import-Module (Join-Path $projectRoot 'assets/Check.psm1') -Force

    if (-not ('ReadSecurityTests.CimException' -as [type])) {
        # A CIM failure as the CIM cmdlets raise it: named by its type, with the native error's name.
        Add-Type -TypeDefinition @'
namespace ReadSecurityTests {
    public class CimException : System.Exception {
        public CimException(string code) : base("CIM failed: " + code) { NativeErrorCode = code; }
        public string NativeErrorCode { get; private set; }
    }
}
'@
    }
    $script:volumeNamespace = 'root\cimv2\Security\MicrosoftVolumeEncryption'

    function New-DefenderStatus {
        # MSFT_MpComputerStatus as CIM gives it, with the two flags the check reads.
        param($Service, $RealTime)
        $status = [pscustomobject]@{ AMServiceEnabled = $Service; RealTimeProtectionEnabled = $RealTime }
        $status.PSObject.TypeNames.Insert(0, 'Microsoft.Management.Infrastructure.CimInstance#root/Microsoft/Windows/Defender/MSFT_MpComputerStatus')
        return $status
    }
}

Describe 'Read-CheckSecurity' {
    BeforeEach {
        Mock -ModuleName Check Test-CheckService { $false }
        Mock -ModuleName Check Get-CheckCimInstances { New-DefenderStatus $true $true }
    }

    Context 'When Defender is asked' {
        It 'Should read defender "<defender>" when <case>' -ForEach @(
            @{ case = 'both the service and real-time protection are on'; service = $true; realTime = $true; fails = $false; defender = 'on' }
            @{ case = 'real-time protection is off'; service = $true; realTime = $false; fails = $false; defender = 'off' }
            @{ case = 'the antimalware service is off'; service = $false; realTime = $true; fails = $false; defender = 'off' }
            @{ case = 'Defender does not answer'; service = $true; realTime = $true; fails = $true; defender = 'not found' }
        ) {
            Mock -ModuleName Check Get-CheckCimInstances {
                if ($fails) { throw (New-Object ReadSecurityTests.CimException 'InvalidNamespace') }
                New-DefenderStatus $service $realTime
            }
            $security = InModuleScope Check { Read-CheckSecurity }
            $security.state | Should -BeExactly 'read'
            $security.defender | Should -BeExactly $defender
        }

        It 'Should read defender "<defender>" when <case>' -ForEach @(
            @{ case = 'the class has no instance'; answer = @(); defender = 'not found' }
            @{ case = 'the class is missing'; answer = 'InvalidClass'; defender = 'not found' }
            @{ case = 'Defender does not answer in time'; answer = 'Timeout'; defender = 'not found' }
            @{ case = 'a flag is not a boolean'; answer = [pscustomobject]@{ AMServiceEnabled = 'True'; RealTimeProtectionEnabled = $true }; defender = 'off' }
        ) {
            Mock -ModuleName Check Get-CheckCimInstances {
                if ($answer -is [string]) { throw (New-Object ReadSecurityTests.CimException $answer) }
                $answer
            }
            (InModuleScope Check { Read-CheckSecurity }).defender | Should -BeExactly $defender
        }

        It 'Should ask Defender''s status class once through CIM, which carries the time-out, for its two flags' {
            InModuleScope Check { Read-CheckSecurity } | Out-Null
            Should -Invoke -ModuleName Check Get-CheckCimInstances -Exactly 1 -Scope It
            Should -Invoke -ModuleName Check Get-CheckCimInstances -Exactly 1 -Scope It -ParameterFilter {
                $Namespace -ceq 'root/Microsoft/Windows/Defender' -and $ClassName -ceq 'MSFT_MpComputerStatus' -and
                ($Property -join ',') -ceq 'AMServiceEnabled,RealTimeProtectionEnabled'
            }
        }
    }

    Context 'When security services exist' {
        It 'Should list <expected> for the services <services>' -ForEach @(
            @{ services = @(); expected = @() }
            @{ services = @('Sense', 'SepMasterService'); expected = @('Symantec', 'Microsoft Defender for Endpoint') }
            @{ services = @('AVP', 'SentinelAgent', 'ekrn', 'CbDefense'); expected = @('SentinelOne', 'ESET', 'Kaspersky', 'Carbon Black') }
            @{ services = @('mfemms', 'McShield'); expected = @('McAfee', 'Trellix') }
        ) {
            Mock -ModuleName Check Test-CheckService { $services -icontains $Name }
            $security = InModuleScope Check { Read-CheckSecurity }
            , $security.products | Should -BeOfType [string[]]
            ($security.products -join '|') | Should -BeExactly ($expected -join '|')
        }

        It 'Should ask for every service of the table by its name' {
            InModuleScope Check { Read-CheckSecurity } | Out-Null
            Should -Invoke -ModuleName Check Test-CheckService -Exactly 16 -Scope It
            Should -Invoke -ModuleName Check Test-CheckService -Exactly 1 -Scope It -ParameterFilter { $Name -ceq 'CSFalconService' }
        }

        It 'Should <outcome> when each lookup takes <each> ms' -ForEach @(
            @{ each = 600; lookups = 16; outcome = 'read every service' }
            @{ each = 700; lookups = 15; outcome = 'stop after 10 s of lookups with a time-out' }
            @{ each = 30000; lookups = 1; outcome = 'start no second lookup after one slow one' }
        ) {
            # The run clock moves only as the lookups take time.
            $clock = [pscustomobject]@{ ElapsedMilliseconds = [long]5000 }
            InModuleScope Check -Parameters @{ clock = $clock } { param($clock) $script:CheckClock = $clock }
            Mock -ModuleName Check Test-CheckService { $clock.ElapsedMilliseconds += $each; $false }
            $security = InModuleScope Check { Invoke-CheckRead { Read-CheckSecurity } }
            Should -Invoke -ModuleName Check Test-CheckService -Exactly $lookups -Scope It
            if ($lookups -eq 16) {
                $security.state | Should -BeExactly 'read'
            } else {
                $security.state | Should -BeExactly 'unread'
                $security.code | Should -BeExactly 'error=TimeoutException'
            }
            InModuleScope Check { $script:CheckClock = $null }
        }

        It 'Should fail the read when the service control manager fails' {
            Mock -ModuleName Check Test-CheckService { throw (New-Object System.ComponentModel.Win32Exception 5) }
            (InModuleScope Check { Invoke-CheckRead { Read-CheckSecurity } }).code | Should -BeExactly 'error=Win32Exception'
        }
    }
}

Describe 'Read-CheckSecurity through the services boundary' {
    BeforeEach {
        Mock -ModuleName Check Get-CheckCimInstances { New-DefenderStatus $true $true }
    }

    It 'Should list a product on a .NET Framework whose services have no start type (before 4.6.1)' {
        # Through the services boundary's own body: Get-Service gives what .NET 4.5's service
        # object offers, a name and a status, and no StartType.
        Mock -ModuleName Check Get-Service {
            if ($Name -cne 'Sense') { throw ([System.Management.Automation.ErrorRecord]::new([System.Exception]::new('none'), 'NoServiceFoundForGivenName,Microsoft.PowerShell.Commands.GetServiceCommand', 'ObjectNotFound', $Name)) }
            $service = [pscustomobject]@{ Name = 'Sense' }
            $service | Add-Member ScriptMethod get_Status { 'Running' }
            return $service
        }
        $security = InModuleScope Check { Invoke-CheckRead { Read-CheckSecurity } }
        $security.state | Should -BeExactly 'read'
        @($security.products) | Should -BeExactly @('Microsoft Defender for Endpoint')
    }
}

Describe 'Read-CheckBitLocker' {
    BeforeEach {
        Mock -ModuleName Check Get-CheckProgramFilesFolder { 'C:\Program Files' }
        Mock -ModuleName Check Get-CheckCimInstances { throw 'No CIM class is answered unless the test says so.' }
    }

    Context 'When the volume of Program Files is read' {
        It 'Should read protection "<protection>" for <case>' -ForEach @(
            @{ case = 'protection status 1'; volumes = @([pscustomobject]@{ DriveLetter = 'C:'; ProtectionStatus = [uint32]1 }); protection = 'on' }
            @{ case = 'protection status 0'; volumes = @([pscustomobject]@{ DriveLetter = 'C:'; ProtectionStatus = [uint32]0 }); protection = 'off' }
            @{ case = 'protection status 2 (unknown)'; volumes = @([pscustomobject]@{ DriveLetter = 'C:'; ProtectionStatus = [uint32]2 }); protection = 'off' }
            @{ case = 'no volume of that letter'; volumes = @(); protection = 'off' }
        ) {
            Mock -ModuleName Check Get-CheckCimInstances { , @($volumes) } -ParameterFilter {
                $ClassName -ceq 'Win32_EncryptableVolume' -and $Namespace -eq $script:volumeNamespace -and $Filter -ceq "DriveLetter = 'C:'" }
            $bitlocker = InModuleScope Check { Read-CheckBitLocker }
            $bitlocker.state | Should -BeExactly 'read'
            $bitlocker.protection | Should -BeExactly $protection
            Should -Invoke -ModuleName Check Get-CheckCimInstances -Exactly 0 -Scope It -ParameterFilter { $ClassName -ceq 'Win32_OptionalFeature' }
        }
    }

    Context 'When the BitLocker namespace is missing' {
        It 'Should read <expected> when the feature list gives <case>' -ForEach @(
            @{ case = 'one entry, disabled (2)'; features = @(@{ Name = 'BitLocker'; InstallState = [uint32]2 }); expected = 'not_installed' }
            @{ case = 'one entry, absent (3)'; features = @(@{ Name = 'BitLocker'; InstallState = [uint32]3 }); expected = 'not_installed' }
            @{ case = 'no entry'; features = @(); expected = 'error=CimException' }
            @{ case = 'one entry, enabled (1)'; features = @(@{ Name = 'BitLocker'; InstallState = [uint32]1 }); expected = 'error=CimException' }
            @{ case = 'one entry, unknown (4)'; features = @(@{ Name = 'BitLocker'; InstallState = [uint32]4 }); expected = 'error=CimException' }
            @{ case = 'two disabled entries'; features = @(@{ Name = 'BitLocker'; InstallState = [uint32]2 }, @{ Name = 'BitLocker'; InstallState = [uint32]2 }); expected = 'error=CimException' }
        ) {
            $answer = @($features | ForEach-Object { [pscustomobject]$_ })
            Mock -ModuleName Check Get-CheckCimInstances { throw (New-Object ReadSecurityTests.CimException 'InvalidNamespace') } -ParameterFilter {
                $ClassName -ceq 'Win32_EncryptableVolume' }
            Mock -ModuleName Check Get-CheckCimInstances { , $answer } -ParameterFilter {
                $ClassName -ceq 'Win32_OptionalFeature' -and $Filter -ceq "Name = 'BitLocker'" }
            $bitlocker = InModuleScope Check { Invoke-CheckRead { Read-CheckBitLocker } }
            if ($expected -ceq 'not_installed') {
                $bitlocker.state | Should -BeExactly 'read'
                $bitlocker.protection | Should -BeExactly 'not_installed'
            } else {
                $bitlocker.state | Should -BeExactly 'unread'
                $bitlocker.code | Should -BeExactly $expected
            }
        }

        It 'Should fail the read with the feature read''s own failure when that fails too' {
            Mock -ModuleName Check Get-CheckCimInstances { throw (New-Object ReadSecurityTests.CimException 'InvalidNamespace') } -ParameterFilter {
                $ClassName -ceq 'Win32_EncryptableVolume' }
            Mock -ModuleName Check Get-CheckCimInstances { throw (New-Object System.TimeoutException) } -ParameterFilter {
                $ClassName -ceq 'Win32_OptionalFeature' }
            (InModuleScope Check { Invoke-CheckRead { Read-CheckBitLocker } }).code | Should -BeExactly 'error=TimeoutException'
        }
    }

    Context 'When the volume read fails for another reason' {
        It 'Should fail the read without asking the feature list, for <case>' -ForEach @(
            @{ case = 'access denied'; failure = { New-Object ReadSecurityTests.CimException 'AccessDenied' }; code = 'error=CimException' }
            @{ case = 'a time-out'; failure = { New-Object System.TimeoutException }; code = 'error=TimeoutException' }
        ) {
            $exception = & $failure
            Mock -ModuleName Check Get-CheckCimInstances { throw $exception } -ParameterFilter { $ClassName -ceq 'Win32_EncryptableVolume' }
            (InModuleScope Check { Invoke-CheckRead { Read-CheckBitLocker } }).code | Should -BeExactly $code
            Should -Invoke -ModuleName Check Get-CheckCimInstances -Exactly 0 -Scope It -ParameterFilter { $ClassName -ceq 'Win32_OptionalFeature' }
        }
    }
}
