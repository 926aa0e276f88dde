# The report while the facts are not judged: the heading, who ran the check, and for every fact
# only whether it was read. No verdict, no install line, no staff summary: nothing is claimed
# that the check has not judged.

function ConvertTo-CheckInterimScreen {
    param($Facts)
    $version = ''
    if (Test-CheckRead $Facts.package) {
        $packageVersion = Get-CheckText -Value (Get-CheckValue $Facts.package 'version') -Max 40
        if ($packageVersion) { $version = ' ' + $packageVersion }
    }
    $time = ([DateTime]$Facts.ran_at_local).ToString('yyyy-MM-dd HH:mm', [Globalization.CultureInfo]::InvariantCulture)
    $where = 'at the console'
    if ($Facts.session -ceq 'remote') { $where = 'over Remote Desktop' }
    $lines = New-Object System.Collections.Generic.List[string]
    $lines.Add('Kavori server check' + $version + ' ' + $time + ' - read-only, nothing was changed')
    $lines.Add('Run as ' + $Facts.account + ': a Windows administrator, ' + $where + '.')
    $lines.Add('')
    $lines.Add('NOT JUDGED  This check reads the facts below but does not judge them yet: it gives no answer.')
    $lines.Add('')
    $lines.Add('FACTS (read or not read, not judged)')
    foreach ($property in $Facts.PSObject.Properties) {
        if (@('ran_at_utc', 'ran_at_local', 'compile', 'account', 'session') -ccontains $property.Name) { continue }
        foreach ($line in (Get-CheckInterimFactLines -Name $property.Name -Value $property.Value)) { $lines.Add($line) }
    }
    return , $lines.ToArray()
}

function Get-CheckInterimFactLines {
    param([string]$Name, $Value)
    if ($Name -ceq 'sql' -and $null -ne $Value) { return Get-CheckInterimSqlLines $Value }
    if ($Name -ceq 'ports') {
        $lines = @()
        foreach ($key in @($Value.Keys)) {
            $lines += Get-CheckInterimFactLines -Name ('ports.' + $key) -Value $Value[$key]
        }
        return , $lines
    }
    if ($null -eq $Value) { return , @('  ' + $Name + ': not read') }
    $state = Get-CheckValue $Value 'state'
    if ($null -eq $state) {
        # A port kind record: its kind says how the instance listens, or why its keys were not read.
        $kind = [string](Get-CheckValue $Value 'kind')
        if ($kind -ceq 'unread') {
            return , @('  ' + $Name + ': not read (' + (Get-CheckCodeWords -Code ([string](Get-CheckValue $Value 'code'))) + ')')
        }
        if ($kind) { return , @('  ' + $Name + ': ' + $kind) }
        return , @('  ' + $Name + ': collected')
    }
    if (Test-CheckRead $Value) { return , @('  ' + $Name + ': read') }
    $code = [string](Get-CheckValue $Value 'code')
    return , @('  ' + $Name + ': not read (' + (Get-CheckCodeWords -Code $code) + ')')
}

function Get-CheckInterimSqlLines {
    # The SQL reading record by its reads' states only: its rows (group members, counts, names) are
    # for the judgement, never for the report as values.
    param($Sql)
    $lines = New-Object System.Collections.Generic.List[string]
    $stopped = [string](Get-CheckValue $Sql 'stopped')
    if ($stopped) { $lines.Add('  sql: stopped (' + (Get-CheckCodeWords -Code $stopped) + ')') }
    foreach ($name in @('signin') + @(Get-CheckSqlNames)) {
        $read = Get-CheckValue $Sql $name
        if (Test-CheckRead $read) { $lines.Add('  sql.' + $name + ': read'); continue }
        $lines.Add('  sql.' + $name + ': not read (' + (Get-CheckCodeWords -Code ([string](Get-CheckValue $read 'code'))) + ')')
    }
    return , $lines.ToArray()
}

function ConvertTo-CheckInterimDetail {
    param($Facts)
    $package = 'unknown'
    $requirements = 'unknown'
    if (Test-CheckRead $Facts.package) {
        $package = [string](Get-CheckValue $Facts.package 'version') + ' ' + [string](Get-CheckValue $Facts.package 'mode')
        $sha = [string](Get-CheckValue $Facts.package 'requirements')
        if ($sha) {
            $commit = [string](Get-CheckValue $Facts.package 'agent_commit')
            $agent = ' agent=not recorded'
            if ($commit) { $agent = ' agent=' + [string](Get-CheckValue $Facts.package 'agent_version') + ' commit=' + $commit }
            $requirements = $sha + $agent
        }
    }
    $ranAt = ([DateTime]$Facts.ran_at_utc).ToString("yyyy-MM-dd'T'HH:mm:ss'Z'", [Globalization.CultureInfo]::InvariantCulture)
    return @(
        'DETAIL (for Kavori)',
        'kavori-server-check=1',
        ('package=' + $package),
        ('requirements_sha256=' + $requirements),
        ('ran_at_utc=' + $ranAt),
        ('run_as=' + $Facts.account + ' session=' + $Facts.session)
    )
}

function ConvertTo-CheckInterimValues {
    # Every field of every read fact as name=value, in the file only, so Kavori can see what was
    # read while nothing is judged. Every value passes through Get-CheckText on its way out.
    param($Facts)
    $lines = New-Object System.Collections.Generic.List[string]
    $lines.Add('FACT VALUES (in this file only, not judged)')
    foreach ($property in $Facts.PSObject.Properties) {
        # The SQL reading record's rows never reach the report as values; its states are listed above.
        if (@('ran_at_utc', 'ran_at_local', 'account', 'session', 'sql') -ccontains $property.Name) { continue }
        Add-CheckInterimValueLines -Lines $lines -Name $property.Name -Value $property.Value -Depth 0
    }
    return , $lines.ToArray()
}

function Add-CheckInterimValueLines {
    param($Lines, [string]$Name, $Value, [int]$Depth)
    if ($null -eq $Value) { return }
    # A read state's own state word says nothing more than the FACTS lines; unread facts have no values.
    $state = $null
    if ($Value -is [System.Collections.IDictionary] -or $Value -is [System.Management.Automation.PSCustomObject]) {
        $state = Get-CheckValue $Value 'state'
        if ($null -ne $state -and -not (Test-CheckRead $Value)) { return }
    }
    if ($Depth -ge 5) {
        $Lines.Add($Name + '=...')
        return
    }
    if ($Value -is [System.Collections.IDictionary]) {
        foreach ($key in @($Value.Keys)) {
            if ($Depth -eq 0 -and [string]$key -ceq 'state') { continue }
            Add-CheckInterimValueLines -Lines $Lines -Name ($Name + '.' + (Get-CheckText -Value $key)) -Value $Value[$key] -Depth ($Depth + 1)
        }
        return
    }
    if ($Value -is [System.Management.Automation.PSCustomObject]) {
        foreach ($field in $Value.PSObject.Properties) {
            if ($Depth -eq 0 -and $field.Name -ceq 'state') { continue }
            Add-CheckInterimValueLines -Lines $Lines -Name ($Name + '.' + $field.Name) -Value $field.Value -Depth ($Depth + 1)
        }
        return
    }
    if ($Value -is [byte[]]) {
        $Lines.Add($Name + '=' + (Format-CheckCount -Count $Value.Length -Noun 'byte'))
        return
    }
    if ($Value -is [System.Collections.IEnumerable] -and $Value -isnot [string]) {
        $items = @($Value)
        if ($items.Count -eq 0) {
            $Lines.Add($Name + '=(none)')
            return
        }
        for ($i = 0; $i -lt $items.Count; $i++) {
            Add-CheckInterimValueLines -Lines $Lines -Name ($Name + '[' + $i + ']') -Value $items[$i] -Depth ($Depth + 1)
        }
        return
    }
    $text = $Value
    if ($Value -is [DateTime]) {
        $text = $Value.ToString('yyyy-MM-dd HH:mm:ss', [Globalization.CultureInfo]::InvariantCulture)
    } elseif ($Value -is [bool]) {
        $text = ([string]$Value).ToLowerInvariant()
    } elseif ($Value -is [IFormattable]) {
        $text = $Value.ToString($null, [Globalization.CultureInfo]::InvariantCulture)
    }
    $Lines.Add($Name + '=' + (Get-CheckText -Value $text -Max 120))
}
