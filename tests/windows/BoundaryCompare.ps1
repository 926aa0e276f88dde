# The comparison of the boundary stage, dot-sourced by Compare-SimBoundary.ps1 and by its own plants
# (BoundaryPlants.ps1): one case's simulated answer against the real one, field by field and type by
# type; a loose field by its format; and the case list against the modules' boundary functions.

# What a loose field's value must look like on both sides, where the value itself cannot agree.
$script:BoundaryFormats = @{
    # The HTTP date form: weekday, day, month name, year, time, GMT, in English.
    'rfc1123' = '^(Mon|Tue|Wed|Thu|Fri|Sat|Sun), [0-9]{2} (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) [0-9]{4} [0-9]{2}:[0-9]{2}:[0-9]{2} GMT\z'
    # A whole non-negative number of bytes.
    'bytes' = '^[0-9]+\z'
    # A time of kind Utc, as the round-trip form prints it.
    'utc-clock' = '^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}\.[0-9]{7}Z\z'
    # A local time: Windows' of kind Local (with its offset), the simulator's Unspecified (none).
    'local-clock' = '^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}\.[0-9]{7}([+-][0-9]{2}:[0-9]{2})?\z'
    'local-kind' = '^(Local|Unspecified)\z'
}

function Set-BoundaryLoose {
    # Keeps a loose field's type and puts its format in place of its value: "value" is the answer
    # itself, "value.date" the answer's field date, "value.kind" a time's kind.
    param($Answer, [string]$Path, [string]$Format)
    if ($Answer['type'] -cne 'answer') { return }
    $node = $Answer['value']
    $key = 'value'
    if ($Path -ceq 'value.kind') {
        $key = 'kind'
    } else {
        foreach ($segment in @($Path.Split('.') | Select-Object -Skip 1)) {
            if (-not $node.Contains('fields') -or -not $node['fields'].Contains($segment)) { return }
            $node = $node['fields'][$segment]
        }
    }
    if (-not $node.Contains($key)) { return }
    $text = [string]$node[$key]
    if ($text -cmatch $script:BoundaryFormats[$Format]) { $node[$key] = "(a $Format value)" }
    else { $node[$key] = "(not $Format`: $text)" }
}

function Get-BoundaryDifferences {
    # Each place where two shapes differ, as "path: real X, simulator Y".
    param($RealShape, $SimShape, [string]$Path = '', [bool]$Unordered = $false)
    $realJson = ConvertTo-Json -InputObject $RealShape -Depth 30 -Compress
    $simJson = ConvertTo-Json -InputObject $SimShape -Depth 30 -Compress
    if ($realJson -ceq $simJson) { return }
    $bothMaps = ($RealShape -is [System.Collections.IDictionary]) -and ($SimShape -is [System.Collections.IDictionary])
    if ($bothMaps) {
        $names = [System.Collections.Generic.List[string]]::new()
        foreach ($k in @($RealShape.Keys) + @($SimShape.Keys)) { if (-not $names.Contains([string]$k)) { $names.Add([string]$k) } }
        $realOrder = (@($RealShape.Keys) -join ',')
        $simOrder = (@($SimShape.Keys) -join ',')
        $found = $false
        foreach ($name in $names) {
            $r = $null; $s = $null
            if ($RealShape.Contains($name)) { $r = $RealShape[$name] } else { $r = '(absent)' }
            if ($SimShape.Contains($name)) { $s = $SimShape[$name] } else { $s = '(absent)' }
            foreach ($d in @(Get-BoundaryDifferences $r $s "$Path/$name" $Unordered)) { $found = $true; $d }
        }
        if (-not $found -and -not $Unordered -and $realOrder -cne $simOrder) { "$Path order: real $realOrder, simulator $simOrder" }
        return
    }
    $bothLists = ($RealShape -is [System.Collections.IList]) -and ($SimShape -is [System.Collections.IList]) -and
        ($RealShape -isnot [string]) -and ($SimShape -isnot [string])
    if ($bothLists -and $RealShape.Count -eq $SimShape.Count) {
        for ($i = 0; $i -lt $RealShape.Count; $i++) { Get-BoundaryDifferences $RealShape[$i] $SimShape[$i] "$Path[$i]" $Unordered }
        return
    }
    "${Path}: real $realJson, simulator $simJson"
}

function ConvertTo-OrderedTree {
    # JSON read back as ordered maps and lists, so both sides compare alike.
    param($Value)
    if ($Value -is [System.Management.Automation.PSCustomObject]) {
        $map = [ordered]@{}
        foreach ($p in $Value.PSObject.Properties) { $map[$p.Name] = ConvertTo-OrderedTree $p.Value }
        return $map
    }
    if ($Value -is [System.Array]) {
        $list = [System.Collections.Generic.List[object]]::new()
        foreach ($item in $Value) { $list.Add((ConvertTo-OrderedTree $item)) }
        return , $list
    }
    return $Value
}

function ConvertFrom-BoundaryJson {
    # Dates stay the text they were written as: PowerShell 7 would make them times of this host.
    param([string]$Json)
    return ConvertTo-OrderedTree (ConvertFrom-Json -InputObject $Json -DateKind String)
}

function Compare-BoundaryCase {
    # One case against the simulator holding the planted data: its differences from the real answer
    # (given as JSON, since the loose fields are written over), none when they agree.
    param([hashtable]$Case, [string]$RealJson, [psmoduleinfo]$Check, [psmoduleinfo]$Managed)
    $simAnswer = Invoke-BoundaryCase $Case $Check $Managed
    if ($Case.ContainsKey('read_back') -and $Case.read_back -ceq 'clipboard') {
        $simAnswer.read_back = ConvertTo-BoundaryShape ((Get-SimState).clipboard)
    }
    $simAnswer = ConvertFrom-BoundaryJson (ConvertTo-Json -InputObject $simAnswer -Depth 30)
    $realAnswer = ConvertFrom-BoundaryJson $RealJson
    if ($Case.ContainsKey('loose')) {
        foreach ($path in @($Case.loose.Keys)) {
            Set-BoundaryLoose $realAnswer $path $Case.loose[$path]
            Set-BoundaryLoose $simAnswer $path $Case.loose[$path]
        }
    }
    return [pscustomobject]@{
        real = $realAnswer
        differences = @(Get-BoundaryDifferences $realAnswer $simAnswer '' ($Case.ContainsKey('unordered') -and $Case.unordered))
    }
}

function Get-BoundaryUncovered {
    # The case list against the boundary functions the modules define: each function with neither a
    # case nor a named reason, and each reason that names no boundary function or one with cases.
    param([string[]]$Functions, [object[]]$Cases, [object[]]$Uncompared)
    $cased = @($Cases | ForEach-Object { [string]$_.function })
    $excused = @($Uncompared | ForEach-Object { [string]$_.function })
    foreach ($name in $Functions) {
        if ($cased -cnotcontains $name -and $excused -cnotcontains $name) { "$name has no case and no reason it is not compared" }
    }
    foreach ($entry in $Uncompared) {
        if ($Functions -cnotcontains $entry.function) { "$($entry.function) has a reason but is no boundary function" }
        elseif ($cased -ccontains $entry.function) { "$($entry.function) has cases and a reason it is not compared" }
        elseif (-not $entry.reason -or -not $entry.instead) { "$($entry.function) names no reason or nothing compared instead" }
    }
}

function Import-BoundarySides {
    # The simulator and both built modules, as the comparison and its plants load them; returns the
    # check module and Setup's module, in that order.
    param([Parameter(Mandatory = $true)][string]$Root)
    Import-Module (Join-Path $Root 'sim/SimProfile.psm1') -DisableNameChecking -Global
    Import-Module (Join-Path $Root 'sim/Sim.psm1') -DisableNameChecking -Global
    Import-Module (Join-Path $Root 'assets/Managed.psm1') -DisableNameChecking -Global
    Import-Module (Join-Path $Root 'assets/Check.psm1') -DisableNameChecking -Global
    return @((Get-Module Check), (Get-Module Managed))
}
