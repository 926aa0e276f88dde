# The plan's backup note: when the clinic's nightly backup runs, so the installer can be built with
# a no-read time that keeps Kavori's reads out of it. A window is proposed only from a backup made
# on most nights; anything less asks clinic IT, with the nightly scheduled tasks' times as a lead.

function Get-CheckBackupNote {
    param($Facts)
    $sql = Get-CheckValue $Facts 'sql'
    $msdb = Get-CheckValue $sql 'backup'
    $parts = Get-CheckBackupParts $Facts $sql $msdb
    if (-not (Test-CheckRead $msdb)) {
        if (@('not_signed_in', 'no_database', 'several_instances') -ccontains (Get-CheckMissCode $msdb)) { return $null }
        return 'Backup: not read (' + (Get-CheckCodeWords -Code (Get-CheckMissCode $msdb)) + '); clinic IT confirms when the nightly backup runs.' + $parts.tail
    }
    return Format-CheckBackupNote $parts
}

function Get-CheckBackupParts {
    # Everything the note is made of. Windows Server Backup's runs count as msdb's do, but join them
    # only when msdb was read: without it SQL Server's own times are unknown.
    param($Facts, $Sql, $Msdb)
    $name = Get-CheckPlanDatabaseName $Sql
    $sqlRows = @()
    if (Test-CheckRead $Msdb) { $sqlRows = (Get-CheckAnswerList (Get-CheckValue $Msdb 'rows')) }
    $serverBackup = Get-CheckValue $Facts 'server_backup'
    $wsbRows = @()
    if ((Test-CheckRead $Msdb) -and (Test-CheckRead $serverBackup)) { $wsbRows = (Get-CheckAnswerList (Get-CheckValue $serverBackup 'rows')) }
    $window = $null
    $sqlRegular = $false
    if ($sqlRows.Count + $wsbRows.Count -gt 0) {
        $window = Get-CheckBackupWindow ([pscustomobject]@{ state = 'read'; rows = @($sqlRows + $wsbRows) })
    }
    if ($sqlRows.Count -gt 0) {
        $sqlWindow = Get-CheckBackupWindow ([pscustomobject]@{ state = 'read'; rows = $sqlRows })
        $sqlRegular = ($null -ne $sqlWindow) -and ((Get-CheckValue $sqlWindow 'regular') -eq $true)
    }
    $gap = [string](Get-CheckServerBackupGap $serverBackup)
    $regular = ($null -ne $window) -and ((Get-CheckValue $window 'regular') -eq $true)
    $unknown = ''
    if (-not $regular -and $gap -ne '') { $unknown = ' ' + $gap + '; clinic IT confirms the Windows Server Backup schedule.' }
    $tail = (Get-CheckBackupTasksText $Facts) + (Get-CheckBackupSoftwareText $Facts $sqlRegular) + $unknown
    return [pscustomobject]@{
        name = $name; sql = $sqlRows.Count; wsb = $wsbRows.Count; window = $window; regular = $regular
        gap = $gap; tail = $tail; software = (Get-CheckBackupSoftwareText $Facts $sqlRegular)
    }
}

function Get-CheckBackupTasksText {
    param($Facts)
    $read = Get-CheckValue $Facts 'backup_tasks'
    if (-not (Test-CheckRead $read)) { return '' }
    $tasks = (Get-CheckAnswerList (Get-CheckValue $read 'tasks'))
    if ($tasks.Count -eq 0) { return '' }
    $times = @($tasks | ForEach-Object { Format-ClockMinutes ([int](Get-CheckValue $_ 'minute')) })
    return ' Scheduled tasks named for a backup or AbelDent start at ' + ($times -join ', ') + '.'
}

function Get-CheckBackupSoftwareText {
    # A backup program's schedule may be the one that counts, unless SQL Server's own backups alone
    # already show a regular night.
    param($Facts, [bool]$SqlRegular)
    if ($SqlRegular) { return '' }
    $read = Get-CheckValue $Facts 'backup_software'
    if (-not (Test-CheckRead $read)) { return '' }
    $products = (Get-CheckAnswerList (Get-CheckValue $read 'products'))
    if ($products.Count -eq 0) { return '' }
    return ' Backup software on this server: ' + ($products -join ', ') + '; clinic IT confirms its schedule.'
}

function Get-CheckBackupWhose {
    # Whose backups the note speaks of, by which rows exist: records, of and whose.
    param($Parts)
    $name = $Parts.name
    if ($Parts.sql -gt 0 -and $Parts.wsb -gt 0) {
        return @('SQL Server and Windows Server Backup record', (' of ' + $name + ' and this server'),
            ("SQL Server's backups of " + $name + " and Windows Server Backup's of this server"))
    }
    if ($Parts.wsb -gt 0) {
        return @('Windows Server Backup records', ' of this server', "Windows Server Backup's backups of this server")
    }
    return @('SQL Server records', (' of ' + $name), ("SQL Server's backups of " + $name))
}

function Get-CheckBackupNightly {
    param($Window, [string]$Name)
    $kinds = @((Get-CheckAnswerList (Get-CheckValue $Window 'kinds')) | ForEach-Object { [string]$_ })
    $server = $kinds -ccontains 'Windows Server Backup'
    $others = @($kinds | Where-Object { $_ -cne 'Windows Server Backup' })
    if ($others.Count -gt 0) {
        $text = 'SQL Server records a nightly ' + ($others -join ' and ') + ' backup of ' + $Name
        if ($server) { $text += ', and Windows Server Backup a nightly backup of this server,' }
        return $text
    }
    if ($server) { return 'Windows Server Backup completes a nightly backup of this server' }
    return ''
}

function Format-CheckBackupNote {
    param($Parts)
    $window = $Parts.window
    $confirm = '; clinic IT confirms when the nightly backup runs.'
    if ($null -eq $window) {
        return 'Backup: SQL Server has no backup of ' + $Parts.name + ' in the last 14 nights, so it may be made outside SQL Server' + $confirm + $Parts.tail
    }
    $none = ''
    if ($Parts.sql -eq 0 -and $Parts.wsb -gt 0) { $none = 'SQL Server has no backup of ' + $Parts.name + ' in the last 14 nights; ' }
    $whose = Get-CheckBackupWhose $Parts
    $first = [int](Get-CheckValue $window 'first')
    $last = [int](Get-CheckValue $window 'last')
    $lead = 'Backup: ' + $none + (Get-CheckBackupNightly $window $Parts.name) + (Format-CheckBackupNights $window) + ', starting ' + (Format-CheckStartSpan $first $last)
    if ($Parts.regular) {
        $build = ' Build the installer with no-read ' + (Format-ClockMinutes ([int](Get-CheckValue $window 'from'))) + '-' + (Format-ClockMinutes ([int](Get-CheckValue $window 'until')))
        if ($Parts.gap -ne '') { $build += ', a provisional window: ' + $Parts.gap + '; clinic IT confirms the Windows Server Backup schedule.' } else { $build += '.' }
        return $lead + ', longest ' + [string](Get-CheckValue $window 'longest') + ' min' + (Format-CheckBackupAlso $window) + '.' + $build + $Parts.software
    }
    if ((Get-CheckValue $window 'day') -eq $true) {
        return $lead + ', but a backup starting then ran for about a day (' + (Format-CheckBackupSeen $window) + ')' + $confirm + $Parts.tail
    }
    if ((Get-CheckAnswerList (Get-CheckValue $window 'times')).Count -gt 0) {
        return 'Backup: ' + $none + $whose[0] + ' nightly backups' + $whose[1] + ' at more than one time in the last 14 nights (' + (Format-CheckBackupTimes $window) + ')' + $confirm + $Parts.tail
    }
    return 'Backup: ' + $none + $whose[2] + ' in the last 14 nights show no regular nightly time (' + (Format-CheckBackupSeen $window) + ')' + $confirm + $Parts.tail
}
