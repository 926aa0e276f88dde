# Windows Update's timing for setting up: Group Policy's schedule and active hours, the newest
# installed update, the restarts Windows waits for, and the last start. Values only: the WSUS
# server's name and every policy's free text stay unread.

function Read-CheckUpdates {
    $policyKey = Get-CheckRegistryKey -Path 'HKLM:\SOFTWARE\Policies\Microsoft\Windows\WindowsUpdate'
    $au = Get-CheckRegistryKey -Path 'HKLM:\SOFTWARE\Policies\Microsoft\Windows\WindowsUpdate\AU'
    $active = Get-CheckActiveHours -PolicyKey $policyKey
    $option = Get-CheckPolicyNumber -Value (Get-CheckRegistryData $au 'AUOptions') -Default 0
    $day = Get-CheckPolicyNumber -Value (Get-CheckRegistryData $au 'ScheduledInstallDay') -Default (-1)
    $hour = Get-CheckPolicyNumber -Value (Get-CheckRegistryData $au 'ScheduledInstallTime') -Default (-1)
    $noAuto = [string](Get-CheckRegistryData $au 'NoAutoUpdate') -ceq '1'
    $wsus = [string](Get-CheckRegistryData $au 'UseWUServer') -ceq '1'
    $lastInstalled = Get-CheckNewestInstalledOn
    $reboot = Get-CheckRebootReasons
    $os = Get-CheckOneInstance -ClassName 'Win32_OperatingSystem' -Property @('LastBootUpTime')
    $lastBoot = Get-CheckValue $os 'LastBootUpTime'
    if ($lastBoot -isnot [datetime]) { $lastBoot = $null }
    return [pscustomobject][ordered]@{
        state = 'read'
        active = $active
        policy = ($null -ne $au)
        no_auto = $noAuto
        option = $option
        day = $day
        hour = $hour
        wsus = $wsus
        last_installed = $lastInstalled
        reboot = $reboot
        last_boot = $lastBoot
    }
}

function Get-CheckActiveHours {
    param($PolicyKey)
    # Group Policy's active hours win over the person's own settings when the policy turns them on.
    if ([string](Get-CheckRegistryData $PolicyKey 'SetActiveHours') -ceq '1') {
        return New-CheckActiveHours -From (Get-CheckRegistryData $PolicyKey 'ActiveHoursStart') `
            -Until (Get-CheckRegistryData $PolicyKey 'ActiveHoursEnd') -Source 'Group Policy'
    }
    $settings = Get-CheckRegistryKey -Path 'HKLM:\SOFTWARE\Microsoft\WindowsUpdate\UX\Settings'
    if ($null -eq $settings -or -not $settings.values.Contains('ActiveHoursStart') -or -not $settings.values.Contains('ActiveHoursEnd')) {
        return $null
    }
    return New-CheckActiveHours -From (Get-CheckRegistryData $settings 'ActiveHoursStart') `
        -Until (Get-CheckRegistryData $settings 'ActiveHoursEnd') -Source 'settings'
}

function New-CheckActiveHours {
    param($From, $Until, [string]$Source)
    return [pscustomobject][ordered]@{
        from = Get-CheckPolicyNumber -Value $From -Default 0
        until = Get-CheckPolicyNumber -Value $Until -Default 0
        source = $Source
    }
}

function Get-CheckPolicyNumber {
    # A registry number as Windows' policies store it, or the default when it is none.
    param($Value, [int]$Default)
    $number = ConvertTo-CheckInteger -Value $Value
    if ($null -eq $number) { return $Default }
    return $number
}

function ConvertTo-CheckInteger {
    # A whole number of a 32-bit range, given as a number or as its decimal digits in text (a DWORD,
    # or a number a policy stored as text), as an integer; empty for anything else: absent, empty, a
    # fraction, words, a number out of range.
    param($Value)
    if ($null -eq $Value) { return $null }
    $integral = @([int], [long], [uint32], [uint64], [int16], [uint16], [byte], [sbyte])
    if ($integral -contains $Value.GetType()) {
        $decimal = [decimal]$Value
        if ($decimal -lt [int]::MinValue -or $decimal -gt [int]::MaxValue) { return $null }
        return [int]$Value
    }
    $number = 0
    if ($Value -is [string] -and $Value -cmatch '^-?[0-9]+\z' -and
        [int]::TryParse($Value, [Globalization.NumberStyles]::AllowLeadingSign, [Globalization.CultureInfo]::InvariantCulture, [ref]$number)) {
        return $number
    }
    return $null
}

function Get-CheckNewestInstalledOn {
    # The installed updates' dates only, through CIM with its time limit (the hotfix cmdlet has none);
    # a failed read is made once more, and a second failure fails the whole read.
    $updates = $null
    try {
        $updates = @(Get-CheckCimInstances -ClassName 'Win32_QuickFixEngineering' -Property @('InstalledOn'))
    } catch {
        # The provider of installed updates is known to fail now and then and answer on a second try.
        $updates = @(Get-CheckCimInstances -ClassName 'Win32_QuickFixEngineering' -Property @('InstalledOn'))
    }
    $newest = $null
    foreach ($update in $updates) {
        $date = ConvertFrom-CheckInstalledOn -Value (Get-CheckValue $update 'InstalledOn')
        if ($null -eq $date) { continue }
        if ($null -eq $newest -or $date -gt $newest) { $newest = $date }
    }
    return $newest
}

function Get-CheckRebootReasons {
    $reasons = [System.Collections.Generic.List[string]]::new()
    if ($null -ne (Get-CheckRegistryKey -Path 'HKLM:\SOFTWARE\Microsoft\Windows\CurrentVersion\Component Based Servicing\RebootPending')) {
        $reasons.Add('component servicing')
    }
    if ($null -ne (Get-CheckRegistryKey -Path 'HKLM:\SOFTWARE\Microsoft\Windows\CurrentVersion\WindowsUpdate\Auto Update\RebootRequired')) {
        $reasons.Add('Windows Update')
    }
    $sessionManager = Get-CheckRegistryKey -Path 'HKLM:\SYSTEM\CurrentControlSet\Control\Session Manager'
    # Every Windows has this key: without it the pending renames are unknown, not absent.
    if ($null -eq $sessionManager) { throw 'The Session Manager key does not exist.' }
    if ($sessionManager.values.Contains('PendingFileRenameOperations')) { $reasons.Add('file renames') }
    return , $reasons.ToArray()
}

function ConvertFrom-CheckInstalledOn {
    # An installed update's date in the forms Windows stores it: a date; "M/d/yyyy" text; or 16
    # hexadecimal digits of a FILETIME, some older updates' form. Anything else is no date.
    param($Value)
    if ($Value -is [datetime]) { return $Value }
    if ($Value -isnot [string]) { return $null }
    $invariant = [Globalization.CultureInfo]::InvariantCulture
    if ($Value -cmatch '^[0-9]{1,2}/[0-9]{1,2}/[0-9]{4}\z') {
        $date = [datetime]::MinValue
        if ([datetime]::TryParseExact($Value, 'M/d/yyyy', $invariant, [Globalization.DateTimeStyles]::None, [ref]$date)) { return $date }
        return $null
    }
    if ($Value -cmatch '^[0-9A-Fa-f]{16}\z') {
        $ticks = [long]0
        if (-not [long]::TryParse($Value, [Globalization.NumberStyles]::AllowHexSpecifier, $invariant, [ref]$ticks)) { return $null }
        if ($ticks -le 0) { return $null }
        try {
            return [TimeZoneInfo]::ConvertTimeFromUtc([datetime]::FromFileTimeUtc($ticks), (Get-CheckTimeZone))
        } catch [System.ArgumentOutOfRangeException] {
            # A FILETIME beyond the last date a date value holds is no date.
            return $null
        }
    }
    return $null
}

function Format-CheckStamp {
    # The one form the report prints a date and time in: in the time's own zone, no conversion.
    param($Value)
    $format = 'yyyy-MM-dd HH:mm'
    if ($Value -is [datetime]) { return $Value.ToString($format, [Globalization.CultureInfo]::InvariantCulture) }
    if ($Value -is [DateTimeOffset]) { return $Value.ToString($format, [Globalization.CultureInfo]::InvariantCulture) }
    return 'unknown'
}
