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
