# The service control manager and the task scheduler, asked by name only.

function Get-RepairServiceState {
    # The service control manager's status of one service as text (such as "Running", "Stopped"), or
    # "missing" when the manager knows no service of that name. Any other failure fails.
    param([Parameter(Mandatory = $true)][string]$Name)
    $service = New-Object System.ServiceProcess.ServiceController $Name
    try {
        # Called as a method: PowerShell turns a failing property read into an empty value, silently.
        return $service.get_Status().ToString()
    } catch {
        # The manager reports an unknown name as an invalid operation, from Windows' "service does not
        # exist" (1060); an invalid operation for another Windows reason, such as a refused access, or with
        # no Windows reason at all, is a failure.
        $invalid = $false
        $windowsCode = 0
        for ($e = $_.Exception; $null -ne $e; $e = $e.InnerException) {
            if ($e -is [System.InvalidOperationException]) { $invalid = $true }
            if ($e -is [System.ComponentModel.Win32Exception]) { $windowsCode = $e.NativeErrorCode }
        }
        if ($invalid -and $windowsCode -eq 1060) { return 'missing' }
        throw
    } finally {
        $service.Dispose()
    }
}

function Test-FreshScheduledTask {
    # True when a scheduled task of this name exists in any task folder. Asked through CIM with the
    # 10-second operation time-out, on the bounded path that abandons a lookup after 12 s (a WMI that
    # hangs); a failed or abandoned lookup fails.
    param([Parameter(Mandatory = $true)][string]$Name)
    $quoted = $Name.Replace('\', '\\').Replace("'", "\'")
    $query = @{
        Namespace = 'Root/Microsoft/Windows/TaskScheduler'
        ClassName = 'MSFT_ScheduledTask'
        Filter = "TaskName = '$quoted'"
        Property = @('TaskName')
        OperationTimeoutSec = 10
        ErrorAction = 'Stop'
    }
    return (@(Invoke-FreshCommandWithin -Command 'Get-CimInstance' -Module 'CimCmdlets' -Parameters $query -Milliseconds 12000).Count -gt 0)
}
