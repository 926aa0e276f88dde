function Test-CheckService {
    # True when the service control manager knows a service of that name (names ignore case), false
    # when it knows none; any other failure fails. Reads nothing of the service itself.
    param([Parameter(Mandatory = $true)][string]$Name)
    try {
        $null = Get-Service -Name $Name -ErrorAction Stop
    } catch {
        if ("$($_.FullyQualifiedErrorId)" -like 'NoServiceFoundForGivenName*') { return $false }
        throw
    }
    return $true
}

function Get-CheckService {
    # The service control manager's record of one service by its name: its status as text (such as
    # Running, Stopped). Empty when no service has that name; any other failure fails. The start type
    # is not read here: .NET Framework has it on the service only from 4.6.1 (Get-CheckServiceStartType).
    param([Parameter(Mandatory = $true)][string]$Name)
    try {
        $service = Get-Service -Name $Name -ErrorAction Stop
    } catch {
        if ("$($_.FullyQualifiedErrorId)" -like 'NoServiceFoundForGivenName*') { return $null }
        throw
    }
    # Read as a method, so that a refused read fails with its own error instead of reading as empty.
    return [pscustomobject]@{
        name = [string]$service.Name
        status = $service.get_Status().ToString()
    }
}
