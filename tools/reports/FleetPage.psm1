# The fleet of saved reports on one page for Kavori support: verdict counts with a bar, the install
# items most clinics share, and a row per report that opens to the report's own text. The page is
# one self-contained file: no script, nothing fetched, drawn with plain HTML, CSS and SVG, so it
# works opened from disk with scripts off and prints. Every text in a report comes from outside and
# is escaped before it is placed in the page; the page's policy also forbids any script to run.

Set-StrictMode -Version 2.0

$script:VerdictOrder = @('red', 'amber', 'green')
$script:Colours = @{ red = '#c62828'; amber = '#ef8f00'; green = '#2e7d32'; none = '#757575' }
# The most shared install items the page lists.
$script:SharedShown = 10

function ConvertTo-CheckHtml {
    # Text as HTML character data or a quoted attribute value. Control characters other than tab
    # and line ends are shown as U+FFFD: a damaged report may hold any byte.
    param([AllowNull()][string]$Text)
    if ($null -eq $Text) { return '' }
    $builder = New-Object Text.StringBuilder ($Text.Length + 16)
    foreach ($ch in $Text.ToCharArray()) {
        switch ([int]$ch) {
            0x26 { [void]$builder.Append('&amp;'); continue }
            0x3C { [void]$builder.Append('&lt;'); continue }
            0x3E { [void]$builder.Append('&gt;'); continue }
            0x22 { [void]$builder.Append('&quot;'); continue }
            0x27 { [void]$builder.Append('&#39;'); continue }
            default {
                $code = [int]$ch
                if (($code -lt 0x20 -and $code -ne 9 -and $code -ne 10 -and $code -ne 13) -or $code -eq 0x7F) { [void]$builder.Append([char]0xFFFD) }
                else { [void]$builder.Append($ch) }
            }
        }
    }
    return $builder.ToString()
}

function Get-CheckFleetFact {
    # One FACTS line's value, or empty.
    param($Report, [string]$Label)
    foreach ($fact in $Report.facts) { if ($fact.label -ceq $Label) { return $fact.value } }
    return ''
}

function Get-CheckFleetRow {
    # What a report's row shows, from the reader's row and the screen's sections.
    param($Report)
    $row = $Report.row
    $sql = Get-CheckFleetFact $Report 'SQL Server'
    if ($sql -cmatch '\A(\d+(?:\.\d+)+)(?: (RTM|SP\d+))?(?: (CU\d+|GDR\S*))?') {
        $sql = (@($Matches[1], $Matches[2], $Matches[3]) | Where-Object { $_ }) -join ' '
    }
    $level = Get-CheckFleetFact $Report 'Database'
    if ($level -cmatch ', level (\d+), ') { $level = $Matches[1] }
    $window = ''
    if ($row.verdict) { $window = 'none proposed' }
    foreach ($note in $Report.plan) {
        if ($note -cmatch 'Build the installer with no-read (\d\d:\d\d-\d\d:\d\d)(, a provisional window)?') {
            $window = $Matches[1]
            if ($Matches[2]) { $window += ' (provisional)' }
        }
    }
    $items = ''
    if ($row.install_ids) { $items = $row.install_ids -replace ',', ', ' }
    return [pscustomobject]@{
        file = $row.file; computer = $row.computer; ran_at_utc = $row.ran_at_utc; verdict = $row.verdict
        sql = $sql; level = $level; window = $window; items = $items; problem = $row.problem; text = $Report.text
    }
}

function Get-CheckFleetRank {
    param([string]$Verdict)
    $at = [Array]::IndexOf($script:VerdictOrder, $Verdict)
    if ($at -lt 0) { return $script:VerdictOrder.Count }
    return $at
}

function Sort-CheckFleetRows {
    # Red, amber, green, then no verdict; within each, newest first, then by file name. Sorted here
    # by every key, because Sort-Object is not stable on Windows PowerShell 5.1.
    param([object[]]$Rows)
    $list = New-Object System.Collections.Generic.List[object]
    foreach ($r in $Rows) { $list.Add($r) }
    $list.Sort([Comparison[object]] {
            param($a, $b)
            $byRank = (Get-CheckFleetRank $a.verdict).CompareTo((Get-CheckFleetRank $b.verdict))
            if ($byRank -ne 0) { return $byRank }
            # A row without a date comes after the dated ones.
            if ($a.ran_at_utc -and -not $b.ran_at_utc) { return -1 }
            if ($b.ran_at_utc -and -not $a.ran_at_utc) { return 1 }
            $byDate = [string]::CompareOrdinal($b.ran_at_utc, $a.ran_at_utc)
            if ($byDate -ne 0) { return $byDate }
            return [string]::CompareOrdinal($a.file, $b.file)
        })
    return , $list.ToArray()
}

function Get-CheckFleetShared {
    # Install item codes by the number of reports that hold them, most first, then by code; with
    # each code's words as most reports give them, and how many other wordings there are.
    param([object[]]$Reports)
    $clinics = New-Object 'System.Collections.Generic.Dictionary[string,int]' ([StringComparer]::Ordinal)
    $words = New-Object 'System.Collections.Generic.Dictionary[string,object]' ([StringComparer]::Ordinal)
    foreach ($report in $Reports) {
        $ids = New-Object 'System.Collections.Generic.HashSet[string]' ([StringComparer]::Ordinal)
        if ($report.row.install_ids) { foreach ($id in ($report.row.install_ids -split ',')) { [void]$ids.Add($id) } }
        foreach ($id in $ids) {
            if ($clinics.ContainsKey($id)) { $clinics[$id]++ } else { $clinics[$id] = 1 }
        }
        foreach ($item in $report.items) {
            if (-not $words.ContainsKey($item.id)) { $words[$item.id] = New-Object 'System.Collections.Generic.Dictionary[string,int]' ([StringComparer]::Ordinal) }
            $forms = $words[$item.id]
            if ($forms.ContainsKey($item.words)) { $forms[$item.words]++ } else { $forms[$item.words] = 1 }
        }
    }
    $shared = New-Object System.Collections.Generic.List[object]
    foreach ($id in $clinics.Keys) {
        $best = ''; $bestCount = 0; $forms = 0
        if ($words.ContainsKey($id)) {
            $forms = $words[$id].Count
            foreach ($form in $words[$id].GetEnumerator()) {
                if ($form.Value -gt $bestCount -or ($form.Value -eq $bestCount -and [string]::CompareOrdinal($form.Key, $best) -lt 0)) {
                    $best = $form.Key; $bestCount = $form.Value
                }
            }
        }
        $others = 0
        if ($forms -gt 1) { $others = $forms - 1 }
        $shared.Add([pscustomobject]@{ id = $id; clinics = $clinics[$id]; words = $best; others = $others })
    }
    $shared.Sort([Comparison[object]] {
            param($a, $b)
            $byCount = $b.clinics.CompareTo($a.clinics)
            if ($byCount -ne 0) { return $byCount }
            return [string]::CompareOrdinal($a.id, $b.id)
        })
    return , $shared.ToArray()
}

function Get-CheckFleetVerdictBar {
    # One bar, a segment per verdict in proportion to its count, as SVG.
    param($Counts, [int]$Total)
    $parts = New-Object System.Collections.Generic.List[string]
    $parts.Add('<svg class="bar" viewBox="0 0 1000 36" width="1000" height="36" style="max-width:100%;height:auto" role="img" aria-label="Verdicts of ' + $Total + ' reports">')
    $x = 0.0
    foreach ($key in @('red', 'amber', 'green', 'none')) {
        $count = $Counts[$key]
        if ($count -le 0 -or $Total -le 0) { continue }
        $width = 1000.0 * $count / $Total
        $inv = [Globalization.CultureInfo]::InvariantCulture
        $parts.Add(('<rect x="{0}" y="0" width="{1}" height="36" fill="{2}"><title>{3}: {4}</title></rect>' -f
                $x.ToString('0.##', $inv), $width.ToString('0.##', $inv), $script:Colours[$key], $key, $count))
        if ($width -ge 40) {
            $parts.Add(('<text x="{0}" y="24" font-size="16" fill="#fff" text-anchor="middle">{1}</text>' -f ($x + $width / 2).ToString('0.##', $inv), $count))
        }
        $x += $width
    }
    $parts.Add('</svg>')
    return $parts -join ''
}

function Get-CheckFleetSharedBar {
    param([int]$Count, [int]$Total)
    $width = 0.0
    if ($Total -gt 0) { $width = 200.0 * $Count / $Total }
    return ('<svg class="minibar" viewBox="0 0 200 14" width="200" height="14" aria-hidden="true"><rect x="0" y="0" width="200" height="14" fill="#e4e7eb"/><rect x="0" y="0" width="{0}" height="14" fill="#455a64"/></svg>' -f
        $width.ToString('0.##', [Globalization.CultureInfo]::InvariantCulture))
}

$script:Style = @'
:root { color-scheme: light; }
body { font: 14px/1.4 "Segoe UI", "Liberation Sans", Arial, sans-serif; color: #1c1f23; margin: 24px; }
h1 { font-size: 22px; margin: 0 0 4px; }
h2 { font-size: 17px; margin: 28px 0 8px; }
p.about { color: #50575e; margin: 0 0 16px; }
table { border-collapse: collapse; }
th, td { text-align: left; padding: 4px 10px 4px 0; vertical-align: top; }
table.counts td { font-size: 20px; font-weight: 600; padding-right: 28px; }
table.counts th { font-weight: normal; color: #50575e; }
table.shared td.clinics { text-align: right; font-weight: 600; }
.dot { display: inline-block; width: 10px; height: 10px; border-radius: 5px; margin-right: 6px; }
.grid { display: grid; grid-template-columns: 13% 10% 7% 12% 8% 9% 23% 18%; align-items: start; }
.grid > span { padding: 4px 8px 4px 0; overflow-wrap: anywhere; }
.head { font-weight: 600; border-bottom: 2px solid #1c1f23; }
details.report { border-bottom: 1px solid #d5d9de; }
details.report > summary { list-style: none; cursor: pointer; }
details.report > summary::-webkit-details-marker { display: none; }
details.report > summary:hover { background: #f3f5f7; }
details.report[open] > summary { background: #e9eef3; }
details.report > summary .name::before { content: "\25B8\00A0"; color: #50575e; }
details.report[open] > summary .name::before { content: "\25BE\00A0"; }
.verdict { font-weight: 600; }
.v-red { color: #c62828; } .v-amber { color: #b26a00; } .v-green { color: #2e7d32; } .v-none { color: #757575; }
.problem { color: #b00020; }
pre.text { font: 12px/1.35 "Consolas", "Liberation Mono", monospace; white-space: pre-wrap; overflow-wrap: anywhere;
  background: #f7f8fa; border: 1px solid #d5d9de; padding: 10px; margin: 4px 0 12px; }
.file { color: #50575e; font-size: 12px; display: block; }
@media print {
  body { margin: 0; }
  * { -webkit-print-color-adjust: exact; print-color-adjust: exact; }
  details.report { break-inside: avoid; }
}
'@

function ConvertTo-CheckFleetPage {
    # The page for the whole reports (Read-CheckReportFolder -Whole) as one HTML text.
    param([Parameter(Mandatory = $true)][AllowEmptyCollection()][object[]]$Reports, [string]$Source = '', [string]$Made = '')
    $rows = Sort-CheckFleetRows @($Reports | ForEach-Object { Get-CheckFleetRow $_ })
    $total = $rows.Count
    $counts = @{ red = 0; amber = 0; green = 0; none = 0 }
    $problems = 0
    foreach ($r in $rows) {
        if ((Get-CheckFleetRank $r.verdict) -lt 3) { $counts[$r.verdict]++ } else { $counts['none']++ }
        if ($r.problem) { $problems++ }
    }
    $shared = Get-CheckFleetShared $Reports
    $h = { param([string]$t) ConvertTo-CheckHtml $t }
    $out = New-Object System.Collections.Generic.List[string]
    $out.Add('<!DOCTYPE html>')
    $out.Add('<html lang="en"><head><meta charset="utf-8">')
    # No script, no request: the policy keeps it so even if a text slipped through unescaped.
    $out.Add('<meta http-equiv="Content-Security-Policy" content="default-src ''none''; style-src ''unsafe-inline''; img-src data:">')
    $out.Add('<meta name="viewport" content="width=device-width, initial-scale=1">')
    $out.Add('<title>Kavori server check reports (' + $total + ')</title>')
    $out.Add('<style>' + $script:Style + '</style></head><body>')
    $out.Add('<h1>Kavori server check reports</h1>')
    $about = $total.ToString() + ' report(s)'
    if ($Source) { $about += ' from ' + $Source }
    if ($Made) { $about += ', page made ' + $Made }
    $out.Add('<p class="about">' + (& $h $about) + '. Rows are sorted red, amber, green, then newest first; click a row for the report''s own text.</p>')

    $out.Add('<section id="verdicts"><h2>Verdicts</h2><table class="counts"><tr>')
    $labels = [ordered]@{ red = 'Red'; amber = 'Amber'; green = 'Green'; none = 'No verdict' }
    foreach ($key in $labels.Keys) { $out.Add('<th><span class="dot" style="background:' + $script:Colours[$key] + '"></span>' + $labels[$key] + '</th>') }
    $out.Add('<th>With a problem</th><th>Reports</th></tr><tr>')
    foreach ($key in $labels.Keys) { $out.Add('<td data-count="' + $key + '">' + $counts[$key] + '</td>') }
    $out.Add('<td data-count="problem">' + $problems + '</td><td data-count="total">' + $total + '</td></tr></table>')
    $out.Add((Get-CheckFleetVerdictBar -Counts $counts -Total $total))
    $out.Add('</section>')

    $out.Add('<section id="shared"><h2>Install items most clinics share</h2>')
    if ($shared.Count -eq 0) { $out.Add('<p>No report holds an install item.</p>') }
    else {
        $out.Add('<table class="shared"><tr><th>Code</th><th>Reports</th><th></th><th>Words (as most reports give them)</th></tr>')
        foreach ($s in @($shared | Select-Object -First $script:SharedShown)) {
            $words = & $h $s.words
            if ($s.others -gt 0) { $words += ' <span class="file">(and ' + $s.others + ' other wording(s))</span>' }
            $out.Add('<tr data-code="' + (& $h $s.id) + '"><td><code>' + (& $h $s.id) + '</code></td><td class="clinics">' + $s.clinics +
                '</td><td>' + (Get-CheckFleetSharedBar -Count $s.clinics -Total $total) + '</td><td>' + $words + '</td></tr>')
        }
        $out.Add('</table>')
        if ($shared.Count -gt $script:SharedShown) { $out.Add('<p class="about">' + ($shared.Count - $script:SharedShown) + ' more code(s), each held by fewer reports.</p>') }
    }
    $out.Add('</section>')

    $out.Add('<section id="reports"><h2>Reports</h2>')
    $out.Add('<div class="grid head"><span>Computer</span><span>Run (UTC)</span><span>Verdict</span><span>SQL Server</span><span>DB level</span><span>No-read window</span><span>Install items</span><span>Problem</span></div>')
    $n = 0
    foreach ($r in $rows) {
        $n++
        $verdict = $r.verdict; $class = 'v-' + $r.verdict
        if ((Get-CheckFleetRank $r.verdict) -ge 3) { $verdict = 'no verdict'; $class = 'v-none' }
        $date = $r.ran_at_utc
        if ($date -cmatch '\A(\d{4}-\d\d-\d\d)T(\d\d:\d\d)') { $date = $Matches[1] + ' ' + $Matches[2] }
        $out.Add('<details class="report" id="report-' + $n + '"><summary class="grid">' +
            '<span class="computer"><span class="name">' + (& $h $r.computer) + '</span><span class="file">' + (& $h $r.file) + '</span></span>' +
            '<span class="date">' + (& $h $date) + '</span>' +
            '<span class="verdict ' + $class + '">' + (& $h $verdict) + '</span>' +
            '<span class="sql">' + (& $h $r.sql) + '</span>' +
            '<span class="level">' + (& $h $r.level) + '</span>' +
            '<span class="window">' + (& $h $r.window) + '</span>' +
            '<span class="items">' + (& $h $r.items) + '</span>' +
            '<span class="problem">' + (& $h $r.problem) + '</span></summary>')
        # The parser drops one line end right after <pre>, so the text's own first line survives.
        $out.Add('<pre class="text">' + "`n" + (& $h $r.text) + '</pre></details>')
    }
    if ($total -eq 0) { $out.Add('<p>No report in this folder.</p>') }
    $out.Add('</section></body></html>')
    return ($out -join "`n") + "`n"
}

Export-ModuleMember -Function ConvertTo-CheckHtml, ConvertTo-CheckFleetPage
