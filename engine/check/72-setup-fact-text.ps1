# The SETUP FACTS lines, in the saved file and on the clipboard only: counts, dates, versions and
# settings Kavori needs to set the install up. Counts and fixed names only: never a patient's,
# provider's or staff member's value, a task's name or a service's path.

function ConvertTo-CheckSetupFacts {
    param($Facts)
    $sql = Get-CheckValue $Facts 'sql'
    $size = Get-CheckValue $sql 'size'
    $appointments = Get-CheckValue $sql 'appointments'
    $lines = [System.Collections.Generic.List[string]]::new()
    $lines.Add('SETUP FACTS (in this file only)')
    $lines.Add('AbelDent')
    $lines.Add((Format-CheckFactLine 'Updates' (Get-CheckFactText (Get-CheckValue $sql 'updates') { param($u) Get-CheckAbelUpdatesFact $u })))
    $lines.Add((Format-CheckFactLine 'Name tags' 'not read (they are part of patient names): the clinic answers facts-sheet question 16'))
    $lines.Add('Clinic size')
    $lines.Add((Format-CheckFactLine 'Database' (Get-CheckFactText $size {
                    param($s)
                    'data ' + (Format-CheckNumber (Get-CheckValue $s 'data_mb')) + ' MB, log ' + (Format-CheckNumber (Get-CheckValue $s 'log_mb')) + ' MB'
                })))
    $lines.Add((Format-CheckFactLine 'Tables' (Get-CheckFactText $size { param($s) Get-CheckTablesFact $s })))
    $lines.Add((Format-CheckFactLine 'Patients' (Get-CheckFactText $appointments {
                    param($a)
                    (Format-CheckNumber (Get-CheckValue $a 'patients')) + ' with an appointment in the last 12 weeks'
                })))
    $lines.Add((Format-CheckFactLine 'Per week' (Get-CheckFactText $appointments {
                    param($a)
                    Get-CheckWeeksFact $a 'weeks' ' (appointments in the week from that Monday, status R left out)'
                })))
    $lines.Add((Format-CheckFactLine 'Status A' (Get-CheckFactText $appointments {
                    param($a)
                    Get-CheckWeeksFact $a 'weeks_a' ' (the same weeks, status A only: what Kavori reads)'
                })))
    $lines.Add((Format-CheckFactLine 'Dentists' (Get-CheckDentistsFact $sql)))
    $lines.Add('Open days')
    $lines.Add((Format-CheckFactLine 'Last 8 wks' (Get-CheckFactText $appointments { param($a) Get-CheckWeekdaysFact (Get-CheckValue $a 'past') })))
    $lines.Add((Format-CheckFactLine 'Next 14 d' (Get-CheckFactText $appointments { param($a) Get-CheckWeekdaysFact (Get-CheckValue $a 'next') })))
    $lines.Add((Format-CheckFactLine 'Statuses' (Get-CheckFactText $appointments { param($a) Get-CheckStatusesFact $a })))
    $lines.Add((Format-CheckFactLine 'New table' (Get-CheckFactText $size {
                    param($s)
                    $rows = Get-CheckValue (Get-CheckValue $s 'tables') 'Appointment'
                    if ($null -eq $rows) { return 'no Appointment table; Kavori reads dbo.apt' }
                    "AbelDent's Appointment table holds " + (Format-CheckNumber $rows) + ' rows (catalog count); Kavori reads dbo.apt'
                })))
    $lines.Add('Codes')
    $lines.Add((Format-CheckFactLine 'Posted' (Get-CheckFactText (Get-CheckValue $sql 'codes') { param($c) Get-CheckPostedFact $c })))
    $lines.Add('Windows')
    $lines.Add((Format-CheckFactLine 'Computer' (Get-CheckFactText (Get-CheckValue $Facts 'hardware') { param($h) [string](Get-CheckValue $h 'computer') })))
    $lines.Add((Format-CheckFactLine 'Updates' (Get-CheckFactText (Get-CheckValue $Facts 'updates') { param($u) Get-CheckWindowsUpdatesFact $u })))
    $lines.Add((Format-CheckFactLine 'Time sync' (Get-CheckFactText (Get-CheckValue $Facts 'time_sync') { param($t) Get-CheckTimeSyncFact $t })))
    $lines.Add((Format-CheckFactLine 'Encryption' (Get-CheckFactText (Get-CheckValue $Facts 'encryption') {
                    param($e)
                    $products = Get-CheckList $e 'products'
                    if ($products.Count -eq 0) { return 'none of the known full-disk encryption products besides BitLocker' }
                    ($products -join ', ') + ' installed (full-disk encryption besides BitLocker; installed is not proof it encrypts)'
                })))
    $lines.Add('Backup')
    $lines.Add((Format-CheckFactLine 'Nights' (Get-CheckFactText (Get-CheckValue $sql 'backup') {
                    param($b)
                    $window = Get-CheckBackupWindow $b
                    if ($null -eq $window) { return 'no backup in the last 14 nights (msdb)' }
                    'msdb, last 14 nights: ' + (Format-CheckBackupSeen $window)
                })))
    $lines.Add((Format-CheckFactLine 'Tasks' (Get-CheckFactText (Get-CheckValue $Facts 'backup_tasks') { param($t) Get-CheckBackupTasksFact $t })))
    $lines.Add((Format-CheckFactLine 'Software' (Get-CheckFactText (Get-CheckValue $Facts 'backup_software') {
                    param($s)
                    $products = Get-CheckList $s 'products'
                    if ($products.Count -eq 0) { return 'none of the known backup products' }
                    $products -join ', '
                })))
    $lines.Add((Format-CheckFactLine 'WS Backup' (Get-CheckFactText (Get-CheckValue $Facts 'server_backup') { param($w) Get-CheckServerBackupFact $w })))
    $lines.Add('Hardware')
    $lines.Add((Format-CheckFactLine 'Processors' (Get-CheckFactText (Get-CheckValue $Facts 'hardware') {
                    param($h)
                    (Format-CheckNumber (Get-CheckValue $h 'cores')) + ' cores, ' + (Format-CheckNumber (Get-CheckValue $h 'logical')) + ' logical processors'
                })))
    $lines.Add((Format-CheckFactLine 'Memory' (Get-CheckMemoryFact $Facts)))
    return , $lines.ToArray()
}

function Get-CheckAbelUpdatesFact {
    param($Updates)
    $parts = @()
    foreach ($row in (Get-CheckList $Updates 'rows')) {
        $result = 'not success'
        if ([bool](Get-CheckValue $row 'success')) { $result = 'success' }
        $parts += ([string](Get-CheckValue $row 'version') + ' ' + (Format-CheckStamp (Get-CheckValue $row 'at')) + ' ' + $result)
    }
    if ($parts.Count -eq 0) { return 'none recorded' }
    return ($parts -join '; ') + ' (newest first)'
}

function Get-CheckTablesFact {
    param($Size)
    $tables = Get-CheckValue $Size 'tables'
    $parts = @()
    # A list handed back whole or one by one is walked the same way.
    foreach ($name in (Get-CheckTableNames)) {
        $rows = Get-CheckValue $tables ([string]$name)
        if ($null -eq $rows) { $parts += ([string]$name + ' none') } else { $parts += ([string]$name + ' ' + (Format-CheckNumber $rows)) }
    }
    return ($parts -join ', ') + ' (catalog row counts)'
}

function Get-CheckMapEntries {
    # The entries of an ordered map as name/count pairs, in the map's order.
    param($Map)
    $entries = @()
    if ($null -eq $Map) { return , $entries }
    if ($Map -is [System.Collections.IDictionary]) {
        foreach ($key in @($Map.Keys)) { $entries += , @([string]$key, $Map[$key]) }
    } else {
        foreach ($property in $Map.PSObject.Properties) { $entries += , @([string]$property.Name, $property.Value) }
    }
    return , $entries
}

function Get-CheckWeeksFact {
    param($Appointments, [string]$Field, [string]$Tail)
    # Weeks come from the week counts; the status A line follows the same weeks in the same order.
    $weeks = Get-CheckMapEntries (Get-CheckValue $Appointments 'weeks')
    if ($weeks.Count -eq 0) { return 'no appointments in the last 12 full weeks' }
    $dates = @($weeks | ForEach-Object { $_[0] } | Sort-Object -CaseSensitive)
    $counts = Get-CheckValue $Appointments $Field
    $parts = @()
    foreach ($date in $dates) { $parts += ($date + ' ' + (Format-CheckNumber (Get-CheckValue $counts $date))) }
    return ($parts -join ', ') + $Tail
}

function Get-CheckWeekdaysFact {
    param($Counts)
    $values = @($Counts)
    $parts = @()
    for ($day = 0; $day -lt 7; $day++) {
        $count = 0
        if ($day -lt $values.Count -and $null -ne $values[$day]) { $count = $values[$day] }
        $parts += ((Get-CheckWeekdayName $day) + ' ' + (Format-CheckNumber $count))
    }
    return ($parts -join ', ') + ' (appointments, status R left out)'
}

function Get-CheckStatusesFact {
    param($Appointments)
    $parts = @()
    foreach ($entry in (Get-CheckMapEntries (Get-CheckValue $Appointments 'statuses'))) {
        $parts += ((Get-CheckText -Value $entry[0] -Max 16) + ' ' + (Format-CheckNumber $entry[1]))
    }
    if ($parts.Count -eq 0) { return 'no appointments in the next 14 days' }
    return ($parts -join ', ') + " (next 14 days in dbo.apt; Kavori's query reads status A)"
}

function Get-CheckDentistsFact {
    param($Sql)
    $booked = Get-CheckFactText (Get-CheckValue $Sql 'providers') {
        param($p)
        (Format-CheckNumber (Get-CheckValue $p 'booked')) + ' providers booked in the last 12 weeks'
    }
    $dentists = Get-CheckValue $Sql 'dentists'
    if (Test-CheckRead $dentists) {
        return $booked + '; ' + (Format-CheckNumber (Get-CheckValue $dentists 'own')) + ' of them with no responsible dentist set (likely dentists)'
    }
    return $booked + '; responsible dentists ' + (Get-CheckFactText $dentists { '' })
}

function Get-CheckPostedFact {
    param($Codes)
    $counts = Get-CheckValue $Codes 'counts'
    $services = [System.Collections.Specialized.OrderedDictionary]::new([StringComparer]::Ordinal)
    foreach ($pair in (Get-CheckProcedureCodes)) {
        $service = [string](Get-CheckValue $pair 'service')
        $code = [string](Get-CheckValue $pair 'code')
        # The code printed is the list's own, never a value read from AbelDent.
        $part = $code + ' ' + (Format-CheckNumber (Get-CheckValue $counts $code))
        if ($services.Contains($service)) { $services[$service] = $services[$service] + ', ' + $part } else { $services[$service] = $service + ' ' + $part }
    }
    return (@($services.Values) -join '; ') + ' (posted lines, last 12 weeks)'
}

function Format-CheckHour {
    param($Hour)
    return ([long]$Hour).ToString('00', [Globalization.CultureInfo]::InvariantCulture) + ':00'
}

function Get-CheckWindowsUpdatesFact {
    param($Updates)
    $parts = @()
    $active = Get-CheckValue $Updates 'active'
    if ($null -ne $active -and '' -ne $active) {
        $parts += ('active hours ' + (Format-CheckHour (Get-CheckValue $active 'from')) + '-' + (Format-CheckHour (Get-CheckValue $active 'until')) +
            ' (' + [string](Get-CheckValue $active 'source') + ')')
    } else {
        $parts += 'active hours not set'
    }
    $option = [long](Get-CheckValue $Updates 'option')
    $day = Get-CheckValue $Updates 'day'
    if ($null -eq $day) { $day = -1 }
    $hour = Get-CheckValue $Updates 'hour'
    if ($null -eq $hour) { $hour = -1 }
    if (-not [bool](Get-CheckValue $Updates 'policy')) {
        $parts += 'no Group Policy for automatic install (Windows decides)'
    } elseif ([bool](Get-CheckValue $Updates 'no_auto')) {
        $parts += 'automatic updates off (Group Policy)'
    } elseif ($option -eq 4 -and [long]$hour -ge 0 -and [long]$hour -le 23) {
        $when = 'every day'
        $days = @('Sunday', 'Monday', 'Tuesday', 'Wednesday', 'Thursday', 'Friday', 'Saturday')
        if ([long]$day -ge 1 -and [long]$day -le 7) { $when = 'every ' + $days[[long]$day - 1] }
        $parts += ('automatic install ' + $when + ' at ' + (Format-CheckHour $hour) + ' (Group Policy)')
    } elseif ($option -gt 0) {
        $parts += ('Group Policy update option ' + (Format-CheckNumber $option) + ', no install schedule')
    } else {
        $parts += 'Group Policy sets no update option'
    }
    if ([bool](Get-CheckValue $Updates 'wsus')) { $parts += 'updates from a WSUS server' }
    $installed = Get-CheckValue $Updates 'last_installed'
    if ($installed -is [DateTime]) {
        $parts += ('newest update installed ' + $installed.ToString('yyyy-MM-dd', [Globalization.CultureInfo]::InvariantCulture))
    } else {
        $parts += 'no installed update dated'
    }
    $reboot = Get-CheckList $Updates 'reboot'
    if ($reboot.Count -gt 0) { $parts += ('restart pending (' + ($reboot -join ', ') + ')') } else { $parts += 'no restart pending' }
    $parts += ('last start ' + (Format-CheckStamp (Get-CheckValue $Updates 'last_boot')))
    return $parts -join '; '
}

function Get-CheckTimeSyncFact {
    param($TimeSync)
    $type = [string](Get-CheckValue $TimeSync 'type')
    $kind = ''
    if ($type -ceq 'NoSync') { $kind = ' (the clock is not set automatically)' }
    if (@('NTP', 'NT5DS', 'AllSync') -ccontains $type) { $kind = ' (the clock is set automatically)' }
    if (-not $type) { $type = 'no type set' }
    $running = 'service stopped'
    if ([bool](Get-CheckValue $TimeSync 'running')) { $running = 'service running' }
    $last = 'no sync event in the System log'
    $sync = Get-CheckValue $TimeSync 'last_sync'
    if ($null -ne $sync -and '' -ne $sync) { $last = 'last sync event ' + (Format-CheckStamp $sync) }
    return $type + $kind + '; ' + $running + ', start ' + [string](Get-CheckValue $TimeSync 'start') + '; ' + $last
}

function Get-CheckBackupTasksFact {
    param($Tasks)
    $starts = @()
    foreach ($task in (Get-CheckList $Tasks 'tasks')) {
        $state = 'off'
        if ([bool](Get-CheckValue $task 'enabled')) { $state = 'on' }
        $starts += ((Format-ClockMinutes ([long](Get-CheckValue $task 'minute'))) + ' ' + $state)
    }
    if ($starts.Count -eq 0) { return 'no nightly scheduled task named for a backup or AbelDent' }
    return (Format-CheckCount -Count $starts.Count -Noun 'nightly start') + ' of scheduled tasks named for a backup or AbelDent: ' + ($starts -join ', ')
}

function Get-CheckServerBackupFact {
    param($ServerBackup)
    if (-not [bool](Get-CheckValue $ServerBackup 'installed')) { return 'Windows Server Backup not installed' }
    $history = [string](Get-CheckValue $ServerBackup 'history')
    if ($history -ceq 'incomplete') {
        return 'Windows Server Backup installed; its record holds more than the 200 events the check reads, so no night is counted'
    }
    if ($history -cne 'read') {
        return 'Windows Server Backup installed; its record not read (' + [string](Get-CheckValue $ServerBackup 'code') + ')'
    }
    $rows = Get-CheckList $ServerBackup 'rows'
    if ($rows.Count -eq 0) { return 'Windows Server Backup installed; no backup finished successfully in the last 14 nights' }
    $window = Get-CheckBackupWindow ([pscustomobject]@{ state = 'read'; rows = $rows })
    return 'finished successfully, last 14 nights: ' + (Format-CheckBackupSeen $window)
}

function Get-CheckMemoryFact {
    param($Facts)
    $memory = Get-CheckFactText (Get-CheckValue $Facts 'hardware') {
        param($h)
        # Whole GiB, half to even: 15.5 GiB shows 16, 16.5 GiB shows 16.
        $gb = [Math]::Round([decimal][long](Get-CheckValue $h 'memory_bytes') / 1073741824, 0, [MidpointRounding]::ToEven)
        (Format-CheckNumber ([long]$gb)) + ' GB'
    }
    $limit = Get-CheckFactText (Get-CheckSqlRead $Facts 'config') {
        param($c)
        $returned = Get-CheckValue $c 'max_memory_mb'
        if ($null -eq $returned) { return 'not visible' }
        # SQL Server gives a whole number of MB; anything else is no limit the check can tell.
        $mb = Get-CheckWhole $returned
        if ($null -eq $mb) { return 'unknown' }
        if ($mb -ge 2147483647) { return 'no limit' }
        (Format-CheckNumber $mb) + ' MB'
    }
    return $memory + "; SQL Server's max server memory " + $limit
}
