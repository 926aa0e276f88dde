# The setting-up facts of the sample clinic servers, read by the real fact pass against each simulated
# server, and the canary: text Windows holds that the check must never print (task names and commands,
# service paths and descriptions, event texts) reaches no report, console or clipboard.
BeforeDiscovery {
    $projectRoot = Split-Path -Parent (Split-Path -Parent $PSScriptRoot)
    $samples = @(Get-ChildItem -Path (Join-Path $projectRoot 'sim/profiles') -Filter '*.json' | ForEach-Object { @{ path = $_.FullName; name = $_.BaseName } })
    $profileCases = @(
        @{ profile = 'typical-clinic'
            updates = 'active 7-19 settings|policy False|no_auto False|option 0|day -1|hour -1|wsus False|installed 2025-02-12 00:00|reboot |boot 2025-02-13 03:12'
            time_sync = 'NTP|True|Automatic|2025-03-12 13:31'; hardware = 'DENTALSRV|8|16|34359738368'
            tasks = ''; software = ''; server_backup = 'False|none||0'; encryption = '' }
        @{ profile = 'clinic-needs-help'
            updates = 'active 6-20 Group Policy|policy True|no_auto False|option 4|day 1|hour 3|wsus True|installed 2025-02-12 00:00|reboot component servicing,file renames|boot 2025-01-02 22:04'
            time_sync = 'NT5DS|True|Automatic|2025-03-11 09:31'; hardware = 'CLINIC-SQL01|4|4|17179869184'
            tasks = ''; software = ''; server_backup = 'False|none||0'; encryption = '' }
        @{ profile = 'clinic-needs-another-plan'
            updates = 'active 7-19 settings|policy False|no_auto False|option 0|day -1|hour -1|wsus False|installed 2025-02-12 00:00|reboot |boot 2025-03-02 02:00'
            time_sync = 'NTP|True|Automatic|2025-03-14 15:31'; hardware = 'ORTHOSRV|4|4|17179869184'
            tasks = ''; software = ''; server_backup = 'False|none||0'; encryption = '' }
        @{ profile = 'clinic-two-abel-instances'
            updates = 'active 7-19 settings|policy False|no_auto False|option 0|day -1|hour -1|wsus False|installed 2025-02-12 00:00|reboot |boot 2025-02-13 03:12'
            time_sync = 'NTP|True|Automatic|2025-03-12 13:31'; hardware = 'DENTALSRV|8|16|34359738368'
            tasks = ''; software = ''; server_backup = 'False|none||0'; encryption = '' }
        @{ profile = 'clinic-own-backups'
            updates = 'active 7-19 settings|policy True|no_auto False|option 4|day 0|hour 2|wsus True|installed 2025-03-08 00:00|reboot Windows Update|boot 2025-03-09 03:41'
            time_sync = 'NoSync|False|Manual|none'; hardware = 'ABEL-SRV22|24|48|68719476736'
            tasks = '90 off,1380 on'; software = 'Veeam'; server_backup = 'True|read||15'; encryption = 'VeraCrypt' }
    )
}

BeforeAll {
    $projectRoot = Split-Path -Parent (Split-Path -Parent $PSScriptRoot)
    $script:assets = Join-Path $projectRoot 'assets'
    $script:profiles = Join-Path $projectRoot 'sim/profiles'
    Import-Module (Join-Path $projectRoot 'sim/SimProfile.psm1') -Force -DisableNameChecking
    Import-Module (Join-Path $projectRoot 'sim/Sim.psm1') -Force -DisableNameChecking

    function Format-TestStamp {
        param($Value)
        if ($Value -isnot [datetime]) { return 'none' }
        return $Value.ToString('yyyy-MM-dd HH:mm', [Globalization.CultureInfo]::InvariantCulture)
    }

    function Enable-TestProfile {
        param([string]$Path, [string]$Desktop = '')
        Import-Module (Join-Path $script:assets 'Managed.psm1') -Force -DisableNameChecking
        Import-Module (Join-Path $script:assets 'Check.psm1') -Force -DisableNameChecking
        $serverProfile = Import-SimProfile -Path $Path
        $null = Enable-SimProfile -ServerProfile $serverProfile -Check (Get-Module Check) -Managed (Get-Module Managed) -Desktop $Desktop -PackageRoot $script:assets
    }
}

Describe 'The setting-up facts of <profile>' -ForEach $profileCases {
    BeforeAll {
        Enable-TestProfile -Path (Join-Path $script:profiles ($profile + '.json'))
        $script:facts = InModuleScope Check -Parameters @{ source = $script:assets } { param($source) Read-CheckFacts -Source $source }
    }

    It 'Should read <name>' -ForEach @(
        @{ name = 'updates' }, @{ name = 'time_sync' }, @{ name = 'hardware' }, @{ name = 'backup_tasks' },
        @{ name = 'backup_software' }, @{ name = 'server_backup' }, @{ name = 'encryption' }
    ) {
        $fact = $script:facts.$name
        $fact.state | Should -BeExactly 'read' -Because "$name was $($fact | ConvertTo-Json -Compress)"
    }

    It 'Should read Windows Update''s timing, time sync and the hardware' {
        $u = $script:facts.updates
        $active = 'none'
        if ($null -ne $u.active) { $active = "$($u.active.from)-$($u.active.until) $($u.active.source)" }
        (@("active $active", "policy $($u.policy)", "no_auto $($u.no_auto)", "option $($u.option)", "day $($u.day)", "hour $($u.hour)",
                "wsus $($u.wsus)", "installed $(Format-TestStamp $u.last_installed)", "reboot $($u.reboot -join ',')",
                "boot $(Format-TestStamp $u.last_boot)") -join '|') | Should -BeExactly $updates
        $t = $script:facts.time_sync
        (@($t.type, $t.running, $t.start, (Format-TestStamp $t.last_sync)) -join '|') | Should -BeExactly $time_sync
        $h = $script:facts.hardware
        (@($h.computer, $h.cores, $h.logical, $h.memory_bytes) -join '|') | Should -BeExactly $hardware
    }

    It 'Should read the backup tasks, programs, Windows Server Backup and other encryption' {
        ((@($script:facts.backup_tasks.tasks) | ForEach-Object { "$($_.minute) $(if ($_.enabled) { 'on' } else { 'off' })" }) -join ',') | Should -BeExactly $tasks
        ($script:facts.backup_software.products -join ',') | Should -BeExactly $software
        $s = $script:facts.server_backup
        (@($s.installed, $s.history, $s.code, @($s.rows).Count) -join '|') | Should -BeExactly $server_backup
        ($script:facts.encryption.products -join ',') | Should -BeExactly $encryption
    }
}

Describe 'Windows Server Backup''s runs on the clinic with its own backups' {
    BeforeAll {
        Enable-TestProfile -Path (Join-Path $script:profiles 'clinic-own-backups.json')
        $script:rows = @((InModuleScope Check { Read-CheckServerBackup }).rows)
    }

    It 'Should count the nights of the last 14 days only, each run across midnight in the night it began' {
        $script:rows[0].night | Should -BeExactly '2025-02-26'
        $script:rows[-1].night | Should -BeExactly '2025-03-11'
        @($script:rows | Where-Object { $_.start -eq 1425 -and $_.minutes -eq 45 -and $_.type -ceq 'W' }).Count | Should -Be 14
    }

    It 'Should give the night with a second run across the change to daylight saving time both runs, the second at its real length' {
        $night = @($script:rows | Where-Object { $_.night -ceq '2025-03-08' })
        (@($night | ForEach-Object { "$($_.per_night) $($_.start) $($_.minutes)" }) -join '; ') | Should -BeExactly '2 1425 45; 2 100 25'
    }
}

Describe 'The canary in <name>' -ForEach $samples {
    BeforeAll {
        $script:canary = Get-SimCanary
        $script:desktop = Join-Path ([System.IO.Path]::GetTempPath()) ([guid]::NewGuid().ToString('n'))
        $null = New-Item -ItemType Directory -Path $script:desktop
        Enable-TestProfile -Path $path -Desktop $script:desktop
        $script:run = Invoke-ServerCheck -Source $script:assets
    }
    AfterAll { Remove-Item -Recurse -Force $script:desktop }

    It 'Should be planted in the profile or the one it extends, so that its absence below means something' {
        (Read-SimProfileJson -Path $path | ConvertTo-Json -Depth 100 -Compress).Contains($script:canary) | Should -BeTrue
    }

    It 'Should reach neither the saved report, nor the console, nor the clipboard' {
        $report = [System.IO.File]::ReadAllText($script:run['path'])
        $report.IndexOf($script:canary, [StringComparison]::OrdinalIgnoreCase) | Should -Be -1
        ((@($script:run['lines']) -join "`n").IndexOf($script:canary, [StringComparison]::OrdinalIgnoreCase)) | Should -Be -1
        ([string](Get-SimState).clipboard).IndexOf($script:canary, [StringComparison]::OrdinalIgnoreCase) | Should -Be -1
    }
}

Describe 'The canary''s places in the clinic with its own backups' {
    BeforeAll {
        $script:canary = Get-SimCanary
        $script:raw = Get-Content -Raw -Path (Join-Path $script:profiles 'clinic-own-backups.json') | ConvertFrom-Json
    }

    It 'Should be in the name and the commands of every nightly backup task the check counts' {
        $tasks = @($script:raw.cim.'Root/Microsoft/Windows/TaskScheduler:MSFT_ScheduledTask' | Where-Object { $_.TaskName -match 'backup|abel' })
        $tasks.Count | Should -BeGreaterThan 1
        foreach ($task in $tasks) {
            $task.TaskName | Should -Match $script:canary
            ($task.Actions | ConvertTo-Json -Compress) | Should -Match $script:canary
        }
    }

    It 'Should be in the path of every backup service, the encryption driver, and the text of every Windows Server Backup event' {
        foreach ($name in @('VeeamEndpointBackupSvc', 'VeeamTransportSvc')) { $script:raw.services.$name.path | Should -Match $script:canary }
        (@($script:raw.cim.Win32_SystemDriver) | Where-Object { $_.Name -ceq 'veracrypt' }).PathName | Should -Match $script:canary
        $events = @($script:raw.events | Where-Object { $_.log -ceq 'Microsoft-Windows-Backup' })
        $events.Count | Should -BeGreaterThan 28
        @($events | Where-Object { $_.message -notmatch $script:canary }) | Should -BeNullOrEmpty
    }
}
