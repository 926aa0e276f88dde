# The answer told to its three readers from one result record: the screen for Kavori and clinic
# IT (the console and the middle of the report), the detail lines for Kavori, and the staff
# summary for clinic staff (the top of the report and the window's card).

function Add-CheckFullStop {
    # Words that already end a sentence are not given a second full stop.
    param([string]$Text)
    if ($Text.EndsWith('.', [StringComparison]::Ordinal)) { return $Text }
    return $Text + '.'
}

function Remove-CheckFullStop {
    # For words a later line closes with its own full stop.
    param([string]$Text)
    if ($Text.EndsWith('.', [StringComparison]::Ordinal)) { return $Text.Substring(0, $Text.Length - 1) }
    return $Text
}

function Get-CheckItemField {
    param($Item, [string]$Name)
    return [string](Get-CheckValue $Item $Name)
}

function Test-CheckAlreadyInstalled {
    param($Facts)
    $installed = Get-CheckValue $Facts 'installed'
    return (Test-CheckRead $installed) -and [bool](Get-CheckValue $installed 'present')
}

function ConvertTo-CheckScreen {
    param($Facts, $Result)
    $culture = [Globalization.CultureInfo]::InvariantCulture
    $lines = [System.Collections.Generic.List[string]]::new()
    $version = ''
    $package = Get-CheckValue $Facts 'package'
    if (Test-CheckRead $package) {
        $packageVersion = [string](Get-CheckValue $package 'version')
        if ($packageVersion) { $version = ' ' + $packageVersion }
    }
    $time = ([DateTime](Get-CheckValue $Facts 'ran_at_local')).ToString('yyyy-MM-dd HH:mm', $culture)
    $account = [string](Get-CheckValue $Facts 'account')
    $where = 'at the console'
    if ([string](Get-CheckValue $Facts 'session') -ceq 'remote') { $where = 'over Remote Desktop' }
    $lines.Add('Kavori server check' + $version + ' ' + $time + ' - read-only, nothing was changed')
    $lines.Add('Run as ' + $account + ': a Windows administrator, ' + $where + '.')
    $lines.Add('Setup signs in to SQL Server as this account. Run Setup as this same account, or run this check again as the account that will.')
    if (Test-CheckAlreadyInstalled $Facts) {
        $installedVersion = [string](Get-CheckValue (Get-CheckValue $Facts 'installed') 'version')
        $line = 'Kavori is already installed here'
        if ($installedVersion) { $line += ' (version ' + $installedVersion + ')' }
        $lines.Add($line + ': Setup will offer Update and Repair, or finish pairing if this server is not paired yet.')
    }
    $lines.Add('')
    foreach ($line in (Get-CheckInstallLines $Facts $Result)) { $lines.Add($line) }
    foreach ($item in (Get-CheckList $Result 'items')) {
        if ((Get-CheckItemField $item 'state') -cne 'note') { continue }
        $lines.Add('SECURITY    ' + (Get-CheckItemField $item 'who') + ': ' + (Add-CheckFullStop (Get-CheckItemField $item 'what')) +
            " This does not stop Setup. Before taking a group away, give AbelDent's own accounts and the real administrators their own SQL logins, then have staff open AbelDent.")
    }
    foreach ($line in (Get-CheckWritebackLines (Get-CheckValue $Result 'writeback'))) { $lines.Add($line) }
    $plan = Get-CheckList $Result 'plan'
    if ($plan.Count -eq 0) {
        $lines.Add('PLAN        (notes for Kavori) none.')
    } else {
        $lines.Add('PLAN        (notes for Kavori)')
        # Each note ends with its own full stop.
        foreach ($note in $plan) { $lines.Add('  - ' + [string]$note) }
    }
    $lines.Add('')
    $lines.Add('FACTS')
    foreach ($line in (ConvertTo-CheckFacts $Facts)) { $lines.Add($line) }
    return , $lines.ToArray()
}

function Get-CheckInstallLines {
    param($Facts, $Result)
    $lines = @()
    $verdict = [string](Get-CheckValue $Result 'install')
    $staff = Get-CheckList $Result 'staff'
    $atInstall = @()
    if ($staff.Count -gt 0) { $atInstall = @('  At install, staff will ' + (Add-CheckFullStop ($staff -join '; '))) }
    if ($verdict -ceq 'red') {
        $reds = Get-CheckList $Result 'reds'
        $first = $reds[0]
        if ((Get-CheckItemField $first 'id') -ceq 'sql-here') {
            # Its words are a whole sentence of their own.
            $lines += ('INSTALL     ' + (Add-CheckFullStop (Get-CheckItemField $first 'what')))
        } else {
            $lines += ('INSTALL     Setup needs a different plan: ' + (Remove-CheckFullStop (Get-CheckItemField $first 'what')) + ' (Kavori).')
        }
        for ($i = 1; $i -lt $reds.Count; $i++) { $lines += ('  Also: ' + (Add-CheckFullStop (Get-CheckItemField $reds[$i] 'what'))) }
        # Staff steps are not shown when the verdict is red.
        return , $lines
    }
    if ($verdict -ceq 'amber') {
        $lines += 'INSTALL     Setup needs extra help first:'
        $ambers = Get-CheckList $Result 'ambers'
        $shown = [Math]::Min(5, $ambers.Count)
        for ($i = 0; $i -lt $shown; $i++) {
            $lines += ('  ' + ($i + 1).ToString([Globalization.CultureInfo]::InvariantCulture) + '. ' + (Get-CheckItemField $ambers[$i] 'who') + ': ' +
                (Add-CheckFullStop (Get-CheckItemField $ambers[$i] 'what')))
        }
        if ($ambers.Count -gt 5) {
            $lines += ('  (' + ($ambers.Count - 5).ToString([Globalization.CultureInfo]::InvariantCulture) + ' more in the saved file)')
        }
        return , ($lines + $atInstall)
    }
    $lines += ('INSTALL     Setup will work with the few-click installer when ' + [string](Get-CheckValue $Facts 'account') + ' runs it.')
    $lines += $atInstall
    $lines += "  Pairing: the code Setup shows must be approved within 10 minutes, by the clinic's admin login in Kavori's dashboard or by Kavori."
    return , $lines
}

function Get-CheckWritebackLines {
    param($Writeback)
    $start = 'WRITE-BACK  (an estimate; the turn-on runs its own checks) '
    $items = Get-CheckList $Writeback 'items'
    $state = [string](Get-CheckValue $Writeback 'state')
    switch -Exact -CaseSensitive ($state) {
        'after_install' { return , @($start + 'after the install plan is settled.') }
        'not_proven' {
            $proven = Get-CheckValue $Writeback 'proven'
            $lines = @($start + 'not yet proven on this SQL Server (' + [string](Get-CheckValue $proven 'version') + ', level ' +
                (Format-CheckNumber (Get-CheckValue $proven 'level')) + '). Kavori proves it on a matching test server first.')
            if ($items.Count -gt 0) {
                $lines += '  Also needed before a write-back visit:'
                foreach ($item in $items) { $lines += ('  - ' + (Add-CheckFullStop ([string]$item))) }
            }
            return , $lines
        }
        'needs_it' {
            $lines = @($start + 'needs IT first:')
            foreach ($item in $items) { $lines += ('  - ' + (Add-CheckFullStop ([string]$item))) }
            return , $lines
        }
    }
    return , @($start + 'looks ready.')
}

function Get-CheckStaffSummary {
    param($Facts, $Result)
    $verdict = [string](Get-CheckValue $Result 'install')
    $steps = [System.Collections.Generic.List[string]]::new()
    $also = [System.Collections.Generic.List[string]]::new()
    $during = [System.Collections.Generic.List[string]]::new()
    $more = 0
    if ($verdict -ceq 'red') {
        $reds = Get-CheckList $Result 'reds'
        $first = $reds[0]
        $plain = Get-CheckItemField $first 'plain'
        if ((Get-CheckItemField $first 'id') -ceq 'sql-here') {
            $sentence = $plain
        } else {
            $sentence = 'Kavori needs to help with this server: ' + (Add-CheckFullStop $plain)
        }
        # The staff part closes each of these with its own full stop.
        for ($i = 1; $i -lt $reds.Count; $i++) { $also.Add((Remove-CheckFullStop (Get-CheckItemField $reds[$i] 'plain'))) }
    } elseif ($verdict -ceq 'amber') {
        $sentence = 'A few things first, before Kavori Setup runs on this server:'
        $seen = [System.Collections.Generic.HashSet[string]]::new([StringComparer]::Ordinal)
        $position = 0
        foreach ($item in (Get-CheckList $Result 'ambers')) {
            $position++
            # Items told apart only by a name their plain words leave out make one step.
            $step = (Get-CheckItemField $item 'who') + ': ' + (Remove-CheckFullStop (Get-CheckItemField $item 'plain'))
            if (-not $seen.Add($step)) { continue }
            if ($position -le 5) { $steps.Add($step) } else { $more++ }
        }
    } else {
        $sentence = 'Ready: Kavori Setup can be run with a few clicks by ' + [string](Get-CheckValue $Facts 'account') + '.'
    }
    $staffPlain = Get-CheckList $Result 'staff_plain'
    if ($verdict -cne 'red' -and $staffPlain.Count -gt 0) {
        $during.Add('During Setup, staff will ' + (Add-CheckFullStop ($staffPlain -join '; ')))
    }
    if ($verdict -ceq 'green') {
        if (Test-CheckAlreadyInstalled $Facts) {
            $during.Add('Kavori is already installed on this server: Setup will offer Update and Repair, or finish pairing if this server is not paired yet.')
        } else {
            $during.Add("During Setup, the pairing code Setup shows must be approved within 10 minutes, by the clinic's admin login in Kavori's dashboard or by Kavori.")
        }
    }
    return [pscustomobject][ordered]@{
        state = $verdict
        sentence = $sentence
        steps = $steps.ToArray()
        more = $more
        also = $also.ToArray()
        during = $during.ToArray()
    }
}

function ConvertTo-CheckDetail {
    param($Facts, $Result)
    $culture = [Globalization.CultureInfo]::InvariantCulture
    $lines = [System.Collections.Generic.List[string]]::new()
    $lines.Add('DETAIL (for Kavori)')
    $lines.Add('kavori-server-check=1')
    $package = Get-CheckValue $Facts 'package'
    $packageText = 'unknown'
    $requirements = 'unknown'
    if (Test-CheckRead $package) {
        $packageText = [string](Get-CheckValue $package 'version') + ' ' + [string](Get-CheckValue $package 'mode')
        $sha = [string](Get-CheckValue $package 'requirements')
        if ($sha) {
            $commit = [string](Get-CheckValue $package 'agent_commit')
            $agent = ' agent=not recorded'
            if ($commit) { $agent = ' agent=' + [string](Get-CheckValue $package 'agent_version') + ' commit=' + $commit }
            $requirements = $sha + $agent
        }
    }
    $lines.Add('package=' + $packageText)
    $lines.Add('requirements_sha256=' + $requirements)
    $lines.Add('ran_at_utc=' + ([DateTime](Get-CheckValue $Facts 'ran_at_utc')).ToString("yyyy-MM-dd'T'HH:mm:ss'Z'", $culture))
    $lines.Add('run_as=' + [string](Get-CheckValue $Facts 'account') + ' session=' + [string](Get-CheckValue $Facts 'session'))
    $items = Get-CheckList $Result 'items'
    $ids = @($items | ForEach-Object { Get-CheckItemField $_ 'id' })
    $lines.Add('install=' + [string](Get-CheckValue $Result 'install') + ' ' + ($ids -join ','))
    $writeback = Get-CheckValue $Result 'writeback'
    $lines.Add('writeback=' + [string](Get-CheckValue $writeback 'state'))
    foreach ($item in $items) {
        $lines.Add('check.' + (Get-CheckItemField $item 'id') + '=' + (Get-CheckItemField $item 'state') + ' ' + (Get-CheckItemField $item 'kind') + ' ' +
            (Get-CheckItemField $item 'who') + ': ' + (Get-CheckItemField $item 'what'))
    }
    foreach ($entry in (Get-CheckList $Result 'unread')) {
        $lines.Add('unread.' + (Get-CheckItemField $entry 'id') + '=' + (Get-CheckItemField $entry 'code'))
    }
    foreach ($item in (Get-CheckList $writeback 'items')) { $lines.Add('writeback.item=' + [string]$item) }
    $lines.Add('sql.stopped=' + [string](Get-CheckValue (Get-CheckValue $Facts 'sql') 'stopped'))
    $lines.Add('next_step=Kavori times the query release after hours with the counts check')
    return , $lines.ToArray()
}
