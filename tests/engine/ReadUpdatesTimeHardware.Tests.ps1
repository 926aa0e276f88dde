# Windows Update's timing, time sync and hardware, and the two date rules the report uses: each
# reader with its boundary faked, values read by value only.
BeforeAll {
    $projectRoot = Split-Path -Parent (Split-Path -Parent $PSScriptRoot)
    Import-Module (Join-Path $projectRoot 'assets/Check.psm1') -Force

    function New-TestKey {
        # A key as the registry boundary gives it: each value with its kind and data.
        param([hashtable]$Values = @{})
        $map = [ordered]@{}
        foreach ($name in $Values.Keys) {
            $data = $Values[$name]
            $kind = 'String'
            if ($data -is [int]) { $kind = 'DWord' }
            if ($data -is [byte[]]) { $kind = 'Binary' }
            $map[$name] = [pscustomobject]@{ kind = $kind; value = $data }
        }
        return [pscustomobject]@{ values = $map; subkeys = @() }
    }

    $script:eastern = [TimeZoneInfo]::FindSystemTimeZoneById('Eastern Standard Time')
    $script:policyPath = 'HKLM:\SOFTWARE\Policies\Microsoft\Windows\WindowsUpdate'
    $script:auPath = 'HKLM:\SOFTWARE\Policies\Microsoft\Windows\WindowsUpdate\AU'
    $script:settingsPath = 'HKLM:\SOFTWARE\Microsoft\WindowsUpdate\UX\Settings'
    $script:sessionPath = 'HKLM:\SYSTEM\CurrentControlSet\Control\Session Manager'
    $script:servicingPath = 'HKLM:\SOFTWARE\Microsoft\Windows\CurrentVersion\Component Based Servicing\RebootPending'
    $script:autoUpdatePath = 'HKLM:\SOFTWARE\Microsoft\Windows\CurrentVersion\WindowsUpdate\Auto Update\RebootRequired'
}

Describe 'ConvertFrom-CheckInstalledOn' {
    BeforeAll {
        Mock -ModuleName Check Get-CheckTimeZone { $script:eastern }
    }

    It 'Should read <text> as <expected> (<case>)' -ForEach @(
        @{ case = 'month, day and year'; text = '12/31/2024'; expected = '2024-12-31 00:00' }
        @{ case = 'one-digit month and day'; text = '2/3/2025'; expected = '2025-02-03 00:00' }
        @{ case = 'two-digit month and day with zeros'; text = '02/03/2025'; expected = '2025-02-03 00:00' }
        @{ case = 'not a real date'; text = '2/30/2025'; expected = '' }
        @{ case = 'day first'; text = '31/12/2024'; expected = '' }
        @{ case = 'an ISO date'; text = '2025-02-03'; expected = '' }
        @{ case = 'a two-digit year'; text = '2/3/25'; expected = '' }
        @{ case = 'a leading space'; text = ' 2/3/2025'; expected = '' }
        @{ case = 'a trailing line break'; text = "2/3/2025`n"; expected = '' }
        @{ case = 'digits of another script'; text = ([string][char]0x0662 + '/' + [char]0x0663 + '/' + [char]0x0662 + [char]0x0660 + [char]0x0662 + [char]0x0665); expected = '' }
        @{ case = 'a FILETIME in upper-case hex, as local time'; text = '01DB2FAF533F4800'; expected = '2024-11-05 13:20' }
        @{ case = 'a FILETIME in lower-case hex'; text = '01db2faf533f4800'; expected = '2024-11-05 13:20' }
        @{ case = 'a FILETIME of 0'; text = '0000000000000000'; expected = '' }
        @{ case = 'a FILETIME that is negative as a 64-bit number'; text = 'FFFFFFFFFFFFFFFF'; expected = '' }
        @{ case = 'a FILETIME beyond the last date'; text = '7FFFFFFFFFFFFFFF'; expected = '' }
        @{ case = '15 hexadecimal digits'; text = '1DB2FAF533F4800'; expected = '' }
        @{ case = '17 hexadecimal digits'; text = '001DB2FAF533F4800'; expected = '' }
        @{ case = 'empty text'; text = ''; expected = '' }
        @{ case = 'words'; text = 'installed'; expected = '' }
    ) {
        $date = InModuleScope Check -Parameters @{ text = $text } { param($text) ConvertFrom-CheckInstalledOn -Value $text }
        if ($expected) {
            $date | Should -BeOfType [datetime]
            $date.ToString('yyyy-MM-dd HH:mm', [Globalization.CultureInfo]::InvariantCulture) | Should -BeExactly $expected
        } else {
            $date | Should -BeNullOrEmpty
        }
    }

    It 'Should take a date value unchanged, and give empty for nothing and for a number' {
        $given = [datetime]::new(2025, 2, 12, 7, 45, 0)
        (InModuleScope Check -Parameters @{ given = $given } { param($given) ConvertFrom-CheckInstalledOn -Value $given }) | Should -Be $given
        (InModuleScope Check { ConvertFrom-CheckInstalledOn -Value $null }) | Should -BeNullOrEmpty
        (InModuleScope Check { ConvertFrom-CheckInstalledOn -Value 20250212 }) | Should -BeNullOrEmpty
    }
}

Describe 'Format-CheckStamp' {
    It 'Should print <case> as "<expected>"' -ForEach @(
        @{ case = 'an afternoon time'; value = [datetime]::new(2025, 3, 1, 13, 5, 59); expected = '2025-03-01 13:05' }
        @{ case = 'a UTC time, unconverted'; value = [datetime]::new(2025, 3, 1, 23, 30, 0, [DateTimeKind]::Utc); expected = '2025-03-01 23:30' }
        @{ case = 'text that looks like a date'; value = '2025-03-01 13:05'; expected = 'unknown' }
        @{ case = 'nothing'; value = $null; expected = 'unknown' }
        @{ case = 'a number'; value = 638764263000000000; expected = 'unknown' }
    ) {
        InModuleScope Check -Parameters @{ value = $value } { param($value) Format-CheckStamp -Value $value } | Should -BeExactly $expected
    }

    It 'Should print the same under a culture with another calendar and clock' {
        $before = [Threading.Thread]::CurrentThread.CurrentCulture
        try {
            [Threading.Thread]::CurrentThread.CurrentCulture = [Globalization.CultureInfo]::GetCultureInfo('th-TH')
            InModuleScope Check { Format-CheckStamp -Value ([datetime]::new(2025, 3, 1, 13, 5, 0)) } | Should -BeExactly '2025-03-01 13:05'
        } finally {
            [Threading.Thread]::CurrentThread.CurrentCulture = $before
        }
    }
}

Describe 'Read-CheckUpdates' {
    BeforeEach {
        $script:keys = @{ $script:sessionPath = (New-TestKey @{ ProtectionMode = 1 }) }
        $script:fixes = @([pscustomobject]@{ InstalledOn = '2/12/2025' })
        $script:fixFailures = 0
        Mock -ModuleName Check Get-CheckRegistryKey { $script:keys[$Path] }
        Mock -ModuleName Check Get-CheckTimeZone { $script:eastern }
        Mock -ModuleName Check Get-CheckCimInstances {
            if ($script:fixFailures -gt 0) {
                $script:fixFailures--
                if ($script:fixFailures -eq 0) { throw (New-Object System.TimeoutException 'second') }
                throw (New-Object System.InvalidOperationException 'first')
            }
            $script:fixes
        } -ParameterFilter { $ClassName -ceq 'Win32_QuickFixEngineering' }
        Mock -ModuleName Check Get-CheckCimInstances {
            [pscustomobject]@{ LastBootUpTime = [datetime]::new(2025, 3, 2, 2, 0, 31) }
        } -ParameterFilter { $ClassName -ceq 'Win32_OperatingSystem' }
    }

    Context 'When active hours are set' {
        It 'Should give active hours <expected> for <case>' -ForEach @(
            @{ case = 'the policy turning them on without start or end'; policy = @{ SetActiveHours = 1 }; settings = $null; expected = '0-0 Group Policy' }
            @{ case = 'the policy''s own hours over the settings'; policy = @{ SetActiveHours = 1; ActiveHoursStart = 6; ActiveHoursEnd = 22 }; settings = @{ ActiveHoursStart = 8; ActiveHoursEnd = 17 }; expected = '6-22 Group Policy' }
            @{ case = 'the policy''s switch as text'; policy = @{ SetActiveHours = '1'; ActiveHoursStart = '5'; ActiveHoursEnd = 'x' }; settings = $null; expected = '5-0 Group Policy' }
            @{ case = 'the policy turning them off, and both settings'; policy = @{ SetActiveHours = 0; ActiveHoursStart = 6 }; settings = @{ ActiveHoursStart = 8; ActiveHoursEnd = 17 }; expected = '8-17 settings' }
            @{ case = 'only one of the two settings'; policy = $null; settings = @{ ActiveHoursStart = 8 }; expected = 'none' }
            @{ case = 'neither key'; policy = $null; settings = $null; expected = 'none' }
        ) {
            if ($null -ne $policy) { $script:keys[$script:policyPath] = New-TestKey $policy }
            if ($null -ne $settings) { $script:keys[$script:settingsPath] = New-TestKey $settings }
            $updates = InModuleScope Check { Read-CheckUpdates }
            $updates.state | Should -BeExactly 'read'
            $shown = 'none'
            if ($null -ne $updates.active) { $shown = "$($updates.active.from)-$($updates.active.until) $($updates.active.source)" }
            $shown | Should -BeExactly $expected
            if ($null -ne $updates.active) { $updates.active.from | Should -BeOfType [int] }
        }
    }

    Context 'When Group Policy sets automatic updates' {
        It 'Should read policy <policy>, option <option>, day <day>, hour <hour>, off <off>, WSUS <wsus> for <case>' -ForEach @(
            @{ case = 'no AU key'; au = $null; policy = $false; option = 0; day = -1; hour = -1; off = $false; wsus = $false }
            @{ case = 'an AU key without a schedule'; au = @{ AUOptions = 3 }; policy = $true; option = 3; day = -1; hour = -1; off = $false; wsus = $false }
            @{ case = 'a full schedule'; au = @{ AUOptions = 4; ScheduledInstallDay = 0; ScheduledInstallTime = 3; NoAutoUpdate = 0; UseWUServer = 1 }; policy = $true; option = 4; day = 0; hour = 3; off = $false; wsus = $true }
            @{ case = 'numbers stored as text'; au = @{ AUOptions = '4'; ScheduledInstallDay = '7'; ScheduledInstallTime = '23'; NoAutoUpdate = '1' }; policy = $true; option = 4; day = 7; hour = 23; off = $true; wsus = $false }
            @{ case = 'values that are no whole numbers'; au = @{ AUOptions = '4.5'; ScheduledInstallDay = 'Sunday'; ScheduledInstallTime = ([byte[]]@(3, 0, 0, 0)); UseWUServer = 'yes' }; policy = $true; option = 0; day = -1; hour = -1; off = $false; wsus = $false }
            @{ case = 'an empty AU key'; au = @{}; policy = $true; option = 0; day = -1; hour = -1; off = $false; wsus = $false }
        ) {
            $script:keys[$script:policyPath] = New-TestKey @{ WUServer = 'http://wsus.clinic.local:8530' }
            if ($null -ne $au) { $script:keys[$script:auPath] = New-TestKey $au }
            $updates = InModuleScope Check { Read-CheckUpdates }
            @($updates.policy, $updates.option, $updates.day, $updates.hour, $updates.no_auto, $updates.wsus) | Should -Be @($policy, $option, $day, $hour, $off, $wsus)
            $updates.option | Should -BeOfType [int]
            # The WSUS server's name is never part of the fact.
            ($updates | ConvertTo-Json -Depth 5) | Should -Not -Match 'wsus\.clinic'
        }
    }

    Context 'When installed updates are read' {
        It 'Should give the newest readable date of <case>' -ForEach @(
            @{ case = 'dates in all three forms, and empty ones skipped'; dates = @('2/12/2025', '01DB2FAF533F4800', [datetime]::new(2025, 3, 1), '', $null); expected = '2025-03-01 00:00' }
            @{ case = 'a FILETIME newer than the text dates'; dates = @('1/15/2025', '01DB7CE10F13C000'); expected = '2025-02-11 19:00' }
            @{ case = 'no readable date at all'; dates = @('', 'garbage', $null); expected = 'none' }
            @{ case = 'no installed update'; dates = @(); expected = 'none' }
        ) {
            $script:fixes = @(foreach ($date in $dates) { [pscustomobject]@{ InstalledOn = $date } })
            $updates = InModuleScope Check { Read-CheckUpdates }
            $shown = 'none'
            if ($null -ne $updates.last_installed) { $shown = $updates.last_installed.ToString('yyyy-MM-dd HH:mm', [Globalization.CultureInfo]::InvariantCulture) }
            $shown | Should -BeExactly $expected
        }

        It 'Should ask for the installed updates'' dates only' {
            $null = InModuleScope Check { Read-CheckUpdates }
            Should -Invoke -ModuleName Check Get-CheckCimInstances -Exactly 1 -Scope It -ParameterFilter {
                $ClassName -ceq 'Win32_QuickFixEngineering' -and (@($Property) -join ',') -ceq 'InstalledOn'
            }
        }

        It 'Should read the updates on a second try after one failure' {
            $script:fixFailures = 1
            $updates = InModuleScope Check { Invoke-CheckRead { Read-CheckUpdates } }
            $updates.state | Should -BeExactly 'read'
            $updates.last_installed.Month | Should -Be 2
            Should -Invoke -ModuleName Check Get-CheckCimInstances -Exactly 2 -Scope It -ParameterFilter { $ClassName -ceq 'Win32_QuickFixEngineering' }
        }

        It 'Should leave the fact unread with the second failure''s code after two failures, and try no third time' {
            $script:fixFailures = 2
            $updates = InModuleScope Check { Invoke-CheckRead { Read-CheckUpdates } }
            $updates.state | Should -BeExactly 'unread'
            $updates.code | Should -BeExactly 'error=TimeoutException'
            Should -Invoke -ModuleName Check Get-CheckCimInstances -Exactly 2 -Scope It -ParameterFilter { $ClassName -ceq 'Win32_QuickFixEngineering' }
        }
    }

    Context 'When Windows waits for a restart' {
        It 'Should list <expected> for <case>' -ForEach @(
            @{ case = 'nothing pending'; servicing = $false; autoUpdate = $false; renames = $false; expected = @() }
            @{ case = 'every reason'; servicing = $true; autoUpdate = $true; renames = $true; expected = @('component servicing', 'Windows Update', 'file renames') }
            @{ case = 'file renames alone'; servicing = $false; autoUpdate = $false; renames = $true; expected = @('file renames') }
            @{ case = 'Windows Update alone'; servicing = $false; autoUpdate = $true; renames = $false; expected = @('Windows Update') }
        ) {
            if ($servicing) { $script:keys[$script:servicingPath] = New-TestKey }
            if ($autoUpdate) { $script:keys[$script:autoUpdatePath] = New-TestKey }
            if ($renames) {
                $key = New-TestKey @{ ProtectionMode = 1 }
                $key.values['PendingFileRenameOperations'] = [pscustomobject]@{ kind = 'MultiString'; value = [string[]]@('\??\C:\Windows\Temp\x.tmp', '') }
                $script:keys[$script:sessionPath] = $key
            }
            $updates = InModuleScope Check { Read-CheckUpdates }
            , $updates.reboot | Should -BeOfType [string[]]
            ($updates.reboot -join '|') | Should -BeExactly ($expected -join '|')
        }

        It 'Should fail the read when the Session Manager key cannot be read' {
            $script:keys.Remove($script:sessionPath)
            (InModuleScope Check { Invoke-CheckRead { Read-CheckUpdates } }).state | Should -BeExactly 'unread'
        }
    }

    It 'Should give the last start as Windows gives it' {
        $updates = InModuleScope Check { Read-CheckUpdates }
        $updates.last_boot | Should -Be ([datetime]::new(2025, 3, 2, 2, 0, 31))
    }
}

Describe 'Read-CheckTimeSync' {
    BeforeEach {
        $script:keys = @{ 'HKLM:\SYSTEM\CurrentControlSet\Services\W32Time\Parameters' = (New-TestKey @{ Type = 'NT5DS'; NtpServer = 'time.windows.com,0x9' }) }
        $script:service = [pscustomobject]@{ name = 'W32Time'; status = 'Running' }
        $script:start = [pscustomobject]@{ kind = 'DWord'; value = 2 }
        $script:events = @([pscustomobject]@{ id = 37; time_utc = [datetime]::new(2025, 3, 12, 18, 31, 7, [DateTimeKind]::Utc) })
        Mock -ModuleName Check Get-CheckRegistryKey { $script:keys[$Path] }
        Mock -ModuleName Check Get-CheckService { $script:service }
        Mock -ModuleName Check Get-CheckRegistryValue { $script:start } -ParameterFilter {
            $Hive -ceq 'HKLM' -and $Path -ceq 'SYSTEM\CurrentControlSet\Services\W32Time' -and $Name -ceq 'Start'
        }
        Mock -ModuleName Check Get-CheckEvents { $script:events }
        Mock -ModuleName Check Get-CheckTimeZone { $script:eastern }
    }

    It 'Should read the source type, the service and the newest sync event''s time in local time' {
        $sync = InModuleScope Check { Read-CheckTimeSync }
        @($sync.state, $sync.type, $sync.running, $sync.start) | Should -Be @('read', 'NT5DS', $true, 'Automatic')
        $sync.last_sync | Should -Be ([datetime]::new(2025, 3, 12, 14, 31, 7))
        Should -Invoke -ModuleName Check Get-CheckEvents -Exactly 1 -Scope It -ParameterFilter {
            $LogName -ceq 'System' -and $ProviderName -ceq 'Microsoft-Windows-Time-Service' -and (@($Id) -join ',') -ceq '35,37' -and $MaxEvents -eq 1
        }
    }

    It 'Should read running <running> for the status "<status>"' -ForEach @(
        @{ status = 'Running'; running = $true }
        @{ status = 'running'; running = $false }
        @{ status = 'Stopped'; running = $false }
        @{ status = 'StartPending'; running = $false }
    ) {
        $script:service.status = $status
        (InModuleScope Check { Read-CheckTimeSync }).running | Should -Be $running
    }

    It 'Should read with no sync time when the System log holds no sync event' {
        $script:events = @()
        $sync = InModuleScope Check { Read-CheckTimeSync }
        $sync.state | Should -BeExactly 'read'
        $sync.last_sync | Should -BeNullOrEmpty
    }

    It 'Should cut the type to 16 printable characters' {
        $script:keys['HKLM:\SYSTEM\CurrentControlSet\Services\W32Time\Parameters'] = New-TestKey @{ Type = "NTP`tand a much longer text" }
        (InModuleScope Check { Read-CheckTimeSync }).type | Should -BeExactly 'NTP?and a much l'
    }

    It 'Should read start "<expected>" for <case>, the rest of the fact read either way' -ForEach @(
        @{ case = 'the Start value 3'; start = [pscustomobject]@{ kind = 'DWord'; value = 3 }; expected = 'Manual' }
        @{ case = 'the Start value 4'; start = [pscustomobject]@{ kind = 'DWord'; value = 4 }; expected = 'Disabled' }
        @{ case = 'no Start value'; start = $null; expected = '' }
        @{ case = 'a Start value out of range'; start = [pscustomobject]@{ kind = 'DWord'; value = 7 }; expected = '' }
        @{ case = 'a Start value stored as text'; start = [pscustomobject]@{ kind = 'String'; value = '2' }; expected = '' }
    ) {
        $script:start = $start
        $sync = InModuleScope Check { Read-CheckTimeSync }
        @($sync.state, $sync.type, $sync.running, $sync.start) | Should -Be @('read', 'NT5DS', $true, $expected)
    }

    It 'Should give an empty type when the key has no Type value' {
        $script:keys['HKLM:\SYSTEM\CurrentControlSet\Services\W32Time\Parameters'] = New-TestKey @{}
        (InModuleScope Check { Read-CheckTimeSync }).type | Should -BeExactly ''
    }

    It 'Should leave the fact unread when <case>' -ForEach @(
        @{ case = 'the parameters key does not exist'; fault = 'key' }
        @{ case = 'the time service does not exist'; fault = 'service' }
        @{ case = 'the System log cannot be read'; fault = 'events' }
        @{ case = 'the registry refuses the service''s start value'; fault = 'start' }
    ) {
        switch ($fault) {
            'key' { $script:keys.Clear() }
            'service' { $script:service = $null }
            'events' { Mock -ModuleName Check Get-CheckEvents { throw (New-Object System.UnauthorizedAccessException 'no') } }
            'start' { Mock -ModuleName Check Get-CheckRegistryValue { throw (New-Object System.UnauthorizedAccessException 'no') } -ParameterFilter { $Name -ceq 'Start' } }
        }
        (InModuleScope Check { Invoke-CheckRead { Read-CheckTimeSync } }).state | Should -BeExactly 'unread'
    }
}

Describe 'Read-CheckHardware' {
    BeforeEach {
        $script:computer = @([pscustomobject]@{ Name = 'DENTALSRV'; NumberOfLogicalProcessors = [uint32]32; TotalPhysicalMemory = [uint64]68719476736 })
        $script:processors = @(
            [pscustomobject]@{ NumberOfCores = [uint32]8 }
            [pscustomobject]@{ NumberOfCores = [uint32]8 }
        )
        Mock -ModuleName Check Get-CheckCimInstances { $script:computer } -ParameterFilter { $ClassName -ceq 'Win32_ComputerSystem' }
        Mock -ModuleName Check Get-CheckCimInstances { $script:processors } -ParameterFilter { $ClassName -ceq 'Win32_Processor' }
    }

    It 'Should add the cores of every processor and take the name, logical processors and memory' {
        $hardware = InModuleScope Check { Read-CheckHardware }
        @($hardware.state, $hardware.computer, $hardware.cores, $hardware.logical, $hardware.memory_bytes) | Should -Be @('read', 'DENTALSRV', 16, 32, 68719476736)
        $hardware.memory_bytes | Should -BeOfType [long]
    }

    It 'Should clean the computer''s name for the report' {
        $script:computer[0].Name = "  DENTAL`tSRV" + ('x' * 70)
        (InModuleScope Check { Read-CheckHardware }).computer | Should -BeExactly ('DENTAL?SRV' + ('x' * 54))
    }

    It 'Should leave counts Windows does not give empty, not 0' {
        $script:computer = @([pscustomobject]@{ Name = 'DENTALSRV'; NumberOfLogicalProcessors = $null; TotalPhysicalMemory = $null })
        $hardware = InModuleScope Check { Read-CheckHardware }
        $hardware.logical | Should -BeNullOrEmpty
        $hardware.memory_bytes | Should -BeNullOrEmpty
    }

    It 'Should leave the fact unread when <case>' -ForEach @(
        @{ case = 'the processors cannot be read'; fault = 'processor' }
        @{ case = 'the computer cannot be read'; fault = 'computer' }
        @{ case = 'CIM gives no processor'; fault = 'none' }
    ) {
        switch ($fault) {
            'processor' { Mock -ModuleName Check Get-CheckCimInstances { throw (New-Object System.TimeoutException 'slow') } -ParameterFilter { $ClassName -ceq 'Win32_Processor' } }
            'computer' { Mock -ModuleName Check Get-CheckCimInstances { throw (New-Object System.TimeoutException 'slow') } -ParameterFilter { $ClassName -ceq 'Win32_ComputerSystem' } }
            'none' { $script:processors = @() }
        }
        (InModuleScope Check { Invoke-CheckRead { Read-CheckHardware } }).state | Should -BeExactly 'unread'
    }
}
