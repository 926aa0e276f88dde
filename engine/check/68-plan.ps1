# The plan notes: what Kavori needs to plan the install and the first night beside the answer.
# Each note is a full sentence or more ending with its own full stop; none changes the verdict.

function Get-CheckPlan {
    param($Facts)
    $notes = [System.Collections.Generic.List[string]]::new()
    $sql = Get-CheckValue $Facts 'sql'
    $candidates = @(
        (Get-CheckBackupNote $Facts),
        (Get-CheckEncryptionNote $Facts),
        (Get-CheckLoggingNote $Facts),
        (Get-CheckSecurityNote $Facts),
        (Get-CheckCompileNote $Facts),
        (Get-CheckGrantsNote $Facts $sql),
        (Get-CheckAdvisoryNote $sql),
        (Get-CheckAppointmentTableNote $sql),
        (Get-CheckStatusNote $sql)
    )
    foreach ($note in $candidates) {
        if ($null -ne $note -and [string]$note -ne '') { $notes.Add([string]$note) }
    }
    return , $notes.ToArray()
}

function Get-CheckPlanMapEntries {
    # The entries of an ordered map or of a record with named fields, as key and value pairs.
    param($Map)
    $entries = [System.Collections.Generic.List[object]]::new()
    if ($null -eq $Map) { return , $entries.ToArray() }
    if ($Map -is [System.Collections.IDictionary]) {
        foreach ($key in @($Map.Keys)) { $entries.Add([pscustomobject]@{ key = [string]$key; value = $Map[$key] }) }
    } else {
        foreach ($property in $Map.PSObject.Properties) { $entries.Add([pscustomobject]@{ key = $property.Name; value = $property.Value }) }
    }
    return , $entries.ToArray()
}

function Get-CheckPlanDatabaseName {
    param($Sql)
    $database = Get-CheckValue $Sql 'database'
    if (Test-CheckRead $database) { return Get-CheckText -Value (Get-CheckValue $database 'name') -Max 64 }
    return 'the database'
}

function Get-CheckEncryptionNote {
    # Installed is not encrypted: another full-disk encryption program is for clinic IT to confirm.
    param($Facts)
    $other = ''
    $encryption = Get-CheckValue $Facts 'encryption'
    if (Test-CheckRead $encryption) {
        $products = @((Get-CheckAnswerList (Get-CheckValue $encryption 'products')) | ForEach-Object { Get-CheckText -Value $_ -Max 64 })
        if ($products.Count -eq 1) {
            $other = '; ' + $products[0] + ' is installed: clinic IT confirms it encrypts every volume'
        } elseif ($products.Count -gt 1) {
            $other = '; ' + ($products -join ', ') + ' are installed: clinic IT confirms one of them encrypts every volume'
        }
        if ($other -ne '') { $other += ', and Kavori accepts it as the full-disk encryption before real data.' }
    }
    $bitlocker = Get-CheckValue $Facts 'bitlocker'
    if (-not (Test-CheckRead $bitlocker)) {
        return 'BitLocker could not be read (' + (Get-CheckMissCode $bitlocker) + '). Clinic IT confirms disk encryption before real data.'
    }
    $drive = Get-CheckText -Value (Get-CheckValue $bitlocker 'drive') -Max 64
    switch -Exact -CaseSensitive ([string](Get-CheckValue $bitlocker 'protection')) {
        'off' {
            if ($other -ne '') { return 'BitLocker is off on ' + $drive + $other }
            return 'BitLocker is off on ' + $drive + '. Clinic IT turns it on before real data.'
        }
        'not_installed' {
            if ($other -ne '') { return 'BitLocker is not installed on this server' + $other }
            return 'BitLocker is not installed on this server. Clinic IT installs and turns it on, or Kavori accepts an equivalent full-disk encryption, before real data.'
        }
    }
    return $null
}

function Get-CheckLoggingNote {
    param($Facts)
    $powershell = Get-CheckValue $Facts 'powershell'
    if (-not (Test-CheckRead $powershell)) { return $null }
    $logging = (Get-CheckAnswerList (Get-CheckValue $powershell 'logging'))
    if ($logging.Count -eq 0) { return $null }
    return 'PowerShell logging is on (' + ($logging -join ', ') + "). Setup's reads have failed under it on a server before: Kavori checks the install with clinic IT."
}

function Get-CheckSecurityNote {
    # Kavori's installer, agent and updater are not code-signed.
    param($Facts)
    $security = Get-CheckValue $Facts 'security'
    if (-not (Test-CheckRead $security)) { return $null }
    $products = (Get-CheckAnswerList (Get-CheckValue $security 'products'))
    if ($products.Count -eq 0) { return $null }
    return 'Security software: ' + ($products -join ', ') + ". Clinic IT allows Kavori's programs (the installer, the agent and its updater) in it by their SHA-256 before the visit; Kavori sends the hashes."
}

function Get-CheckCompileNote {
    # Setup compiles its own code the same way at install: an early warning, not a change to the answer.
    param($Facts)
    if ([string](Get-CheckValue $Facts 'compile') -cne 'failed') { return $null }
    return "This server could not run a PowerShell compile step that Kavori Setup also uses (Add-Type): clinic IT checks its security software or policy, and the account's temp folder, before the visit."
}

function Get-CheckGrantsNote {
    # Grants covered by Setup's own DENY stop nothing; taking them away could stop AbelDent.
    param($Facts, $Sql)
    $read = Get-CheckValue $Sql 'database_groups'
    if (-not (Test-CheckRead $read)) { return $null }
    $findings = Get-CheckDatabaseFindings $read (Get-CheckMachineSidText $Facts)
    $guard = Get-CheckGuardNames
    $covers = @((Get-CheckAnswerList (Get-CheckValue $guard 'setup_alter_covers')) | ForEach-Object { [string]$_ })
    $held = [System.Collections.Generic.List[string]]::new()
    $also = ''
    foreach ($finding in (Get-CheckAnswerList (Get-CheckValue $findings 'covered'))) {
        Add-CheckDistinctText $held ([string](Get-CheckConfirmText $finding))
        if ($covers -ccontains [string](Get-CheckValue $finding 'what')) { $also = ' (which covers ' + ($covers -join ', ') + ' too)' }
    }
    if ($held.Count -eq 0) { return $null }
    $denied = (Get-CheckAnswerList (Get-CheckValue $guard 'setup_denied')) -join ', '
    return "Setup denies Kavori's account " + $denied + " in AbelDent's database" + $also + ', so these grants stop nothing and stay as they are: ' + ($held -join '; ') + '.'
}

function Get-CheckAdvisoryNote {
    param($Sql)
    $columns = Get-CheckValue $Sql 'columns'
    if (-not (Test-CheckRead $columns)) { return $null }
    $advisory = (Get-CheckAnswerList (Get-CheckValue $columns 'advisory'))
    if ($advisory.Count -eq 0) { return $null }
    return 'AbelDent lacks ' + (Format-CheckCount $advisory.Count 'column') + ' only the newer roster release reads: Kavori assigns the previous release.'
}

function Get-CheckAppointmentTableNote {
    # Kavori's released query reads dbo.apt; a clinic may book in AbelDent's newer table instead.
    param($Sql)
    $size = Get-CheckValue $Sql 'size'
    if (-not (Test-CheckRead $size)) { return $null }
    $rows = Get-CheckValue (Get-CheckValue $size 'tables') 'Appointment'
    if ($null -eq $rows -or [long]$rows -le 0) { return $null }
    return "AbelDent's newer Appointment table holds " + ([long]$rows).ToString([Globalization.CultureInfo]::InvariantCulture) + ' rows, and Kavori reads dbo.apt only: Kavori checks which table this clinic books in before the first night.'
}

function Get-CheckStatusNote {
    # Status classes are compared without regard to case, as the appointment counts keep them.
    param($Sql)
    $appointments = Get-CheckValue $Sql 'appointments'
    if (-not (Test-CheckRead $appointments)) { return $null }
    $total = [long]0
    $statusA = $false
    foreach ($entry in (Get-CheckPlanMapEntries (Get-CheckValue $appointments 'statuses'))) {
        $count = [long]0
        if ($null -ne $entry.value) { $count = [long]$entry.value }
        $total += $count
        if ($entry.key -ieq 'A' -and $count -gt 0) { $statusA = $true }
    }
    if ($total -le 0 -or $statusA) { return $null }
    return "No appointment in dbo.apt for the next 14 days has status A, the only status Kavori's query reads: Kavori checks how this clinic books before the first night."
}
