function Get-CheckCimInstances {
    # The instances of one CIM class, always with the 10-second operation time-out; a filter and a
    # property list narrow the answer on the server's side. A failed read fails (CimException).
    param(
        [Parameter(Mandatory = $true)][string]$ClassName,
        [string]$Namespace = 'root/cimv2',
        [string]$Filter = '',
        [string[]]$Property = @()
    )
    $query = @{
        ClassName = $ClassName
        Namespace = $Namespace
        OperationTimeoutSec = 10
        ErrorAction = 'Stop'
    }
    if ($Filter) { $query.Filter = $Filter }
    if ($Property.Count -gt 0) { $query.Property = $Property }
    Get-CimInstance @query
}
