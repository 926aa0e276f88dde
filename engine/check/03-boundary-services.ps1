function Get-CheckService {
    # The service control manager's record of one service by its name: its status and start type as
    # text (such as Running, Automatic). Empty when no service has that name; any other failure fails.
    param([Parameter(Mandatory = $true)][string]$Name)
    try {
        $service = Get-Service -Name $Name -ErrorAction Stop
    } catch {
        if ("$($_.FullyQualifiedErrorId)" -like 'NoServiceFoundForGivenName*') { return $null }
        throw
    }
    # Read as methods, so that a refused read fails with its own error instead of reading as empty.
    return [pscustomobject]@{
        name = [string]$service.Name
        status = $service.get_Status().ToString()
        start_type = $service.get_StartType().ToString()
    }
}
