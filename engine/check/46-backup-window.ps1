# The database's usual backup times, from msdb's history (and Windows Server Backup's runs in the
# same shape), and the padded no-read window the installer is built with. Every time is minutes
# after midnight on this computer's clock, 0 to 1439; a night runs from noon to noon.

function Get-CheckClockMinute {
    # Into 0 to 1439, a negative remainder taken up.
    param([long]$Minutes)
    $day = $Minutes % 1440
    if ($day -lt 0) { $day += 1440 }
    return $day
}

function Get-CheckRoundDown5 {
    param([long]$Minutes)
    return [long]([Math]::Floor($Minutes / 5.0) * 5)
}

function Get-CheckRoundUp5 {
    param([long]$Minutes)
    return [long]([Math]::Ceiling($Minutes / 5.0) * 5)
}

function Get-CheckBackupKind {
    param([string]$Type)
    switch -Exact -CaseSensitive ($Type) {
        'D' { return 'full' }
        'I' { return 'differential' }
        'L' { return 'log' }
        'W' { return 'Windows Server Backup' }
    }
    return 'other'
}

function Get-CheckWeekdayName {
    # Weekday numbers count from 1900-01-01, a Monday: 0 is Monday under every language setting.
    param([int]$Number)
    return @('Mon', 'Tue', 'Wed', 'Thu', 'Fri', 'Sat', 'Sun')[$Number]
}

function ConvertFrom-CheckBackupRows {
    param($Rows)
    $list = [System.Collections.Generic.List[object]]::new()
    foreach ($row in @($Rows)) {
        if ($null -eq $row) { continue }
        # Whole minutes, down: a cast would round a half minute to even.
        $start = Get-CheckValue $row 'start_minute'
        if ($null -ne $start) { $start = Get-CheckClockMinute ([long][Math]::Floor([double]$start)) }
        $minutes = Get-CheckValue $row 'minutes'
        $run = [long]0
        if ($null -ne $minutes -and [double]$minutes -gt 0) { $run = [long][Math]::Floor([double]$minutes) }
        $list.Add([pscustomobject][ordered]@{
            type = [string](Get-CheckValue $row 'backup_type')
            night = Get-CheckText -Value (Get-CheckValue $row 'night') -Max 10
            per_night = [int](Get-CheckValue $row 'per_night')
            start = $start
            minutes = $run
        })
    }
    return [pscustomobject][ordered]@{ state = 'read'; rows = $list.ToArray() }
}

function Get-CheckCircularSpan {
    # The shortest stretch of the 24-hour clock holding every minute: 23:59 and 00:01 are 2 apart.
    param($Minutes)
    $set = [System.Collections.Generic.SortedSet[long]]::new()
    foreach ($minute in @($Minutes)) {
        if ($null -ne $minute) { [void]$set.Add((Get-CheckClockMinute ([long]$minute))) }
    }
    if ($set.Count -eq 0) { return $null }
    $sorted = [System.Collections.Generic.List[long]]::new($set)
    $widest = $sorted[0] + 1440 - $sorted[$sorted.Count - 1]
    $from = $sorted[0]
    for ($i = 1; $i -lt $sorted.Count; $i++) {
        $gap = $sorted[$i] - $sorted[$i - 1]
        # On equal gaps the earlier candidate stays: midnight's gap first, then the earliest pair.
        if ($gap -gt $widest) { $widest = $gap; $from = $sorted[$i] }
    }
    $length = (1440 - $widest) % 1440
    return [pscustomobject][ordered]@{ from = $from; length = $length; last = ($from + $length) % 1440 }
}

function Get-CheckBestStretch {
    # The 6-hour stretch, beginning at a start not yet taken, that counts the most nights; among
    # equals the narrowest, among those the one beginning at the smallest start.
    param($Starts, $Taken)
    $values = [System.Collections.Generic.SortedSet[long]]::new()
    for ($i = 0; $i -lt $Starts.Count; $i++) { if (-not $Taken[$i]) { [void]$values.Add([long]$Starts[$i].start) } }
    $best = $null
    foreach ($value in $values) {
        $members = [System.Collections.Generic.List[int]]::new()
        $nights = [System.Collections.Generic.HashSet[string]]::new([StringComparer]::Ordinal)
        $minutes = [System.Collections.Generic.List[long]]::new()
        for ($i = 0; $i -lt $Starts.Count; $i++) {
            if ($Taken[$i]) { continue }
            if ((Get-CheckClockMinute ([long]$Starts[$i].start - $value)) -lt 360) {
                $members.Add($i)
                [void]$nights.Add([string]$Starts[$i].night)
                $minutes.Add([long]$Starts[$i].start)
            }
        }
        $span = Get-CheckCircularSpan $minutes.ToArray()
        $better = ($null -eq $best) -or ($nights.Count -gt $best.nights) -or ($nights.Count -eq $best.nights -and $span.length -lt $best.span.length)
        if ($better) { $best = [pscustomobject]@{ members = $members.ToArray(); nights = $nights.Count; span = $span } }
    }
    return $best
}

function Get-CheckBackupTimes {
    param($Rows)
    $times = [System.Collections.Generic.List[object]]::new()
    foreach ($type in @('D', 'I', 'L', 'W')) {
        # A kind made more than twice a night (an all-day schedule) contributes nothing.
        $starts = @(@($Rows) | Where-Object { $null -ne $_ -and $_.type -ceq $type -and $_.per_night -le 2 -and $null -ne $_.start })
        $taken = [bool[]]::new($starts.Count)
        for ($pass = 0; $pass -lt 2; $pass++) {
            $best = Get-CheckBestStretch $starts $taken
            if ($null -eq $best -or $best.nights -lt 8) { break }
            $longest = [long]0
            foreach ($i in $best.members) {
                $taken[$i] = $true
                if ($starts[$i].minutes -gt $longest) { $longest = [long]$starts[$i].minutes }
            }
            $times.Add([pscustomobject][ordered]@{
                kind = Get-CheckBackupKind $type; nights = $best.nights; first = $best.span.from; last = $best.span.last; longest = $longest
            })
        }
    }
    return , $times.ToArray()
}

function Get-CheckBackupSeen {
    param($Rows)
    $seen = [System.Collections.Generic.List[object]]::new()
    foreach ($type in @('D', 'I', 'L', 'W')) {
        $mine = @(@($Rows) | Where-Object { $null -ne $_ -and $_.type -ceq $type })
        if ($mine.Count -eq 0) { continue }
        $nights = [System.Collections.Generic.HashSet[string]]::new([StringComparer]::Ordinal)
        $most = 0
        $longest = [long]0
        $starts = [System.Collections.Generic.List[long]]::new()
        foreach ($row in $mine) {
            [void]$nights.Add([string]$row.night)
            if ($row.per_night -gt $most) { $most = $row.per_night }
            if ($row.minutes -gt $longest) { $longest = [long]$row.minutes }
            if ($null -ne $row.start) { $starts.Add([long]$row.start) }
        }
        $seen.Add([pscustomobject][ordered]@{
            kind = Get-CheckBackupKind $type; nights = $nights.Count; most = $most; span = (Get-CheckCircularSpan $starts.ToArray()); longest = $longest
        })
    }
    return , $seen.ToArray()
}

function Get-CheckBackupSpan {
    # The no-read span around nightly starts from First over Length minutes, padded by 15 minutes and
    # rounded out to 5, held open by any backup that starts inside it and runs past it.
    param($Rows, [long]$First, [long]$Length, [long]$Longest)
    $opening = (Get-CheckRoundDown5 ($First - 15)) - $First
    $nightlyClose = (Get-CheckRoundUp5 ($First + $Length + $Longest + 15)) - $First
    $close = $nightlyClose
    $starts = [System.Collections.Generic.List[object]]::new()
    foreach ($row in @($Rows)) {
        if ($null -eq $row -or $null -eq $row.start) { continue }
        $offset = Get-CheckClockMinute ([long]$row.start - $First)
        # A start inside the lead before First counts as just before it.
        if ($offset -ge 1440 + $opening) { $offset -= 1440 }
        $starts.Add([pscustomobject]@{ offset = $offset; row = $row })
    }
    $also = [System.Collections.Generic.List[object]]::new()
    foreach ($item in @($starts.ToArray() | Sort-Object -Property offset)) {
        if ($item.offset -ge $close) { break }
        $end = (Get-CheckRoundUp5 ($First + $item.offset + 15 + [long]$item.row.minutes)) - $First
        if ($end -gt $nightlyClose) { $also.Add($item.row) }
        if ($end -gt $close) { $close = $end }
    }
    $day = ($close - $opening) -ge 1440
    # No no-read time can be a whole day.
    if ($day) { $close = $nightlyClose }
    return [pscustomobject][ordered]@{
        from = Get-CheckClockMinute ($First + $opening)
        until = Get-CheckClockMinute ($First + $close)
        also = $also.ToArray()
        day = $day
    }
}

function Get-CheckBackupWindow {
    param($Read)
    if (-not (Test-CheckRead $Read)) { return $null }
    $value = Get-CheckValue $Read 'rows'
    $rows = @(@($value) | Where-Object { $null -ne $_ })
    if ($rows.Count -eq 0) { return $null }
    $times = Get-CheckBackupTimes $rows
    $intervals = [System.Collections.Generic.List[object]]::new()
    foreach ($time in $times) {
        $intervals.Add((Get-CheckBackupSpan $rows $time.first (Get-CheckClockMinute ($time.last - $time.first)) $time.longest))
    }
    $record = [pscustomobject][ordered]@{
        regular = $false; day = $false; kinds = @(); nights = 0; first = 0; last = 0; longest = [long]0
        from = 0; until = 0; also = @(); times = $times; seen = (Get-CheckBackupSeen $rows); intervals = $intervals.ToArray()
    }
    if ($times.Count -eq 0) { return $record }
    $ends = [System.Collections.Generic.List[long]]::new()
    foreach ($time in $times) { $ends.Add([long]$time.first); $ends.Add([long]$time.last) }
    $span = Get-CheckCircularSpan $ends.ToArray()
    if ($span.length -gt 360) { return $record }
    $kinds = [System.Collections.Generic.List[string]]::new()
    $nights = 0
    $longest = [long]0
    foreach ($time in $times) {
        if (-not $kinds.Contains($time.kind)) { $kinds.Add($time.kind) }
        if ($time.nights -gt $nights) { $nights = $time.nights }
        if ($time.longest -gt $longest) { $longest = $time.longest }
    }
    $record.kinds = $kinds.ToArray()
    $record.nights = $nights
    $record.first = $span.from
    $record.last = $span.last
    $record.longest = $longest
    $window = Get-CheckBackupSpan $rows $span.from $span.length $longest
    if ($window.day) {
        $record.day = $true
        return $record
    }
    $record.regular = $true
    $record.from = $window.from
    $record.until = $window.until
    $record.also = $window.also
    $record.intervals = @($window)
    return $record
}

function Test-CheckInsideBackupTime {
    # Inside an interval when the minutes from its start to now are fewer than its own length,
    # both taken on the 24-hour clock; an interval whose start equals its end holds no time.
    param($Window, [long]$Now)
    if ($null -eq $Window) { return $false }
    foreach ($interval in @($Window.intervals)) {
        if ($null -eq $interval) { continue }
        if ((Get-CheckClockMinute ($Now - $interval.from)) -lt (Get-CheckClockMinute ($interval.until - $interval.from))) { return $true }
    }
    return $false
}

function Format-CheckStartSpan {
    param([long]$First, [long]$Last)
    if ($First -eq $Last) { return (Format-ClockMinutes $First) }
    return (Format-ClockMinutes $First) + '-' + (Format-ClockMinutes $Last)
}

function Format-CheckBackupTimes {
    param($Window)
    $parts = foreach ($time in @($Window.times)) {
        $time.kind + ' starting ' + (Format-CheckStartSpan $time.first $time.last) + ' on ' + $time.nights + ' nights, longest ' + $time.longest + ' min'
    }
    return (@($parts) -join '; ')
}

function Format-CheckBackupSeen {
    param($Window)
    $parts = foreach ($entry in @($Window.seen)) {
        $text = $entry.kind + ' on ' + (Format-CheckCount -Count $entry.nights -Noun 'night') + ', at most ' + $entry.most + ' a night'
        if ($null -ne $entry.span) { $text += ', starting ' + (Format-CheckStartSpan $entry.span.from $entry.span.last) }
        $text + ', longest ' + $entry.longest + ' min'
    }
    return (@($parts) -join '; ')
}

function Format-CheckBackupNights {
    param($Window)
    $counts = [System.Collections.Specialized.OrderedDictionary]::new([StringComparer]::Ordinal)
    foreach ($time in @($Window.times)) {
        if (-not $counts.Contains($time.kind) -or $counts[$time.kind] -lt $time.nights) { $counts[$time.kind] = $time.nights }
    }
    $distinct = @($counts.Values | Select-Object -Unique)
    if ($distinct.Count -le 1) { return ' on ' + $Window.nights + ' of the last 14 nights' }
    $parts = @(foreach ($kind in $counts.Keys) { [string]$counts[$kind] + ' (' + $kind + ')' })
    $text = ($parts[0..($parts.Count - 2)] -join ', ') + ' and ' + $parts[$parts.Count - 1]
    return ' on ' + $text + ' of the last 14 nights'
}

function Format-CheckBackupAlso {
    param($Window)
    $text = ''
    foreach ($type in @('D', 'I', 'L', 'W')) {
        $rows = @(@($Window.also) | Where-Object { $null -ne $_ -and $_.type -ceq $type })
        if ($rows.Count -eq 0) { continue }
        $nights = @($rows | ForEach-Object { $_.night } | Select-Object -Unique).Count
        $longest = ($rows | Measure-Object -Property minutes -Maximum).Maximum
        $text += '; ' + (Get-CheckBackupKind $type) + ' also starting then on ' + (Format-CheckCount -Count $nights -Noun 'night') + ', longest ' + $longest + ' min'
    }
    return $text
}
