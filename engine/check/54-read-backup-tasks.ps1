# Scheduled tasks named for a backup or AbelDent that start every night: start times and whether
# they are on. A task's name is tested and dropped; its path, actions and commands are never asked for.

function Read-CheckBackupTasks {
    $tasks = @(Get-CheckCimInstances -Namespace 'Root/Microsoft/Windows/TaskScheduler' -ClassName 'MSFT_ScheduledTask' `
            -Property @('TaskName', 'State', 'Triggers'))
    $starts = [System.Collections.Generic.List[object]]::new()
    foreach ($task in $tasks) {
        if (-not (Test-CheckBackupTaskName -Name (Get-CheckValue $task 'TaskName'))) { continue }
        # The class gives the state as a number, 1 being Disabled; the cmdlets give its name.
        $taskOn = @('Disabled', '1') -cnotcontains [string](Get-CheckValue $task 'State')
        $triggers = Get-CheckValue $task 'Triggers'
        foreach ($trigger in @($triggers)) {
            if ($null -eq $trigger) { continue }
            if (-not (Test-CheckNightlyTrigger -Trigger $trigger)) { continue }
            $minute = Get-CheckTriggerMinute -StartBoundary (Get-CheckValue $trigger 'StartBoundary')
            if ($null -eq $minute) { continue }
            # Daytime starts (07:00 to 17:59) are no nightly backup.
            if ($minute -ge 420 -and $minute -le 1079) { continue }
            $enabled = Get-CheckValue $trigger 'Enabled'
            $triggerOn = -not ($enabled -is [bool] -and -not $enabled)
            $starts.Add([pscustomobject]@{ minute = $minute; enabled = ($taskOn -and $triggerOn); seq = $starts.Count })
        }
    }
    # Sorted on every key: Windows PowerShell's sort is not stable.
    $sorted = @($starts | Sort-Object -Property minute, seq | ForEach-Object {
            [pscustomobject][ordered]@{ minute = $_.minute; enabled = $_.enabled }
        })
    return [pscustomobject][ordered]@{ state = 'read'; tasks = $sorted }
}

function Test-CheckBackupTaskName {
    param($Name)
    $text = [string]$Name
    return ($text.IndexOf('backup', [StringComparison]::OrdinalIgnoreCase) -ge 0) -or
        ($text.IndexOf('abel', [StringComparison]::OrdinalIgnoreCase) -ge 0)
}

function Test-CheckNightlyTrigger {
    # Daily every day, or weekly every week on at least 5 of the 7 days; any other trigger is not nightly.
    param($Trigger)
    # CIM class names ignore case.
    $class = [string](Get-CheckValue (Get-CheckValue $Trigger 'CimClass') 'CimClassName')
    if ($class -ieq 'MSFT_TaskDailyTrigger') {
        $interval = Get-CheckTriggerNumber $Trigger 'DaysInterval'
        return ($null -ne $interval) -and ($interval -le 1)
    }
    if ($class -ieq 'MSFT_TaskWeeklyTrigger') {
        $mask = Get-CheckTriggerNumber $Trigger 'DaysOfWeek'
        $weeks = Get-CheckTriggerNumber $Trigger 'WeeksInterval'
        if ($null -eq $mask -or $null -eq $weeks) { return $false }
        $days = 0
        for ($bit = 0; $bit -lt 7; $bit++) {
            if (($mask -band ([long]1 -shl $bit)) -ne 0) { $days++ }
        }
        return ($days -ge 5) -and ($weeks -le 1)
    }
    return $false
}

function Get-CheckTriggerNumber {
    # A trigger's count or mask as a number; absent counts as 0, and anything but a whole number is empty.
    param($Trigger, [string]$Name)
    $value = Get-CheckValue $Trigger $Name
    if ($null -eq $value) { return [long]0 }
    $number = ConvertTo-CheckInteger -Value $value
    if ($null -eq $number) { return $null }
    return [long]$number
}

function Get-CheckTriggerMinute {
    # The first "T" followed by an hour and minute, as written: no conversion for an offset in the text.
    param($StartBoundary)
    $match = [regex]::Match([string]$StartBoundary, 'T([01][0-9]|2[0-3]):([0-5][0-9])', [Text.RegularExpressions.RegexOptions]::CultureInvariant)
    if (-not $match.Success) { return $null }
    $invariant = [Globalization.CultureInfo]::InvariantCulture
    return [int]::Parse($match.Groups[1].Value, $invariant) * 60 + [int]::Parse($match.Groups[2].Value, $invariant)
}
