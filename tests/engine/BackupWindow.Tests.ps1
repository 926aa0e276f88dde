# The database's usual backup times and the padded no-read window: every worked example of the
# backup history's rules, and the edges that matter, as rows of one table.
BeforeAll {
    $projectRoot = Split-Path -Parent (Split-Path -Parent $PSScriptRoot)
    Import-Module (Join-Path $projectRoot 'assets/Managed.psm1') -Force -DisableNameChecking
    Import-Module (Join-Path $projectRoot 'assets/Check.psm1') -Force

    function ConvertTo-TestMinute {
        param([string]$Clock)
        $parts = $Clock.Split(':')
        return [int]$parts[0] * 60 + [int]$parts[1]
    }

    function New-TestRows {
        # One backup row per night for Nights nights from 2025-03-01: Start is "HH:mm", or a script
        # block of the night's index giving one; PerNight above 2 gives rows without a start.
        param([string]$Type, [int]$Nights, $Start, [int]$Minutes, [int]$PerNight = 1, [int]$FirstNight = 0)
        for ($i = $FirstNight; $i -lt $FirstNight + $Nights; $i++) {
            $minute = $null
            if ($PerNight -le 2) {
                if ($Start -is [scriptblock]) { $minute = [long](& $Start $i) } else { $minute = [long](ConvertTo-TestMinute $Start) }
            }
            [pscustomobject][ordered]@{
                type = $Type; night = ([datetime]'2025-03-01').AddDays($i).ToString('yyyy-MM-dd', [Globalization.CultureInfo]::InvariantCulture)
                per_night = $PerNight; start = $minute; minutes = [long]$Minutes
            }
        }
    }

    function Get-TestWindow {
        param($Rows)
        $read = [pscustomobject]@{ state = 'read'; rows = @($Rows) }
        return InModuleScope Check -Parameters @{ read = $read } { param($read) Get-CheckBackupWindow $read }
    }

    function Format-TestWindow {
        # The window as one line: regular, day, the window, and each interval.
        param($Window)
        $intervals = @($Window.intervals | ForEach-Object { (Format-ClockMinutes $_.from) + '-' + (Format-ClockMinutes $_.until) }) -join ' '
        $text = "regular=$($Window.regular) day=$($Window.day)"
        if ($Window.regular) { $text += ' window=' + (Format-ClockMinutes $Window.from) + '-' + (Format-ClockMinutes $Window.until) }
        return $text + ' intervals=' + $intervals
    }
}

Describe 'Get-CheckBackupWindow' {
    It 'Should give <expected> for <case>' -ForEach @(
        @{ case = 'example 1: a nightly differential held open by two fulls'
            rows = { @(New-TestRows 'I' 12 { param($i) 1380 + ($i % 5) } 20) + @(New-TestRows 'D' 2 '23:00' 95) }
            expected = 'regular=True day=False window=22:45-00:50 intervals=22:45-00:50'
            texts = @{ nights = ' on 12 of the last 14 nights'; also = '; full also starting then on 2 nights, longest 95 min'; times = 'differential starting 23:00-23:04 on 12 nights, longest 20 min' } }
        @{ case = 'example 2: a stray daytime full left out of the window'
            rows = { @(New-TestRows 'D' 9 '01:00' 30) + @(New-TestRows 'D' 1 '01:00' 30 -PerNight 2 -FirstNight 9) + @(New-TestRows 'D' 1 '14:10' 12 -PerNight 2 -FirstNight 9) }
            expected = 'regular=True day=False window=00:45-01:45 intervals=00:45-01:45'
            texts = @{ seen = 'full on 10 nights, at most 2 a night, starting 14:10-01:00, longest 30 min' } }
        @{ case = 'example 3: two nightly fulls far apart'
            rows = { @(New-TestRows 'D' 9 '06:00' 40 -PerNight 2) + @(New-TestRows 'D' 9 '22:00' 40 -PerNight 2) }
            expected = 'regular=False day=False intervals=05:45-06:55 21:45-22:55'
            texts = @{ times = 'full starting 06:00 on 9 nights, longest 40 min; full starting 22:00 on 9 nights, longest 40 min' } }
        @{ case = 'example 4: a full running a whole day'
            rows = { @(New-TestRows 'I' 12 '23:00' 20) + @(New-TestRows 'D' 1 '23:10' 1500) }
            expected = 'regular=False day=True intervals=22:45-23:35' }
        @{ case = 'example 5: hourly logs never count'
            rows = { @(New-TestRows 'L' 14 $null 2 -PerNight 24) + @(New-TestRows 'D' 14 '01:00' 45) }
            expected = 'regular=True day=False window=00:45-02:00 intervals=00:45-02:00' }
        @{ case = 'a stretch of exactly 8 nights'
            rows = { @(New-TestRows 'D' 8 '02:00' 10) }
            expected = 'regular=True day=False window=01:45-02:25 intervals=01:45-02:25' }
        @{ case = 'a stretch of 7 nights'
            rows = { @(New-TestRows 'D' 7 '02:00' 10) }
            expected = 'regular=False day=False intervals=' }
        @{ case = 'a single night'
            rows = { @(New-TestRows 'D' 1 '02:00' 10) }
            expected = 'regular=False day=False intervals=' }
        @{ case = 'starts 23:50 and 00:10 on alternate nights, one span across midnight'
            rows = { @(New-TestRows 'D' 10 { param($i) if ($i % 2) { 10 } else { 1430 } } 5) }
            expected = 'regular=True day=False window=23:35-00:30 intervals=23:35-00:30' }
        @{ case = 'equal nights: the narrower stretch is taken first'
            rows = { @(New-TestRows 'D' 9 { param($i) 600 + 5 * $i } 10 -PerNight 2) + @(New-TestRows 'D' 9 '20:00' 10 -PerNight 2) }
            expected = 'regular=False day=False intervals=19:45-20:25 09:45-11:05'
            texts = @{ times = 'full starting 20:00 on 9 nights, longest 10 min; full starting 10:00-10:40 on 9 nights, longest 10 min' } }
        @{ case = 'a start 10 minutes before the nightly first holds the window open'
            rows = { @(New-TestRows 'D' 10 '01:00' 30) + @(New-TestRows 'I' 1 '00:50' 60) }
            expected = 'regular=True day=False window=00:45-02:05 intervals=00:45-02:05' }
        @{ case = 'a start exactly at the close does not hold the window open'
            rows = { @(New-TestRows 'D' 10 '01:00' 30) + @(New-TestRows 'W' 1 '01:45' 100) }
            expected = 'regular=True day=False window=00:45-01:45 intervals=00:45-01:45' }
        @{ case = 'a start a minute before the close does'
            rows = { @(New-TestRows 'D' 10 '01:00' 30) + @(New-TestRows 'W' 1 '01:44' 100) }
            expected = 'regular=True day=False window=00:45-03:40 intervals=00:45-03:40' }
        @{ case = 'first 23:02 and a nightly close of 00:01, rounded out to 5'
            rows = { @(New-TestRows 'D' 10 '23:02' 44) }
            expected = 'regular=True day=False window=22:45-00:05 intervals=22:45-00:05' }
        @{ case = 'first 00:03: the opening rounds down across midnight, not towards zero'
            rows = { @(New-TestRows 'D' 10 '00:03' 10) }
            expected = 'regular=True day=False window=23:45-00:30 intervals=23:45-00:30' }
        @{ case = 'a nightly full at 01:00 and a differential at 03:00'
            rows = { @(New-TestRows 'I' 12 '03:00' 20) + @(New-TestRows 'D' 12 '01:00' 30) }
            expected = 'regular=True day=False window=00:45-03:45 intervals=00:45-03:45'
            texts = @{ kinds = 'full,differential' } }
        @{ case = 'nightly times 7 hours apart'
            rows = { @(New-TestRows 'D' 10 '01:00' 30) + @(New-TestRows 'I' 10 '08:00' 20) }
            expected = 'regular=False day=False intervals=00:45-01:45 07:45-08:35' }
        @{ case = 'two runs a night crossing noon and midnight'
            rows = { @(New-TestRows 'D' 10 '11:50' 20 -PerNight 2) + @(New-TestRows 'D' 10 '23:55' 20 -PerNight 2) }
            expected = 'regular=False day=False intervals=11:35-12:25 23:40-00:30' }
        @{ case = 'a kind made three times a night'
            rows = { @(New-TestRows 'L' 14 $null 7 -PerNight 3) }
            expected = 'regular=False day=False intervals='
            texts = @{ seen = 'log on 14 nights, at most 3 a night, longest 7 min' } }
        @{ case = 'Windows Server Backup on fewer nights than msdb''s full'
            rows = { @(New-TestRows 'D' 14 '01:00' 30) + @(New-TestRows 'W' 9 '01:10' 25) }
            expected = 'regular=True day=False window=00:45-01:55 intervals=00:45-01:55'
            texts = @{ nights = ' on 14 (full) and 9 (Windows Server Backup) of the last 14 nights' } }
    ) {
        $window = Get-TestWindow (& $rows)
        Format-TestWindow $window | Should -BeExactly $expected
        if ($null -ne $texts) {
            $check = InModuleScope Check -Parameters @{ w = $window } {
                param($w)
                @{ nights = Format-CheckBackupNights $w; also = Format-CheckBackupAlso $w; times = Format-CheckBackupTimes $w; seen = Format-CheckBackupSeen $w; kinds = ($w.kinds -join ',') }
            }
            foreach ($key in $texts.Keys) { $check[$key] | Should -BeExactly $texts[$key] -Because $key }
        }
    }

    It 'Should give no window for an empty history or an unread one' {
        Get-TestWindow @() | Should -BeNullOrEmpty
        InModuleScope Check { Get-CheckBackupWindow ([pscustomobject]@{ state = 'unread'; code = 'time' }) } | Should -BeNullOrEmpty
    }
}

Describe 'Get-CheckCircularSpan' {
    It 'Should give <expected> for <minutes>' -ForEach @(
        @{ minutes = @(1430, 10); expected = '1430 20 10' }
        @{ minutes = @(1439, 1); expected = '1439 2 1' }
        @{ minutes = @(600); expected = '600 0 600' }
        @{ minutes = @(0, 720); expected = '0 720 720' }
        @{ minutes = @(-15, 1500); expected = '1425 75 60' }
    ) {
        $span = InModuleScope Check -Parameters @{ m = $minutes } { param($m) Get-CheckCircularSpan $m }
        "$($span.from) $($span.length) $($span.last)" | Should -BeExactly $expected
    }

    It 'Should give none for no minute' {
        InModuleScope Check { Get-CheckCircularSpan @() } | Should -BeNullOrEmpty
    }
}

Describe 'ConvertFrom-CheckBackupRows' {
    It 'Should bring starts into the day, take half minutes down, read missing and negative runs as 0, and keep the night''s text' {
        $rows = @(
            [pscustomobject]@{ backup_type = 'D'; night = '2025-03-01'; per_night = 1; start_minute = -15; minutes = -3 }
            [pscustomobject]@{ backup_type = 'L'; night = "2025-03-01`n"; per_night = 5; start_minute = $null; minutes = $null }
            [pscustomobject]@{ backup_type = 'I'; night = '2025-03-02'; per_night = 2; start_minute = 1500; minutes = 7 }
            [pscustomobject]@{ backup_type = 'D'; night = '2025-03-03'; per_night = 1; start_minute = 1381.5; minutes = 20.5 }
            [pscustomobject]@{ backup_type = 'D'; night = '2025-03-04'; per_night = 1; start_minute = 1380.5; minutes = 0.5 }
        )
        $read = InModuleScope Check -Parameters @{ r = $rows } { param($r) ConvertFrom-CheckBackupRows $r }
        $read.state | Should -BeExactly 'read'
        @($read.rows | ForEach-Object { "$($_.type)|$($_.night)|$($_.per_night)|$($_.start)|$($_.minutes)" }) | Should -Be @(
            'D|2025-03-01|1|1425|0', 'L|2025-03-01|5||0', 'I|2025-03-02|2|60|7', 'D|2025-03-03|1|1381|20', 'D|2025-03-04|1|1380|0')
    }
}

Describe 'Backup kind, weekday and start texts' {
    It 'Should name <type> <kind>' -ForEach @(
        @{ type = 'D'; kind = 'full' }, @{ type = 'I'; kind = 'differential' }, @{ type = 'L'; kind = 'log' }
        @{ type = 'W'; kind = 'Windows Server Backup' }, @{ type = 'd'; kind = 'other' }, @{ type = 'F'; kind = 'other' }
    ) {
        InModuleScope Check -Parameters @{ t = $type } { param($t) Get-CheckBackupKind $t } | Should -BeExactly $kind
    }

    It 'Should name weekdays from Monday and write a start span' {
        InModuleScope Check { Get-CheckWeekdayName 0 } | Should -BeExactly 'Mon'
        InModuleScope Check { Get-CheckWeekdayName 6 } | Should -BeExactly 'Sun'
        InModuleScope Check { Format-CheckStartSpan 1380 1380 } | Should -BeExactly '23:00'
        InModuleScope Check { Format-CheckStartSpan 1430 10 } | Should -BeExactly '23:50-00:10'
    }
}

Describe 'Test-CheckInsideBackupTime' {
    It 'Should find <now> inside: <inside>' -ForEach @(
        @{ now = '23:10'; from = '22:45'; until = '23:35'; inside = $true }
        @{ now = '23:35'; from = '22:45'; until = '23:35'; inside = $false }
        @{ now = '22:45'; from = '22:45'; until = '23:35'; inside = $true }
        @{ now = '00:10'; from = '23:45'; until = '00:30'; inside = $true }
        @{ now = '14:00'; from = '23:45'; until = '00:30'; inside = $false }
        @{ now = '01:00'; from = '01:00'; until = '01:00'; inside = $false }
    ) {
        $window = [pscustomobject]@{ intervals = @([pscustomobject]@{ from = (ConvertTo-TestMinute $from); until = (ConvertTo-TestMinute $until) }) }
        InModuleScope Check -Parameters @{ w = $window; n = (ConvertTo-TestMinute $now) } { param($w, $n) Test-CheckInsideBackupTime $w $n } | Should -Be $inside
    }
}
