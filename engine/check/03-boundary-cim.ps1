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
    # The operation time-out is CIM's own and holds only once CIM has started the operation: a call
    # that never returns (a WMI service that hangs, a native part that cannot load) would hold the
    # run past its budget, so the read runs on Setup's bounded path and is abandoned after 12 s.
    Invoke-FreshCommandWithin -Command 'Get-CimInstance' -Module 'CimCmdlets' -Parameters $query -Milliseconds 12000
}
