# How Windows sets its clock: the time service's source type, its state, and when it last said it
# synchronized. Event times only, never an event's text.

function Read-CheckTimeSync {
    $parameters = Get-CheckRegistryKey -Path 'HKLM:\SYSTEM\CurrentControlSet\Services\W32Time\Parameters'
    if ($null -eq $parameters) { throw 'The time service has no parameters key.' }
    $service = Get-CheckService -Name 'W32Time'
    if ($null -eq $service) { throw 'The time service does not exist.' }
    $start = ''
    try {
        $start = Get-CheckText -Value (Get-CheckServiceStartType -Name 'W32Time') -Max 16
    } catch [System.IO.InvalidDataException] {
        # A missing or unknown Start value is an answer that leaves its own value empty, and the rest
        # of the fact stands; a registry that refuses the read fails the read, as every failure does.
        $start = ''
    }
    $events = @(Get-CheckEvents -LogName 'System' -ProviderName 'Microsoft-Windows-Time-Service' -Id @(35, 37) -MaxEvents 1)
    $lastSync = $null
    if ($events.Count -gt 0) { $lastSync = ConvertTo-CheckLocalTime -Utc (Get-CheckValue $events[0] 'time_utc') }
    return [pscustomobject][ordered]@{
        state = 'read'
        type = Get-CheckText -Value (Get-CheckRegistryData $parameters 'Type') -Max 16
        running = ([string](Get-CheckValue $service 'status')) -ceq 'Running'
        start = $start
        last_sync = $lastSync
    }
}

function ConvertTo-CheckLocalTime {
    # A UTC instant as this server's local time; anything but a date is no time.
    param($Utc)
    if ($Utc -isnot [datetime]) { return $null }
    $instant = $Utc
    if ($instant.Kind -eq [DateTimeKind]::Local) { $instant = $instant.ToUniversalTime() }
    $instant = [datetime]::SpecifyKind($instant, [DateTimeKind]::Utc)
    return [TimeZoneInfo]::ConvertTimeFromUtc($instant, (Get-CheckTimeZone))
}
