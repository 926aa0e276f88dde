# The sync agent's column requirements, carried in the package, and the judgement of the catalog's
# answer: which missing columns stop the eligibility queries, which the payments queries, and which
# only a newer roster release reads.

function Read-CheckRequirements {
    param([Parameter(Mandatory = $true)][string]$Source)
    $text = Read-CheckFileText -Path (Join-Path $Source 'managed_schema_requirements.json')
    $file = ConvertFrom-Json -InputObject $text
    $member = $null
    if ($file -is [System.Management.Automation.PSCustomObject]) { $member = $file.PSObject.Properties['required_columns'] }
    if ($null -eq $member) { throw 'The column requirements are invalid.' }
    $list = [System.Collections.Generic.List[object]]::new()
    foreach ($entry in @($member.Value)) {
        if ($null -eq $entry -or $entry -isnot [System.Management.Automation.PSCustomObject]) { throw 'The column requirements are invalid.' }
        foreach ($member in @('schema', 'object', 'column', 'query_ids')) {
            if ($null -eq $entry.PSObject.Properties[$member]) { throw 'The column requirements are invalid.' }
        }
        $ids = [System.Collections.Generic.List[string]]::new()
        foreach ($id in @($entry.query_ids)) {
            if ($null -ne $id) { $ids.Add([string]$id) }
        }
        if ($ids.Count -eq 0) { throw 'The column requirements are invalid.' }
        $list.Add([pscustomobject][ordered]@{
            schema = [string]$entry.schema
            object = [string]$entry.object
            column = [string]$entry.column
            query_ids = $ids.ToArray()
        })
    }
    if ($list.Count -lt 1 -or $list.Count -gt 256) { throw 'The column requirements are invalid.' }
    return , $list.ToArray()
}

function Get-CheckColumnFindings {
    param($Requirements, $Rows)
    $visible = [System.Collections.Generic.Dictionary[long,bool]]::new()
    foreach ($row in @($Rows)) {
        if ($null -eq $row) { continue }
        $ordinal = Get-CheckValue $row 'ordinal'
        if ($null -eq $ordinal) { continue }
        $visible[[long]$ordinal] = ([long](Get-CheckValue $row 'column_visible') -eq 1)
    }
    $advisoryNames = (Get-CheckGuardNames).advisory_columns
    $eligibility = [System.Collections.Generic.List[string]]::new()
    $payments = [System.Collections.Generic.List[string]]::new()
    $advisory = [System.Collections.Generic.List[string]]::new()
    $list = @($Requirements)
    # Nothing is judged from a partial answer.
    for ($i = 0; $i -lt $list.Count; $i++) {
        if (-not $visible.ContainsKey([long]$i)) { throw 'The column read did not complete.' }
    }
    for ($i = 0; $i -lt $list.Count; $i++) {
        if ($visible[[long]$i]) { continue }
        $requirement = $list[$i]
        $key = $requirement.schema + '.' + $requirement.object + '.' + $requirement.column
        if ($advisoryNames -ccontains $key) { $advisory.Add($key); continue }
        $stopsEligibility = $false
        foreach ($id in @($requirement.query_ids)) {
            # Queries 01 to 04 are the eligibility queries; ids compare as text.
            if ([string]::CompareOrdinal([string]$id, '04') -le 0) { $stopsEligibility = $true }
        }
        if ($stopsEligibility) { $eligibility.Add($key) } else { $payments.Add($key) }
    }
    return [pscustomobject][ordered]@{
        state = 'read'
        eligibility = $eligibility.ToArray()
        payments = $payments.ToArray()
        advisory = $advisory.ToArray()
    }
}
