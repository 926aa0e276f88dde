# Setup's findings: every registered instance with its sign-in probe, the instance Setup would install
# against, whether this account may grant Kavori's access, the clinic's zone and earlier leftovers.

function Test-FreshSignedIn {
    # A sign-in that could not list databases still signed in.
    param([object] $Probe)
    $null -ne $Probe -and ($Probe.state -ceq 'checked' -or ($Probe.state -ceq 'not_checked' -and $Probe.reason -ceq 'list'))
}

function Get-FreshChoice {
    # The instance Setup installs against: the one signed-in instance that holds the database, if only one does.
    param([object[]] $Instances)
    $candidates = @($Instances | Where-Object { $_.probe.state -ceq 'checked' -and $_.probe.abel })
    $chosen = $null
    $reason = 'none'
    if ($candidates.Count -eq 1) {
        $reason = 'one'
        $chosen = [pscustomobject][ordered]@{
            name = $candidates[0].name; port = $candidates[0].port; database = 'Abel'; probe = $candidates[0].probe
        }
    } elseif ($candidates.Count -gt 1) {
        # Which one AbelDent uses is the clinic's answer, not Setup's guess.
        $reason = 'several'
    }
    [pscustomobject][ordered]@{ chosen = $chosen; reason = $reason }
}

function Get-FreshSigninAnswer {
    param([object] $Chosen, [object[]] $Instances)
    $basis = $null
    if ($null -ne $Chosen) { $basis = $Chosen.probe }
    else {
        foreach ($entry in $Instances) {
            if (Test-FreshSignedIn $entry.probe) { $basis = $entry.probe; break }
        }
    }
    if (-not (Test-FreshSignedIn $basis)) { return 'not_checked' }
    if (Test-FreshMayGrant $basis) { return 'may_grant' }
    'cannot_grant'
}

function Get-FreshInstanceEntries {
    $entries = [System.Collections.Generic.List[object]]::new()
    $registered = Get-SQLInstances
    foreach ($instance in $registered) {
        if ($instance.tcp -ceq 'on') { $probe = Invoke-FreshProbe -Port $instance.port -DatabaseName 'Abel' }
        else { $probe = Get-FreshUnusableProbe }
        $entries.Add([pscustomobject][ordered]@{
            name = $instance.name; id = $instance.id; port = $instance.port; tcp = $instance.tcp; probe = $probe
        })
    }
    , $entries.ToArray()
}

function Test-FreshLeftover {
    # An installed Kavori is not a leftover of one.
    $attributes = Get-FreshPathAttributes -Path ($script:ProgramFolder + '\installation.json')
    if ($null -ne $attributes -and -not ([IO.FileAttributes]$attributes).HasFlag([IO.FileAttributes]::Directory)) { return $false }
    $null -ne (Get-ManagedInstallLeftover)
}

function Get-FreshFindings {
    param([Parameter(Mandatory = $true)][string] $PackageFolder)
    # Plain text joins: the host's path cmdlets would test the drive, which is no business of a read.
    $manifest = ConvertFrom-Json -InputObject (Read-FreshFileText -Path ($PackageFolder.TrimEnd('\') + '\payload\package.json'))
    $mode = Get-ReleaseMode $manifest
    $noRead = Get-FreshNoRead $manifest
    $instances = Get-FreshInstanceEntries
    $choice = Get-FreshChoice $instances
    $trust = $false
    if ($null -ne $choice.chosen) { $trust = [bool]$choice.chosen.probe.trust }
    $signin = Get-FreshSigninAnswer -Chosen $choice.chosen -Instances $instances
    try { $systemZone = Get-WindowsSystemZone } catch {
        # An unreadable zone setting leaves the zone for the person to choose.
        $systemZone = $null
    }
    $zone = Get-FreshZone $systemZone
    [pscustomobject][ordered]@{
        instances = $instances
        chosen = $choice.chosen
        choice_reason = $choice.reason
        trust = $trust
        user = Get-FreshUserName
        signin = $signin
        zone = $zone.zone
        windows_zone = $zone.windows_zone
        zone_reason = $zone.reason
        hours = [pscustomobject][ordered]@{ start = '00:00'; stop = '23:00' }
        no_read = $noRead
        mode = $mode
        leftover = Test-FreshLeftover
        writeback = Test-ManifestCarriesWriteback $manifest
    }
}
