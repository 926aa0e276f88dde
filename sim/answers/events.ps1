# Event logs: the newest matching events, id and UTC time only.
# Dot-sourced by SimAnswers.ps1; each answer takes the engine's arguments by parameter name.

Add-SimAnswers @{
    'Get-CheckEvents' = @{ list = $true; run = {
        param($a)
        $serverProfile = $script:Sim.profile
        $logEntry = Get-SimField $serverProfile.event_logs $a.LogName
        Add-SimTime 'events' $logEntry
        Assert-SimNoError $logEntry
        $known = @('System', 'Application') + @(Get-SimFieldNames $serverProfile.event_logs) + @($serverProfile.events | ForEach-Object { $_.log })
        if ($known -inotcontains $a.LogName) { throw ([System.Exception]::new("There is not an event log on the localhost computer that matches `"$($a.LogName)`".")) }
        $since = $null
        if ($null -ne $a.Since) {
            $since = [datetime]$a.Since
            if ($since.Kind -ne [System.DateTimeKind]::Utc) {
                $since = [System.TimeZoneInfo]::ConvertTimeToUtc([datetime]::SpecifyKind($since, [System.DateTimeKind]::Unspecified), $serverProfile.zone)
            }
        }
        $matching = @($serverProfile.events | Where-Object {
            $_.log -ieq $a.LogName -and
            (-not $a.ProviderName -or $_.provider -ieq $a.ProviderName) -and
            (@($a.Id).Count -eq 0 -or @($a.Id) -contains $_.id) -and
            ($null -eq $since -or $_.time_utc -ge $since)
        } | Sort-Object -Property time_utc -Descending)
        return @($matching | Select-Object -First $a.MaxEvents | ForEach-Object { [pscustomobject]@{ id = $_.id; time_utc = $_.time_utc } })
    } }
}
