function Get-WindowsTimeZone {
    # A zone from Windows' own zone list by its Windows zone id; fails for an id Windows does not have.
    param([Parameter(Mandatory = $true)][string]$Id)
    return [System.TimeZoneInfo]::FindSystemTimeZoneById($Id)
}
