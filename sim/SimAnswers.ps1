# The simulated server's answer for each boundary function, by name. Each takes the arguments the
# engine passed (a map by parameter name) and answers from the enabled profile, advancing the run
# clock by the answer's cost. Dot-sourced by Sim.psm1.

# Functions outside the boundary files that read a clock, replaced with the boundary.
$script:ClockFunctions = @{ Check = @('New-CheckRunClock'); Managed = @() }

function Get-SimRegistryEntry {
    # A key of the profile's registry by a path written "HKLM:\X", "HKLM\X" or, under HKLM, "X".
    param([string]$Path)
    $normal = ConvertTo-SimPath ($Path -replace '^(HKLM|HKCU):', '$1')
    if ($normal -notmatch '^(HKLM|HKCU)(\\|$)') { $normal = 'HKLM\' + $normal }
    $entry = $null
    if ($script:Sim.profile.registry.ContainsKey($normal)) { $entry = $script:Sim.profile.registry[$normal] }
    Add-SimTime 'registry' $entry
    if ($null -eq $entry) { return $null }
    Assert-SimNoError $entry
    return $entry
}

function Join-SimHivePath {
    param($Arguments)
    if ($Arguments.Hive) { return $Arguments.Hive + '\' + $Arguments.Path }
    return $Arguments.Path
}

function Get-SimSubkeyNames {
    param([string]$Path)
    $prefix = (ConvertTo-SimPath $Path) + '\'
    $names = New-Object System.Collections.Generic.List[string]
    foreach ($entry in $script:Sim.profile.registry.Values) {
        $normal = ConvertTo-SimPath $entry.path
        if ($normal.StartsWith($prefix, [StringComparison]::Ordinal) -and $normal.Substring($prefix.Length).IndexOf('\') -lt 0) {
            $names.Add($entry.path.Substring($prefix.Length))
        }
    }
    return $names.ToArray()
}

function New-SimRegistryRecord {
    param($Entry)
    $values = [ordered]@{}
    foreach ($name in $Entry.values.Keys) {
        $values[$name] = [pscustomobject]@{ kind = $Entry.values[$name].kind; value = $Entry.values[$name].value }
    }
    return [pscustomobject]@{ values = $values; subkeys = @(Get-SimSubkeyNames $Entry.path) }
}

function New-SimRegistryKeyObject {
    # A stand-in for a registry key object opened read-only: the members Setup's readers use.
    param($Entry)
    $key = [pscustomobject]@{ Name = $Entry.path; Entry = $Entry }
    $key | Add-Member -MemberType ScriptMethod -Name OpenSubKey -Value {
        param([string]$Name, $Writable = $false)
        if ($Writable) { throw (New-Object System.UnauthorizedAccessException 'The simulated registry is read-only.') }
        $child = Get-SimRegistryEntry ($this.Entry.path + '\' + $Name)
        if ($null -eq $child) { return $null }
        return New-SimRegistryKeyObject $child
    }
    $key | Add-Member -MemberType ScriptMethod -Name GetValueNames -Value { return [string[]]@($this.Entry.values.Keys) }
    $key | Add-Member -MemberType ScriptMethod -Name GetSubKeyNames -Value { return [string[]]@(Get-SimSubkeyNames $this.Entry.path) }
    $key | Add-Member -MemberType ScriptMethod -Name GetValue -Value {
        param([string]$Name, $Default = $null, $Options = $null)
        if (-not $this.Entry.values.Contains($Name)) { return $Default }
        return $this.Entry.values[$Name].value
    }
    $key | Add-Member -MemberType ScriptMethod -Name GetValueKind -Value {
        param([string]$Name)
        if (-not $this.Entry.values.Contains($Name)) { throw (New-Object System.IO.IOException 'The specified registry value does not exist.') }
        return [Microsoft.Win32.RegistryValueKind]$this.Entry.values[$Name].kind
    }
    $key | Add-Member -MemberType ScriptMethod -Name GetAccessControl -Value {
        $security = [pscustomobject]@{ Sddl = $this.Entry.sddl }
        $security | Add-Member -MemberType ScriptMethod -Name GetSecurityDescriptorSddlForm -Value { param($Sections) return $this.Sddl }
        return $security
    }
    $key | Add-Member -MemberType ScriptMethod -Name Close -Value { }
    $key | Add-Member -MemberType ScriptMethod -Name Dispose -Value { }
    return $key
}

function Get-SimFileEntry {
    # A file or folder of the profile. Paths inside the package folder are the real package's files.
    param([string]$Path)
    $root = $script:Sim.package_root
    if ($root) {
        $normalRoot = ConvertTo-SimPath $root
        $normal = ConvertTo-SimPath $Path
        if ($normal -ceq $normalRoot -or $normal.StartsWith($normalRoot + '\', [StringComparison]::Ordinal)) {
            Add-SimTime 'file' $null
            $real = $Path.Replace('\', [System.IO.Path]::DirectorySeparatorChar)
            if ([System.IO.Directory]::Exists($real)) {
                return [pscustomobject]@{ folder = $true; text = $null; version = ''; attributes = [System.IO.FileAttributes]::Directory; error = $null; ms = $null }
            }
            if ([System.IO.File]::Exists($real)) {
                return [pscustomobject]@{ folder = $false; text = [System.IO.File]::ReadAllText($real, [System.Text.Encoding]::UTF8); version = ''; attributes = [System.IO.FileAttributes]::Archive; error = $null; ms = $null }
            }
            return $null
        }
    }
    $files = $script:Sim.profile.files
    $key = ConvertTo-SimPath $Path
    $entry = $null
    if ($files.ContainsKey($key)) { $entry = $files[$key] }
    Add-SimTime 'file' $entry
    if ($null -eq $entry) { return $null }
    Assert-SimNoError $entry
    return $entry
}

function Test-SimCimCondition {
    # One condition of a WQL filter: Property = 'text' | number | TRUE | FALSE, or <> for not equal.
    param($Instance, [string]$Condition)
    if ($Condition -notmatch "^\s*(\w+)\s*(=|<>|!=)\s*(?:'((?:[^'\\]|\\.)*)'|(-?\d+)|(TRUE|FALSE))\s*$") {
        throw (New-SimMissing "The simulated CIM cannot evaluate the filter condition: $Condition")
    }
    $property = $Matches[1]
    $equal = $Matches[2] -ceq '='
    $actual = Get-SimField $Instance $property
    $same = $false
    if ($null -ne $Matches[3]) {
        $wanted = $Matches[3] -replace '\\(.)', '$1'
        $same = ($null -ne $actual) -and ([string]$actual -ieq $wanted)
    } elseif ($null -ne $Matches[4]) {
        $same = ($null -ne $actual) -and ([long]$actual -eq [long]$Matches[4])
    } else {
        $same = ($null -ne $actual) -and ([bool]$actual -eq ($Matches[5] -ieq 'TRUE'))
    }
    if ($equal) { return $same }
    return -not $same
}

function Select-SimCimInstances {
    param($Instances, [string]$Filter, [string[]]$Property, [string]$ClassName, [string]$Namespace)
    $selected = New-Object System.Collections.Generic.List[object]
    foreach ($instance in @($Instances)) {
        $keep = $true
        if ($Filter) {
            $keep = $false
            foreach ($alternative in [regex]::Split($Filter, '\s+OR\s+', 'IgnoreCase')) {
                $all = $true
                foreach ($condition in [regex]::Split($alternative, '\s+AND\s+', 'IgnoreCase')) {
                    if (-not (Test-SimCimCondition $instance $condition)) { $all = $false }
                }
                if ($all) { $keep = $true }
            }
        }
        if (-not $keep) { continue }
        $copy = [ordered]@{}
        foreach ($name in Get-SimFieldNames $instance) {
            if ($name -ceq '$class') { continue }
            if ($Property.Count -gt 0 -and $Property -inotcontains $name) { continue }
            $copy[$name] = $instance.$name
        }
        $selected.Add((New-SimCimInstance $copy $ClassName $Namespace))
    }
    return $selected.ToArray()
}

function New-SimCimInstance {
    # An instance as CIM gives it: its properties and its class; embedded instances (a task's triggers)
    # name their class with "$class".
    param($Properties, [string]$ClassName, [string]$Namespace)
    $copy = [ordered]@{}
    foreach ($name in @($Properties.Keys)) {
        $value = $Properties[$name]
        if ($value -is [System.Management.Automation.PSCustomObject] -and $null -ne (Get-SimField $value '$class')) {
            $value = New-SimEmbeddedInstance $value $Namespace
        } elseif ($value -is [System.Array]) {
            $items = New-Object System.Collections.Generic.List[object]
            foreach ($item in $value) {
                if ($item -is [System.Management.Automation.PSCustomObject] -and $null -ne (Get-SimField $item '$class')) {
                    $items.Add((New-SimEmbeddedInstance $item $Namespace))
                } else { $items.Add($item) }
            }
            $value = $items.ToArray()
        }
        $copy[$name] = $value
    }
    $copy.CimClass = [pscustomobject]@{ CimClassName = $ClassName; Namespace = $Namespace }
    $instance = [pscustomobject]$copy
    $instance.PSObject.TypeNames.Insert(0, "Microsoft.Management.Infrastructure.CimInstance#$Namespace/$ClassName")
    return $instance
}

function New-SimEmbeddedInstance {
    param($Value, [string]$Namespace)
    $properties = [ordered]@{}
    foreach ($name in Get-SimFieldNames $Value) {
        if ($name -cne '$class') { $properties[$name] = $Value.$name }
    }
    return New-SimCimInstance $properties ([string]$Value.'$class') $Namespace
}

function Get-SimCimClass {
    param([string]$ClassName, [string]$Namespace)
    $cim = $script:Sim.profile.cim
    $namespaceKey = ConvertTo-SimNamespace $Namespace
    if (-not $cim.namespaces.Contains($namespaceKey)) { throw (New-Object KavoriSim.CimException ([KavoriSim.NativeErrorCode]::InvalidNamespace)) }
    $key = "$namespaceKey`:$($ClassName.ToLowerInvariant())"
    if ($cim.classes.ContainsKey($key)) { return $cim.classes[$key] }
    # The service control manager's services are also CIM's Win32_Service, unless the profile lists them.
    if ($namespaceKey -ceq 'root/cimv2' -and $ClassName -ieq 'Win32_Service') {
        $instances = @(foreach ($name in Get-SimFieldNames $script:Sim.profile.services) {
            $service = $script:Sim.profile.services.$name
            # Windows' CIM gives every property it holds, a service's path and description too.
            [pscustomobject]@{
                Name = $name
                State = [string](Get-SimField $service 'status' 'Running')
                StartMode = [string](Get-SimField $service 'start_type' 'Automatic')
                PathName = Get-SimField $service 'path'
                Description = Get-SimField $service 'description'
            }
        })
        return [pscustomobject]@{ class = 'Win32_Service'; instances = $instances; ms = $null; error = $null }
    }
    throw (New-Object KavoriSim.CimException ([KavoriSim.NativeErrorCode]::InvalidClass))
}

function Get-SimService {
    param([string]$Name)
    $service = Get-SimField $script:Sim.profile.services $Name
    if ($null -eq $service) {
        # Service names ignore case, as the service control manager does.
        foreach ($candidate in Get-SimFieldNames $script:Sim.profile.services) {
            if ($candidate -ieq $Name) { $service = $script:Sim.profile.services.$candidate; $Name = $candidate }
        }
    }
    Add-SimTime 'service' $service
    if ($null -eq $service) { return $null }
    Assert-SimNoError $service
    return [pscustomobject]@{
        name = $Name
        status = [string](Get-SimField $service 'status' 'Running')
        start_type = [string](Get-SimField $service 'start_type' 'Automatic')
    }
}

function Get-SimInstanceByPort {
    param([int]$Port)
    foreach ($instance in $script:Sim.profile.sql) {
        if ($instance.port -eq $Port) { return $instance }
    }
    return $null
}

function Get-SimDatabase {
    # A database of an instance by name, letter case ignored; master is always there.
    param($Instance, [string]$Name)
    foreach ($candidate in Get-SimFieldNames $Instance.databases) {
        if ($candidate -ieq $Name) { return [pscustomobject]@{ name = $candidate; entry = $Instance.databases.$candidate } }
    }
    if ($Name -ieq 'master') { return [pscustomobject]@{ name = 'master'; entry = $null } }
    return $null
}

function Open-SimConnection {
    # A sign-in as the profile's instance allows it: "plain" works with or without the certificate
    # exception, "trust" only with it, "refused" and "unreachable" never.
    param([string]$Server, [int]$Port, [string]$Database, [bool]$Trust)
    $instance = Get-SimInstanceByPort $Port
    if ($Server -ine 'localhost' -or $null -eq $instance) {
        [KavoriSim.Clock]::Advance(1000)
        throw (New-Object KavoriSim.SqlException 10061)
    }
    $cost = [pscustomobject]@{ ms = $instance.connect_ms }
    switch -CaseSensitive ($instance.signin) {
        'unreachable' {
            [KavoriSim.Clock]::Advance(5000)
            throw (New-SimError (Get-SimField $instance 'signin_error' ([pscustomobject]@{ sql = -2 })))
        }
        'refused' {
            Add-SimTime 'sql_open' $cost
            throw (New-SimError (Get-SimField $instance 'signin_error' ([pscustomobject]@{ sql = 18456 })))
        }
        'trust' {
            Add-SimTime 'sql_open' $cost
            # An untrusted certificate: the client refuses the server's certificate chain.
            if (-not $Trust) { throw (New-SimError (Get-SimField $instance 'signin_error' ([pscustomobject]@{ sql = -2146893019 }))) }
        }
        default { Add-SimTime 'sql_open' $cost }
    }
    # Not $database: PowerShell's names ignore case, so that would overwrite the [string] parameter.
    $found = Get-SimDatabase $instance $Database
    if ($null -eq $found) { throw (New-Object KavoriSim.SqlException 4060) }
    $connection = [pscustomobject]@{
        PSTypeName = 'KavoriSim.SqlConnection'
        instance = $instance
        database = $found
        trust = $Trust
        State = 'Open'
    }
    $script:Sim.connections.Add($connection)
    return $connection
}

function Resolve-SimStatementName {
    # Which fixed statement a text is: the name a test passes directly, else the check's own statement
    # set when the check module builds one, else the column statement by the catalog view it reads.
    param([string]$Text, $Instance, $Database)
    $trimmed = $Text.Trim()
    if ($trimmed -match '^[a-z_]+$') { return $trimmed }
    $check = $script:Sim.check
    $set = & $check { if (Get-Command -Name Get-CheckSql -CommandType Function -ErrorAction SilentlyContinue) { Get-CheckSql } }
    if ($null -ne $set) {
        foreach ($name in @($set.Keys)) {
            if ([string]$set[$name] -ceq $Text) { return [string]$name }
        }
    }
    if ($Text -match 'sys\.columns') { return 'columns' }
    return ''
}

function Get-SimStatement {
    param($Connection, [string]$Text)
    $instance = $Connection.instance
    $name = Resolve-SimStatementName $Text $instance $Connection.database
    $entry = $null
    if ($name) {
        $entry = Get-SimField (Get-SimField $Connection.database.entry 'statements') $name
        if ($null -eq $entry) { $entry = Get-SimField $instance.statements $name }
    }
    if ($null -eq $entry) {
        $shown = $Text
        if ($shown.Length -gt 60) { $shown = $shown.Substring(0, 60) }
        throw (New-SimMissing "The simulated SQL Server '$($instance.name)' has no answer in '$($Connection.database.name)' for the statement '$name' ($shown).")
    }
    return $entry
}

function Get-SimRows {
    param($Entry, [int]$Limit)
    $rows = New-Object System.Collections.Generic.List[object]
    $source = @(Get-SimField $Entry 'rows' @())
    $repeat = [int](Get-SimField $Entry 'repeat' 1)
    for ($r = 0; $r -lt $repeat -and $rows.Count -lt $Limit; $r++) {
        foreach ($row in $source) {
            if ($rows.Count -ge $Limit) { break }
            $record = [ordered]@{}
            foreach ($column in Get-SimFieldNames $row) { $record[$column] = ConvertFrom-SimValue $row.$column "row.$column" }
            $rows.Add([pscustomobject]$record)
        }
    }
    return $rows.ToArray()
}

function Get-SimColumnRows {
    # The column statement answered from its own text: one row per requirement it lists, every object
    # visible, every column visible except those the profile names as missing ("schema.object.column").
    param($Entry, [string]$Statement)
    $missing = @(Get-SimField $Entry 'missing' @())
    $pattern = "\(\s*(\d+)\s*,\s*N'((?:[^']|'')*)'\s*,\s*N'((?:[^']|'')*)'\s*,\s*N'((?:[^']|'')*)'\s*\)"
    foreach ($match in [regex]::Matches($Statement, $pattern)) {
        $name = $match.Groups[2].Value + '.' + $match.Groups[3].Value + '.' + $match.Groups[4].Value
        $visible = 1
        if ($missing -icontains $name) { $visible = 0 }
        [pscustomobject][ordered]@{ ordinal = [int]$match.Groups[1].Value; object_visible = 1; column_visible = $visible }
    }
}

function Get-SimProbeRow {
    # Setup's probe statement, answered from the login's rights and the instance's databases.
    param($Instance, [string]$Statement)
    $login = $Instance.login
    $wanted = 'Abel'
    if ($Statement -match "DB_ID\(N'((?:[^']|'')*)'\)") { $wanted = $Matches[1].Replace("''", "'") }
    $database = Get-SimDatabase $Instance $wanted
    $visible = $null -ne $database -and [bool](Get-SimField $database.entry 'visible' $true)
    $abelId = $null
    if ($visible) { $abelId = 5 }
    return [pscustomobject][ordered]@{
        abel_id = $abelId
        is_sysadmin = [int](Get-SimField $login 'is_sysadmin' 0)
        can_create_login = [int](Get-SimField $login 'can_create_login' 0)
        can_list_databases = [int](Get-SimField $login 'can_list_databases' 1)
    }
}

$script:Answers = @{
    # --- the check module
    'Get-CheckRegistryKey' = @{ list = $false; run = {
        param($a)
        $entry = Get-SimRegistryEntry (Join-SimHivePath $a)
        if ($null -eq $entry) { return $null }
        return New-SimRegistryRecord $entry
    } }
    'Get-CheckRegistryValue' = @{ list = $false; run = {
        param($a)
        $entry = Get-SimRegistryEntry (Join-SimHivePath $a)
        if ($null -eq $entry -or -not $entry.values.Contains($a.Name)) { return $null }
        $value = $entry.values[$a.Name]
        return [pscustomobject]@{ kind = $value.kind; value = $value.value }
    } }
    'Get-CheckCimInstances' = @{ list = $true; run = {
        param($a)
        $class = $null
        try {
            $class = Get-SimCimClass $a.ClassName $a.Namespace
        } finally {
            Add-SimTime 'cim' $class
        }
        Assert-SimNoError $class
        return Select-SimCimInstances $class.instances $a.Filter @($a.Property) $class.class (ConvertTo-SimNamespace $a.Namespace)
    } }
    'Get-CheckEvents' = @{ list = $true; run = {
        param($a)
        $serverProfile = $script:Sim.profile
        $logEntry = Get-SimField $serverProfile.event_logs $a.LogName
        Add-SimTime 'events' $logEntry
        Assert-SimNoError $logEntry
        $known = @('System', 'Application') + @(Get-SimFieldNames $serverProfile.event_logs) + @($serverProfile.events | ForEach-Object { $_.log })
        if ($known -inotcontains $a.LogName) { throw (New-Object System.Exception "There is not an event log on the localhost computer that matches `"$($a.LogName)`".") }
        $since = $null
        if ($null -ne $a.Since) {
            $since = [datetime]$a.Since
            if ($since.Kind -ne [System.DateTimeKind]::Utc) {
                $since = [System.TimeZoneInfo]::ConvertTimeToUtc([datetime]::SpecifyKind($since, [System.DateTimeKind]::Unspecified), $serverProfile.zone)
            }
        }
        $matching = @($serverProfile.events | Where-Object {
            $_.log -ieq $a.LogName -and
            (-not $a.ProviderName -or $_.provider -ieq $a.ProviderName) -and
            (@($a.Id).Count -eq 0 -or @($a.Id) -contains $_.id) -and
            ($null -eq $since -or $_.time_utc -ge $since)
        } | Sort-Object -Property time_utc -Descending)
        return @($matching | Select-Object -First $a.MaxEvents | ForEach-Object { [pscustomobject]@{ id = $_.id; time_utc = $_.time_utc } })
    } }
    'Get-CheckService' = @{ list = $false; run = { param($a) return Get-SimService $a.Name } }
    'Test-CheckFile' = @{ list = $false; run = {
        param($a)
        $entry = Get-SimFileEntry $a.Path
        return ($null -ne $entry -and -not $entry.folder)
    } }
    'Read-CheckFileText' = @{ list = $false; run = {
        param($a)
        $entry = Get-SimFileEntry $a.Path
        if ($null -eq $entry -or $entry.folder) { throw (New-Object System.IO.FileNotFoundException "Could not find file '$($a.Path)'.") }
        if ($null -eq $entry.text) { throw (New-SimMissing "The simulated file '$($a.Path)' has no text.") }
        return [string]$entry.text
    } }
    'Get-CheckFileVersion' = @{ list = $false; run = {
        param($a)
        $entry = Get-SimFileEntry $a.Path
        if ($null -eq $entry -or $entry.folder) { throw (New-Object System.IO.FileNotFoundException "Could not find file '$($a.Path)'.") }
        $parts = @(([string]$entry.version).Split('.') | ForEach-Object { [int]$_ }) + @(0, 0, 0, 0)
        return [pscustomobject]@{ major = $parts[0]; minor = $parts[1]; build = $parts[2]; private = $parts[3] }
    } }
    'Get-CheckFreeBytes' = @{ list = $false; run = {
        param($a)
        Add-SimTime 'file' $null
        $root = ([string]$a.Root).TrimEnd('\', '/').ToUpperInvariant()
        foreach ($name in Get-SimFieldNames $script:Sim.profile.disks) {
            if ($name.TrimEnd('\', '/').ToUpperInvariant() -ceq $root) {
                $disk = $script:Sim.profile.disks.$name
                Assert-SimNoError $disk
                return [long](ConvertFrom-SimValue (Get-SimField $disk 'free_bytes') 'disks.free_bytes')
            }
        }
        throw (New-Object System.IO.DriveNotFoundException "Could not find the drive '$($a.Root)'.")
    } }
    'Get-CheckLocalUserSids' = @{ list = $true; run = {
        param($a)
        $users = $script:Sim.profile.local_users
        Add-SimTime 'accounts' $users
        if ($users -isnot [System.Array]) {
            Assert-SimNoError $users
            $users = @(Get-SimField $users 'sids' @())
        }
        return [string[]]@($users)
    } }
    'Get-CheckDefenderStatus' = @{ list = $false; run = {
        param($a)
        $defender = $script:Sim.profile.defender
        Add-SimTime 'defender' $defender
        if ($null -eq $defender) { throw (New-Object System.Management.Automation.CommandNotFoundException 'Get-MpComputerStatus') }
        Assert-SimNoError $defender
        return [pscustomobject]@{
            am_service_enabled = [bool](Get-SimField $defender 'am_service_enabled' $true)
            real_time_enabled = [bool](Get-SimField $defender 'real_time_enabled' $true)
        }
    } }
    'Get-CheckExecutionPolicies' = @{ list = $true; run = {
        param($a)
        Add-SimTime 'policy' $null
        $listed = Get-SimField $script:Sim.profile.powershell 'execution_policies'
        if ($null -eq $listed) {
            $listed = @('MachinePolicy', 'UserPolicy', 'Process', 'CurrentUser') | ForEach-Object { [pscustomobject]@{ scope = $_; policy = 'Undefined' } }
            $listed = @($listed) + @([pscustomobject]@{ scope = 'LocalMachine'; policy = 'RemoteSigned' })
        }
        return @($listed | ForEach-Object { [pscustomobject]@{ scope = [string]$_.scope; policy = [string]$_.policy } })
    } }
    'Get-CheckPowerShellVersion' = @{ list = $false; run = {
        param($a)
        return [string](Get-SimField $script:Sim.profile.powershell 'version' '5.1.17763.6414')
    } }
    'Get-CheckHostAddresses' = @{ list = $true; run = {
        param($a)
        $entry = Get-SimField $script:Sim.profile.dns $a.Name
        Add-SimTime 'dns' $entry
        if ($null -eq $entry) { throw (New-Object System.Net.Sockets.SocketException 11001) }
        if ($entry -isnot [System.Array]) {
            Assert-SimNoError $entry
            $entry = @(Get-SimField $entry 'addresses' @())
        }
        return @($entry | ForEach-Object { [System.Net.IPAddress]::Parse([string]$_) })
    } }
    'Send-CheckHeadRequest' = @{ list = $false; run = {
        param($a)
        $origin = ([uri]$a.Uri).GetLeftPart([System.UriPartial]::Authority)
        $entry = $null
        foreach ($name in Get-SimFieldNames $script:Sim.profile.http) {
            if ($name.TrimEnd('/') -ieq $origin) { $entry = $script:Sim.profile.http.$name }
        }
        if ($null -eq $entry) { throw (New-SimMissing "The simulated network has no answer for $origin.") }
        Add-SimTime 'http' $entry
        Assert-SimNoError $entry
        $failure = [string](Get-SimField $entry 'failure' '')
        if ($failure) { return [pscustomobject]@{ answered = $false; failure = $failure; status = 0; date = '' } }
        $date = [string](Get-SimField $entry 'date' 'server')
        if ($date -ceq 'server') {
            # The true time: this computer's clock corrected by how far it is off.
            $trueTime = (Get-SimUtcNow).AddSeconds(-$script:Sim.profile.skew_seconds)
            $date = $trueTime.ToString('r', [System.Globalization.CultureInfo]::InvariantCulture)
        } elseif ($date -ceq 'none') {
            $date = ''
        }
        return [pscustomobject]@{ answered = $true; failure = ''; status = [int](Get-SimField $entry 'status' 200); date = $date }
    } }
    'Invoke-CheckQuery' = @{ list = $true; run = {
        param($a)
        $connection = $a.Connection
        if ($null -eq $connection -or $connection.State -cne 'Open') { throw (New-Object System.InvalidOperationException 'The connection is not open.') }
        $entry = Get-SimStatement $connection $a.Statement
        Add-SimTime 'sql_query' $entry
        Assert-SimNoError $entry
        if ([string](Get-SimField $entry 'generate' '') -ceq 'columns') { return Get-SimColumnRows $entry $a.Statement }
        return Get-SimRows $entry (2000 + 1)
    } }
    'Close-CheckConnection' = @{ list = $false; run = {
        param($a)
        if ($null -ne $a.Connection) { $a.Connection.State = 'Closed' }
    } }
    'Get-CheckTimeZone' = @{ list = $false; run = { param($a) return $script:Sim.profile.zone } }
    'Get-CheckUtcNow' = @{ list = $false; run = { param($a) return Get-SimUtcNow } }
    'Get-CheckLocalNow' = @{ list = $false; run = {
        param($a)
        return [System.TimeZoneInfo]::ConvertTimeFromUtc((Get-SimUtcNow), $script:Sim.profile.zone)
    } }
    'Get-CheckDesktopFolder' = @{ list = $false; run = {
        param($a)
        if ($script:Sim.desktop) { return $script:Sim.desktop }
        return [string](Get-SimField $script:Sim.profile.folders 'Desktop' '')
    } }
    'Set-CheckClipboardText' = @{ list = $false; run = {
        param($a)
        if ($script:Sim.profile.clipboard -ceq 'refuse') { throw (New-Object System.Runtime.InteropServices.ExternalException 'The clipboard refused the text.') }
        $script:Sim.clipboard = [string]$a.Text
    } }
    'Get-CheckProgramFilesFolder' = @{ list = $false; run = { param($a) return [string](Get-SimField $script:Sim.profile.folders 'ProgramFiles' 'C:\Program Files') } }
    'Get-CheckProgramDataFolder' = @{ list = $false; run = { param($a) return [string](Get-SimField $script:Sim.profile.folders 'ProgramData' 'C:\ProgramData') } }
    'New-CheckRunClock' = @{ list = $false; run = { param($a) return New-Object KavoriSim.Stopwatch } }

    # --- Setup's managed module
    'Open-WritebackRegistryView' = @{ list = $false; run = {
        param($a)
        Add-SimTime 'registry' $null
        return New-SimRegistryKeyObject ([pscustomobject]@{ path = 'HKLM'; values = [ordered]@{}; sddl = ''; error = $null; ms = $null })
    } }
    'Get-FreshRegistryKey' = @{ list = $false; run = {
        param($a)
        $entry = Get-SimRegistryEntry ('HKLM\' + $a.Path)
        if ($null -eq $entry) { return $null }
        return New-SimRegistryRecord $entry
    } }
    'Get-FreshPathAttributes' = @{ list = $false; run = {
        param($a)
        $entry = Get-SimFileEntry $a.Path
        if ($null -eq $entry) { return $null }
        return $entry.attributes
    } }
    'Read-FreshFileText' = @{ list = $false; run = {
        param($a)
        $entry = Get-SimFileEntry $a.Path
        if ($null -eq $entry -or $entry.folder) { throw (New-Object System.IO.FileNotFoundException "Could not find file '$($a.Path)'.") }
        return [string]$entry.text
    } }
    'Get-RepairServiceState' = @{ list = $false; run = {
        param($a)
        $service = Get-SimService $a.Name
        if ($null -eq $service) { return 'missing' }
        return $service.status
    } }
    'Test-FreshScheduledTask' = @{ list = $false; run = {
        param($a)
        $class = $null
        try {
            $class = Get-SimCimClass 'MSFT_ScheduledTask' 'Root/Microsoft/Windows/TaskScheduler'
        } finally {
            Add-SimTime 'cim' $class
        }
        Assert-SimNoError $class
        return (@($class.instances | Where-Object { [string](Get-SimField $_ 'TaskName') -ieq $a.Name }).Count -gt 0)
    } }
    'Get-WindowsTimeZone' = @{ list = $false; run = {
        param($a)
        Add-SimTime 'zone' $null
        return [System.TimeZoneInfo]::FindSystemTimeZoneById($a.Id)
    } }
    'Open-ProvisionConnection' = @{ list = $false; run = {
        param($a)
        return Open-SimConnection $a.Server $a.Port $a.Database $a.TrustServerCertificate
    } }
    'Invoke-FreshProbeQuery' = @{ list = $false; run = {
        param($a)
        $connection = Open-SimConnection 'localhost' $a.Port $a.Database $a.Trust
        try {
            Add-SimTime 'probe' $null
            if ($connection.database.name -ieq 'master') { return Get-SimProbeRow $connection.instance $a.Statement }
            # Asked in the database itself: whether this sign-in is its owner (dbo).
            return [pscustomobject]@{ is_dbo = [int](Get-SimField $connection.database.entry 'is_dbo' 0) }
        } finally {
            $connection.State = 'Closed'
        }
    } }
    'New-ProvisionConnectionString' = @{ list = $false; run = {
        param($a)
        # The same keys the client's builder writes; the simulated client reads none of them.
        return 'Data Source=tcp:' + $a.Server + ',' + $a.Port + ';Initial Catalog=' + $a.DatabaseName +
            ';Integrated Security=True;Encrypt=True;TrustServerCertificate=' + $a.TrustServerCertificate + ';Connect Timeout=5;Pooling=False'
    } }
    'Get-FreshUtcNow' = @{ list = $false; run = { param($a) return Get-SimUtcNow } }
    'Get-FreshIdentityName' = @{ list = $false; run = { param($a) return [string](Get-SimField $script:Sim.profile.host 'user' 'CLINIC\Administrator') } }
    'Test-FreshAdministratorRole' = @{ list = $false; run = { param($a) return [bool](Get-SimField $script:Sim.profile.host 'administrator' $true) } }
    'Test-FreshProcess64Bit' = @{ list = $false; run = { param($a) return [bool](Get-SimField $script:Sim.profile.host 'process_64bit' $true) } }
    'Get-FreshProgramFilesFolder' = @{ list = $false; run = { param($a) return [string](Get-SimField $script:Sim.profile.folders 'ProgramFiles' 'C:\Program Files') } }
    'Get-FreshProgramDataFolder' = @{ list = $false; run = { param($a) return [string](Get-SimField $script:Sim.profile.folders 'ProgramData' 'C:\ProgramData') } }
}

function Get-SimAnswerNames {
    # The boundary functions the simulation can answer.
    return [string[]]@($script:Answers.Keys)
}
