# The instance and database the check's own SQL reads use, chosen from Setup's findings, and the
# quoting of the check's fixed name lists for use inside a statement.

function Get-CheckAbelInstances {
    # The instances Setup signed in to that hold a database named Abel, in list order.
    param($Findings)
    $found = [System.Collections.Generic.List[object]]::new()
    $instances = Get-CheckValue $Findings 'instances'
    foreach ($instance in @($instances)) {
        if ($null -eq $instance) { continue }
        $probe = Get-CheckValue $instance 'probe'
        if ($null -eq $probe) { continue }
        $state = Get-CheckValue $probe 'state'
        if (($state -is [string]) -and ($state -ceq 'checked') -and ((Get-CheckValue $probe 'abel') -eq $true)) { $found.Add($instance) }
    }
    return , $found.ToArray()
}

function New-CheckTarget {
    param($Name, $Port, [string]$Database, [bool]$Abel)
    return [pscustomobject][ordered]@{
        name = Get-CheckText -Value $Name -Max 64
        port = [int]$Port
        database = $Database
        abel = $Abel
    }
}

function Get-CheckTarget {
    # The first rule that applies wins: Setup's chosen instance, the one instance holding Abel, none
    # when several hold it (facts from the wrong one would read as this clinic's), else the first
    # instance with TCP/IP on, read in master.
    param($Findings)
    if ($null -eq $Findings -or '' -eq $Findings) { return $null }
    $chosen = Get-CheckValue $Findings 'chosen'
    if ($null -ne $chosen) {
        return New-CheckTarget (Get-CheckValue $chosen 'name') (Get-CheckValue $chosen 'port') ([string](Get-CheckValue $chosen 'database')) $true
    }
    $holders = Get-CheckAbelInstances $Findings
    if ($holders.Count -eq 1) {
        return New-CheckTarget (Get-CheckValue $holders[0] 'name') (Get-CheckValue $holders[0] 'port') 'Abel' $true
    }
    if ($holders.Count -gt 1) { return $null }
    $instances = Get-CheckValue $Findings 'instances'
    foreach ($instance in @($instances)) {
        if ($null -eq $instance) { continue }
        $tcp = Get-CheckValue $instance 'tcp'
        if (($tcp -is [string]) -and ($tcp -ceq 'on')) {
            return New-CheckTarget (Get-CheckValue $instance 'name') (Get-CheckValue $instance 'port') 'master' $false
        }
    }
    return $null
}

function ConvertTo-CheckSqlList {
    # Each text as a Unicode literal with its single quotes doubled, joined by commas.
    param([string[]]$Texts)
    $items = [System.Collections.Generic.List[string]]::new()
    foreach ($text in @($Texts)) { $items.Add("N'" + ([string]$text).Replace("'", "''") + "'") }
    return ($items.ToArray() -join ',')
}
