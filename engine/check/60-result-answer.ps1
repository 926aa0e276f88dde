# The answer: install items, staff steps and unread entries gathered area by area from the fact
# record, then the verdict. Not read is never green: every unread entry that matters ends as an
# item of its own. Only pure functions run here; no read of Windows or SQL Server happens.

function Get-CheckResult {
    param([Parameter(Mandatory = $true)]$Facts)
    $answer = New-CheckAnswer
    # The areas run in this order, and each item's seq follows it.
    Add-CheckWindowsArea $answer $Facts
    Add-CheckInstallRecordArea $answer $Facts
    Add-CheckSqlHereArea $answer $Facts
    Add-CheckSqlArea $answer $Facts
    Add-CheckNetworkArea $answer $Facts
    Add-CheckDiskArea $answer $Facts
    Add-CheckUnreadSummary $answer
    $items = $answer.items.ToArray()
    $verdict = Get-CheckVerdict $items
    $steps = $answer.steps.ToArray()
    return [pscustomobject]@{
        install     = $verdict
        reds        = Get-CheckSortedItems $items @('red')
        ambers      = Get-CheckSortedItems $items @('amber', 'unread')
        staff       = [string[]]@($steps | ForEach-Object { $_.text })
        staff_plain = [string[]]@($steps | ForEach-Object { $_.plain })
        items       = $items
        unread      = $answer.unread.ToArray()
        writeback   = Get-CheckWriteback $Facts $verdict
        plan        = [string[]](Get-CheckPlan $Facts)
    }
}

function New-CheckAnswer {
    return [pscustomobject]@{
        items  = [System.Collections.Generic.List[object]]::new()
        steps  = [System.Collections.Generic.List[object]]::new()
        unread = [System.Collections.Generic.List[object]]::new()
    }
}

function Add-CheckInstallItem {
    param($Answer, [string]$Id, [string]$State, [int]$Order, [string]$Who, [string]$What, [string]$Kind, [string]$Plain)
    $Answer.items.Add([pscustomobject]@{
            id = $Id; state = $State; order = $Order; seq = $Answer.items.Count
            who = $Who; what = $What; kind = $Kind; plain = $Plain
        })
}

function Add-CheckStaffStep {
    param($Answer, [string]$Text, [string]$Plain)
    $Answer.steps.Add([pscustomobject]@{ text = $Text; plain = $Plain })
}

function Add-CheckUnreadEntry {
    # Miss: the check Id could not be judged because the read Record (or any record carrying a
    # code) was not read; the entry takes that record's code, or empty when it has none.
    param($Answer, [string]$Id, [string]$Item, $Record)
    $Answer.unread.Add([pscustomobject]@{ id = $Id; item = $Item; code = (Get-CheckMissCode $Record) })
}

function Get-CheckMissCode {
    # An absent record counts as not read, as a failure with no error object would.
    param($Record)
    if ($null -eq $Record) { return 'error=unknown' }
    $code = Get-CheckValue $Record 'code'
    if ($null -eq $code) { return '' }
    return [string]$code
}

function Get-CheckAnswerList {
    # A field that may be absent, one value or a list, always as a list.
    param($Value)
    if ($null -eq $Value) { return , @() }
    return , @($Value)
}

function Get-CheckSortedItems {
    param([object[]]$Items, [string[]]$States)
    $chosen = @($Items | Where-Object { $States -ccontains $_.state })
    # Both keys: Windows PowerShell 5.1 does not sort stably.
    return , @($chosen | Sort-Object -Property @{ Expression = { [int]$_.order } }, @{ Expression = { [int]$_.seq } })
}

function Get-CheckVerdict {
    param([object[]]$Items)
    $states = @($Items | ForEach-Object { [string]$_.state })
    if ($states -ccontains 'red') { return 'red' }
    # An unread item counts as amber; a note never changes the answer.
    if (($states -ccontains 'amber') -or ($states -ccontains 'unread')) { return 'amber' }
    return 'green'
}

function Add-CheckUnreadSummary {
    # One item per reason, naming every fact it stopped. Two codes are left out: an item elsewhere
    # already says why nothing was read.
    param($Answer)
    $codes = [System.Collections.Generic.List[string]]::new()
    $groups = @{}
    foreach ($entry in $Answer.unread) {
        $code = [string]$entry.code
        if (@('not_signed_in', 'several_instances') -ccontains $code) { continue }
        if (-not $codes.Contains($code)) {
            $codes.Add($code)
            $groups[$codes.Count - 1] = [System.Collections.Generic.List[string]]::new()
        }
        $groups[$codes.IndexOf($code)].Add([string]$entry.item)
    }
    for ($i = 0; $i -lt $codes.Count; $i++) {
        $code = $codes[$i]
        $order = 40
        if ($code -ceq 'not_sysadmin') { $order = 45 }
        $words = Get-CheckCodeWords -Code $code
        Add-CheckInstallItem $Answer ('unread-' + $code) 'unread' $order 'Kavori reviews' `
            ((($groups[$i]) -join ', ') + ' could not be read (' + $words + ')') 'estimate' `
            ('what the check could not read (' + $words + ')')
    }
}
