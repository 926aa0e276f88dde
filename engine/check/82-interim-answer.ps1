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
    if ($Name -ceq 'ports') {
        $lines = @()
        foreach ($key in @($Value.Keys)) {
            $lines += Get-CheckInterimFactLines -Name ('ports.' + $key) -Value $Value[$key]
        }
        return , $lines
    }
    if ($null -eq $Value) { return , @('  ' + $Name + ': not read') }
    $state = Get-CheckValue $Value 'state'
    if ($null -eq $state) { return , @('  ' + $Name + ': collected') }
    if (Test-CheckRead $Value) { return , @('  ' + $Name + ': read') }
    $code = [string](Get-CheckValue $Value 'code')
    return , @('  ' + $Name + ': not read (' + (Get-CheckCodeWords -Code $code) + ')')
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
