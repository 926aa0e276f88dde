function Get-CheckEvents {
    # The newest matching events of one event log, newest first, at most MaxEvents of them, each as its
    # id and its creation time in UTC only: an event's text is never read. No matching event is an
    # empty answer; a log that cannot be read fails.
    param(
        [Parameter(Mandatory = $true)][string]$LogName,
        [string]$ProviderName = '',
        [int[]]$Id = @(),
        $Since = $null,
        [Parameter(Mandatory = $true)][int]$MaxEvents
    )
    $filter = @{ LogName = $LogName }
    if ($ProviderName) { $filter.ProviderName = $ProviderName }
    if ($Id.Count -gt 0) { $filter.Id = $Id }
    if ($null -ne $Since) { $filter.StartTime = [datetime]$Since }
    try {
        $found = @(Get-WinEvent -FilterHashtable $filter -MaxEvents $MaxEvents -ErrorAction Stop)
    } catch {
        # Windows reports a query that matches nothing as an error; for the check it is no event.
        if ("$($_.FullyQualifiedErrorId)" -like 'NoMatchingEventsFound*') { return }
        throw
    }
    foreach ($event in $found) {
        # An event Windows gives without a creation time keeps an empty time, for the reader to drop.
        $time = $null
        if ($null -ne $event.TimeCreated) { $time = $event.TimeCreated.ToUniversalTime() }
        [pscustomobject]@{ id = [int]$event.Id; time_utc = $time }
    }
}
