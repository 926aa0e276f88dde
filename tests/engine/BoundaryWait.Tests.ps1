# The check's own wait around a Windows read that takes a time-out only once it has started: the
# command runs on a runspace of the check's own, a command that never ends is left behind and the
# read fails in bounded time, and a command's failure reaches the reader as it would in-process.
# The commands run here are real PowerShell commands, or a stand-in module found on the module
# path as Windows' CimCmdlets is, since a mock does not reach another runspace.
BeforeAll {
    $projectRoot = Split-Path -Parent (Split-Path -Parent $PSScriptRoot)
    Import-Module (Join-Path $projectRoot 'assets/Managed.psm1') -Force -DisableNameChecking
    Import-Module (Join-Path $projectRoot 'assets/Check.psm1') -Force

    $modules = Join-Path $TestDrive 'modules'
    $cim = Join-Path $modules 'KavoriTestCim'
    $null = New-Item -ItemType Directory -Force -Path $cim
    # Get-CimInstance as a hung WMI answers it: never, or with an access failure.
    Set-Content -LiteralPath (Join-Path $cim 'KavoriTestCim.psm1') -Value @'
function Get-CimInstance {
    [CmdletBinding()]
    param([string]$ClassName, [string]$Namespace, [string]$Filter, [string[]]$Property, [uint32]$OperationTimeoutSec)
    if ($ClassName -ceq 'Hangs') { Start-Sleep -Seconds 40; return }
    if ($ClassName -ceq 'Refuses') {
        $PSCmdlet.WriteError([System.Management.Automation.ErrorRecord]::new(
            [System.UnauthorizedAccessException]::new('Access denied'), 'HRESULT 0x80041003', 'PermissionDenied', $null))
        return
    }
    [pscustomobject]@{ ClassName = $ClassName; Namespace = $Namespace; Timeout = $OperationTimeoutSec }
}
'@
    $savedModulePath = $env:PSModulePath
    $env:PSModulePath = $modules + [System.IO.Path]::PathSeparator + $env:PSModulePath
}

AfterAll {
    $env:PSModulePath = $savedModulePath
}

Describe 'Invoke-CheckCommandWithin' {
    It 'Should give the command''s output, item by item' {
        $found = @(InModuleScope Check { Invoke-CheckCommandWithin -Command 'Write-Output' -Parameters @{ InputObject = @('a', 'b') } -Milliseconds 5000 })
        $found.Count | Should -Be 2
        ($found -join ',') | Should -BeExactly 'a,b'
    }

    It 'Should fail with a TimeoutException once the wait is over, and answer the next command on a fresh runspace' {
        $clock = [System.Diagnostics.Stopwatch]::StartNew()
        $failure = $null
        try {
            InModuleScope Check { Invoke-CheckCommandWithin -Command 'Start-Sleep' -Parameters @{ Seconds = 30 } -Milliseconds 500 }
        } catch {
            $failure = $_
        }
        $clock.Stop()
        $failure.Exception | Should -BeOfType ([System.TimeoutException])
        $clock.ElapsedMilliseconds | Should -BeLessThan 10000
        $next = @(InModuleScope Check { Invoke-CheckCommandWithin -Command 'Write-Output' -Parameters @{ InputObject = 'after' } -Milliseconds 5000 })
        $next | Should -BeExactly @('after')
    }

    It 'Should fail with the command''s own error record when the command stops on an error' {
        $failure = $null
        try {
            InModuleScope Check {
                Invoke-CheckCommandWithin -Command 'Get-Item' -Parameters @{ LiteralPath = '/kavori/no/such/path'; ErrorAction = 'Stop' } -Milliseconds 10000
            }
        } catch {
            $failure = $_
        }
        $failure.Exception | Should -BeOfType ([System.Management.Automation.ItemNotFoundException])
        $failure.FullyQualifiedErrorId | Should -BeLike 'PathNotFound,*'
    }
}

Describe 'Get-CheckCimInstances' {
    Context 'When CIM answers' {
        It 'Should give the instances, asked with the 10-second operation time-out' {
            $found = @(InModuleScope Check { Get-CheckCimInstances -ClassName 'Win32_OperatingSystem' -Namespace 'root/cimv2' })
            $found.Count | Should -Be 1
            $found[0].ClassName | Should -BeExactly 'Win32_OperatingSystem'
            $found[0].Timeout | Should -Be 10
        }
    }

    Context 'When CIM fails or never answers' {
        It 'Should leave the read unread with code <code>' -ForEach @(
            @{ class = 'Refuses'; code = 'error=UnauthorizedAccessException' }
            @{ class = 'Hangs'; code = 'error=TimeoutException' }
        ) {
            $clock = [System.Diagnostics.Stopwatch]::StartNew()
            $answer = InModuleScope Check -Parameters @{ c = $class } { param($c) Invoke-CheckRead { Get-CheckCimInstances -ClassName $c } }
            $clock.Stop()
            $answer.state | Should -BeExactly 'unread'
            $answer.code | Should -BeExactly $code
            # Well before the stand-in's 40 s: the read is abandoned after its own wait.
            $clock.ElapsedMilliseconds | Should -BeLessThan 30000
        }
    }
}
