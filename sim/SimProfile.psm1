# Reads a simulated clinic server's profile (JSON) into the answers the simulated boundary gives.
# The format is described in sim/README.md. Times in a profile are the clinic's local wall-clock
# times written "yyyy-MM-dd HH:mm:ss" (or without seconds), a form PowerShell 7's JSON reader leaves
# as text; they are parsed here, in the invariant culture, so both PowerShell versions agree.
Set-StrictMode -Version Latest
$ErrorActionPreference = 'Stop'

function Get-SimField {
    # A field of a profile object, or the default when it is absent.
    param($Object, [string]$Name, $Default = $null)
    if ($null -eq $Object) { return $Default }
    if ($Object -is [System.Collections.IDictionary]) {
        if ($Object.Contains($Name)) { return $Object[$Name] }
        return $Default
    }
    $property = $Object.PSObject.Properties[$Name]
    if ($null -eq $property) { return $Default }
    return $property.Value
}

function Get-SimCanary {
    # Text the samples plant wherever Windows or SQL Server holds free text the check must never print
    # (task names and commands, service paths, event texts): a report, console or clipboard text that
    # holds it has let such text through. Printable ASCII, so no text cleaning can hide a leak.
    return 'KVSIMCANARY7Q'
}

function Get-SimFieldNames {
    param($Object)
    if ($null -eq $Object) { return @() }
    $names = [System.Collections.Generic.List[string]]::new()
    foreach ($property in $Object.PSObject.Properties) { $names.Add($property.Name) }
    return $names.ToArray()
}

function ConvertFrom-SimTime {
    # A profile time: local clinic time as text, parsed exactly; anything else is a profile error.
    param([string]$Text, [string]$Where)
    $formats = [string[]]@('yyyy-MM-dd HH:mm:ss', 'yyyy-MM-dd HH:mm', 'yyyy-MM-dd')
    $parsed = [datetime]::MinValue
    $ok = [datetime]::TryParseExact($Text, $formats, [System.Globalization.CultureInfo]::InvariantCulture,
        [System.Globalization.DateTimeStyles]::None, [ref]$parsed)
    if (-not $ok) { throw "Profile: $Where is not a time of the form yyyy-MM-dd HH:mm:ss: '$Text'" }
    return [datetime]::SpecifyKind($parsed, [System.DateTimeKind]::Unspecified)
}

function ConvertFrom-SimHex {
    param([string]$Text, [string]$Where)
    $hex = $Text -ireplace '^0x', '' -creplace '[\s-]', ''
    if ($hex.Length % 2 -ne 0 -or $hex -cnotmatch '^[0-9A-Fa-f]*$') { throw "Profile: $Where is not hexadecimal bytes: '$Text'" }
    $bytes = [byte[]]::new($hex.Length / 2)
    for ($i = 0; $i -lt $bytes.Length; $i++) {
        $bytes[$i] = [System.Convert]::ToByte($hex.Substring($i * 2, 2), 16)
    }
    return , $bytes
}

function ConvertFrom-SimValue {
    # A value as the platform would hand it over. Integers are 32-bit when they fit (both PowerShell
    # versions then agree), else 64-bit; typed values are one-field objects: {"$date": local time},
    # {"$utc": UTC time}, {"$bytes": hex}, {"$long": n}. Other objects keep their fields, converted.
    param($Value, [string]$Where = 'value')
    if ($null -eq $Value) { return $null }
    if ($Value -is [datetime]) {
        throw "Profile: $Where holds an ISO date that the JSON reader turned into a date; write a date as {`"`$date`": `"yyyy-MM-dd HH:mm:ss`"} and such text in parts: {`"`$join`": [`"2025-03-01`", `"T02:00:00`"]}"
    }
    if ($Value -is [long] -or $Value -is [int]) {
        if ($Value -ge [int]::MinValue -and $Value -le [int]::MaxValue) { return [int]$Value }
        return [long]$Value
    }
    if ($Value -is [decimal]) { return [double]$Value }
    if ($Value -is [System.Array]) {
        $items = [System.Collections.Generic.List[object]]::new()
        foreach ($item in $Value) { $items.Add((ConvertFrom-SimValue $item $Where)) }
        return , $items.ToArray()
    }
    if ($Value -is [System.Management.Automation.PSCustomObject]) {
        $names = @(Get-SimFieldNames $Value)
        if ($names.Count -eq 1 -and $names[0].StartsWith('$')) {
            $inner = $Value.($names[0])
            switch -CaseSensitive ($names[0]) {
                '$date' { return ConvertFrom-SimTime ([string]$inner) $Where }
                '$utc' { return [datetime]::SpecifyKind((ConvertFrom-SimTime ([string]$inner) $Where), [System.DateTimeKind]::Utc) }
                '$bytes' { return , (ConvertFrom-SimHex ([string]$inner) $Where) }
                '$long' { return [long]$inner }
                '$join' { return (@($inner) | ForEach-Object { [string]$_ }) -join '' }
                default { throw "Profile: $Where uses an unknown typed value $($names[0])" }
            }
        }
        $copy = [ordered]@{}
        foreach ($name in $names) { $copy[$name] = ConvertFrom-SimValue $Value.$name "$Where.$name" }
        return [pscustomobject]$copy
    }
    return $Value
}

function ConvertFrom-SimRegistryValue {
    # A registry value: text is a String, a whole number a DWord; otherwise {"Kind": data} with a kind
    # of the registry's own (String, ExpandString, MultiString, DWord, QWord, Binary as hex).
    param($Value, [string]$Where)
    if ($Value -is [string]) { return [pscustomobject]@{ kind = 'String'; value = $Value } }
    if ($Value -is [int] -or $Value -is [long]) { return [pscustomobject]@{ kind = 'DWord'; value = [int]$Value } }
    $names = @(Get-SimFieldNames $Value)
    if ($names.Count -ne 1) { throw "Profile: registry value $Where must be text, a number or {`"Kind`": data}" }
    $kind = $names[0]
    $data = $Value.$kind
    switch -CaseSensitive ($kind) {
        'String' { return [pscustomobject]@{ kind = $kind; value = [string]$data } }
        'ExpandString' { return [pscustomobject]@{ kind = $kind; value = [string]$data } }
        'MultiString' { return [pscustomobject]@{ kind = $kind; value = [string[]]@($data) } }
        'DWord' { return [pscustomobject]@{ kind = $kind; value = [int]$data } }
        'QWord' { return [pscustomobject]@{ kind = $kind; value = [long]$data } }
        'Binary' { return [pscustomobject]@{ kind = $kind; value = (ConvertFrom-SimHex ([string]$data) $Where) } }
    }
    throw "Profile: registry value $Where has an unknown kind '$kind'"
}

function ConvertTo-SimPath {
    # Windows paths compare without regard to case or to the slash used.
    param([string]$Path)
    return $Path.Replace('/', '\').TrimEnd('\').ToUpperInvariant()
}

function Get-SimAncestors {
    param([string]$Path)
    $parts = $Path.Split('\')
    $list = [System.Collections.Generic.List[string]]::new()
    for ($i = 1; $i -lt $parts.Length; $i++) { $list.Add(($parts[0..($i - 1)] -join '\')) }
    return , $list.ToArray()
}

function ConvertTo-SimNamespace {
    param([string]$Namespace)
    return $Namespace.Replace('\', '/').Trim('/').ToLowerInvariant()
}

function Read-SimRegistry {
    param($Section)
    $keys = [System.Collections.Generic.Dictionary[string,object]]::new([StringComparer]::Ordinal)
    foreach ($path in Get-SimFieldNames $Section) {
        $entry = $Section.$path
        $values = [ordered]@{}
        foreach ($name in Get-SimFieldNames (Get-SimField $entry 'values')) {
            $values[$name] = ConvertFrom-SimRegistryValue $entry.values.$name "$path\$name"
        }
        $normal = ConvertTo-SimPath $path
        $keys[$normal] = [pscustomobject]@{
            path = $path.Replace('/', '\').TrimEnd('\')
            values = $values
            sddl = [string](Get-SimField $entry 'sddl' '')
            error = Get-SimField $entry 'error'
            ms = Get-SimField $entry 'ms'
        }
    }
    # A key listed deep down implies its parents, as it does in the registry.
    foreach ($normal in @($keys.Keys)) {
        $original = $keys[$normal].path
        $originalParts = $original.Split('\')
        $i = 0
        foreach ($ancestor in Get-SimAncestors $normal) {
            $i++
            if (-not $keys.ContainsKey($ancestor)) {
                $keys[$ancestor] = [pscustomobject]@{
                    path = ($originalParts[0..($i - 1)] -join '\'); values = [ordered]@{}; sddl = ''; error = $null; ms = $null
                }
            }
        }
    }
    return , $keys
}

function Read-SimFiles {
    param($Section)
    $files = [System.Collections.Generic.Dictionary[string,object]]::new([StringComparer]::Ordinal)
    foreach ($path in Get-SimFieldNames $Section) {
        $entry = $Section.$path
        $folder = [bool](Get-SimField $entry 'folder' $false)
        $text = Get-SimField $entry 'text'
        $json = Get-SimField $entry 'json'
        if ($null -ne $json) { $text = ConvertTo-Json -InputObject $json -Depth 20 -Compress }
        $attributes = [string](Get-SimField $entry 'attributes' '')
        if (-not $attributes) {
            $attributes = 'Archive'
            if ($folder) { $attributes = 'Directory' }
        }
        $files[(ConvertTo-SimPath $path)] = [pscustomobject]@{
            folder = $folder
            text = $text
            version = [string](Get-SimField $entry 'version' '')
            attributes = [System.IO.FileAttributes]$attributes
            error = Get-SimField $entry 'error'
            ms = Get-SimField $entry 'ms'
        }
    }
    foreach ($normal in @($files.Keys)) {
        foreach ($ancestor in Get-SimAncestors $normal) {
            if ($ancestor.EndsWith(':')) { continue }
            if (-not $files.ContainsKey($ancestor)) {
                $files[$ancestor] = [pscustomobject]@{ folder = $true; text = $null; version = ''; attributes = [System.IO.FileAttributes]::Directory; error = $null; ms = $null }
            }
        }
    }
    return , $files
}

function Read-SimCim {
    # "Class" (in root/cimv2) or "namespace:Class": a list of instances, or {"instances", "ms", "error"}.
    param($Section)
    $classes = [System.Collections.Generic.Dictionary[string,object]]::new([StringComparer]::Ordinal)
    $namespaces = [System.Collections.Generic.HashSet[string]]::new([StringComparer]::Ordinal)
    [void]$namespaces.Add('root/cimv2')
    [void]$namespaces.Add('root/microsoft/windows/taskscheduler')
    foreach ($name in Get-SimFieldNames $Section) {
        $namespace = 'root/cimv2'
        $class = $name
        $colon = $name.LastIndexOf(':')
        if ($colon -ge 0) {
            $namespace = ConvertTo-SimNamespace $name.Substring(0, $colon)
            $class = $name.Substring($colon + 1)
        }
        $entry = $Section.$name
        $instances = $entry
        $ms = $null
        $failure = $null
        if ($entry -isnot [System.Array]) {
            $instances = @(Get-SimField $entry 'instances' @())
            $ms = Get-SimField $entry 'ms'
            $failure = Get-SimField $entry 'error'
        }
        [void]$namespaces.Add($namespace)
        $classes["$namespace`:$($class.ToLowerInvariant())"] = [pscustomobject]@{
            class = $class
            instances = @(foreach ($i in @($instances)) { ConvertFrom-SimValue $i "cim $name" })
            ms = $ms
            error = $failure
        }
    }
    return [pscustomobject]@{ classes = $classes; namespaces = $namespaces }
}

function Read-SimEvents {
    param($List, $Zone)
    $events = [System.Collections.Generic.List[object]]::new()
    foreach ($entry in @($List)) {
        if ($null -eq $entry) { continue }
        $utc = $null
        $text = Get-SimField $entry 'time_utc'
        if ($null -ne $text) {
            $utc = [datetime]::SpecifyKind((ConvertFrom-SimTime ([string]$text) 'event time_utc'), [System.DateTimeKind]::Utc)
        } else {
            $local = ConvertFrom-SimTime ([string](Get-SimField $entry 'time')) 'event time'
            $utc = [System.TimeZoneInfo]::ConvertTimeToUtc($local, $Zone)
        }
        $events.Add([pscustomobject]@{
            log = [string](Get-SimField $entry 'log' 'System')
            provider = [string](Get-SimField $entry 'provider' '')
            id = [int](Get-SimField $entry 'id')
            time_utc = $utc
            # The event's text, as Windows holds it; the event boundary gives ids and times only.
            message = [string](Get-SimField $entry 'message' '')
        })
    }
    return , $events.ToArray()
}

function Get-SimFirstRow {
    # The first row a database's answer to a statement gives: its own, else its instance's.
    param($Instance, $Database, [string]$Name)
    $entry = Get-SimField (Get-SimField $Database 'statements') $Name
    if ($null -eq $entry) { $entry = Get-SimField (Get-SimField $Instance 'statements') $Name }
    $rows = @(Get-SimField $entry 'rows' @())
    if ($rows.Count -eq 0) { return $null }
    return $rows[0]
}

function Assert-SimDatabaseLevels {
    # A database cannot sit at a compatibility level above the highest its SQL Server holds: ten times
    # the major version (100 for SQL Server 2008 and 2008 R2, 130 for 2016, 160 for 2022).
    param($Instance)
    $databases = Get-SimField $Instance 'databases'
    # The instance's own answers stand for every database that has none, master among them.
    $places = @([pscustomobject]@{ name = '(every database)'; entry = $null }) +
        @(Get-SimFieldNames $databases | ForEach-Object { [pscustomobject]@{ name = $_; entry = $databases.$_ } })
    foreach ($place in $places) {
        $version = [string](Get-SimField (Get-SimFirstRow $Instance $place.entry 'server') 'product_version')
        $level = Get-SimField (Get-SimFirstRow $Instance $place.entry 'database') 'compatibility_level'
        if ($version -cnotmatch '^([0-9]{1,4})\.' -or $null -eq $level -or $level -isnot [ValueType]) { continue }
        $highest = [int]$Matches[1] * 10
        if ([long]$level -gt $highest) {
            throw "Profile: SQL Server instance '$(Get-SimField $Instance 'name')' answers level $level for the database $($place.name), above $highest, the highest SQL Server $version holds"
        }
    }
}

function Read-SimSql {
    param($Section)
    $instances = [System.Collections.Generic.List[object]]::new()
    foreach ($entry in @(Get-SimField $Section 'instances' @())) {
        if ($null -eq $entry) { continue }
        $signin = [string](Get-SimField $entry 'signin' 'plain')
        if (@('plain', 'trust', 'refused', 'unreachable') -cnotcontains $signin) {
            throw "Profile: SQL Server instance signin must be plain, trust, refused or unreachable: '$signin'"
        }
        Assert-SimDatabaseLevels $entry
        $instances.Add([pscustomobject]@{
            name = [string](Get-SimField $entry 'name')
            port = [int](Get-SimField $entry 'port')
            signin = $signin
            signin_error = Get-SimField $entry 'signin_error'
            connect_ms = Get-SimField $entry 'connect_ms'
            login = Get-SimField $entry 'login'
            databases = Get-SimField $entry 'databases'
            statements = Get-SimField $entry 'statements'
        })
    }
    return , $instances.ToArray()
}

function Merge-SimObject {
    # The profile over its base: objects merge field by field, a null removes the field, and any
    # other value (a list too) replaces the base's.
    param($Base, $Over)
    if ($Base -isnot [System.Management.Automation.PSCustomObject] -or $Over -isnot [System.Management.Automation.PSCustomObject]) { return , $Over }
    $merged = [ordered]@{}
    foreach ($name in Get-SimFieldNames $Base) { $merged[$name] = $Base.$name }
    foreach ($name in Get-SimFieldNames $Over) {
        $value = $Over.$name
        if ($null -eq $value) { $merged.Remove($name); continue }
        if ($merged.Contains($name)) { $value = Merge-SimObject $merged[$name] $value }
        $merged[$name] = $value
    }
    return [pscustomobject]$merged
}

function Read-SimProfileJson {
    # A profile's JSON with the profile it extends (a file of that name beside it) merged under it.
    param([string]$Path, [string[]]$Seen = @())
    $full = [System.IO.Path]::GetFullPath($Path)
    if ($Seen -contains $full) { throw "Profile: $Path extends itself through $(($Seen | ForEach-Object { [System.IO.Path]::GetFileName($_) }) -join ' -> ')" }
    $raw = ConvertFrom-Json -InputObject ([System.IO.File]::ReadAllText($full, [System.Text.Encoding]::UTF8))
    $extends = Get-SimField $raw 'extends'
    if ($null -eq $extends) { return $raw }
    if ($extends -isnot [string] -or $extends -cnotmatch '^[A-Za-z0-9_-]+$') { throw "Profile: $Path extends '$extends', which is not a profile name" }
    $basePath = Join-Path ([System.IO.Path]::GetDirectoryName($full)) "$extends.json"
    if (-not [System.IO.File]::Exists($basePath)) { throw "Profile: $Path extends '$extends', but there is no $basePath" }
    $base = Read-SimProfileJson $basePath ($Seen + $full)
    $merged = Merge-SimObject $base $raw
    $merged.PSObject.Properties.Remove('extends')
    if ($null -eq (Get-SimField $raw 'name')) { $merged.PSObject.Properties.Remove('name') }
    return $merged
}

function Import-SimProfile {
    # Reads one profile file and returns its answers, ready for Enable-SimProfile.
    param([Parameter(Mandatory = $true)][string]$Path)
    $raw = Read-SimProfileJson $Path
    $clock = Get-SimField $raw 'clock'
    $zoneId = [string](Get-SimField $clock 'zone' 'Eastern Standard Time')
    $zone = [System.TimeZoneInfo]::FindSystemTimeZoneById($zoneId)
    $start = ConvertFrom-SimTime ([string](Get-SimField $clock 'start' '2025-03-12 14:00:00')) 'clock.start'
    return [pscustomobject]@{
        name = [string](Get-SimField $raw 'name' ([System.IO.Path]::GetFileNameWithoutExtension($Path)))
        about = [string](Get-SimField $raw 'about' '')
        path = $Path
        zone = $zone
        start_utc = [System.TimeZoneInfo]::ConvertTimeToUtc($start, $zone)
        skew_seconds = [int](Get-SimField $clock 'skew_seconds' 0)
        costs = Get-SimField $raw 'costs'
        host = Get-SimField $raw 'host'
        folders = Get-SimField $raw 'folders'
        environment = Get-SimField $raw 'environment'
        clipboard = [string](Get-SimField $raw 'clipboard' 'accept')
        registry = Read-SimRegistry (Get-SimField $raw 'registry')
        cim = Read-SimCim (Get-SimField $raw 'cim')
        events = Read-SimEvents (Get-SimField $raw 'events' @()) $zone
        event_logs = Get-SimField $raw 'event_logs'
        services = Get-SimField $raw 'services'
        files = Read-SimFiles (Get-SimField $raw 'files')
        disks = Get-SimField $raw 'disks'
        local_users = Get-SimField $raw 'local_users'
        defender = Get-SimField $raw 'defender'
        powershell = Get-SimField $raw 'powershell'
        dns = Get-SimField $raw 'dns'
        http = Get-SimField $raw 'http'
        sql = Read-SimSql (Get-SimField $raw 'sql')
    }
}

Export-ModuleMember -Function Import-SimProfile, Read-SimProfileJson, Get-SimCanary, Get-SimField, Get-SimFieldNames, ConvertFrom-SimValue, ConvertFrom-SimTime, ConvertTo-SimPath, ConvertTo-SimNamespace
