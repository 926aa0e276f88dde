# Broad Windows groups holding rights the agent's read-only guard refuses, judged by the group
# findings: a broad group stops the agent (a step), a group Kavori's service account is not in
# stops nothing (a security note), and a RID 513 group with this computer's SID unknown is not read.

function Add-CheckDistinctText {
    param([System.Collections.Generic.List[string]]$List, [string]$Text)
    if (-not $List.Contains($Text)) { $List.Add($Text) }
}

function Add-CheckBroadItems {
    param($Answer, $Facts, $Sql)
    $serverRead = Get-CheckValue $Sql 'server_groups'
    if (-not (Test-CheckRead $serverRead)) {
        Add-CheckUnreadEntry $Answer 'broad' 'broad Windows groups with SQL Server administrator rights' $serverRead
        return
    }
    $machine = Get-CheckMachineSidText $Facts
    $server = Get-CheckServerFindings $serverRead $machine
    $broad = (Get-CheckAnswerList (Get-CheckValue $server 'broad'))
    $confirm = (Get-CheckAnswerList (Get-CheckValue $server 'confirm'))
    $unsure = (Get-CheckAnswerList (Get-CheckValue $server 'unsure'))
    $databaseRead = Get-CheckValue $Sql 'database_groups'
    if (Test-CheckRead $databaseRead) {
        # Covered findings make no item: the plan notes them.
        $database = Get-CheckDatabaseFindings $databaseRead $machine
        $broad += (Get-CheckAnswerList (Get-CheckValue $database 'broad'))
        $confirm += (Get-CheckAnswerList (Get-CheckValue $database 'confirm'))
        $unsure += (Get-CheckAnswerList (Get-CheckValue $database 'unsure'))
    } elseif ((Get-CheckMissCode $databaseRead) -cne 'no_database') {
        Add-CheckUnreadEntry $Answer 'broad-database' "broad Windows groups in AbelDent's database" $databaseRead
    }
    if ($unsure.Count -gt 0) {
        # A RID 513 group is this computer's None group or a domain's Domain Users; which one is not read.
        Add-CheckUnreadEntry $Answer 'machine-sid' "this computer's SID (to tell its None group from a domain's Domain Users)" `
            (Get-CheckValue $Facts 'machine')
    }
    if ($broad.Count -gt 0) { Add-CheckBroadItem $Answer $Facts $Sql $server $broad }
    if ($confirm.Count -gt 0) {
        $held = [System.Collections.Generic.List[string]]::new()
        foreach ($finding in $confirm) { Add-CheckDistinctText $held ([string](Get-CheckConfirmText $finding)) }
        Add-CheckInstallItem $Answer 'broad-confirm' 'note' 15 'Clinic IT' `
            ("confirm these groups need SQL administrator rights; Kavori's service account is not in them: " + ($held -join '; ')) `
            'estimate' 'confirm that the Windows groups named under SECURITY below need SQL Server administrator rights'
    }
    foreach ($name in (Get-CheckAnswerList (Get-CheckValue $server 'others'))) {
        Add-CheckInstallItem $Answer ('group-' + $name) 'amber' 15 'Clinic IT' `
            ('who is in ' + $name + "? It is a Windows group login in SQL Server's sysadmin role, so Kavori needs to know Kavori's service will not be in it") `
            'estimate' "tell Kavori who is in a Windows group that is a SQL Server administrator (INSTALL below names it); Kavori's service must not be in it"
    }
}

function Add-CheckBroadItem {
    # A sign-in that is a sysadmin only through broad groups needs its own login before they go.
    param($Answer, $Facts, $Sql, $Server, [object[]]$Broad)
    $logins = "AbelDent's own accounts and the real administrators"
    $paths = (Get-CheckAnswerList (Get-CheckValue $Server 'paths'))
    $broadPaths = (Get-CheckAnswerList (Get-CheckValue $Server 'broad_paths'))
    $sysadmin = (Get-CheckValue (Get-CheckValue $Sql 'server') 'is_sysadmin') -eq 1
    if ($sysadmin -and $broadPaths.Count -gt 0 -and $broadPaths.Count -eq $paths.Count) {
        $logins = "AbelDent's own accounts, the real administrators and " + [string](Get-CheckValue $Facts 'account') + ' (who will run Setup)'
    }
    $fixes = [System.Collections.Generic.List[string]]::new()
    foreach ($finding in $Broad) { Add-CheckDistinctText $fixes ([string](Get-CheckBroadFix $finding)) }
    Add-CheckInstallItem $Answer 'broad' 'amber' 10 'Clinic IT with AbelDent support' `
        ('give ' + $logins + ' their own SQL logins, then ' + ($fixes -join '; ') + ". Then have staff open AbelDent and check the night's backup ran") `
        'estimate' ('give ' + $logins + " their own SQL Server logins, then take away the SQL Server rights that broad Windows groups hold (INSTALL below names them). Then have staff open AbelDent and check the night's backup ran")
}
