function Get-CheckTimeZone {
    # The time zone of the clock Get-CheckLocalNow reads, to turn UTC instants into this server's local time.
    return [System.TimeZoneInfo]::Local
}
