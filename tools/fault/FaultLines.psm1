# The printed lines of one run (tools/fault/FaultRun.psm1), judged as the check writes them: every
# line of the report, the clipboard and the console begins as one of the check's own lines does, in
# its own section, and no server text brings a line break; a fact that was not read prints "not read"
# with its code on its FACTS line, never a value.
Set-StrictMode -Version Latest
$ErrorActionPreference = 'Stop'

$script:Rule = '=' * 72

# The FACTS lines in the order the check prints them, and the fact each single-fact line prints.
$script:FactLabels = @('Run as', 'AbelDent', 'Windows', '.NET', 'PowerShell', 'Instances', 'SQL Server', 'Database', 'SQL admins',
    'Time', 'Network', 'Disk', 'Security', 'BitLocker', 'ODBC', 'Backup')
$script:FactLines = [ordered]@{
    windows = 'Windows'; dotnet = '.NET'; powershell = 'PowerShell'; 'sql.server' = 'SQL Server'; disk = 'Disk'
    security = 'Security'; bitlocker = 'BitLocker'; odbc = 'ODBC'; 'sql.backup' = 'Backup'
}
# The setup facts: each group's heading and its lines; the fact each single-fact line prints.
$script:SetupGroups = [ordered]@{
    'AbelDent' = @('Updates', 'Name tags')
    'Clinic size' = @('Database', 'Tables', 'Patients', 'Per week', 'Status A', 'Dentists')
    'Open days' = @('Last 8 wks', 'Next 14 d', 'Statuses', 'New table')
    'Codes' = @('Posted')
    'Windows' = @('Computer', 'Updates', 'Time sync', 'Encryption')
    'Backup' = @('Nights', 'Tasks', 'Software', 'WS Backup')
    'Hardware' = @('Processors', 'Memory')
}
$script:SetupLines = [ordered]@{
    'sql.updates' = 'AbelDent|Updates'; 'sql.codes' = 'Codes|Posted'; 'hardware' = 'Windows|Computer'; 'updates' = 'Windows|Updates'; 'time_sync' = 'Windows|Time sync'
    'encryption' = 'Windows|Encryption'; 'sql.backup' = 'Backup|Nights'; 'backup_tasks' = 'Backup|Tasks'
    'backup_software' = 'Backup|Software'; 'server_backup' = 'Backup|WS Backup'
}

# How each section's own lines begin. A line of the staff part, the screen, the closing lines.
$script:StaffStarts = '^(  [0-9]+\. |  \(and [0-9]+ more, for Kavori below\)$|  Also: |The same steps, with the names clinic IT needs, are under INSTALL below\.$|During Setup, |Kavori is already installed on this server: |Send this file to Kavori\. It holds no patient data\.$|$)'
$script:StaffSentence = '^(Ready: Kavori Setup can be run with a few clicks by |A few things first, before Kavori Setup runs on this server:$|Kavori needs to help with this server: |No SQL Server here: )'
$script:ScreenStarts = '^(Kavori server check [^:]|Run as |Setup signs in to SQL Server as this account\. |Kavori is already installed here|INSTALL     |  [0-9]+\. |  Also: |  \([0-9]+ more in the saved file\)$|  At install, staff will |  Pairing: |SECURITY    |WRITE-BACK  |  Also needed before a write-back visit:$|  - |PLAN        \(notes for Kavori\)|The check stopped here: nothing else was read\.$|$)'
$script:ConsoleStarts = '^(Kavori server check: reading this server\. Nothing is changed\. This takes up to 2 minutes\.$|Saved .+\.$|Send it to Kavori\. It holds no patient data\.$|The report could not be saved|The check stopped \([A-Za-z0-9_.`]+\)\. Send Kavori a photo of this window\.$|The check must run as a Windows administrator: |$)'
$script:DetailOnce = '^(kavori-server-check|package|requirements_sha256|ran_at_utc|run_as|install|writeback|sql\.stopped|next_step|language_mode)='
$script:DetailMany = '^(check\.|unread\.|writeback\.item=)'

# Each line's start as the check pads it: two spaces and the label in twelve columns.
$script:FactStarts = [string[]]@(foreach ($label in $script:FactLabels) { '  ' + $label.PadRight(12) })
$script:SetupStarts = @{}
foreach ($group in $script:SetupGroups.Keys) {
    $script:SetupStarts[$group] = [string[]]@(foreach ($label in $script:SetupGroups[$group]) { '  ' + $label.PadRight(12) })
}

function Test-FaultStartsWith {
    param([string]$Line, [string[]]$Starts)
    foreach ($start in $Starts) { if ($Line.StartsWith($start, [StringComparison]::Ordinal)) { return $true } }
    return $false
}

function Test-FaultLineGrammar {
    # Each line of one printed text that the check would not have written there, as "line N: text".
    # Sections come in the check's order, each heading once; FACTS lines once each in their order.
    param([string[]]$Lines, [bool]$Console = $false)
    $found = [System.Collections.Generic.List[string]]::new()
    # The console's own lines (the reading line, the closing lines) stand between the report's.
    if ($Console) { $Lines = [string[]]@(foreach ($line in $Lines) { if ($line -cnotmatch $script:ConsoleStarts) { $line } }) }
    $section = 'screen'
    if ($Lines.Count -gt 0 -and $Lines[0] -ceq 'KAVORI SERVER CHECK: FOR CLINIC STAFF') { $section = 'staff' }
    $order = @('staff', 'rule', 'screen', 'facts', 'setup', 'detail')
    $headings = @('FACTS', 'SETUP FACTS (in this file only)', 'DETAIL (for Kavori)')
    $headed = @('facts', 'setup', 'detail')
    $factsSeen = -1
    $setupGroup = ''
    $detailSeen = [System.Collections.Generic.HashSet[string]]::new([StringComparer]::Ordinal)
    for ($i = 0; $i -lt $Lines.Count; $i++) {
        $line = $Lines[$i]
        $ok = $false
        $heading = [array]::IndexOf($headings, $line)
        if ($heading -ge 0 -and [array]::IndexOf($order, $headed[$heading]) -gt [array]::IndexOf($order, $section)) {
            $section = $headed[$heading]
            continue
        }
        switch -CaseSensitive ($section) {
            'staff' {
                if ($i -eq 0) { $ok = $true }
                elseif ($i -eq 1) { $ok = $line -cmatch $script:StaffSentence }
                elseif ($line -ceq $script:Rule) { $section = 'rule'; $ok = $true }
                else { $ok = $line -cmatch $script:StaffStarts }
            }
            'rule' {
                if ($line -ceq 'FOR KAVORI' -and $Lines[$i - 1] -ceq $script:Rule) { $ok = $true }
                elseif ($line -ceq $script:Rule -and $Lines[$i - 1] -ceq 'FOR KAVORI') { $section = 'screen'; $ok = $true }
            }
            'screen' { $ok = $line -cmatch $script:ScreenStarts }
            'facts' {
                if ($line -ceq '') { $ok = $true; $factsSeen = $script:FactLabels.Count; continue }
                for ($k = $factsSeen + 1; $k -lt $script:FactStarts.Count; $k++) {
                    if ($line.StartsWith($script:FactStarts[$k], [StringComparison]::Ordinal)) { $factsSeen = $k; $ok = $true; break }
                }
            }
            'setup' {
                if ($line -ceq '') { $ok = $true }
                elseif (@($script:SetupGroups.Keys) -ccontains $line) { $setupGroup = $line; $ok = $true }
                elseif ($setupGroup) { $ok = Test-FaultStartsWith $line $script:SetupStarts[$setupGroup] }
            }
            'detail' {
                if ($line -cmatch $script:DetailOnce) { $ok = $detailSeen.Add($line.Substring(0, $line.IndexOf('='))) }
                else { $ok = $line -cmatch $script:DetailMany }
            }
        }
        if (-not $ok) { $found.Add(('line {0}: {1}' -f ($i + 1), $line)) }
    }
    return , $found.ToArray()
}

function Split-FaultLines {
    # The report's and the clipboard's lines end with CR LF; a CR or LF alone inside a line is a break
    # the check did not write.
    param([string]$Text)
    $lines = $Text.Split([string[]]@("`r`n"), [StringSplitOptions]::None)
    if ($lines.Count -gt 0 -and $lines[$lines.Count - 1] -ceq '') { [array]::Resize([ref]$lines, $lines.Count - 1) }
    return , [string[]]$lines
}

function Test-FaultLines {
    # Every printed line is one the check writes: no line break it did not write, no line out of place.
    param($Run)
    $found = [System.Collections.Generic.List[string]]::new()
    $places = [ordered]@{}
    if ($Run.reports -gt 0 -and $Run.report) { $places['report'] = Split-FaultLines $Run.report }
    # A clipboard that holds the report's very text has its lines judged once, as the report's.
    if ($null -ne $Run.clipboard -and ([string]$Run.clipboard + "`r`n") -cne $Run.report) { $places['clipboard'] = Split-FaultLines ([string]$Run.clipboard) }
    $places['console'] = [string[]]@(foreach ($item in $Run.console) { [string]$item })
    foreach ($place in $places.Keys) {
        $lines = $places[$place]
        $broken = $null
        foreach ($line in $lines) { if ($line.IndexOfAny([char[]]@("`r", "`n")) -ge 0) { $broken = $line; break } }
        if ($null -ne $broken) {
            $found.Add("a line break the check did not write in the $place" + ': ' + (($broken -creplace "`r", '<CR>') -creplace "`n", '<LF>'))
            continue
        }
        $strays = Test-FaultLineGrammar $lines ($place -ceq 'console')
        if ($strays.Count -gt 0) { $found.Add("a line the check did not write in the $place, $($strays[0])") }
    }
    return , $found.ToArray()
}

function Get-FaultFactValue {
    param($Facts, [string]$Name)
    $parts = $Name.Split('.')
    $value = $Facts
    foreach ($part in $parts) {
        if ($null -eq $value) { return $null }
        if ($value -is [System.Collections.IDictionary]) { if ($value.Contains($part)) { $value = $value[$part] } else { return $null } }
        else {
            $property = $value.PSObject.Properties[$part]
            if ($null -eq $property) { return $null }
            $value = $property.Value
        }
    }
    return $value
}

function Get-FaultPrintedFacts {
    # The report's single-fact lines by fact name: the FACTS section's by label, the setup facts' by
    # group and label. A label printed in no line gives nothing.
    param([string[]]$Lines)
    $printed = @{}
    $section = ''
    $group = ''
    foreach ($line in $Lines) {
        if ($line -ceq 'FACTS') { $section = 'facts'; continue }
        if ($line -ceq 'SETUP FACTS (in this file only)') { $section = 'setup'; continue }
        if ($line -ceq 'DETAIL (for Kavori)') { $section = ''; continue }
        if ($section -ceq 'setup' -and @($script:SetupGroups.Keys) -ccontains $line) { $group = $line; continue }
        if ($line.Length -lt 14 -or -not $line.StartsWith('  ', [StringComparison]::Ordinal)) { continue }
        $label = $line.Substring(2, 12).TrimEnd(' ')
        $key = $label
        if ($section -ceq 'setup') { $key = $group + '|' + $label } elseif ($section -cne 'facts') { continue }
        if (-not $printed.ContainsKey($key)) { $printed[$key] = $line.Substring(14) }
    }
    return $printed
}

function Test-FaultFactLines {
    # A fact not read with a code prints exactly "not read ({code})" on its line: nothing that looks
    # like a value, whatever the fact text builder made of it.
    param($Run)
    $found = [System.Collections.Generic.List[string]]::new()
    if ($null -eq $Run.facts -or $Run.reports -eq 0 -or -not $Run.report) { return , $found.ToArray() }
    $printed = $null
    foreach ($table in @($script:FactLines, $script:SetupLines)) {
        foreach ($name in $table.Keys) {
            $read = Get-FaultFactValue $Run.facts $name
            $state = Get-FaultFactValue $read 'state'
            $code = Get-FaultFactValue $read 'code'
            if (-not (($state -is [string]) -and $state -ceq 'unread' -and ($code -is [string]) -and $code)) { continue }
            if ($null -eq $printed) { $printed = Get-FaultPrintedFacts (Split-FaultLines $Run.report) }
            $key = $table[$name]
            $label = ($key -csplit '\|')[-1]
            $expected = 'not read (' + $code + ')'
            if (-not $printed.ContainsKey($key)) { $found.Add("$name is not read ($code), but no $label line is printed"); continue }
            if ($printed[$key] -cne $expected) { $found.Add("$name is not read ($code), but its $label line prints '$($printed[$key])'") }
        }
    }
    return , $found.ToArray()
}

Export-ModuleMember -Function Test-FaultLines, Test-FaultFactLines, Test-FaultLineGrammar, Split-FaultLines
