# The FACTS lines: what the answer was judged from, one line per label. Every value is a fact
# record field its reader has already cut to printable ASCII; nothing kept only for judgement
# (the machine SID, group rows, SQL rows) is printed.

function Format-CheckFactLine {
    param([string]$Label, [string]$Value)
    return '  ' + $Label.PadRight(12) + $Value
}

function Format-CheckNumber {
    param($Value)
    if ($null -eq $Value) { return 'unknown' }
    if ($Value -is [IFormattable]) { return $Value.ToString($null, [Globalization.CultureInfo]::InvariantCulture) }
    return [string]$Value
}

function Get-CheckFactText {
    # The builder's words only for a read fact; otherwise "not read" with the raw unread code.
    param($Read, [scriptblock]$Text)
    if (Test-CheckRead $Read) { return [string](& $Text $Read) }
    $code = [string](Get-CheckValue $Read 'code')
    if ($code) { return 'not read (' + $code + ')' }
    return 'not read'
}

function Get-CheckSqlRead {
    # One read of the SQL reading record, or nothing when the pass left no record.
    param($Facts, [string]$Name)
    return Get-CheckValue (Get-CheckValue $Facts 'sql') $Name
}

function Get-CheckList {
    # A list field as a list of its non-empty entries (a missing field is an empty list).
    param($Object, [string]$Name)
    $value = Get-CheckValue $Object $Name
    if ($null -eq $value) { return , @() }
    return , @(@($value) | Where-Object { $null -ne $_ -and '' -ne $_ })
}

function Test-CheckOne {
    param($Value)
    if ($null -eq $Value -or '' -eq $Value) { return $false }
    return [long]$Value -eq 1
}

function ConvertTo-CheckFacts {
    param($Facts)
    $lines = [System.Collections.Generic.List[string]]::new()
    $where = 'console'
    if ([string](Get-CheckValue $Facts 'session') -ceq 'remote') { $where = 'Remote Desktop' }
    $lines.Add((Format-CheckFactLine 'Run as' ([string](Get-CheckValue $Facts 'account') + '; Windows administrator; ' + $where)))
    $lines.Add((Format-CheckFactLine 'AbelDent' (Get-CheckAbelDentFact $Facts)))
    $lines.Add((Format-CheckFactLine 'Windows' (Get-CheckFactText (Get-CheckValue $Facts 'windows') { param($w) Get-CheckWindowsFact $w })))
    $lines.Add((Format-CheckFactLine '.NET' (Get-CheckFactText (Get-CheckValue $Facts 'dotnet') { param($d) Get-CheckDotNetFact $d })))
    $lines.Add((Format-CheckFactLine 'PowerShell' (Get-CheckFactText (Get-CheckValue $Facts 'powershell') { param($p) Get-CheckPowerShellFact $p })))
    $lines.Add((Format-CheckFactLine 'Instances' (Get-CheckInstancesFact $Facts)))
    $lines.Add((Format-CheckFactLine 'SQL Server' (Get-CheckFactText (Get-CheckSqlRead $Facts 'server') { param($s) Get-CheckSqlServerFact $s })))
    $lines.Add((Format-CheckFactLine 'Database' (Get-CheckDatabaseFact $Facts)))
    $lines.Add((Format-CheckFactLine 'SQL admins' (Get-CheckSqlAdminsFact $Facts)))
    $lines.Add((Format-CheckFactLine 'Time' (Get-CheckTimeFact $Facts)))
    $lines.Add((Format-CheckFactLine 'Network' (Get-CheckNetworkFact $Facts)))
    $lines.Add((Format-CheckFactLine 'Disk' (Get-CheckFactText (Get-CheckValue $Facts 'disk') { param($d) Get-CheckDiskFact $d })))
    $lines.Add((Format-CheckFactLine 'Security' (Get-CheckFactText (Get-CheckValue $Facts 'security') { param($s) Get-CheckSecurityFact $s })))
    $lines.Add((Format-CheckFactLine 'BitLocker' (Get-CheckFactText (Get-CheckValue $Facts 'bitlocker') { param($b) Get-CheckBitLockerFact $b })))
    $lines.Add((Format-CheckFactLine 'ODBC' (Get-CheckFactText (Get-CheckValue $Facts 'odbc') { param($o) Get-CheckOdbcFact $o })))
    $lines.Add((Format-CheckFactLine 'Backup' (Get-CheckFactText (Get-CheckSqlRead $Facts 'backup') { param($b) Get-CheckBackupFact $b })))
    return , $lines.ToArray()
}

function Get-CheckAbelDentFact {
    param($Facts)
    $client = Get-CheckFactText (Get-CheckValue $Facts 'abel_client') {
        param($c)
        if ([bool](Get-CheckValue $c 'found')) { return 'client ' + [string](Get-CheckValue $c 'version') + ' (C:\ABELDent)' }
        return 'client not found at C:\ABELDent'
    }
    $update = Get-CheckFactText (Get-CheckSqlRead $Facts 'updatelog') {
        param($u)
        $version = [string](Get-CheckValue $u 'version')
        if ($version) { return $version }
        return 'none recorded'
    }
    return $client + '; database update ' + $update
}

function Get-CheckWindowsFact {
    param($Windows)
    $build = Format-CheckNumber (Get-CheckValue $Windows 'build')
    $ubr = [string](Get-CheckValue $Windows 'ubr')
    if ($ubr) { $build = $build + '.' + $ubr }
    $domain = 'workgroup'
    if ([bool](Get-CheckValue $Windows 'part_of_domain')) { $domain = 'domain member' }
    $dc = 'not a domain controller'
    $role = Get-CheckValue $Windows 'domain_role'
    if ($null -ne $role -and [long]$role -ge 4) { $dc = 'a domain controller' }
    $edition = ''
    if (Test-CheckOne (Get-CheckValue $Windows 'product_type')) {
        # On a workstation edition a Remote Desktop session logs off the person at the console.
        $edition = ', workstation edition: install at the console or after hours'
    }
    return [string](Get-CheckValue $Windows 'product') + ' ' + $build + ' (' + [string](Get-CheckValue $Windows 'installation_type') +
        '), ' + $domain + ', ' + $dc + $edition
}

function Get-CheckDotNetFact {
    param($DotNet)
    $release = Format-CheckNumber (Get-CheckValue $DotNet 'release')
    $name = ''
    $value = Get-CheckValue $DotNet 'release'
    if ($null -ne $value) { $name = Get-CheckDotNetName -Release ([long]$value) }
    if ($name) { return $name + ' (release ' + $release + ')' }
    return 'release ' + $release
}

function Get-CheckPowerShellFact {
    param($PowerShell)
    $logging = (Get-CheckList $PowerShell 'logging') -join ', '
    if (-not $logging) { $logging = 'none' }
    $policy = (Get-CheckList $PowerShell 'policy') -join ', '
    if (-not $policy) { $policy = 'none' }
    return [string](Get-CheckValue $PowerShell 'version') + '; logging policy ' + $logging + '; script policy ' + $policy + '; FullLanguage'
}

function Get-CheckFindingsValue {
    # Setup's findings record when the findings were read, else nothing.
    param($Facts)
    $findings = Get-CheckValue $Facts 'findings'
    if (-not (Test-CheckRead $findings)) { return $null }
    return Get-CheckValue $findings 'value'
}

function Get-CheckPortKindOf {
    # The port kind record the check made for an instance, by its printable name, or nothing.
    param($Facts, [string]$Name)
    $ports = Get-CheckValue $Facts 'ports'
    if ($null -eq $ports -or -not ($ports -is [System.Collections.IDictionary])) { return $null }
    if (-not $ports.Contains($Name)) { return $null }
    return $ports[$Name]
}

function Get-CheckInstancesFact {
    param($Facts)
    return Get-CheckFactText (Get-CheckValue $Facts 'findings') {
        param($f)
        $parts = @()
        foreach ($instance in (Get-CheckList (Get-CheckValue $f 'value') 'instances')) {
            $name = Get-CheckText -Value (Get-CheckValue $instance 'name') -Max 64
            $parts += ($name + ' (' + (Get-CheckTcpWords (Get-CheckPortKindOf $Facts $name)) + (Get-CheckProbeWords (Get-CheckValue $instance 'probe')) + ')')
        }
        if ($parts.Count -eq 0) { return 'none' }
        return $parts -join '; '
    }
}

function Get-CheckTcpWords {
    param($PortKind)
    $kind = [string](Get-CheckValue $PortKind 'kind')
    $port = Format-CheckNumber (Get-CheckValue $PortKind 'port')
    switch -Exact -CaseSensitive ($kind) {
        'fixed' { return 'TCP ' + $port + ' fixed' }
        'dynamic' { return 'TCP ' + $port + ' dynamic' }
        'per_ip' { return 'TCP on single addresses only' }
        'unread' { return 'TCP not read (' + [string](Get-CheckValue $PortKind 'code') + ')' }
    }
    return 'TCP off'
}

function Get-CheckProbeWords {
    param($Probe)
    $state = [string](Get-CheckValue $Probe 'state')
    if ($state -ceq 'checked') {
        if ([bool](Get-CheckValue $Probe 'abel')) { return ', holds Abel' }
        return ', no Abel'
    }
    if ($state -ceq 'not_checked') { return ', not signed in' }
    return ''
}

function Get-CheckSqlServerFact {
    param($Server)
    $text = [string](Get-CheckValue $Server 'version') + ' ' + [string](Get-CheckValue $Server 'level')
    $update = [string](Get-CheckValue $Server 'update_level')
    if ($update) { $text += ' ' + $update }
    $instance = [string](Get-CheckValue $Server 'instance')
    if (-not $instance) { $instance = 'MSSQLSERVER' }
    $text += ' ' + [string](Get-CheckValue $Server 'edition') + '; instance ' + $instance
    if (Test-CheckOne (Get-CheckValue $Server 'windows_only')) { $text += '; Windows sign-in only' } else { $text += '; Windows and SQL sign-in' }
    if (Test-CheckOne (Get-CheckValue $Server 'is_sysadmin')) {
        $text += '; this account is a SQL Server administrator'
    } else {
        $text += '; this account is not a SQL Server administrator'
    }
    return $text
}

function Get-CheckDatabaseFact {
    param($Facts)
    $server = Get-CheckSqlRead $Facts 'server'
    $owner = Get-CheckSqlRead $Facts 'owner'
    return Get-CheckFactText (Get-CheckSqlRead $Facts 'database') {
        param($d)
        $size = 'size not read'
        $mb = Get-CheckValue $d 'size_mb'
        if ($null -ne $mb) { $size = (Format-CheckNumber $mb) + ' MB' }
        $collation = [string](Get-CheckValue $d 'collation')
        if (Test-CheckRead $server) {
            $serverCollation = [string](Get-CheckValue $server 'collation')
            if ($serverCollation -ceq $collation) { $collation += ' (server the same)' } else { $collation += ' (server ' + $serverCollation + ')' }
        }
        $ownerText = 'owner not read'
        if (Test-CheckOne (Get-CheckValue $d 'owner_is_sa')) {
            $ownerText = 'owner: sa'
        } elseif (Test-CheckRead $owner) {
            if (Test-CheckOne (Get-CheckValue $owner 'has_login')) { $ownerText = 'owner: a known login' } else { $ownerText = 'owner: no matching login' }
        }
        return [string](Get-CheckValue $d 'name') + ', ' + $size + ', ' + [string](Get-CheckValue $d 'state_desc') + ', ' +
            [string](Get-CheckValue $d 'user_access') + ', level ' + (Format-CheckNumber (Get-CheckValue $d 'level')) + ', ' + $collation + '; ' + $ownerText
    }
}

function Test-CheckServiceSid {
    # Windows' own service accounts (local system, local service, network service, per-service SIDs).
    param([string]$Sid)
    if (@('S-1-5-18', 'S-1-5-19', 'S-1-5-20') -ccontains $Sid) { return $true }
    return $Sid.StartsWith('S-1-5-80-', [StringComparison]::Ordinal)
}

function Get-CheckSqlAdminsFact {
    param($Facts)
    $machineSid = Get-CheckMachineSidText $Facts
    return Get-CheckFactText (Get-CheckSqlRead $Facts 'server_groups') {
        param($rows)
        $findings = Get-CheckServerFindings $rows $machineSid
        $members = Get-CheckList $findings 'members'
        $users = 0; $services = 0; $logins = 0; $roles = 0
        $groups = [System.Collections.Generic.List[string]]::new()
        $sa = ''
        foreach ($member in $members) {
            $type = [string](Get-CheckValue $member 'type')
            if ($type -ceq 'U') {
                if (Test-CheckServiceSid ([string](Get-CheckValue $member 'sid'))) { $services++ } else { $users++ }
            } elseif ($type -ceq 'G') {
                $name = [string](Get-CheckValue $member 'name')
                if (-not $name) { $name = 'a Windows group' }
                if (-not $groups.Contains($name)) { $groups.Add($name) }
            } elseif ($type -ceq 'S') {
                if ((Get-CheckWhole (Get-CheckValue $member 'id')) -eq 1) {
                    $sa = 'sa'
                    if ([bool](Get-CheckValue $member 'disabled')) { $sa = 'sa (disabled)' }
                } else {
                    $logins++
                }
            } elseif ($type -ceq 'R') {
                $roles++
            }
        }
        # No person's login name is printed: people are counted, groups are named.
        $names = @()
        if ($users -gt 0) { $names += Format-CheckCount -Count $users -Noun 'Windows user login' }
        if ($services -gt 0) { $names += Format-CheckCount -Count $services -Noun 'Windows service login' }
        $names += @($groups)
        if ($sa) { $names += $sa }
        if ($logins -gt 0) { $names += Format-CheckCount -Count $logins -Noun 'SQL login' }
        if ($roles -gt 0) { $names += Format-CheckCount -Count $roles -Noun 'server role' }
        $text = Format-CheckNumber ([long]$members.Count)
        if ($names.Count -gt 0) { $text += ': ' + ($names -join ', ') }
        $paths = @()
        foreach ($path in (Get-CheckList $findings 'paths')) {
            if ([string]$path -ceq 'own') { $paths += 'its own login' } else { $paths += [string]$path }
        }
        if ($paths.Count -gt 0) { $text += '; this account through ' + ($paths -join ' and ') }
        return $text
    }
}

function Get-CheckTimeFact {
    param($Facts)
    $findings = Get-CheckFindingsValue $Facts
    $zone = 'not read'
    if (Test-CheckRead (Get-CheckValue $Facts 'findings')) {
        $zone = Get-CheckText -Value (Get-CheckValue $findings 'windows_zone') -Max 64
        if (-not $zone) { $zone = 'unknown' }
        $clinic = [string](Get-CheckValue $findings 'zone')
        if ($clinic) { $zone += ' = ' + $clinic } else { $zone += ' (Setup asks)' }
    }
    $offset = Get-CheckClockOffset (Get-CheckValue $Facts 'network')
    $clock = '; clock offset not read'
    if ($null -ne $offset) {
        $seconds = [long]$offset
        if ($seconds -gt 0) {
            $clock = '; clock ' + (Format-CheckNumber $seconds) + ' s behind Kavori'
        } elseif ($seconds -lt 0) {
            $clock = '; clock ' + (Format-CheckNumber (-$seconds)) + ' s ahead of Kavori'
        } else {
            $clock = '; clock matches Kavori'
        }
    }
    return $zone + $clock
}

function Get-CheckNetworkFact {
    param($Facts)
    $route = Get-CheckFactText (Get-CheckValue $Facts 'network') {
        param($n)
        if ([bool](Get-CheckValue $n 'reached')) { return 'release host reached directly (public addresses)' }
        $code = [string](Get-CheckValue $n 'code')
        if ($code -ceq 'private_dns') { return 'release host resolved to a private address (not contacted)' }
        return 'release host not reached (' + $code + ')'
    }
    $apiRead = Get-CheckValue $Facts 'api'
    if (-not (Test-CheckRead $apiRead) -and [string](Get-CheckValue $apiRead 'code') -ceq 'no_api_origin') {
        $api = 'only the release host was tested (no API address in this check)'
    } else {
        $apiHost = Get-CheckApiHost $Facts
        $api = Get-CheckFactText $apiRead {
            param($a)
            if ([bool](Get-CheckValue $a 'reached')) { return 'API ' + $apiHost + ' reached directly' }
            $code = [string](Get-CheckValue $a 'code')
            if ($code -ceq 'private_dns') { return 'API ' + $apiHost + ' resolved to a private address (not contacted)' }
            return 'API ' + $apiHost + ' not reached (' + $code + ')'
        }
    }
    $proxy = Get-CheckFactText (Get-CheckValue $Facts 'proxy') {
        param($p)
        $set = @()
        if ([bool](Get-CheckValue $p 'user')) { $set += 'for this user' }
        if ([bool](Get-CheckValue $p 'winhttp')) { $set += 'for WinHTTP' }
        if ($set.Count -eq 0) { return 'no proxy' }
        return 'proxy set ' + ($set -join ' and ') + ' (the agent uses none)'
    }
    return $route + '; ' + $api + '; ' + $proxy
}

function Get-CheckDiskFact {
    param($Disk)
    # Whole GiB, rounded down: 0.96 GiB free shows 0.
    $gb = [Math]::Floor([double][long](Get-CheckValue $Disk 'free_bytes') / 1073741824)
    return [string](Get-CheckValue $Disk 'drive') + ' ' + (Format-CheckNumber ([long]$gb)) + ' GB free'
}

function Get-CheckSecurityFact {
    param($Security)
    $text = 'Microsoft Defender ' + [string](Get-CheckValue $Security 'defender')
    $products = Get-CheckList $Security 'products'
    if ($products.Count -gt 0) { $text += '; ' + ($products -join ', ') }
    return $text
}

function Get-CheckBitLockerFact {
    param($BitLocker)
    $protection = [string](Get-CheckValue $BitLocker 'protection')
    if ($protection -ceq 'not_installed') { return 'not installed (this Windows has no BitLocker feature)' }
    return [string](Get-CheckValue $BitLocker 'drive') + ' ' + $protection
}

function Get-CheckOdbcFact {
    param($Odbc)
    $drivers = Get-CheckList $Odbc 'drivers'
    if ($drivers.Count -eq 0) { return 'no SQL Server driver' }
    return $drivers -join '; '
}

function Get-CheckBackupFact {
    # msdb's backups alone: Windows Server Backup's runs are a setup fact of their own.
    param($Backup)
    $window = Get-CheckBackupWindow $Backup
    if ($null -eq $window) { return 'no backup in the last 14 nights' }
    $kinds = (Get-CheckList $window 'kinds') -join ' and '
    $start = Format-CheckStartSpan (Get-CheckValue $window 'first') (Get-CheckValue $window 'last')
    if ([bool](Get-CheckValue $window 'regular')) {
        return 'nightly ' + $kinds + (Format-CheckBackupNights $window) + ', starting ' + $start + ', longest ' +
            (Format-CheckNumber (Get-CheckValue $window 'longest')) + ' min' + (Format-CheckBackupAlso $window)
    }
    if ([bool](Get-CheckValue $window 'day')) {
        return 'nightly ' + $kinds + (Format-CheckBackupNights $window) + ', starting ' + $start + ', but a backup starting then ran for about a day'
    }
    if ((Get-CheckList $window 'times').Count -gt 0) {
        return 'nightly at more than one time in the last 14 nights: ' + (Format-CheckBackupTimes $window)
    }
    return 'no regular nightly time in the last 14 nights'
}
