# What changed between two saved reports of one server, for Kavori support: the verdict, the install
# items resolved, new or changed, the FACTS lines, the write-back estimate, the plan notes and the
# detail keys. Both reports come from the report reader, so a report it finds damaged is refused
# here with the reader's own words.

Set-StrictMode -Version 2.0

function Get-CheckReportAnswer {
    # The verdict, or what a report holds instead of one (the language answer).
    param($Report)
    if ($Report.row.verdict) { return $Report.row.verdict }
    if ($Report.row.language_mode) { return 'no verdict (PowerShell in ' + $Report.row.language_mode + ')' }
    return 'no verdict'
}

function Get-CheckReportKeyedValues {
    # Detail lines by key, in the order of first appearance; a repeated key (writeback.item) keeps
    # every value in order.
    param([object[]]$Detail)
    $map = New-Object 'System.Collections.Generic.Dictionary[string,System.Collections.Generic.List[string]]' ([StringComparer]::Ordinal)
    $order = New-Object System.Collections.Generic.List[string]
    foreach ($line in $Detail) {
        if (-not $map.ContainsKey($line.key)) {
            $map[$line.key] = New-Object System.Collections.Generic.List[string]
            $order.Add($line.key)
        }
        $map[$line.key].Add($line.value)
    }
    return [pscustomobject]@{ map = $map; order = $order }
}

function Compare-CheckReportItems {
    param([object[]]$Old, [object[]]$New)
    $changes = New-Object System.Collections.Generic.List[object]
    # Item ids are case-sensitive codes; a repeated id is taken once, at its first place.
    $newById = New-Object 'System.Collections.Generic.Dictionary[string,object]' ([StringComparer]::Ordinal)
    foreach ($item in $New) { if (-not $newById.ContainsKey($item.id)) { $newById[$item.id] = $item } }
    $oldIds = New-Object 'System.Collections.Generic.HashSet[string]' ([StringComparer]::Ordinal)
    foreach ($item in $Old) {
        if (-not $oldIds.Add($item.id)) { continue }
        $match = $null
        if ($newById.ContainsKey($item.id)) { $match = $newById[$item.id] }
        if ($null -eq $match) {
            $changes.Add([pscustomobject]@{ id = $item.id; change = 'resolved'; old = $item; new = $null })
        } elseif ($match.state -cne $item.state -or $match.kind -cne $item.kind -or $match.words -cne $item.words) {
            $changes.Add([pscustomobject]@{ id = $item.id; change = 'changed'; old = $item; new = $match })
        }
    }
    $seen = New-Object 'System.Collections.Generic.HashSet[string]' ([StringComparer]::Ordinal)
    foreach ($item in $New) {
        if ($oldIds.Contains($item.id) -or -not $seen.Add($item.id)) { continue }
        $changes.Add([pscustomobject]@{ id = $item.id; change = 'new'; old = $null; new = $item })
    }
    return , $changes.ToArray()
}

function Compare-CheckReportFacts {
    # FACTS lines by label; a label the report repeats is matched by its place among its namesakes.
    param([object[]]$Old, [object[]]$New)
    $key = {
        param([object[]]$Facts)
        $seen = New-Object 'System.Collections.Generic.Dictionary[string,int]' ([StringComparer]::Ordinal)
        $out = New-Object 'System.Collections.Generic.Dictionary[string,string]' ([StringComparer]::Ordinal)
        $order = New-Object System.Collections.Generic.List[string]
        foreach ($fact in $Facts) {
            $n = 1
            if ($seen.ContainsKey($fact.label)) { $n = $seen[$fact.label] + 1 }
            $seen[$fact.label] = $n
            $name = $fact.label
            if ($n -gt 1) { $name = $fact.label + ' (' + $n + ')' }
            $out[$name] = $fact.value
            $order.Add($name)
        }
        return [pscustomobject]@{ map = $out; order = $order }
    }
    $o = & $key $Old
    $n = & $key $New
    $labels = New-Object System.Collections.Generic.List[string]
    foreach ($label in @($o.order) + @($n.order)) { if (-not $labels.Contains($label)) { $labels.Add($label) } }
    $changes = New-Object System.Collections.Generic.List[object]
    foreach ($label in $labels) {
        $was = $null; $now = $null
        if ($o.map.ContainsKey($label)) { $was = $o.map[$label] }
        if ($n.map.ContainsKey($label)) { $now = $n.map[$label] }
        if ($was -cne $now) { $changes.Add([pscustomobject]@{ label = $label; old = $was; new = $now }) }
    }
    return , $changes.ToArray()
}

function Compare-CheckReportDetail {
    param([object[]]$Old, [object[]]$New)
    $o = Get-CheckReportKeyedValues $Old
    $n = Get-CheckReportKeyedValues $New
    $keys = New-Object System.Collections.Generic.List[string]
    foreach ($k in @($o.order) + @($n.order)) { if (-not $keys.Contains($k)) { $keys.Add($k) } }
    $changes = New-Object System.Collections.Generic.List[object]
    foreach ($k in $keys) {
        $was = @(); $now = @()
        if ($o.map.ContainsKey($k)) { $was = $o.map[$k].ToArray() }
        if ($n.map.ContainsKey($k)) { $now = $n.map[$k].ToArray() }
        if (($was -join "`n") -cne ($now -join "`n") -or $was.Count -ne $now.Count) {
            $changes.Add([pscustomobject]@{ key = $k; old = $was; new = $now })
        }
    }
    return , $changes.ToArray()
}

function Get-CheckReportWarnings {
    param($Old, $New)
    $warnings = New-Object System.Collections.Generic.List[string]
    # Windows compares computer names without regard to case.
    if ($Old.row.computer -and $New.row.computer -and $Old.row.computer -ine $New.row.computer) {
        $warnings.Add('Warning: these reports are of two computers, ' + $Old.row.computer + ' and ' + $New.row.computer + '; compared all the same.')
    }
    # The run times are one fixed UTC form, so text order is time order.
    if ($Old.row.ran_at_utc -and $New.row.ran_at_utc -and [string]::CompareOrdinal($New.row.ran_at_utc, $Old.row.ran_at_utc) -lt 0) {
        $warnings.Add('Warning: NEW (' + $New.row.ran_at_utc + ') was made before OLD (' + $Old.row.ran_at_utc + '); compared all the same.')
    }
    return , $warnings.ToArray()
}

function Compare-CheckReport {
    # The differences of two whole reports (ConvertFrom-CheckReport or Read-CheckReport), OLD first.
    param([Parameter(Mandatory = $true)]$Old, [Parameter(Mandatory = $true)]$New)
    $gone = @($Old.plan | Where-Object { $New.plan -cnotcontains $_ })
    $added = @($New.plan | Where-Object { $Old.plan -cnotcontains $_ })
    $oldWriteback = @($Old.writeback)
    $newWriteback = @($New.writeback)
    return [pscustomobject][ordered]@{
        old = [pscustomobject][ordered]@{ file = $Old.row.file; computer = $Old.row.computer; ran_at_utc = $Old.row.ran_at_utc; verdict = $Old.row.verdict }
        new = [pscustomobject][ordered]@{ file = $New.row.file; computer = $New.row.computer; ran_at_utc = $New.row.ran_at_utc; verdict = $New.row.verdict }
        warnings = Get-CheckReportWarnings $Old $New
        verdict = [pscustomobject][ordered]@{
            old = Get-CheckReportAnswer $Old; new = Get-CheckReportAnswer $New
            changed = ((Get-CheckReportAnswer $Old) -cne (Get-CheckReportAnswer $New))
        }
        items = Compare-CheckReportItems @($Old.items) @($New.items)
        facts = Compare-CheckReportFacts @($Old.facts) @($New.facts)
        writeback = [pscustomobject][ordered]@{
            changed = (($oldWriteback -join "`n") -cne ($newWriteback -join "`n")); old = $oldWriteback; new = $newWriteback
        }
        plan = [pscustomobject][ordered]@{ gone = $gone; new = $added }
        detail = Compare-CheckReportDetail @($Old.detail) @($New.detail)
    }
}

function Format-CheckReportItem {
    param($Item)
    return $Item.id + ' (' + $Item.state + ', ' + $Item.kind + '): ' + $Item.words
}

function Format-CheckReportComparison {
    # The comparison as text for a person: warnings, the verdict, then only what differs.
    param([Parameter(Mandatory = $true)]$Comparison)
    $c = $Comparison
    $lines = New-Object System.Collections.Generic.List[string]
    foreach ($warning in $c.warnings) { $lines.Add($warning) }
    if ($c.verdict.changed) { $lines.Add('Verdict     ' + $c.verdict.old + ' -> ' + $c.verdict.new) }
    else { $lines.Add('Verdict     ' + $c.verdict.new + ', unchanged') }
    $lines.Add('Compared    ' + $c.old.file + ' (' + $c.old.computer + ', ' + $c.old.ran_at_utc + ') with ' + $c.new.file + ' (' + $c.new.computer + ', ' + $c.new.ran_at_utc + ')')
    $any = $false
    if ($c.items.Count -gt 0) {
        $any = $true
        $lines.Add('Install items')
        foreach ($item in $c.items) {
            switch -CaseSensitive ($item.change) {
                'resolved' { $lines.Add('  resolved  ' + (Format-CheckReportItem $item.old)) }
                'new' { $lines.Add('  new       ' + (Format-CheckReportItem $item.new)) }
                'changed' {
                    $lines.Add('  changed   ' + (Format-CheckReportItem $item.new))
                    $lines.Add('       was  ' + (Format-CheckReportItem $item.old))
                }
            }
        }
    }
    if ($c.facts.Count -gt 0) {
        $any = $true
        $lines.Add('FACTS (old -> new)')
        foreach ($fact in $c.facts) {
            $was = $fact.old; $now = $fact.new
            if ($null -eq $was) { $was = '(no such line)' }
            if ($null -eq $now) { $now = '(no such line)' }
            $lines.Add('  ' + $fact.label.PadRight(12) + $was + '  ->  ' + $now)
        }
    }
    if ($c.writeback.changed) {
        $any = $true
        $lines.Add('Write-back estimate')
        foreach ($line in $c.writeback.old) { $lines.Add('  old  ' + $line) }
        foreach ($line in $c.writeback.new) { $lines.Add('  new  ' + $line) }
    }
    if ($c.plan.gone.Count -gt 0 -or $c.plan.new.Count -gt 0) {
        $any = $true
        $lines.Add('Plan notes')
        foreach ($note in $c.plan.gone) { $lines.Add('  gone  ' + $note) }
        foreach ($note in $c.plan.new) { $lines.Add('  new   ' + $note) }
    }
    if ($c.detail.Count -gt 0) {
        $any = $true
        $keys = foreach ($d in $c.detail) {
            if ($d.old.Count -eq 0) { $d.key + ' (new)' } elseif ($d.new.Count -eq 0) { $d.key + ' (gone)' } else { $d.key }
        }
        $lines.Add('DETAIL keys changed: ' + (@($keys) -join ', '))
    }
    if (-not $any) { $lines.Add('Nothing else differs.') }
    return , $lines.ToArray()
}

Export-ModuleMember -Function Compare-CheckReport, Format-CheckReportComparison
