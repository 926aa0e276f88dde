# Scheduled backup tasks, backup and encryption programs, and Windows Server Backup's runs: names,
# numbers and times only, each read through its boundary.
BeforeAll {
    $projectRoot = Split-Path -Parent (Split-Path -Parent $PSScriptRoot)
    Import-Module (Join-Path $projectRoot 'assets/Check.psm1') -Force

    function New-TestTrigger {
        # An embedded trigger instance as CIM gives it: its class, and its properties when given.
        param([string]$Class = 'MSFT_TaskDailyTrigger', [string]$Start = '2024-05-02T23:30:00', [hashtable]$More = @{})
        $properties = [ordered]@{ CimClass = [pscustomobject]@{ CimClassName = $Class }; Enabled = $true; StartBoundary = $Start }
        foreach ($name in $More.Keys) { $properties[$name] = $More[$name] }
        return [pscustomobject]$properties
    }

    function New-TestTask {
        param([string]$Name = 'Nightly Backup', $State = [uint32]3, [object[]]$Triggers = @())
        return [pscustomobject]@{ TaskName = $Name; State = $State; Triggers = $Triggers }
    }

    function ConvertTo-TestTaskText {
        # A task list as "minute on|off", joined by commas.
        param($Fact)
        return (@($Fact.tasks) | ForEach-Object {
                $word = 'off'
                if ($_.enabled) { $word = 'on' }
                "$($_.minute) $word"
            }) -join ','
    }

    $script:eastern = [TimeZoneInfo]::FindSystemTimeZoneById('Eastern Standard Time')
}

Describe 'Read-CheckBackupTasks' {
    BeforeEach {
        $script:tasks = @()
        Mock -ModuleName Check Get-CheckCimInstances { $script:tasks }
    }

    It 'Should give "<expected>" for <case>' -ForEach @(
        @{ case = 'a task named BACKUP with a daily trigger at 23:30'; tasks = { @(New-TestTask 'CLINIC BACKUP' -Triggers @(New-TestTrigger)) }; expected = '1410 on' }
        @{ case = 'the same task starting at 12:00'; tasks = { @(New-TestTask 'CLINIC BACKUP' -Triggers @(New-TestTrigger -Start '2024-05-02T12:00:00')) }; expected = '' }
        @{ case = 'a task named for AbelDent'; tasks = { @(New-TestTask 'abeldent export' -Triggers @(New-TestTrigger)) }; expected = '1410 on' }
        @{ case = 'a task named for neither'; tasks = { @(New-TestTask 'GoogleUpdateTaskMachineCore' -Triggers @(New-TestTrigger)) }; expected = '' }
        @{ case = 'a weekly trigger Monday to Friday at 02:00'; tasks = { @(New-TestTask -Triggers @(New-TestTrigger 'MSFT_TaskWeeklyTrigger' '2024-05-06T02:00:00' @{ DaysOfWeek = [uint16]62; WeeksInterval = [uint16]1 })) }; expected = '120 on' }
        @{ case = 'a weekly trigger on four days'; tasks = { @(New-TestTask -Triggers @(New-TestTrigger 'MSFT_TaskWeeklyTrigger' '2024-05-06T02:00:00' @{ DaysOfWeek = [uint16]30; WeeksInterval = [uint16]1 })) }; expected = '' }
        @{ case = 'a weekly trigger on every day every second week'; tasks = { @(New-TestTask -Triggers @(New-TestTrigger 'MSFT_TaskWeeklyTrigger' '2024-05-06T02:00:00' @{ DaysOfWeek = [uint16]127; WeeksInterval = [uint16]2 })) }; expected = '' }
        @{ case = 'a weekly trigger whose high bits alone are set'; tasks = { @(New-TestTask -Triggers @(New-TestTrigger 'MSFT_TaskWeeklyTrigger' '2024-05-06T02:00:00' @{ DaysOfWeek = [uint16]0xFF80; WeeksInterval = [uint16]1 })) }; expected = '' }
        @{ case = 'a daily trigger every 2 days'; tasks = { @(New-TestTask -Triggers @(New-TestTrigger -More @{ DaysInterval = [int16]2 })) }; expected = '' }
        @{ case = 'a daily trigger with the interval 1'; tasks = { @(New-TestTask -Triggers @(New-TestTrigger -More @{ DaysInterval = [int16]1 })) }; expected = '1410 on' }
        @{ case = 'a one-time trigger at night'; tasks = { @(New-TestTask -Triggers @(New-TestTrigger 'MSFT_TaskTimeTrigger')) }; expected = '' }
        @{ case = 'a trigger of the daily class named in another case'; tasks = { @(New-TestTask -Triggers @(New-TestTrigger 'msft_taskdailytrigger')) }; expected = '1410 on' }
        @{ case = 'a disabled task, by number'; tasks = { @(New-TestTask -State ([uint32]1) -Triggers @(New-TestTrigger)) }; expected = '1410 off' }
        @{ case = 'a disabled task, by name'; tasks = { @(New-TestTask -State 'Disabled' -Triggers @(New-TestTrigger)) }; expected = '1410 off' }
        @{ case = 'an enabled task with its trigger off'; tasks = { @(New-TestTask -Triggers @(New-TestTrigger -More @{ Enabled = $false })) }; expected = '1410 off' }
        @{ case = 'a start with an offset, taken as written'; tasks = { @(New-TestTask -Triggers @(New-TestTrigger -Start '2024-05-02T23:30:00-05:00')) }; expected = '1410 on' }
        @{ case = 'a start without a time'; tasks = { @(New-TestTask -Triggers @(New-TestTrigger -Start '2024-05-02')) }; expected = '' }
        @{ case = 'a start with hour 24'; tasks = { @(New-TestTask -Triggers @(New-TestTrigger -Start '2024-05-02T24:10:00')) }; expected = '' }
        @{ case = 'the edges 18:00, 06:59, 07:00 and 17:59'; tasks = { @(New-TestTask -Triggers @(
                        (New-TestTrigger -Start '2024-05-02T18:00:00'), (New-TestTrigger -Start '2024-05-02T06:59:00'),
                        (New-TestTrigger -Start '2024-05-02T07:00:00'), (New-TestTrigger -Start '2024-05-02T17:59:00'))) }; expected = '419 on,1080 on' }
        @{ case = 'an empty trigger among others'; tasks = { @(New-TestTask -Triggers @($null, (New-TestTrigger -Start '2024-05-02T01:00:00'))) }; expected = '60 on' }
        @{ case = 'a task without triggers'; tasks = { @(New-TestTask -Triggers @()) }; expected = '' }
        @{ case = 'several tasks, sorted by start'; tasks = { @(
                    (New-TestTask 'Backup A' -Triggers @(New-TestTrigger -Start '2024-05-02T23:00:00')),
                    (New-TestTask 'Abel B' -State ([uint32]1) -Triggers @(New-TestTrigger -Start '2024-05-02T01:00:00')),
                    (New-TestTask 'Backup C' -Triggers @(New-TestTrigger -Start '2024-05-02T19:15:00'))) }; expected = '60 off,1155 on,1380 on' }
    ) {
        $script:tasks = & $tasks
        $fact = InModuleScope Check { Read-CheckBackupTasks }
        $fact.state | Should -BeExactly 'read'
        ConvertTo-TestTaskText $fact | Should -BeExactly $expected
    }

    It 'Should keep only each start''s minute and whether it is on' {
        $script:tasks = @(New-TestTask 'Backup to \\nas\share' -Triggers @(New-TestTrigger))
        $fact = InModuleScope Check { Read-CheckBackupTasks }
        @($fact.PSObject.Properties.Name) | Should -Be @('state', 'tasks')
        @($fact.tasks[0].PSObject.Properties.Name) | Should -Be @('minute', 'enabled')
    }

    It 'Should ask the task scheduler''s class for the name, state and triggers alone, never the actions' {
        $null = InModuleScope Check { Read-CheckBackupTasks }
        Should -Invoke -ModuleName Check Get-CheckCimInstances -Exactly 1 -Scope It -ParameterFilter {
            $Namespace -ceq 'Root/Microsoft/Windows/TaskScheduler' -and $ClassName -ceq 'MSFT_ScheduledTask' -and
            (@($Property) -join ',') -ceq 'TaskName,State,Triggers'
        }
    }

    It 'Should leave the fact unread when the task read fails' {
        Mock -ModuleName Check Get-CheckCimInstances { throw (New-Object System.TimeoutException 'slow') }
        (InModuleScope Check { Invoke-CheckRead { Read-CheckBackupTasks } }).code | Should -BeExactly 'error=TimeoutException'
    }
}

Describe 'Find-CheckInstalled' {
    BeforeEach {
        $script:installed = @()
        Mock -ModuleName Check Get-CheckCimInstances {
            @($script:installed | ForEach-Object { [pscustomobject]@{ Name = $_ } })
        }
    }

    It 'Should list <expected> for the services <services>' -ForEach @(
        @{ services = @(); expected = @() }
        @{ services = @('VeeamBackupSvc', 'VeeamTransportSvc'); expected = @('Veeam') }
        @{ services = @('CASAD2DWebSvc', 'AcrSch2Svc', 'MacriumService'); expected = @('Acronis', 'Macrium Reflect', 'Arcserve') }
        @{ services = @('backupexecjobengine', 'SHADOWPROTECTSVC'); expected = @('Veritas Backup Exec', 'StorageCraft ShadowProtect') }
        @{ services = @('CarboniteService', 'BackupExecVSSProvider', 'VeeamEndpointBackupSvc'); expected = @('Veeam', 'Veritas Backup Exec', 'Carbonite') }
    ) {
        $script:installed = $services
        $fact = InModuleScope Check { Read-CheckBackupSoftware }
        $fact.state | Should -BeExactly 'read'
        , $fact.products | Should -BeOfType [string[]]
        ($fact.products -join '|') | Should -BeExactly ($expected -join '|')
    }

    It 'Should list <expected> for the drivers <drivers>' -ForEach @(
        @{ drivers = @(); expected = @() }
        @{ drivers = @('dcrypt', 'truecrypt'); expected = @('TrueCrypt', 'DiskCryptor') }
        @{ drivers = @('VeraCrypt'); expected = @('VeraCrypt') }
    ) {
        $script:installed = $drivers
        $fact = InModuleScope Check { Read-CheckEncryption }
        ($fact.products -join '|') | Should -BeExactly ($expected -join '|')
    }

    It 'Should ask CIM for the known names alone, and for their names only' {
        $null = InModuleScope Check { Read-CheckEncryption }
        Should -Invoke -ModuleName Check Get-CheckCimInstances -Exactly 1 -Scope It -ParameterFilter {
            $ClassName -ceq 'Win32_SystemDriver' -and (@($Property) -join ',') -ceq 'Name' -and
            $Filter -ceq "Name = 'veracrypt' OR Name = 'truecrypt' OR Name = 'dcrypt'"
        }
        $null = InModuleScope Check { Read-CheckBackupSoftware }
        Should -Invoke -ModuleName Check Get-CheckCimInstances -Exactly 1 -Scope It -ParameterFilter {
            $ClassName -ceq 'Win32_Service' -and (@($Property) -join ',') -ceq 'Name' -and
            $Filter.StartsWith("Name = 'VeeamBackupSvc' OR Name = 'VeeamEndpointBackupSvc' OR ", [StringComparison]::Ordinal) -and
            ([regex]::Matches($Filter, ' OR ')).Count -eq 10
        }
    }

    It 'Should leave the fact unread when CIM fails' {
        Mock -ModuleName Check Get-CheckCimInstances { throw (New-Object System.UnauthorizedAccessException 'no') }
        (InModuleScope Check { Invoke-CheckRead { Read-CheckBackupSoftware } }).code | Should -BeExactly 'error=UnauthorizedAccessException'
        (InModuleScope Check { Invoke-CheckRead { Read-CheckEncryption } }).code | Should -BeExactly 'error=UnauthorizedAccessException'
    }
}

Describe 'Read-CheckServerBackup' {
    BeforeEach {
        $script:features = @([pscustomobject]@{ Name = 'WindowsServerBackup'; InstallState = [uint32]1 })
        $script:events = @()
        Mock -ModuleName Check Get-CheckCimInstances { $script:features }
        Mock -ModuleName Check Get-CheckEvents { $script:events }
        Mock -ModuleName Check Get-CheckTimeZone { $script:eastern }
        Mock -ModuleName Check Get-CheckUtcNow { [datetime]::new(2025, 3, 12, 18, 0, 0, [DateTimeKind]::Utc) }
        Mock -ModuleName Check Get-CheckLocalNow { [datetime]::new(2025, 3, 12, 14, 0, 0) }
    }

    It 'Should be unread "feature_unknown" for <case>' -ForEach @(
        @{ case = 'the install state 4 (unknown)'; features = { @([pscustomobject]@{ Name = 'WindowsServerBackup'; InstallState = [uint32]4 }) } }
        @{ case = 'two feature entries'; features = { @([pscustomobject]@{ Name = 'WindowsServerBackup'; InstallState = [uint32]1 }, [pscustomobject]@{ Name = 'WindowsServerBackup'; InstallState = [uint32]2 }) } }
        @{ case = 'no feature entry'; features = { @() } }
        @{ case = 'an empty install state'; features = { @([pscustomobject]@{ Name = 'WindowsServerBackup'; InstallState = $null }) } }
    ) {
        $script:features = & $features
        $fact = InModuleScope Check { Invoke-CheckRead { Read-CheckServerBackup } }
        @($fact.state, $fact.code) | Should -Be @('unread', 'feature_unknown')
        Should -Invoke -ModuleName Check Get-CheckEvents -Exactly 0 -Scope It
    }

    It 'Should read "not installed" with no event read for the install state <state>' -ForEach @(
        @{ state = [uint32]2 }
        @{ state = [uint32]3 }
    ) {
        $script:features[0].InstallState = $state
        $fact = InModuleScope Check { Read-CheckServerBackup }
        @($fact.state, $fact.installed, $fact.history, $fact.code, @($fact.rows).Count) | Should -Be @('read', $false, 'none', '', 0)
        Should -Invoke -ModuleName Check Get-CheckEvents -Exactly 0 -Scope It
    }

    It 'Should ask the feature list for Windows Server Backup alone, and its log for 15 days of starts and successes, at most 200' {
        $null = InModuleScope Check { Read-CheckServerBackup }
        Should -Invoke -ModuleName Check Get-CheckCimInstances -Exactly 1 -Scope It -ParameterFilter {
            $ClassName -ceq 'Win32_OptionalFeature' -and $Filter -ceq "Name = 'WindowsServerBackup'"
        }
        Should -Invoke -ModuleName Check Get-CheckEvents -Exactly 1 -Scope It -ParameterFilter {
            $LogName -ceq 'Microsoft-Windows-Backup' -and (@($Id) -join ',') -ceq '1,4' -and $MaxEvents -eq 200 -and
            $Since -eq [datetime]::new(2025, 2, 25, 14, 0, 0)
        }
    }

    It 'Should keep the feature''s answer and give history "unread" with the code when the log read fails' {
        Mock -ModuleName Check Get-CheckEvents { throw (New-Object System.UnauthorizedAccessException 'no log') }
        $fact = InModuleScope Check { Read-CheckServerBackup }
        @($fact.state, $fact.installed, $fact.history, $fact.code, @($fact.rows).Count) | Should -Be @('read', $true, 'unread', 'error=UnauthorizedAccessException', 0)
    }

    It 'Should give history "<history>" and <count> rows for <events> events' -ForEach @(
        @{ events = 200; history = 'incomplete'; count = 0 }
        @{ events = 199; history = 'read'; count = 14 }
        @{ events = 0; history = 'read'; count = 0 }
    ) {
        # Newest first, as the log answers: a start and its finish 30 minutes later, night after night.
        $script:events = @(for ($i = 0; $i -lt $events; $i++) {
                $run = [Math]::Floor($i / 2)
                $start = [datetime]::new(2025, 3, 12, 4, 0, 0, [DateTimeKind]::Utc).AddDays(-$run)
                if ($i % 2 -eq 0) { [pscustomobject]@{ id = 4; time_utc = $start.AddMinutes(30) } }
                else { [pscustomobject]@{ id = 1; time_utc = $start } }
            })
        $fact = InModuleScope Check { Read-CheckServerBackup }
        @($fact.state, $fact.installed, $fact.history, $fact.code) | Should -Be @('read', $true, $history, '')
        # 199 events hold 99 whole runs, of which those of the last 14 days count.
        @($fact.rows).Count | Should -Be $count
    }

    It 'Should give unread with the code when the feature read fails' {
        Mock -ModuleName Check Get-CheckCimInstances { throw (New-Object System.TimeoutException 'slow') }
        (InModuleScope Check { Invoke-CheckRead { Read-CheckServerBackup } }).code | Should -BeExactly 'error=TimeoutException'
    }
}

Describe 'ConvertFrom-CheckServerBackupEvents' {
    BeforeAll {
        function ConvertTo-TestRows {
            # Each row as "night per_night start minutes", the start "-" when none.
            param($Rows)
            return (@($Rows) | ForEach-Object {
                    $start = '-'
                    if ($null -ne $_.start) { $start = [string]$_.start }
                    "$($_.type) $($_.night) $($_.per_night) $start $($_.minutes)"
                }) -join '; '
        }

        function New-TestEvent {
            # An event at a local Eastern time, as the boundary gives it: its id and UTC time.
            param([int]$Id, [string]$Local)
            $time = [datetime]::ParseExact($Local, 'yyyy-MM-dd HH:mm:ss', [Globalization.CultureInfo]::InvariantCulture)
            return [pscustomobject]@{ id = $Id; time_utc = [TimeZoneInfo]::ConvertTimeToUtc($time, $script:eastern) }
        }
    }

    It 'Should give "<expected>" for <case>' -ForEach @(
        @{ case = 'a start at 01:00, in the night named by the day before'; events = @(@(1, '2025-03-05 01:00:00'), @(4, '2025-03-05 01:40:10')); expected = 'W 2025-03-04 1 60 40' }
        @{ case = 'a start at 13:00, in its own day''s night'; events = @(@(1, '2025-03-05 13:00:00'), @(4, '2025-03-05 13:05:00')); expected = 'W 2025-03-05 1 780 5' }
        @{ case = 'a start at 11:59, still the night before'; events = @(@(1, '2025-03-05 11:59:00'), @(4, '2025-03-05 12:30:00')); expected = 'W 2025-03-04 1 719 31' }
        @{ case = 'a run across midnight'; events = @(@(1, '2025-03-04 23:50:00'), @(4, '2025-03-05 00:20:00')); expected = 'W 2025-03-04 1 1430 30' }
        @{ case = 'a length rounded down'; events = @(@(1, '2025-03-04 23:00:00'), @(4, '2025-03-04 23:20:59')); expected = 'W 2025-03-04 1 1380 20' }
        @{ case = 'a run started 15 days ago and finished inside the 14 days'; events = @(@(1, '2025-02-25 13:00:00'), @(4, '2025-02-26 15:00:00')); expected = '' }
        @{ case = 'a run started just inside the 14 days'; events = @(@(1, '2025-02-26 14:00:00'), @(4, '2025-02-26 14:10:00')); expected = 'W 2025-02-26 1 840 10' }
        @{ case = 'a finish without a start'; events = @(@(4, '2025-03-05 01:00:00'), @(1, '2025-03-05 23:00:00'), @(4, '2025-03-05 23:30:00')); expected = 'W 2025-03-05 1 1380 30' }
        @{ case = 'a start never finished'; events = @(, @(1, '2025-03-05 23:00:00')); expected = '' }
        @{ case = 'a second start replacing the first'; events = @(@(1, '2025-03-05 22:00:00'), @(1, '2025-03-05 23:00:00'), @(4, '2025-03-05 23:30:00')); expected = 'W 2025-03-05 1 1380 30' }
        @{ case = 'two runs in one night'; events = @(@(1, '2025-03-05 22:00:00'), @(4, '2025-03-05 22:30:00'), @(1, '2025-03-06 02:00:00'), @(4, '2025-03-06 02:45:00')); expected = 'W 2025-03-05 2 1320 30; W 2025-03-05 2 120 45' }
        @{ case = 'three runs in one night'; events = @(@(1, '2025-03-05 21:00:00'), @(4, '2025-03-05 21:10:00'), @(1, '2025-03-05 23:00:00'), @(4, '2025-03-06 00:15:00'), @(1, '2025-03-06 03:00:00'), @(4, '2025-03-06 03:20:00')); expected = 'W 2025-03-05 3 - 75' }
        @{ case = 'nights across a month''s end, in their order'; events = @(@(1, '2025-03-01 23:00:00'), @(4, '2025-03-01 23:10:00'), @(1, '2025-02-28 23:00:00'), @(4, '2025-02-28 23:10:00')); expected = 'W 2025-02-28 1 1380 10; W 2025-03-01 1 1380 10' }
        @{ case = 'the change to daylight saving time, with its real length'; events = @(@(1, '2025-03-09 01:30:00'), @(4, '2025-03-09 03:30:00')); expected = 'W 2025-03-08 1 90 60' }
    ) {
        $given = @(foreach ($pair in $events) { New-TestEvent $pair[0] $pair[1] })
        # The log answers newest first; the rule must not depend on the order it is given.
        [array]::Reverse($given)
        $now = [datetime]::new(2025, 3, 12, 18, 0, 0, [DateTimeKind]::Utc)
        $rows = InModuleScope Check -Parameters @{ given = $given; now = $now; zone = $script:eastern } {
            param($given, $now, $zone) ConvertFrom-CheckServerBackupEvents -Events $given -NowUtc $now -Zone $zone
        }
        ConvertTo-TestRows $rows | Should -BeExactly $expected
    }

    It 'Should drop events without a creation time' {
        $given = @([pscustomobject]@{ id = 1; time_utc = $null }, (New-TestEvent 4 '2025-03-05 23:30:00'))
        $rows = InModuleScope Check -Parameters @{ given = $given; zone = $script:eastern } {
            param($given, $zone) ConvertFrom-CheckServerBackupEvents -Events $given -NowUtc ([datetime]::new(2025, 3, 12, 18, 0, 0, [DateTimeKind]::Utc)) -Zone $zone
        }
        @($rows).Count | Should -Be 0
    }

    It 'Should give rows in the backup history''s shape: type, night, per_night, start, minutes' {
        $given = @((New-TestEvent 4 '2025-03-05 23:30:00'), (New-TestEvent 1 '2025-03-05 23:00:00'))
        $rows = InModuleScope Check -Parameters @{ given = $given; zone = $script:eastern } {
            param($given, $zone) ConvertFrom-CheckServerBackupEvents -Events $given -NowUtc ([datetime]::new(2025, 3, 12, 18, 0, 0, [DateTimeKind]::Utc)) -Zone $zone
        }
        @($rows[0].PSObject.Properties.Name) | Should -Be @('type', 'night', 'per_night', 'start', 'minutes')
        $rows[0].per_night | Should -BeOfType [int]
        $rows[0].start | Should -BeOfType [int]
        $rows[0].minutes | Should -BeOfType [int]
    }
}

Describe 'Get-CheckServerBackupGap' {
    It 'Should give "<expected>" for <case>' -ForEach @(
        @{ case = 'a read that was not read'; fact = [pscustomobject]@{ state = 'unread'; code = 'feature_unknown' }; expected = "Windows Server Backup could not be read (Windows' feature list does not say whether it is installed)" }
        @{ case = 'a read out of time'; fact = [pscustomobject]@{ state = 'unread'; code = 'time' }; expected = 'Windows Server Backup could not be read (the check ran out of time)' }
        @{ case = 'not installed'; fact = [pscustomobject]@{ state = 'read'; installed = $false; history = 'none'; code = ''; rows = @() }; expected = '' }
        @{ case = 'its record read in full'; fact = [pscustomobject]@{ state = 'read'; installed = $true; history = 'read'; code = ''; rows = @() }; expected = '' }
        @{ case = 'its record over the cap'; fact = [pscustomobject]@{ state = 'read'; installed = $true; history = 'incomplete'; code = ''; rows = @() }; expected = 'Windows Server Backup is installed, but its record holds more than the 200 events the check reads, so its runs are not counted' }
        @{ case = 'its record not read'; fact = [pscustomobject]@{ state = 'read'; installed = $true; history = 'unread'; code = 'error=EventLogNotFoundException'; rows = @() }; expected = 'Windows Server Backup is installed, but its record could not be read (error=EventLogNotFoundException)' }
    ) {
        InModuleScope Check -Parameters @{ fact = $fact } { param($fact) Get-CheckServerBackupGap $fact } | Should -BeExactly $expected
    }
}
