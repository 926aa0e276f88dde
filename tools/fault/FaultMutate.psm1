# Clinics for the soak: a sample profile changed at random in one to four places (values removed,
# changed to the wrong type, to empty, to extreme sizes and times, to non-ASCII and control
# characters, SQL Server instances added or dropped, answer costs raised). The same seed gives the
# same clinic.
Set-StrictMode -Version Latest
$ErrorActionPreference = 'Stop'

function Get-FaultPlaces {
    # Every place in a profile a mutation can change: the object or list that holds it and the field
    # name or index, leaving out what the simulator ignores (the expectations, the name and about).
    param($Node, [string]$Path, [System.Collections.Generic.List[object]]$Places)
    if ($Node -is [System.Management.Automation.PSCustomObject]) {
        foreach ($property in @($Node.PSObject.Properties)) {
            if ($Path -eq '' -and $property.Name -cmatch '^(expect|name|about|extends)$') { continue }
            $Places.Add([pscustomobject]@{ parent = $Node; key = $property.Name; path = "$Path.$($property.Name)" })
            Get-FaultPlaces $property.Value "$Path.$($property.Name)" $Places
        }
    } elseif ($Node -is [System.Array]) {
        for ($i = 0; $i -lt $Node.Count; $i++) {
            $Places.Add([pscustomobject]@{ parent = $Node; key = $i; path = "$Path[$i]" })
            Get-FaultPlaces $Node[$i] "$Path[$i]" $Places
        }
    }
}

function Get-FaultPlaceValue {
    param($Place)
    if ($Place.parent -is [System.Array]) { return $Place.parent[$Place.key] }
    return $Place.parent.($Place.key)
}

function Set-FaultPlaceValue {
    param($Place, $Value)
    if ($Place.parent -is [System.Array]) { $Place.parent[$Place.key] = $Value; return }
    $Place.parent.($Place.key) = $Value
}

function Get-FaultOddText {
    # Text a clinic's Windows or SQL Server can hold that the report must still print safely.
    param([System.Random]$Random, [string]$Text)
    $odd = @(
        ('Zo' + [char]0x00EB + ' ' + [char]0x00DF + ' ' + [char]0xD83D + [char]0xDE00),
        ("tab`there`r`nline"),
        ([string][char]0 + [char]27 + '[2J' + [char]7),
        ([string][char]0x212A + [char]0x0130 + [char]0x202E + 'gpj.exe'),
        ('x' * 5000),
        ''
    )
    return $odd[$Random.Next($odd.Count)] + $Text
}

function Set-FaultMutation {
    # One random change at one random place; gives the words that say what it did.
    param([System.Random]$Random, $Clinic)
    $places = [System.Collections.Generic.List[object]]::new()
    Get-FaultPlaces $Clinic '' $places
    $kind = @('remove', 'wrong-type', 'empty', 'extreme', 'odd-text', 'instances', 'costs', 'time')[$Random.Next(8)]
    if ($kind -ceq 'instances') {
        $sql = $Clinic.PSObject.Properties['sql']
        if ($null -ne $sql -and $null -ne $sql.Value -and $null -ne $sql.Value.PSObject.Properties['instances']) {
            $list = @($sql.Value.instances)
            if ($list.Count -gt 0 -and $Random.Next(2) -eq 0) {
                $drop = $Random.Next($list.Count)
                $sql.Value.instances = @(for ($i = 0; $i -lt $list.Count; $i++) { if ($i -ne $drop) { $list[$i] } })
                return "sql.instances[$drop] dropped"
            }
            if ($list.Count -gt 0) {
                $copy = $list[$Random.Next($list.Count)] | ConvertTo-Json -Depth 40 | ConvertFrom-Json
                $copy.name = 'EXTRA' + $Random.Next(100)
                $copy.port = 1434 + $Random.Next(1000)
                $sql.Value.instances = @($list) + @($copy)
                return "sql.instances: $($copy.name) added"
            }
        }
        $kind = 'costs'
    }
    if ($kind -ceq 'costs') {
        $kinds = @('registry', 'cim', 'events', 'service', 'file', 'accounts', 'defender', 'policy', 'dns', 'http', 'sql_open', 'sql_query', 'probe', 'zone')
        if ($null -eq $Clinic.PSObject.Properties['costs'] -or $Clinic.costs -isnot [System.Management.Automation.PSCustomObject]) {
            $Clinic | Add-Member -Force -NotePropertyName costs -NotePropertyValue ([pscustomobject]@{})
        }
        $name = $kinds[$Random.Next($kinds.Count)]
        $ms = @(2000, 5000, 10000, 30000, 120000)[$Random.Next(5)]
        $Clinic.costs | Add-Member -Force -NotePropertyName $name -NotePropertyValue $ms
        return "costs.$name = $ms"
    }
    if ($places.Count -eq 0) { return 'nothing to change' }
    $place = $places[$Random.Next($places.Count)]
    $value = Get-FaultPlaceValue $place
    switch -CaseSensitive ($kind) {
        'remove' {
            if ($place.parent -is [System.Array]) { Set-FaultPlaceValue $place $null }
            else { $place.parent.PSObject.Properties.Remove($place.key) }
            return "$($place.path) removed"
        }
        'wrong-type' {
            $new = 'text'
            if ($value -is [string]) { $new = 7 }
            elseif ($value -is [int] -or $value -is [long] -or $value -is [double] -or $value -is [decimal]) { $new = [string]$value }
            elseif ($value -is [bool]) { $new = [string]$value }
            elseif ($value -is [System.Array]) { $new = [pscustomobject]@{ item = 1 } }
            Set-FaultPlaceValue $place $new
            return "$($place.path) = $(ConvertTo-Json -InputObject $new -Compress -Depth 3)"
        }
        'empty' {
            $new = ''
            if ($value -is [System.Array]) { $new = @() }
            elseif ($value -is [System.Management.Automation.PSCustomObject]) { $new = [pscustomobject]@{} }
            Set-FaultPlaceValue $place $new
            return "$($place.path) emptied"
        }
        'extreme' {
            $new = $null
            if ($value -is [System.Array] -and $value.Count -gt 0) {
                $items = [System.Collections.Generic.List[object]]::new()
                while ($items.Count -lt 2500) { foreach ($item in $value) { $items.Add($item) } }
                $new = $items.ToArray()
            } elseif ($value -is [string]) {
                $new = $value * [Math]::Max(2, [int](6000 / [Math]::Max(1, $value.Length)))
            } else {
                $new = @(2147483647, -1, 0, 9007199254740993, -2147483648)[$Random.Next(5)]
            }
            Set-FaultPlaceValue $place $new
            return "$($place.path) made extreme"
        }
        'odd-text' {
            $new = Get-FaultOddText $Random ([string]$value)
            Set-FaultPlaceValue $place $new
            return "$($place.path) = odd text"
        }
        'time' {
            $clock = $Clinic.PSObject.Properties['clock']
            if ($null -eq $clock -or $clock.Value -isnot [System.Management.Automation.PSCustomObject]) {
                $Clinic | Add-Member -Force -NotePropertyName clock -NotePropertyValue ([pscustomobject]@{})
            }
            $choice = $Random.Next(3)
            if ($choice -eq 0) {
                $start = @('2025-03-12 23:59:59', '2025-03-09 02:30:00', '2025-11-02 01:30:00', '2038-01-19 03:14:07', '1999-12-31 23:59:59', '2025-03-12 00:00:00')[$Random.Next(6)]
                $Clinic.clock | Add-Member -Force -NotePropertyName start -NotePropertyValue $start
                return "clock.start = $start"
            }
            if ($choice -eq 1) {
                $skew = @(-100000, -601, 61, 600, 86400 * 400)[$Random.Next(5)]
                $Clinic.clock | Add-Member -Force -NotePropertyName skew_seconds -NotePropertyValue $skew
                return "clock.skew_seconds = $skew"
            }
            $ms = @(1999, 2001, 9999, 10000, 60000)[$Random.Next(5)]
            if ($value -is [System.Management.Automation.PSCustomObject]) {
                $value | Add-Member -Force -NotePropertyName ms -NotePropertyValue $ms
                return "$($place.path).ms = $ms"
            }
            return 'nothing to change'
        }
    }
    return 'nothing to change'
}

function New-FaultClinic {
    # A clinic made from a sample profile (its merged JSON) by one to four random changes.
    param([Parameter(Mandatory = $true)][int]$Seed, [Parameter(Mandatory = $true)][string[]]$Samples)
    $random = [System.Random]::new($Seed)
    $sample = $Samples[$random.Next($Samples.Count)]
    $clinic = Read-SimProfileJson -Path $sample
    # A copy of its own, so a change never reaches the sample read for another clinic.
    $clinic = $clinic | ConvertTo-Json -Depth 40 | ConvertFrom-Json
    $changes = [System.Collections.Generic.List[string]]::new()
    $count = 1 + $random.Next(4)
    for ($i = 0; $i -lt $count; $i++) { $changes.Add((Set-FaultMutation $random $clinic)) }
    return [pscustomobject]@{
        sample = [System.IO.Path]::GetFileNameWithoutExtension($sample)
        json = ($clinic | ConvertTo-Json -Depth 40)
        changes = $changes.ToArray()
    }
}

Export-ModuleMember -Function New-FaultClinic
