# Windows reads that take a time-out only once they have started (CIM's operation time-out holds
# only once CIM has begun the operation) run on a runspace of their own and are abandoned when they
# have not ended within a wait of the caller's: a WMI service that hangs, or a native part that
# cannot load, must not hold Setup or the check past their time. The check's CIM reads and Setup's
# task lookup share this one path.

# A runspace left behind holds a thread that may never end; past this many, a command fails at
# once instead of opening another.
$script:FreshCommandLeftLimit = 4
# The open runspace kept for each module, and the runspaces left behind.
$script:FreshCommandRunspaces = [System.Collections.Generic.Dictionary[string, object]]::new([StringComparer]::Ordinal)
$script:FreshCommandLeft = [System.Collections.Generic.List[object]]::new()

function Invoke-FreshCommandWithin {
    # Runs one command on a runspace of its own (one kept open per Module the command comes from),
    # and gives the command's output, or fails with its error. Opening the runspace counts against
    # the same wait. When the wait is over, the command is told to stop and left behind, and the call
    # fails with a TimeoutException. Only an open runspace is kept for the next command.
    param(
        [Parameter(Mandatory = $true)][string]$Command,
        [Parameter(Mandatory = $true)][hashtable]$Parameters,
        [Parameter(Mandatory = $true)][int]$Milliseconds,
        [string]$Module = ''
    )
    $clock = [System.Diagnostics.Stopwatch]::StartNew()
    $runspace = Get-FreshCommandRunspace -Module $Module -Milliseconds $Milliseconds -Clock $clock
    $shell = [powershell]::Create()
    $shell.Runspace = $runspace
    $null = $shell.AddCommand($Command).AddParameters($Parameters)
    $pending = $shell.BeginInvoke()
    $left = [Math]::Max([long]0, [long]$Milliseconds - $clock.ElapsedMilliseconds)
    if (-not $pending.AsyncWaitHandle.WaitOne([int]$left)) {
        $null = $script:FreshCommandRunspaces.Remove($Module)
        Add-FreshCommandLeft -Runspace $runspace -Shell $shell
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
    # Warnings, verbose and information text stay in the shell's own streams and go with it.
    $shell.Dispose()
    foreach ($item in $output) { $item }
}

function Get-FreshCommandRunspace {
    # The open runspace kept for Module, or a new one opened within what is left of the wait. A
    # runspace is kept only once it is open: one that failed to open is disposed, and the next
    # command opens another.
    param([string]$Module, [int]$Milliseconds, [System.Diagnostics.Stopwatch]$Clock)
    $kept = $null
    if ($script:FreshCommandRunspaces.TryGetValue($Module, [ref]$kept)) {
        if ($kept.RunspaceStateInfo.State -eq [System.Management.Automation.Runspaces.RunspaceState]::Opened) { return $kept }
        $null = $script:FreshCommandRunspaces.Remove($Module)
        Close-FreshCommandRunspace $kept
    }
    Clear-FreshCommandLeft
    if ($script:FreshCommandLeft.Count -ge $script:FreshCommandLeftLimit) {
        throw [System.TimeoutException]::new('' + $script:FreshCommandLeft.Count + ' earlier commands have not ended.')
    }
    $runspace = New-FreshCommandRunspace
    $runspace.OpenAsync()
    while (-not (Test-FreshCommandRunspaceSettled $runspace)) {
        if ($Clock.ElapsedMilliseconds -ge $Milliseconds) {
            Add-FreshCommandLeft -Runspace $runspace -Shell $null
            throw [System.TimeoutException]::new('The runspace did not open within ' + $Milliseconds + ' ms.')
        }
        [System.Threading.Thread]::Sleep(10)
    }
    $info = $runspace.RunspaceStateInfo
    if ($info.State -ne [System.Management.Automation.Runspaces.RunspaceState]::Opened) {
        Close-FreshCommandRunspace $runspace
        $reason = $info.Reason
        if ($null -ne $reason) { throw $reason }
        throw [System.Management.Automation.Runspaces.InvalidRunspaceStateException]::new('The runspace did not open: ' + $info.State)
    }
    $script:FreshCommandRunspaces[$Module] = $runspace
    return $runspace
}

function Test-FreshCommandRunspaceSettled {
    # Whether an open has ended. A runspace reads as opened while it still imports its modules, on a
    # pipeline of its own: it is ready only once that pipeline has ended too.
    param($Runspace)
    $state = $Runspace.RunspaceStateInfo.State
    if ($state -eq [System.Management.Automation.Runspaces.RunspaceState]::BeforeOpen) { return $false }
    if ($state -eq [System.Management.Automation.Runspaces.RunspaceState]::Opening) { return $false }
    if ($state -ne [System.Management.Automation.Runspaces.RunspaceState]::Opened) { return $true }
    return $Runspace.RunspaceAvailability -eq [System.Management.Automation.Runspaces.RunspaceAvailability]::Available
}

function New-FreshCommandRunspace {
    # The same on Windows PowerShell 5.1 and PowerShell 7: the default session of a console host.
    # The module loads on the command's first use, inside the wait: imported while the runspace
    # opens, CimCmdlets without its native part (Wine) hides the cause of its failure.
    $state = [System.Management.Automation.Runspaces.InitialSessionState]::CreateDefault2()
    $state.ThrowOnRunspaceOpenError = $true
    return [runspacefactory]::CreateRunspace($state)
}

function Add-FreshCommandLeft {
    param($Runspace, $Shell)
    $script:FreshCommandLeft.Add([pscustomobject]@{ runspace = $Runspace; shell = $Shell })
}

function Clear-FreshCommandLeft {
    # Runspaces left behind whose open or command has since ended are closed; the rest stay counted.
    $running = @([System.Management.Automation.PSInvocationState]::NotStarted, [System.Management.Automation.PSInvocationState]::Running, [System.Management.Automation.PSInvocationState]::Stopping)
    foreach ($entry in @($script:FreshCommandLeft)) {
        if (-not (Test-FreshCommandRunspaceSettled $entry.runspace)) { continue }
        if ($null -ne $entry.shell -and $running -contains $entry.shell.InvocationStateInfo.State) { continue }
        $null = $script:FreshCommandLeft.Remove($entry)
        if ($null -ne $entry.shell) {
            try { $entry.shell.Dispose() } catch {
                # A shell that cannot be disposed costs only its memory.
            }
        }
        Close-FreshCommandRunspace $entry.runspace
    }
}

function Close-FreshCommandRunspace {
    param($Runspace)
    try { $Runspace.Dispose() } catch {
        # A runspace that cannot be closed costs only its memory; the read goes on.
    }
}

function Get-FreshCommandLeftCount {
    # How many runspaces left behind still hold a command or an open that has not ended.
    Clear-FreshCommandLeft
    return $script:FreshCommandLeft.Count
}
