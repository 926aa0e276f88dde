# Windows Server Backup's nightly runs, from its own event log only: its command-line tool is never
# asked, since it can start a backup. Event ids and times only, never an event's text, target or
# volumes. The runs become backup rows of type W, the shape of msdb's backup history.

function Read-CheckServerBackup {
    # Windows' feature list says whether it is installed, as it does for BitLocker.
    $features = @(Get-CheckCimInstances -ClassName 'Win32_OptionalFeature' -Filter "Name = 'WindowsServerBackup'" -Property @('Name', 'InstallState'))
    if ($features.Count -ne 1) { return Get-CheckUnread -Code 'feature_unknown' }
    $installState = [string](Get-CheckValue $features[0] 'InstallState')
    if (@('2', '3') -ccontains $installState) { return New-CheckServerBackupRecord -Installed $false -History 'none' }
    if ($installState -cne '1') { return Get-CheckUnread -Code 'feature_unknown' }
    $since = (Get-CheckLocalNow).AddDays(-15)
    $events = $null
    try {
        $events = @(Get-CheckEvents -LogName 'Microsoft-Windows-Backup' -Id @(1, 4) -Since $since -MaxEvents 200)
    } catch {
        # The feature's answer stands; only its record is unknown.
        return New-CheckServerBackupRecord -Installed $true -History 'unread' -Code (Get-CheckErrorCode $_)
    }
    # A full answer may have left older events of the 15 days out: no night is counted from part of them.
    if ($events.Count -ge 200) { return New-CheckServerBackupRecord -Installed $true -History 'incomplete' }
    $rows = ConvertFrom-CheckServerBackupEvents -Events $events -NowUtc (Get-CheckUtcNow) -Zone (Get-CheckTimeZone)
    return New-CheckServerBackupRecord -Installed $true -History 'read' -Rows $rows
}

function New-CheckServerBackupRecord {
    param([bool]$Installed, [string]$History, [string]$Code = '', [object[]]$Rows = @())
    return [pscustomobject][ordered]@{
        state = 'read'
        installed = $Installed
        history = $History
        code = $Code
        rows = $Rows
    }
}

function ConvertFrom-CheckServerBackupEvents {
    # Runs are paired and timed by their UTC instants, so a run across a clock change keeps its real
    # length; the start's time in the server's zone only names its night and gives its time of day.
    param(
        [object[]]$Events = @(),
        [Parameter(Mandatory = $true)][datetime]$NowUtc,
        [Parameter(Mandatory = $true)][TimeZoneInfo]$Zone
    )
    $timed = [System.Collections.Generic.List[object]]::new()
    $seq = 0
    # The log answers newest first; taken from the end, events of one instant keep the order written.
    $given = @($Events)
    for ($i = $given.Count - 1; $i -ge 0; $i--) {
        $item = $given[$i]
        $time = Get-CheckValue $item 'time_utc'
        if ($time -isnot [datetime]) { continue }
        if ($time.Kind -eq [DateTimeKind]::Local) { $time = $time.ToUniversalTime() }
        $timed.Add([pscustomobject]@{ id = [string](Get-CheckValue $item 'id'); utc = [datetime]::SpecifyKind($time, [DateTimeKind]::Utc); seq = $seq })
        $seq++
    }
    $ordered = @($timed | Sort-Object -Property utc, seq)
    $oldest = $NowUtc.AddDays(-14)
    $runs = [System.Collections.Generic.List[object]]::new()
    $open = $null
    foreach ($entry in $ordered) {
        if ($entry.id -ceq '1') {
            $open = $entry.utc
        } elseif ($entry.id -ceq '4' -and $null -ne $open) {
            if ($open -ge $oldest) {
                $local = [TimeZoneInfo]::ConvertTimeFromUtc($open, $Zone)
                $runs.Add([pscustomobject]@{
                    night = $local.AddHours(-12).ToString('yyyy-MM-dd', [Globalization.CultureInfo]::InvariantCulture)
                    start = $local.Hour * 60 + $local.Minute
                    minutes = [int][Math]::Floor(($entry.utc - $open).TotalMinutes)
                    seq = $runs.Count
                })
            }
            $open = $null
        }
    }
    $rows = [System.Collections.Generic.List[object]]::new()
    # Night names sort as the nights run; runs keep their order within a night.
    foreach ($night in @($runs | Group-Object -Property night | Sort-Object -Property Name -CaseSensitive)) {
        $nightRuns = @($night.Group | Sort-Object -Property seq)
        if ($nightRuns.Count -le 2) {
            foreach ($run in $nightRuns) { $rows.Add((New-CheckServerBackupRow -Type 'W' -Night $run.night -PerNight $nightRuns.Count -Start $run.start -Minutes $run.minutes)) }
            continue
        }
        $longest = ($nightRuns | Measure-Object -Property minutes -Maximum).Maximum
        $rows.Add((New-CheckServerBackupRow -Type 'W' -Night $night.Name -PerNight $nightRuns.Count -Start $null -Minutes ([int]$longest)))
    }
    return , $rows.ToArray()
}

function New-CheckServerBackupRow {
    # One backup row, the shape msdb's backup history is read in: a start of none for a night of more than 2.
    param([string]$Type, [string]$Night, [int]$PerNight, $Start, [int]$Minutes)
    $startMinute = $null
    if ($null -ne $Start) { $startMinute = [int]$Start }
    return [pscustomobject][ordered]@{ type = $Type; night = $Night; per_night = $PerNight; start = $startMinute; minutes = $Minutes }
}

function Get-CheckServerBackupGap {
    # Why Windows Server Backup's runs are not known, or empty when they are (not installed, or read in full).
    param($ServerBackup)
    if (-not (Test-CheckRead $ServerBackup)) {
        return 'Windows Server Backup could not be read (' + (Get-CheckCodeWords -Code ([string](Get-CheckValue $ServerBackup 'code'))) + ')'
    }
    $history = [string](Get-CheckValue $ServerBackup 'history')
    if (-not [bool](Get-CheckValue $ServerBackup 'installed') -or $history -ceq 'read') { return '' }
    if ($history -ceq 'incomplete') {
        return 'Windows Server Backup is installed, but its record holds more than the 200 events the check reads, so its runs are not counted'
    }
    return 'Windows Server Backup is installed, but its record could not be read (' + (Get-CheckCodeWords -Code ([string](Get-CheckValue $ServerBackup 'code'))) + ')'
}
