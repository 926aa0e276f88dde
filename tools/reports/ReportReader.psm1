# Reads saved server check reports into one table for Kavori support: a row per report, taken from
# the report's DETAIL section (and the computer's name from its SETUP FACTS). A report that is not
# whole or not as the check writes it still gives its row; the row's problem column says what is
# wrong, and everything else that could be read is kept. Nothing in a report is ever run.
# The whole report (its text, FACTS lines, install items with their words, write-back estimate,
# plan notes and detail lines) comes from the same reading, for comparing two reports and for the
# fleet page.

Set-StrictMode -Version 2.0

# The largest report the check writes is a few tens of kilobytes; anything far bigger is not one.
$script:MaxReportBytes = 1048576

$script:Columns = @(
    'file', 'problem', 'computer', 'ran_at_utc', 'run_as', 'session', 'package_version', 'package_mode',
    'requirements_sha256', 'agent_version', 'agent_commit', 'verdict', 'install_ids', 'writeback',
    'checks', 'unread', 'writeback_items', 'sql_stopped', 'language_mode'
)

$script:NextStep = 'next_step=Kavori times the query release after hours with the counts check'

function New-CheckReportRow {
    param([string]$File)
    $row = [ordered]@{}
    foreach ($column in $script:Columns) { $row[$column] = '' }
    $row.file = $File
    return $row
}

function ConvertFrom-CheckReportBytes {
    # The report's text: the check writes 7-bit ASCII, but a copy may have been saved again by an
    # editor as UTF-8 or UTF-16 with a byte-order mark. Anything else is read as UTF-8, invalid bytes
    # replaced, so a damaged file still gives its readable lines.
    param([byte[]]$Bytes)
    if ($Bytes.Length -ge 2 -and $Bytes[0] -eq 0xFF -and $Bytes[1] -eq 0xFE) {
        return [Text.Encoding]::Unicode.GetString($Bytes, 2, $Bytes.Length - 2)
    }
    if ($Bytes.Length -ge 2 -and $Bytes[0] -eq 0xFE -and $Bytes[1] -eq 0xFF) {
        return [Text.Encoding]::BigEndianUnicode.GetString($Bytes, 2, $Bytes.Length - 2)
    }
    $start = 0
    if ($Bytes.Length -ge 3 -and $Bytes[0] -eq 0xEF -and $Bytes[1] -eq 0xBB -and $Bytes[2] -eq 0xBF) { $start = 3 }
    return (New-Object Text.UTF8Encoding($false, $false)).GetString($Bytes, $start, $Bytes.Length - $start)
}

function Split-CheckReportLines {
    # Lines as the check writes them (CR LF), or as a mail program may have turned them (LF, CR).
    param([string]$Text)
    $lines = [regex]::Split($Text, "\r\n|\n|\r")
    # The saved file ends with one line end, and a copy may have gained empty lines after it.
    $count = $lines.Count
    while ($count -gt 0 -and $lines[$count - 1] -ceq '') { $count-- }
    if ($count -eq 0) { return , @() }
    return , @($lines[0..($count - 1)])
}

function Get-CheckReportComputer {
    # The computer's name from the SETUP FACTS section: "  Computer    {name}".
    param([string[]]$Lines, [int]$DetailAt)
    $inSetup = $false
    for ($i = 0; $i -lt $DetailAt; $i++) {
        if ($Lines[$i] -ceq 'SETUP FACTS (in this file only)') { $inSetup = $true; continue }
        if ($inSetup -and $Lines[$i] -cmatch '\A  Computer {4}(.+)\z') { return $Matches[1] }
    }
    return ''
}

function Read-CheckReportDetail {
    # Fills the row from the detail lines in the order the check writes them; returns the problems.
    param($Row, [string[]]$Detail, $Items)
    $problems = New-Object System.Collections.Generic.List[string]
    if ($Detail.Count -lt 2 -or $Detail[1] -cne 'kavori-server-check=1') {
        $problems.Add('no kavori-server-check=1 marker after the DETAIL heading')
        return , $problems
    }
    if ($Detail.Count -ge 3 -and $Detail[2] -cmatch '\Alanguage_mode=(.*)\z') {
        $Row.language_mode = $Matches[1]
        if ($Detail.Count -gt 3) { $problems.Add('language answer with ' + ($Detail.Count - 3) + ' more detail line(s)') }
        return , $problems
    }
    $at = 2
    $expect = {
        param([string]$Key, [string]$Pattern)
        if ($at -ge $Detail.Count) { $problems.Add('truncated: no ' + $Key + ' line'); return $null }
        $line = $Detail[$at]
        if ($line -cnotmatch $Pattern) { $problems.Add('detail line ' + ($at + 1) + ' is not a ' + $Key + ' line as the check writes it'); return $null }
        return $Matches
    }
    $m = & $expect 'package' '\Apackage=(?:unknown|(\S+) (pilot|development|unknown))\z'
    if ($null -ne $m) {
        if ($m[0] -ceq 'package=unknown') { $Row.package_version = 'unknown' }
        else { $Row.package_version = $m[1]; $Row.package_mode = $m[2] }
        $at++
    }
    $m = & $expect 'requirements_sha256' '\Arequirements_sha256=(?:unknown|([0-9a-f]{64}) agent=(?:not recorded|(\S*) commit=(\S+)))\z'
    if ($null -ne $m) {
        if ($m[0] -ceq 'requirements_sha256=unknown') { $Row.requirements_sha256 = 'unknown' }
        else {
            $Row.requirements_sha256 = $m[1]
            if ($m[0].EndsWith(' agent=not recorded', [StringComparison]::Ordinal)) { $Row.agent_version = 'not recorded' }
            else { $Row.agent_version = $m[2]; $Row.agent_commit = $m[3] }
        }
        $at++
    }
    $m = & $expect 'ran_at_utc' '\Aran_at_utc=(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)\z'
    if ($null -ne $m) {
        $parsed = [DateTime]::MinValue
        $ok = [DateTime]::TryParseExact($m[1], "yyyy-MM-dd'T'HH:mm:ss'Z'", [Globalization.CultureInfo]::InvariantCulture,
            [Globalization.DateTimeStyles]::AdjustToUniversal -bor [Globalization.DateTimeStyles]::AssumeUniversal, [ref]$parsed)
        if ($ok) { $Row.ran_at_utc = $m[1] } else { $problems.Add('ran_at_utc is not a date: ' + $m[1]) }
        $at++
    }
    $m = & $expect 'run_as' '\Arun_as=(.*) session=(console|remote)\z'
    if ($null -ne $m) { $Row.run_as = $m[1]; $Row.session = $m[2]; $at++ }
    # Ids carry instance and group names ("group-CLINIC\IT Support"); Windows names hold no comma.
    $m = & $expect 'install' '\Ainstall=(green|amber|red) ((?:[^,]+)(?:,[^,]+)*)?\z'
    if ($null -ne $m) {
        $Row.verdict = $m[1]
        if ($m.ContainsKey(2)) { $Row.install_ids = $m[2] }
        $at++
    }
    $m = & $expect 'writeback' '\Awriteback=(after_install|not_proven|needs_it|looks_ready)\z'
    if ($null -ne $m) { $Row.writeback = $m[1]; $at++ }
    $checks = New-Object System.Collections.Generic.List[string]
    while ($at -lt $Detail.Count -and $Detail[$at] -cmatch '\Acheck\.([^=]+)=(\S+) (\S+) (.*)\z') {
        $checks.Add($Matches[1] + '=' + $Matches[2] + ' ' + $Matches[3])
        $Items.Add([pscustomobject]@{ id = $Matches[1]; state = $Matches[2]; kind = $Matches[3]; words = $Matches[4] })
        $at++
    }
    $Row.checks = $checks -join ','
    $unread = New-Object System.Collections.Generic.List[string]
    while ($at -lt $Detail.Count -and $Detail[$at] -cmatch '\Aunread\.([^=]+)=(.*)\z') {
        $unread.Add($Matches[1] + '=' + $Matches[2]); $at++
    }
    $Row.unread = $unread -join ','
    $items = New-Object System.Collections.Generic.List[string]
    while ($at -lt $Detail.Count -and $Detail[$at] -cmatch '\Awriteback\.item=(.*)\z') {
        $items.Add($Matches[1]); $at++
    }
    $Row.writeback_items = $items -join ' | '
    $m = & $expect 'sql.stopped' '\Asql\.stopped=(|server|busy|backup_window)\z'
    if ($null -ne $m) { $Row.sql_stopped = $m[1]; $at++ }
    if ($at -ge $Detail.Count) { $problems.Add('truncated: no next_step line') }
    elseif ($Detail[$at] -cne $script:NextStep) { $problems.Add('detail line ' + ($at + 1) + ' is not the next_step line as the check writes it') }
    elseif ($at + 1 -lt $Detail.Count) { $problems.Add(($Detail.Count - $at - 1).ToString() + ' line(s) after the last detail line') }
    if ($Row.verdict -and $Row.install_ids) {
        $ids = @($Row.install_ids -split ',')
        if ($ids.Count -ne $checks.Count) { $problems.Add('install lists ' + $ids.Count + ' id(s) but ' + $checks.Count + ' check line(s) follow') }
    }
    return , $problems
}

function Get-CheckReportScreen {
    # The screen's sections above the detail: FACTS lines as label and value, the write-back
    # estimate's lines and the plan notes. A section the report does not hold reads as empty.
    param([string[]]$Lines, [int]$End)
    $screen = [pscustomobject]@{
        facts = New-Object System.Collections.Generic.List[object]
        writeback = New-Object System.Collections.Generic.List[string]
        plan = New-Object System.Collections.Generic.List[string]
    }
    $factsAt = -1
    for ($i = 0; $i -lt $End; $i++) {
        if ($Lines[$i] -ceq 'SETUP FACTS (in this file only)') { break }
        if ($Lines[$i] -ceq 'FACTS') { $factsAt = $i }
    }
    if ($factsAt -ge 0) {
        for ($i = $factsAt + 1; $i -lt $End -and $Lines[$i] -cmatch '\A  \S'; $i++) {
            # Two spaces, the label padded to 12 characters, the value.
            $line = $Lines[$i].PadRight(14)
            $screen.facts.Add([pscustomobject]@{ label = $line.Substring(2, 12).TrimEnd(); value = $line.Substring(14) })
        }
    }
    # The labels of the screen come before FACTS; the last of each is read.
    $top = $End
    if ($factsAt -ge 0) { $top = $factsAt }
    $writebackAt = -1; $planAt = -1
    for ($i = 0; $i -lt $top; $i++) {
        if ($Lines[$i].StartsWith('WRITE-BACK  ', [StringComparison]::Ordinal)) { $writebackAt = $i }
        if ($Lines[$i].StartsWith('PLAN        ', [StringComparison]::Ordinal)) { $planAt = $i }
    }
    if ($writebackAt -ge 0) {
        $screen.writeback.Add($Lines[$writebackAt].Substring(12))
        for ($i = $writebackAt + 1; $i -lt $top -and $Lines[$i].StartsWith('  ', [StringComparison]::Ordinal); $i++) {
            $screen.writeback.Add($Lines[$i].Substring(2))
        }
    }
    if ($planAt -ge 0) {
        for ($i = $planAt + 1; $i -lt $top -and $Lines[$i].StartsWith('  - ', [StringComparison]::Ordinal); $i++) {
            $screen.plan.Add($Lines[$i].Substring(4))
        }
    }
    return $screen
}

function ConvertFrom-CheckReport {
    # The whole report from its text: the row (with its problem column), the text itself, the
    # screen's sections, the install items with their words and the detail lines as key and value.
    param([string]$Text, [string]$File = '')
    $row = New-CheckReportRow -File $File
    $lines = Split-CheckReportLines -Text $Text
    $problems = New-Object System.Collections.Generic.List[string]
    $items = New-Object System.Collections.Generic.List[object]
    $details = New-Object System.Collections.Generic.List[object]
    if ($Text.IndexOf([char]0) -ge 0) { $problems.Add('holds NUL characters: not a text report') }
    $headings = @()
    for ($i = 0; $i -lt $lines.Count; $i++) { if ($lines[$i] -ceq 'DETAIL (for Kavori)') { $headings += $i } }
    $end = $lines.Count
    if ($headings.Count -eq 0) {
        $problems.Add('no DETAIL (for Kavori) section')
    } else {
        if ($headings.Count -gt 1) { $problems.Add('more than one DETAIL (for Kavori) heading; the last is read') }
        $end = $headings[$headings.Count - 1]
        $row.computer = Get-CheckReportComputer -Lines $lines -DetailAt $end
        $detail = @($lines[$end..($lines.Count - 1)])
        foreach ($problem in (Read-CheckReportDetail -Row $row -Detail $detail -Items $items)) { $problems.Add($problem) }
        for ($i = 1; $i -lt $detail.Count; $i++) {
            $cut = $detail[$i].IndexOf('=')
            if ($cut -lt 0) { $details.Add([pscustomobject]@{ key = $detail[$i]; value = '' }) }
            else { $details.Add([pscustomobject]@{ key = $detail[$i].Substring(0, $cut); value = $detail[$i].Substring($cut + 1) }) }
        }
    }
    $row.problem = $problems -join '; '
    $screen = Get-CheckReportScreen -Lines $lines -End $end
    return [pscustomobject]@{
        row = $row; text = $Text; facts = $screen.facts.ToArray(); writeback = $screen.writeback.ToArray()
        plan = $screen.plan.ToArray(); items = $items.ToArray(); detail = $details.ToArray()
    }
}

function ConvertFrom-CheckReportText {
    # One row from one report's text.
    param([string]$Text, [string]$File = '')
    return (ConvertFrom-CheckReport -Text $Text -File $File).row
}

function Read-CheckReport {
    # The whole report from one file; a file that cannot be read gives a report whose row says why.
    param([Parameter(Mandatory = $true)][string]$Path)
    $name = [IO.Path]::GetFileName($Path)
    try {
        $info = New-Object IO.FileInfo $Path
        if ($info.Length -gt $script:MaxReportBytes) {
            $report = ConvertFrom-CheckReport -Text '' -File $name
            $report.row.problem = 'larger than any report (' + $info.Length + ' bytes): not read'
            return $report
        }
        $text = ConvertFrom-CheckReportBytes -Bytes ([IO.File]::ReadAllBytes($Path))
        return ConvertFrom-CheckReport -Text $text -File $name
    } catch {
        $report = ConvertFrom-CheckReport -Text '' -File $name
        $report.row.problem = 'could not be read: ' + $_.Exception.GetType().Name
        return $report
    }
}

function Read-CheckReportFile {
    # One row from one file; a file that cannot be read gives a row that says why.
    param([Parameter(Mandatory = $true)][string]$Path)
    return (Read-CheckReport -Path $Path).row
}

function Read-CheckReportFolder {
    # A row for every .txt file directly in the folder, by name; with -Whole, the whole reports.
    param([Parameter(Mandatory = $true)][string]$Folder, [switch]$Whole)
    if (-not [IO.Directory]::Exists($Folder)) { throw "No such folder: $Folder" }
    [string[]]$files = [IO.Directory]::GetFiles($Folder, '*.txt')
    [Array]::Sort($files, [StringComparer]::Ordinal)
    $reports = New-Object System.Collections.Generic.List[object]
    foreach ($file in $files) {
        $report = Read-CheckReport -Path $file
        if ($Whole) { $reports.Add($report) } else { $reports.Add($report.row) }
    }
    return , $reports.ToArray()
}

function ConvertTo-CheckCsvCell {
    # A cell a spreadsheet shows as text: a value starting with =, +, -, @ or a control character
    # would otherwise be taken as a formula, and a report's text comes from outside.
    param([string]$Value)
    if ($Value.Length -gt 0 -and ('=+-@' + "`t`r`n").IndexOf($Value[0]) -ge 0) { $Value = "'" + $Value }
    return '"' + $Value.Replace('"', '""') + '"'
}

function Export-CheckReportTable {
    # Writes reports.csv and reports.json into the folder; returns their paths.
    param([Parameter(Mandatory = $true)][object[]]$Rows, [Parameter(Mandatory = $true)][string]$OutFolder)
    [void][IO.Directory]::CreateDirectory($OutFolder)
    $csv = New-Object System.Collections.Generic.List[string]
    $csv.Add(($script:Columns | ForEach-Object { ConvertTo-CheckCsvCell $_ }) -join ',')
    foreach ($row in $Rows) {
        $csv.Add(($script:Columns | ForEach-Object { ConvertTo-CheckCsvCell ([string]$row[$_]) }) -join ',')
    }
    $csvPath = Join-Path $OutFolder 'reports.csv'
    $jsonPath = Join-Path $OutFolder 'reports.json'
    $utf8 = New-Object Text.UTF8Encoding($false)
    [IO.File]::WriteAllText($csvPath, (($csv -join "`r`n") + "`r`n"), $utf8)
    [IO.File]::WriteAllText($jsonPath, (ConvertTo-Json -InputObject @($Rows) -Depth 3), $utf8)
    return @($csvPath, $jsonPath)
}

Export-ModuleMember -Function ConvertFrom-CheckReport, ConvertFrom-CheckReportText, Read-CheckReport, Read-CheckReportFile,
    Read-CheckReportFolder, Export-CheckReportTable
