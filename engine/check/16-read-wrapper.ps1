# The read wrapper, the run's budget and clock, and the small facts of the run itself.

function Invoke-CheckRead {
    [CmdletBinding()]
    param(
        [Parameter(Mandatory = $true, Position = 0)][scriptblock]$Read,
        [long]$Reserve = 0
    )
    # The budget is tested only before a read starts; a started read has its own time limits.
    if ((Get-CheckMilliseconds) + $Reserve -ge (Get-CheckBudget)) { return Get-CheckUnread -Code 'time' }
    try {
        $answer = & $Read
    } catch {
        return Get-CheckUnread -Code (Get-CheckErrorCode $_)
    }
    return $answer
}

function Invoke-CheckCommandWithin {
    # Runs one command on a runspace of the check's own and gives its output, or fails with its
    # error; when the command has not ended within the wait, it is told to stop and left behind, and
    # the read fails with a TimeoutException. The runspace serves the next command while it is idle;
    # one left behind with a command still running is never used again.
    param(
        [Parameter(Mandatory = $true)][string]$Command,
        [Parameter(Mandatory = $true)][hashtable]$Parameters,
        [Parameter(Mandatory = $true)][int]$Milliseconds
    )
    if ($null -eq $script:CheckCommandRunspace) {
        $script:CheckCommandRunspace = [runspacefactory]::CreateRunspace()
        $script:CheckCommandRunspace.Open()
    }
    $shell = [powershell]::Create()
    $shell.Runspace = $script:CheckCommandRunspace
    $null = $shell.AddCommand($Command).AddParameters($Parameters)
    $pending = $shell.BeginInvoke()
    if (-not $pending.AsyncWaitHandle.WaitOne($Milliseconds)) {
        $script:CheckCommandRunspace = $null
        # Stopping may itself never end; nothing waits for it.
        $null = $shell.BeginStop($null, $null)
        throw [System.TimeoutException]::new($Command + ' did not end within ' + $Milliseconds + ' ms.')
    }
    try {
        $output = $shell.EndInvoke($pending)
    } catch {
        $shell.Dispose()
        # The command's own failure, not the wrapper of the method that reported it.
        $failure = $_.Exception
        if ($failure -is [System.Management.Automation.MethodInvocationException] -and $null -ne $failure.InnerException) {
            $failure = $failure.InnerException
        }
        if ($failure -is [System.Management.Automation.IContainsErrorRecord] -and $null -ne $failure.ErrorRecord) {
            throw $failure.ErrorRecord
        }
        throw $failure
    }
    $shell.Dispose()
    foreach ($item in $output) { $item }
}

function Get-CheckUnread {
    param([Parameter(Mandatory = $true)][string]$Code)
    return [pscustomobject]@{ state = 'unread'; code = $Code }
}

function Test-CheckRead {
    param($Value)
    $state = Get-CheckValue $Value 'state'
    return ($state -is [string]) -and ($state -ceq 'read')
}

function Get-CheckBudget {
    return [long]110000
}

function New-CheckRunClock {
    return [System.Diagnostics.Stopwatch]::StartNew()
}

function Get-CheckMilliseconds {
    if ($null -eq $script:CheckClock) { $script:CheckClock = New-CheckRunClock }
    return [long]$script:CheckClock.ElapsedMilliseconds
}

function Get-CheckSession {
    if ($env:SESSIONNAME -like 'RDP-*') { return 'remote' }
    return 'console'
}

function Get-CheckLanguageMode {
    return [string]$ExecutionContext.SessionState.LanguageMode
}

function Import-CheckManaged {
    param([Parameter(Mandatory = $true)][string]$Source)
    # Not forced: a module already loaded from this folder stays as it is.
    Import-Module -Name (Join-Path $Source 'Managed.psm1') -DisableNameChecking
}
