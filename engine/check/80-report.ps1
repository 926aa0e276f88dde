# Report completion: the text, the saved file, the clipboard and the console's closing lines.
# All of it also runs under a restricted language mode, where the language answer is saved:
# plain strings, arrays, plain maps and cmdlets only.

function Complete-CheckReport {
    [CmdletBinding()]
    param(
        [string[]]$Screen = @(),
        [string[]]$Detail = @(),
        [string[]]$More = @(),
        $Staff = $null
    )
    if ($null -eq $Screen) { $Screen = @() }
    if ($null -eq $Detail) { $Detail = @() }
    if ($null -eq $More) { $More = @() }
    $top = @()
    if ($null -ne $Staff) { $top = ConvertTo-CheckStaffLines -Staff $Staff }
    $pieces = @($top) + @($Screen) + @('')
    if ($More.Count -gt 0) { $pieces = $pieces + @($More) + @('') }
    $text = (@($pieces) + @($Detail)) -join "`r`n"

    $path = $null
    try {
        $path = Save-CheckReport -Text $text
    } catch {
        # A report that could not be saved is still copied; the closing line says which.
        $path = $null
    }
    $copied = $false
    try {
        $copied = [bool](Set-CheckClipboard -Text $text)
    } catch {
        # A refused clipboard never stops the run; the closing line says so.
        $copied = $false
    }
    $lines = @($top) + @($Screen) + @('') + @(Get-CheckClosingLines -Path $path -Copied $copied)
    return [ordered]@{ lines = $lines; text = $text; path = $path; copied = $copied; staff = $Staff }
}

function Get-CheckClosingLines {
    param([string]$Path, [bool]$Copied)
    $send = 'Send it to Kavori. It holds no patient data.'
    if ($Path -and $Copied) { return @(('Saved ' + $Path + ' (also on the clipboard).'), $send) }
    if ($Path) { return @(('Saved ' + $Path + '.'), $send) }
    if ($Copied) { return @('The report could not be saved, but it is on the clipboard: paste it into an email to Kavori.') }
    return @('The report could not be saved or copied: send Kavori a photo of this window.')
}

function Get-CheckReportFolder {
    $folder = $null
    try {
        $folder = Get-CheckDesktopFolder
    } catch {
        # No Desktop answer from Windows (or no .NET call allowed): the profile's Desktop next.
        $folder = $null
    }
    if (-not $folder -and $env:USERPROFILE) { $folder = Join-Path $env:USERPROFILE 'Desktop' }
    if (-not $folder -or -not (Test-Path -LiteralPath $folder -PathType Container)) { $folder = $env:TEMP }
    return $folder
}

function Save-CheckReport {
    [CmdletBinding()]
    param([Parameter(Mandatory = $true)][AllowEmptyString()][string]$Text)
    $folder = Get-CheckReportFolder
    $stamp = (Get-CheckLocalNow).ToString('yyyyMMdd-HHmmss', [Globalization.CultureInfo]::InvariantCulture)
    $path = Join-Path $folder ('kavori-server-check-' + $stamp + '.txt')
    # 7-bit ASCII, every other UTF-16 code unit a "?", and one CR LF after the last line.
    $ascii = ($Text -creplace '[^\x00-\x7F]', '?') + "`r`n"
    # NoClobber: a name already taken fails the save instead of replacing that report.
    Out-File -LiteralPath $path -InputObject $ascii -Encoding ascii -NoNewline -NoClobber
    return $path
}

function Set-CheckClipboard {
    [CmdletBinding()]
    param([Parameter(Mandatory = $true)][AllowEmptyString()][string]$Text)
    Set-CheckClipboardText -Text $Text
    return $true
}

function Get-CheckLanguageLines {
    param([string]$Mode)
    return @(
        'Kavori server check - read-only, nothing was changed',
        ('Run as ' + $env:USERDOMAIN + '\' + $env:USERNAME + '.'),
        '',
        'INSTALL     Setup needs extra help first:',
        ('  1. Clinic IT: PowerShell runs in ' + $Mode + " on this server (application control such as AppLocker or WDAC), which stops Kavori Setup's scripts. Allow Kavori Setup's scripts on this server, then run this check again."),
        '',
        'The check stopped here: nothing else was read.'
    )
}

function ConvertTo-CheckStaffLines {
    param($Staff)
    $rule = '=' * 72
    $lines = @('KAVORI SERVER CHECK: FOR CLINIC STAFF', [string](Get-CheckValue $Staff 'sentence'))
    # Fields are taken whole (a list stays one value), then listed.
    $steps = Get-CheckValue $Staff 'steps'
    $also = Get-CheckValue $Staff 'also'
    $during = Get-CheckValue $Staff 'during'
    $steps = @(@($steps) | Where-Object { $null -ne $_ })
    for ($i = 0; $i -lt $steps.Count; $i++) {
        $lines += ('  ' + ($i + 1).ToString([Globalization.CultureInfo]::InvariantCulture) + '. ' + $steps[$i] + '.')
    }
    $more = Get-CheckValue $Staff 'more'
    if ($null -ne $more -and [long]$more -gt 0) {
        $lines += ('  (and ' + ([long]$more).ToString([Globalization.CultureInfo]::InvariantCulture) + ' more, for Kavori below)')
    }
    foreach ($item in @(@($also) | Where-Object { $null -ne $_ })) { $lines += ('  Also: ' + $item + '.') }
    if ($steps.Count -gt 0) { $lines += 'The same steps, with the names clinic IT needs, are under INSTALL below.' }
    foreach ($line in @(@($during) | Where-Object { $null -ne $_ })) { $lines += [string]$line }
    $lines += @('Send this file to Kavori. It holds no patient data.', '', $rule, 'FOR KAVORI', $rule)
    return , $lines
}
