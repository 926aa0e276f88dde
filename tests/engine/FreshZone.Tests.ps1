# The clinic's time zone Setup proposes from Windows' own setting, and the clock text of a minute count.
BeforeAll {
    $projectRoot = Split-Path -Parent (Split-Path -Parent $PSScriptRoot)
    Import-Module (Join-Path $projectRoot 'assets/Managed.psm1') -Force

    function New-TestZone {
        # A zone of Windows' list as the boundary gives it: with or without daylight saving time.
        param([double] $Hours, [bool] $Daylight)
        $rules = @()
        if ($Daylight) {
            $start = [TimeZoneInfo+TransitionTime]::CreateFixedDateRule((New-Object DateTime (1, 1, 1, 2, 0, 0)), 3, 10)
            $end = [TimeZoneInfo+TransitionTime]::CreateFixedDateRule((New-Object DateTime (1, 1, 1, 2, 0, 0)), 11, 3)
            $rules = @([TimeZoneInfo+AdjustmentRule]::CreateAdjustmentRule([DateTime]::MinValue.Date, [DateTime]::MaxValue.Date,
                [TimeSpan]::FromHours(1), $start, $end))
        }
        [TimeZoneInfo]::CreateCustomTimeZone('Test zone', [TimeSpan]::FromHours($Hours), 'Test zone', 'Test zone', 'Test zone', $rules)
    }
}

Describe 'Format-ClockMinutes' {
    It 'Should write <minutes> as <text>' -ForEach @(
        @{ minutes = 0; text = '00:00' }
        @{ minutes = 61; text = '01:01' }
        @{ minutes = 1439; text = '23:59' }
        @{ minutes = 1440; text = '00:00' }
        @{ minutes = 1500; text = '01:00' }
        @{ minutes = -15; text = '23:45' }
        @{ minutes = -1440; text = '00:00' }
        @{ minutes = -2881; text = '23:59' }
    ) {
        Format-ClockMinutes $minutes | Should -BeExactly $text
    }
}

Describe 'Get-ClinicZoneTable' {
    It 'Should hold 85 distinct zone names, each mapped to a Windows zone id' {
        $table = Get-ClinicZoneTable
        $table.Count | Should -Be 85
        @($table.Keys | Sort-Object -Unique -CaseSensitive).Count | Should -Be 85
    }
}

Describe 'Get-FreshZone' {
    Context 'When Windows keeps daylight saving time as its zone does' {
        It 'Should propose <zone> for <key>' -ForEach @(
            @{ key = 'Newfoundland Standard Time'; zone = 'America/St_Johns' }
            @{ key = 'Atlantic Standard Time'; zone = 'America/Halifax' }
            @{ key = 'SA Western Standard Time'; zone = 'America/Blanc-Sablon' }
            @{ key = 'Eastern Standard Time'; zone = 'America/Toronto' }
            @{ key = 'US Eastern Standard Time'; zone = 'America/Indiana/Indianapolis' }
            @{ key = 'SA Pacific Standard Time'; zone = 'America/Atikokan' }
            @{ key = 'Central Standard Time'; zone = 'America/Winnipeg' }
            @{ key = 'Canada Central Standard Time'; zone = 'America/Regina' }
            @{ key = 'Mountain Standard Time'; zone = 'America/Edmonton' }
            @{ key = 'US Mountain Standard Time'; zone = 'America/Creston' }
            @{ key = 'Yukon Standard Time'; zone = 'America/Whitehorse' }
            @{ key = 'Pacific Standard Time'; zone = 'America/Vancouver' }
            @{ key = 'Alaskan Standard Time'; zone = 'America/Anchorage' }
            @{ key = 'Aleutian Standard Time'; zone = 'America/Adak' }
            @{ key = 'Hawaiian Standard Time'; zone = 'Pacific/Honolulu' }
        ) {
            $answer = Get-FreshZone ([pscustomobject]@{ key = $key; dst_disabled = $false })
            @($answer.zone, $answer.windows_zone, $answer.reason) | Should -Be @($zone, $key, 'table')
        }
    }

    Context 'When Windows does not follow daylight saving time' {
        BeforeEach {
            Mock -ModuleName Managed Get-FreshUtcNow { New-Object DateTime (2026, 3, 1, 12, 0, 0, [DateTimeKind]::Utc) }
        }

        It 'Should give <reason> for <key> when the zone <daylight>' -ForEach @(
            @{ key = 'Eastern Standard Time'; daylight = 'has it'; zone = $null; reason = 'dst_off'; offset = -5; dst = $true }
            @{ key = 'Canada Central Standard Time'; daylight = 'has none'; zone = 'America/Regina'; reason = 'table'; offset = -6; dst = $false }
        ) {
            $script:testZone = New-TestZone $offset $dst
            Mock -ModuleName Managed Get-WindowsTimeZone { $script:testZone } -ParameterFilter { $Id -ceq $key }

            $answer = Get-FreshZone ([pscustomobject]@{ key = $key; dst_disabled = $true })

            @($answer.zone, $answer.windows_zone, $answer.reason) | Should -Be @($zone, $key, $reason)
        }

        It 'Should leave the zone unknown when Windows cannot resolve its id' {
            Mock -ModuleName Managed Get-WindowsTimeZone { throw [TimeZoneNotFoundException]::new('not found') }

            $answer = Get-FreshZone ([pscustomobject]@{ key = 'Eastern Standard Time'; dst_disabled = $true })

            @($answer.zone, $answer.windows_zone, $answer.reason) | Should -Be @($null, 'Eastern Standard Time', 'unknown')
        }
    }

    Context 'When the zone cannot be proposed' {
        It 'Should give unknown with windows_zone <expected> for <case>' -ForEach @(
            @{ case = 'a zone outside the table'; record = [pscustomobject]@{ key = 'GMT Standard Time'; dst_disabled = $false }; expected = 'GMT Standard Time' }
            @{ case = 'a zone id in other letter case'; record = [pscustomobject]@{ key = 'eastern standard time'; dst_disabled = $false }; expected = 'eastern standard time' }
            @{ case = 'no zone id'; record = [pscustomobject]@{ key = $null; dst_disabled = $false }; expected = $null }
            @{ case = 'no system zone record'; record = $null; expected = $null }
        ) {
            $answer = Get-FreshZone $record
            @($answer.zone, $answer.windows_zone, $answer.reason) | Should -Be @($null, $expected, 'unknown')
        }
    }
}

Describe 'Get-WindowsSystemZone' {
    It 'Should read key <key> and dst_disabled <disabled> from <case>' -ForEach @(
        @{ case = 'a plain setting'; values = @{ TimeZoneKeyName = @('String', 'Eastern Standard Time') }; key = 'Eastern Standard Time'; disabled = $false }
        @{ case = 'a name padded with NUL characters and spaces'; values = @{ TimeZoneKeyName = @('String', " Pacific Standard Time`0`0"); DynamicDaylightTimeDisabled = @('DWord', 0) }; key = 'Pacific Standard Time'; disabled = $false }
        @{ case = 'daylight saving time switched off'; values = @{ TimeZoneKeyName = @('String', 'Eastern Standard Time'); DynamicDaylightTimeDisabled = @('DWord', 1) }; key = 'Eastern Standard Time'; disabled = $true }
        @{ case = 'no zone name'; values = @{ DynamicDaylightTimeDisabled = @('DWord', 1) }; key = $null; disabled = $true }
    ) {
        $map = [ordered]@{}
        foreach ($name in $values.Keys) { $map[$name] = [pscustomobject]@{ kind = $values[$name][0]; value = $values[$name][1] } }
        $script:zoneKey = [pscustomobject]@{ values = $map; subkeys = @() }
        Mock -ModuleName Managed Get-FreshRegistryKey { $script:zoneKey } -ParameterFilter { $Path -ceq 'SYSTEM\CurrentControlSet\Control\TimeZoneInformation' }

        $zone = Get-WindowsSystemZone

        @($zone.key, $zone.dst_disabled) | Should -Be @($key, $disabled)
    }
}
