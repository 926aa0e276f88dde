# The check's window: whether a window is offered, the console window's visibility, and taking
# the background run's answer. This file only defines functions; loading it runs nothing.
# Every failure in here leaves the answer to the console.

function New-CheckWindowState {
    # A plain map, so that a restricted language mode can build and read it.
    return @{ job = $null; run = $null; ending = ''; hidden = $false; compile = '' }
}

function Test-CheckWindowInteractive {
    return [bool][Environment]::UserInteractive
}

function Test-CheckWindowInputRedirected {
    return [bool][Console]::IsInputRedirected
}

function Test-CheckWindowSta {
    return [Threading.Thread]::CurrentThread.GetApartmentState() -eq [Threading.ApartmentState]::STA
}

function Add-CheckWindowWpf {
    Add-Type -AssemblyName PresentationFramework, PresentationCore, WindowsBase
}

function Read-CheckWindowConditions {
    $conditions = @{
        language = [string]$ExecutionContext.SessionState.LanguageMode
        interactive = $false
        redirected = $true
        sta = $false
        wpf = $false
    }
    if ($conditions.language -cne 'FullLanguage') { return $conditions }
    # Each read on its own: a read that fails counts against the window.
    try { $conditions.interactive = Test-CheckWindowInteractive } catch { $conditions.interactive = $false }
    try { $conditions.redirected = Test-CheckWindowInputRedirected } catch { $conditions.redirected = $true }
    try { $conditions.sta = Test-CheckWindowSta } catch { $conditions.sta = $false }
    # WPF is loaded only when it is the one thing left to decide.
    if ((Get-CheckWindowChoice -Conditions $conditions) -cne 'no_wpf') { return $conditions }
    try {
        Add-CheckWindowWpf
        $conditions.wpf = $true
    } catch {
        $conditions.wpf = $false
    }
    return $conditions
}

function Get-CheckWindowChoice {
    param([Parameter(Mandatory = $true)]$Conditions)
    if ([string]$Conditions['language'] -cne 'FullLanguage') { return 'language' }
    if ($Conditions['interactive'] -ne $true) { return 'not_interactive' }
    if ($Conditions['redirected'] -ne $false) { return 'input_redirected' }
    if ($Conditions['sta'] -ne $true) { return 'not_sta' }
    if ($Conditions['wpf'] -ne $true) { return 'no_wpf' }
    return 'window'
}

function Get-CheckConsoleWindowType {
    return @'
namespace KavoriCheck
{
    public static class ConsoleWindow
    {
        [System.Runtime.InteropServices.DllImport("kernel32.dll")]
        public static extern System.IntPtr GetConsoleWindow();

        [System.Runtime.InteropServices.DllImport("user32.dll")]
        public static extern bool ShowWindow(System.IntPtr hWnd, int nCmdShow);
    }
}
'@
}

function Add-CheckConsoleType {
    try {
        if ($null -eq ('KavoriCheck.ConsoleWindow' -as [type])) {
            Add-Type -TypeDefinition (Get-CheckConsoleWindowType) -Language CSharp
        }
        return 'compiled'
    } catch {
        # The compile can be stopped by security software, policy or TEMP; the report notes it.
        return 'failed'
    }
}

function Set-CheckConsoleVisible {
    param([Parameter(Mandatory = $true)][bool]$Visible)
    $type = 'KavoriCheck.ConsoleWindow' -as [type]
    if ($null -eq $type) { throw 'The console declarations are not compiled.' }
    $handle = $type::GetConsoleWindow()
    if ($handle -eq [IntPtr]::Zero) { return }
    $command = 0
    if ($Visible) { $command = 5 }
    $null = $type::ShowWindow($handle, $command)
}

function New-CheckWindowStopped {
    param([string]$Text)
    return @{ stopped = $Text; lines = @() }
}

function Get-CheckWindowErrorName {
    param($Failure)
    # The type name only: the message can quote data. The innermost error names what stopped
    # the run; the outer ones are PowerShell's wrappers of the call that waited for it.
    try {
        $exception = $Failure
        if ($Failure -is [System.Management.Automation.ErrorRecord]) { $exception = $Failure.Exception }
        while ($null -ne $exception.InnerException) { $exception = $exception.InnerException }
        $name = $exception.GetType().Name
        if ($name) { return [string]$name }
    } catch {
        # Even the type could not be had; the fixed words below stand in.
        $name = $null
    }
    return 'an error'
}

function Receive-CheckWindowRun {
    param(
        [Parameter(Mandatory = $true)]$State,
        [switch]$Wait
    )
    $job = $State['job']
    if ($null -eq $job) { return $State['run'] }
    if (-not $Wait -and -not $job.handle.IsCompleted) { return $null }
    $State['job'] = $null
    $answer = $null
    try {
        foreach ($item in @($job.powershell.EndInvoke($job.handle))) {
            if ($item -is [System.Collections.IDictionary] -and $item.Contains('lines')) { $answer = $item }
        }
    } catch {
        $answer = New-CheckWindowStopped -Text (Get-CheckWindowErrorName $_)
    }
    try { $job.powershell.Dispose() } catch {
        # Ignored: the answer is already taken, and the process ends soon after.
    }
    try { $job.runspace.Dispose() } catch {
        # Ignored, as above.
    }
    if ($null -eq $answer) { $answer = New-CheckWindowStopped -Text 'no answer' }
    $State['run'] = $answer
    return $answer
}
