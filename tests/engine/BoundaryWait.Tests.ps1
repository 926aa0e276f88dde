# The bounded path around a Windows read that takes a time-out only once it has started: the
# command runs on a runspace of its own, opened within the same wait; a command that never ends is
# left behind and the read fails in bounded time; a runspace that failed to open is never kept; and
# a command's failure reaches the reader as it would in-process. The commands run here are real
# PowerShell commands, or a stand-in CimCmdlets module found on the module path as Windows' own is,
# since a mock does not reach another runspace.
BeforeAll {
    $projectRoot = Split-Path -Parent (Split-Path -Parent $PSScriptRoot)
    Import-Module (Join-Path $projectRoot 'assets/Managed.psm1') -Force -DisableNameChecking
    Import-Module (Join-Path $projectRoot 'assets/Check.psm1') -Force

    $modules = Join-Path $TestDrive 'modules'
    $cim = Join-Path $modules 'CimCmdlets'
    $null = New-Item -ItemType Directory -Force -Path $cim
    $script:slowOpen = Join-Path $TestDrive 'slow-open'
    $script:asked = Join-Path $TestDrive 'asked.txt'
    # Get-CimInstance as WMI answers it: at once, never, with an access failure, or (scheduled
    # tasks) with the task asked for when it exists. Importing the module takes the milliseconds
    # the slow-open file says.
    $standIn = @"
`$slowOpen = '$slowOpen'
`$asked = '$asked'
if ([System.IO.File]::Exists(`$slowOpen)) { [System.Threading.Thread]::Sleep([int][System.IO.File]::ReadAllText(`$slowOpen)) }
"@
    $standIn += @'

function Get-CimInstance {
    [CmdletBinding()]
    param([string]$ClassName, [string]$Namespace, [string]$Filter, [string[]]$Property, [uint32]$OperationTimeoutSec)
    [System.IO.File]::AppendAllText($asked, ($Namespace + '|' + $ClassName + '|' + $Filter + '|' + ($Property -join ',') + '|' + $OperationTimeoutSec + "`n"))
    if ($ClassName -ceq 'Hangs') { Start-Sleep -Seconds 40; return }
    # A native call that a stop cannot end.
    if ($ClassName -ceq 'HangsPastStop') { [System.Threading.Thread]::Sleep([int]$Filter); return }
    if ($ClassName -ceq 'Refuses') {
        $PSCmdlet.WriteError([System.Management.Automation.ErrorRecord]::new(
            [System.UnauthorizedAccessException]::new('Access denied'), 'HRESULT 0x80041003', 'PermissionDenied', $null))
        return
    }
    if ($ClassName -ceq 'MSFT_ScheduledTask') {
        if ($env:KAVORI_TEST_TASKS -ceq 'hang') { [System.Threading.Thread]::Sleep(60000); return }
        if ($Filter -ceq "TaskName = 'KavoriManagedSetup'") { [pscustomobject]@{ TaskName = 'KavoriManagedSetup' } }
        return
    }
    [pscustomobject]@{ ClassName = $ClassName; Namespace = $Namespace; Timeout = $OperationTimeoutSec }
}
'@
    Set-Content -LiteralPath (Join-Path $cim 'CimCmdlets.psm1') -Value $standIn
    $savedModulePath = $env:PSModulePath
    $env:PSModulePath = $modules + [System.IO.Path]::PathSeparator + $env:PSModulePath
}

AfterAll {
    $env:PSModulePath = $savedModulePath
    $env:KAVORI_TEST_TASKS = $null
}

Describe 'Invoke-FreshCommandWithin' {
    It 'Should give the command''s output, item by item' {
        $found = @(InModuleScope Managed { Invoke-FreshCommandWithin -Command 'Write-Output' -Parameters @{ InputObject = @('a', 'b') } -Milliseconds 5000 })
        $found.Count | Should -Be 2
        ($found -join ',') | Should -BeExactly 'a,b'
    }

    It 'Should fail with a TimeoutException once the wait is over, and answer the next command on a fresh runspace' {
        $clock = [System.Diagnostics.Stopwatch]::StartNew()
        $failure = $null
        try {
            InModuleScope Managed { Invoke-FreshCommandWithin -Command 'Start-Sleep' -Parameters @{ Seconds = 30 } -Milliseconds 500 }
        } catch {
            $failure = $_
        }
        $clock.Stop()
        $failure.Exception | Should -BeOfType ([System.TimeoutException])
        $clock.ElapsedMilliseconds | Should -BeLessThan 10000
        $next = @(InModuleScope Managed { Invoke-FreshCommandWithin -Command 'Write-Output' -Parameters @{ InputObject = 'after' } -Milliseconds 5000 })
        $next | Should -BeExactly @('after')
    }

    It 'Should fail with the command''s own error record when the command stops on an error' {
        $failure = $null
        try {
            InModuleScope Managed {
                Invoke-FreshCommandWithin -Command 'Get-Item' -Parameters @{ LiteralPath = '/kavori/no/such/path'; ErrorAction = 'Stop' } -Milliseconds 10000
            }
        } catch {
            $failure = $_
        }
        $failure.Exception | Should -BeOfType ([System.Management.Automation.ItemNotFoundException])
        $failure.FullyQualifiedErrorId | Should -BeLike 'PathNotFound,*'
    }

    It 'Should answer a CIM read once the CIM module is found, after a read that could not load it' {
        # A fresh module: no runspace is kept from the tests above. The first read cannot find the CIM
        # module; by the second read it can.
        Import-Module (Join-Path $projectRoot 'assets/Managed.psm1') -Force -DisableNameChecking
        $env:PSModulePath = $savedModulePath
        try {
            $first = InModuleScope Check { Invoke-CheckRead { Get-CheckCimInstances -ClassName 'Win32_OperatingSystem' } }
        } finally {
            $env:PSModulePath = $modules + [System.IO.Path]::PathSeparator + $savedModulePath
        }
        $first.state | Should -BeExactly 'unread'
        # A failure of its own (the module cannot be found), never a runspace kept broken.
        $first.code | Should -BeLike 'error=*'
        $first.code | Should -Not -BeExactly 'error=InvalidRunspaceStateException'
        $second = @(InModuleScope Check { Get-CheckCimInstances -ClassName 'Win32_OperatingSystem' })
        $second.Count | Should -Be 1
        $second[0].ClassName | Should -BeExactly 'Win32_OperatingSystem'
        $third = @(InModuleScope Check { Get-CheckCimInstances -ClassName 'Win32_Processor' })
        $third[0].ClassName | Should -BeExactly 'Win32_Processor'
    }

    It 'Should keep no runspace whose open failed: the open fails once, the next CIM read succeeds' {
        Import-Module (Join-Path $projectRoot 'assets/Managed.psm1') -Force -DisableNameChecking
        $global:KavoriTestOpens = 0
        # Whatever runspace an earlier read left open is forgotten, so the next read opens one.
        InModuleScope Managed { $script:FreshCommandRunspaces.Clear() }
        try {
            # The first runspace cannot open (a types file it must load is missing); later ones are as
            # made. The types load before the runspace reads as opened, so its open fails for certain;
            # a module imported at open would fail only after it read as opened, which a read may
            # meet first.
            $missing = Join-Path ([System.IO.Path]::GetTempPath()) ('KavoriNoSuchTypes-' + [guid]::NewGuid() + '.ps1xml')
            Mock -ModuleName Managed New-FreshCommandRunspace {
                $global:KavoriTestOpens++
                $state = [System.Management.Automation.Runspaces.InitialSessionState]::CreateDefault2()
                $state.ThrowOnRunspaceOpenError = $true
                if ($global:KavoriTestOpens -eq 1) { $state.Types.Add([System.Management.Automation.Runspaces.SessionStateTypeEntry]::new($missing)) }
                return [runspacefactory]::CreateRunspace($state)
            }
            $failure = $null
            try {
                InModuleScope Managed { Invoke-FreshCommandWithin -Command 'Get-CimInstance' -Module 'CimCmdlets' -Parameters @{ ClassName = 'Win32_OperatingSystem' } -Milliseconds 10000 }
            } catch {
                $failure = $_
            }
            # The open's own failure, never a runspace kept broken.
            $failure | Should -Not -BeNullOrEmpty
            $failure.Exception | Should -Not -BeOfType ([System.Management.Automation.Runspaces.InvalidRunspaceStateException])
            $failure.ToString() | Should -BeLike '*KavoriNoSuchTypes*'
            $second = @(InModuleScope Managed { Invoke-FreshCommandWithin -Command 'Get-CimInstance' -Module 'CimCmdlets' -Parameters @{ ClassName = 'Win32_OperatingSystem' } -Milliseconds 10000 })
            $second.Count | Should -Be 1
            $second[0].ClassName | Should -BeExactly 'Win32_OperatingSystem'
            $global:KavoriTestOpens | Should -Be 2
        } finally {
            Remove-Variable -Name KavoriTestOpens -Scope Global -ErrorAction SilentlyContinue
        }
    }

    It 'Should count the runspace''s open against the wait' {
        Import-Module (Join-Path $projectRoot 'assets/Managed.psm1') -Force -DisableNameChecking
        [System.IO.File]::WriteAllText($slowOpen, '4000')
        try {
            $clock = [System.Diagnostics.Stopwatch]::StartNew()
            $failure = $null
            try {
                InModuleScope Managed { Invoke-FreshCommandWithin -Command 'Get-CimInstance' -Module 'CimCmdlets' -Parameters @{ ClassName = 'Win32_BIOS' } -Milliseconds 500 }
            } catch {
                $failure = $_
            }
            $clock.Stop()
        } finally {
            [System.IO.File]::Delete($slowOpen)
        }
        $failure.Exception | Should -BeOfType ([System.TimeoutException])
        $clock.ElapsedMilliseconds | Should -BeLessThan 3500
        # The runspace still opening is counted until it has opened, then closed.
        InModuleScope Managed { Get-FreshCommandLeftCount } | Should -Be 1
        Start-Sleep -Seconds 5
        InModuleScope Managed { Get-FreshCommandLeftCount } | Should -Be 0
    }

    It 'Should leave at most four runspaces behind, and close them once their commands end' {
        Import-Module (Join-Path $projectRoot 'assets/Managed.psm1') -Force -DisableNameChecking
        $hang = @{ ClassName = 'HangsPastStop'; Filter = '4000' }
        for ($i = 1; $i -le 4; $i++) {
            { InModuleScope Managed -Parameters @{ p = $hang } { param($p) Invoke-FreshCommandWithin -Command 'Get-CimInstance' -Module 'CimCmdlets' -Parameters $p -Milliseconds 300 } } |
                Should -Throw -ExceptionType ([System.TimeoutException])
        }
        InModuleScope Managed { Get-FreshCommandLeftCount } | Should -Be 4
        [System.IO.File]::WriteAllText($asked, '')
        $failure = $null
        try {
            InModuleScope Managed { Invoke-FreshCommandWithin -Command 'Get-CimInstance' -Module 'CimCmdlets' -Parameters @{ ClassName = 'Win32_BIOS' } -Milliseconds 5000 }
        } catch {
            $failure = $_
        }
        $failure.Exception | Should -BeOfType ([System.TimeoutException])
        $failure.Exception.Message | Should -BeExactly '4 earlier commands have not ended.'
        [System.IO.File]::ReadAllText($asked) | Should -BeExactly '' -Because 'no fifth runspace is opened'
        Start-Sleep -Seconds 5
        $after = @(InModuleScope Managed { Invoke-FreshCommandWithin -Command 'Get-CimInstance' -Module 'CimCmdlets' -Parameters @{ ClassName = 'Win32_BIOS' } -Milliseconds 10000 })
        $after[0].ClassName | Should -BeExactly 'Win32_BIOS'
        InModuleScope Managed { Get-FreshCommandLeftCount } | Should -Be 0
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

Describe 'Test-FreshScheduledTask' {
    BeforeEach { $env:KAVORI_TEST_TASKS = $null }

    It 'Should ask CIM for the task by name in any folder, with the 10-second operation time-out: <name> <exists>' -ForEach @(
        @{ name = 'KavoriManagedSetup'; exists = $true }
        @{ name = 'KavoriManagedUpdater'; exists = $false }
    ) {
        [System.IO.File]::WriteAllText($asked, '')
        InModuleScope Managed -Parameters @{ n = $name } { param($n) Test-FreshScheduledTask -Name $n } | Should -Be $exists
        [System.IO.File]::ReadAllText($asked) | Should -BeExactly ("Root/Microsoft/Windows/TaskScheduler|MSFT_ScheduledTask|TaskName = '$name'|TaskName|10`n")
    }

    It 'Should abandon a lookup that never ends within its bound, and count the task as absent' {
        $env:KAVORI_TEST_TASKS = 'hang'
        $clock = [System.Diagnostics.Stopwatch]::StartNew()
        { InModuleScope Managed { Test-FreshScheduledTask -Name 'KavoriManagedSetup' } } | Should -Throw -ExceptionType ([System.TimeoutException])
        $clock.ElapsedMilliseconds | Should -BeLessThan 20000
        InModuleScope Managed { Test-FreshTaskExists 'KavoriManagedSetup' } | Should -BeFalse
        $clock.ElapsedMilliseconds | Should -BeLessThan 40000
    }
}
