# The clinic's time zone Setup proposes, from Windows' own zone setting, and clock texts.
# The table follows the zone data the sync agent's toolchain carries, not the newest published rules,
# so that the agent and Setup read the clinic's clock the same way.

function Get-ClinicZoneTable {
    $groups = @(
        @('Newfoundland Standard Time', @('America/St_Johns', 'Canada/Newfoundland')),
        @('Atlantic Standard Time', @('America/Halifax', 'America/Glace_Bay', 'America/Goose_Bay', 'America/Moncton',
            'Canada/Atlantic')),
        @('SA Western Standard Time', @('America/Blanc-Sablon')),
        @('Eastern Standard Time', @('America/Toronto', 'America/Iqaluit', 'America/Montreal', 'America/Nipigon',
            'America/Thunder_Bay', 'America/Pangnirtung', 'Canada/Eastern', 'America/New_York', 'America/Detroit',
            'America/Indiana/Petersburg', 'America/Indiana/Vincennes', 'America/Indiana/Winamac',
            'America/Kentucky/Louisville', 'America/Louisville', 'America/Kentucky/Monticello', 'US/Eastern',
            'US/Michigan')),
        @('US Eastern Standard Time', @('America/Indiana/Indianapolis', 'America/Indianapolis', 'America/Fort_Wayne',
            'America/Indiana/Marengo', 'America/Indiana/Vevay', 'US/East-Indiana')),
        @('SA Pacific Standard Time', @('America/Atikokan', 'America/Coral_Harbour')),
        @('Central Standard Time', @('America/Winnipeg', 'America/Rankin_Inlet', 'America/Resolute',
            'America/Rainy_River', 'Canada/Central', 'America/Chicago', 'America/Indiana/Knox', 'America/Knox_IN',
            'America/Indiana/Tell_City', 'America/Menominee', 'America/North_Dakota/Beulah',
            'America/North_Dakota/Center', 'America/North_Dakota/New_Salem', 'US/Central', 'US/Indiana-Starke')),
        @('Canada Central Standard Time', @('America/Regina', 'America/Swift_Current', 'Canada/Saskatchewan')),
        @('Mountain Standard Time', @('America/Edmonton', 'America/Cambridge_Bay', 'America/Inuvik',
            'America/Yellowknife', 'Canada/Mountain', 'America/Denver', 'America/Boise', 'America/Shiprock', 'Navajo',
            'US/Mountain')),
        @('US Mountain Standard Time', @('America/Creston', 'America/Dawson_Creek', 'America/Fort_Nelson',
            'America/Phoenix', 'US/Arizona')),
        @('Yukon Standard Time', @('America/Whitehorse', 'America/Dawson', 'Canada/Yukon')),
        @('Pacific Standard Time', @('America/Vancouver', 'Canada/Pacific', 'America/Los_Angeles', 'US/Pacific')),
        @('Alaskan Standard Time', @('America/Anchorage', 'America/Juneau', 'America/Metlakatla', 'America/Nome',
            'America/Sitka', 'America/Yakutat', 'US/Alaska')),
        @('Aleutian Standard Time', @('America/Adak', 'America/Atka', 'US/Aleutian')),
        @('Hawaiian Standard Time', @('Pacific/Honolulu', 'US/Hawaii'))
    )
    # Zone names and ids are compared exactly, so the map's keys are ordinal.
    $table = [System.Collections.Specialized.OrderedDictionary]::new([StringComparer]::Ordinal)
    foreach ($group in $groups) {
        foreach ($name in $group[1]) { $table.Add($name, $group[0]) }
    }
    , $table
}

function Get-WindowsSystemZone {
    # The server's own setting, not the zone a Remote Desktop connection brings along.
    $zoneKey = Get-FreshRegistryKey -Path 'SYSTEM\CurrentControlSet\Control\TimeZoneInformation'
    if ($null -eq $zoneKey) { throw 'Windows keeps no time zone setting.' }
    $key = $null
    $name = Get-FreshRegistryData $zoneKey 'TimeZoneKeyName'
    if ($null -ne $name) {
        $key = ([string]$name).Trim([char[]]@([char]0, ' '))
    }
    $dst = Get-FreshRegistryData $zoneKey 'DynamicDaylightTimeDisabled'
    $disabled = $false
    if ($null -ne $dst) {
        $text = [Convert]::ToString($dst, [Globalization.CultureInfo]::InvariantCulture)
        $disabled = ($text -cne '' -and $text -cne '0')
    }
    [pscustomobject][ordered]@{ key = $key; dst_disabled = $disabled }
}

function Test-FreshZoneKeepsDst {
    # True when the zone's offset in January differs from July's: it follows daylight saving time.
    param([TimeZoneInfo] $Zone, [int] $Year)
    $january = [DateTime]::new($Year, 1, 15, 12, 0, 0, [DateTimeKind]::Utc)
    $july = [DateTime]::new($Year, 7, 15, 12, 0, 0, [DateTimeKind]::Utc)
    $Zone.GetUtcOffset($january) -ne $Zone.GetUtcOffset($july)
}

function Get-FreshZone {
    param([object] $SystemZone)
    $key = $null
    if ($null -ne $SystemZone -and -not [string]::IsNullOrEmpty($SystemZone.key)) { $key = [string]$SystemZone.key }
    $answer = [pscustomobject][ordered]@{ zone = $null; windows_zone = $key; reason = 'unknown' }
    if ($null -eq $key) { return $answer }
    $found = $null
    $table = Get-ClinicZoneTable
    foreach ($name in $table.Keys) {
        if ($table[$name] -ceq $key) { $found = $name; break }
    }
    if ($null -eq $found) { return $answer }
    if ($SystemZone.dst_disabled) {
        try {
            $zone = Get-WindowsTimeZone -Id $key
            $keepsDst = Test-FreshZoneKeepsDst -Zone $zone -Year (Get-FreshUtcNow).Year
        } catch {
            # A zone Windows cannot resolve is left for the person to choose.
            return $answer
        }
        if ($keepsDst) {
            # The zone has daylight saving time while this clock ignores it: no IANA name matches that.
            $answer.reason = 'dst_off'
            return $answer
        }
    }
    $answer.zone = $found
    $answer.reason = 'table'
    $answer
}

function Format-ClockMinutes {
    param([long] $Minutes)
    $day = $Minutes % 1440
    if ($day -lt 0) { $day += 1440 }
    $culture = [Globalization.CultureInfo]::InvariantCulture
    $hours = [long][Math]::Floor($day / 60)
    $hours.ToString('00', $culture) + ':' + ($day - $hours * 60).ToString('00', $culture)
}
