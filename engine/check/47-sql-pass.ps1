# The SQL reading pass: SQL Server as this Windows account sees it, on the one target instance, in a
# fixed order. It stops on a slow server, on a busy one and inside the database's usual backup time,
# and looks for AbelDent's tables under another database name when none is named Abel. Every
# statement's outcome is a read state; nothing SQL Server or the client does makes the pass fail.

function Get-CheckSqlNames {
    # The SQL reading record's statement entries, in the record's order.
    return [string[]]@('server', 'backup', 'database', 'owner', 'updatelog', 'server_groups', 'database_groups',
        'abel_elsewhere', 'updates', 'size', 'config', 'appointments', 'providers', 'dentists', 'codes', 'columns')
}

function Get-CheckSqlNeeds {
    param([string]$Name)
    switch -Exact -CaseSensitive ($Name) {
        'abel_elsewhere' { return @('sysadmin') }
        'owner' { return @('database', 'sysadmin') }
        'server_groups' { return @('sysadmin') }
        'database_groups' { return @('database', 'sysadmin') }
        'columns' { return @('database', 'metadata') }
        'size' { return @('database', 'metadata') }
        'server' { return @() }
        'config' { return @() }
    }
    return @('database')
}

function Read-CheckSql {
    param($Findings, [string]$Source)
    $set = Get-CheckSql
    $startCode = 'not_signed_in'
    $hasFindings = ($null -ne $Findings) -and ('' -ne $Findings)
    if ($hasFindings -and $null -eq (Get-CheckValue $Findings 'chosen') -and (Get-CheckAbelInstances $Findings).Count -gt 1) {
        $startCode = 'several_instances'
    }
    $record = [ordered]@{ target = $null; signin = (Get-CheckUnread -Code $startCode); stopped = '' }
    foreach ($name in (Get-CheckSqlNames)) { $record[$name] = Get-CheckUnread -Code $startCode }
    # Which instance AbelDent uses is the clinic's answer; facts from the wrong one would read as this clinic's.
    if ($startCode -ceq 'several_instances') { return [pscustomobject]$record }
    $target = Get-CheckTarget $Findings
    if ($null -eq $target) { return [pscustomobject]$record }
    $record.target = $target

    $connection = $null
    foreach ($trust in @($false, $true)) {
        if ((Get-CheckMilliseconds) -ge (Get-CheckBudget)) {
            $record.signin = Get-CheckUnread -Code 'time'
            break
        }
        $attempt = Open-CheckSqlConnection $target.port $target.database $trust
        if (Test-CheckRead $attempt) {
            $connection = $attempt.connection
            $record.signin = [pscustomobject][ordered]@{ state = 'read'; trust = $trust }
            break
        }
        $record.signin = $attempt
    }
    if ($null -eq $connection) { return [pscustomobject]$record }

    $pass = [pscustomobject]@{
        connection = $connection; set = $set; stop = ''; server_code = ''; sysadmin = $false; metadata = $false
        abel = [bool]$target.abel; no_database = 'no_database'; requirements = $null; alone = $false
    }
    try {
        $pass.requirements = Invoke-CheckRead {
            $list = Read-CheckRequirements -Source $Source
            [pscustomobject]@{ state = 'read'; list = $list; sql = (Get-CheckSchemaSql $list) }
        }
        if (Test-CheckRead $pass.requirements) { $set['columns'] = $pass.requirements.sql }

        $before = Get-CheckMilliseconds
        $record.server = Read-CheckSqlStatement $pass 'server'
        $took = (Get-CheckMilliseconds) - $before
        if (-not (Test-CheckRead $record.server)) {
            $pass.stop = 'server'
            $pass.server_code = [string]$record.server.code
        } elseif ($took -gt 2000) {
            $pass.stop = 'busy'
        }
        if (Test-CheckRead $record.server) {
            $pass.sysadmin = ($record.server.is_sysadmin -eq 1)
            $pass.metadata = $pass.sysadmin -or ($record.server.is_dbo -eq 1)
        }

        if (-not $target.abel -and $target.database -ceq 'master') {
            $instances = Get-CheckValue $Findings 'instances'
            $pass.alone = (@($instances).Count -eq 1)
            $record.abel_elsewhere = Read-CheckSqlStatement $pass 'abel_elsewhere'
            $only = ''
            if (Test-CheckRead $record.abel_elsewhere) { $only = $record.abel_elsewhere.only }
            if ($pass.stop -ceq '' -and $only) {
                # Moving to the found database is a sign-in: none starts once the budget is spent.
                if ((Get-CheckMilliseconds) -ge (Get-CheckBudget)) { $pass.no_database = 'time' }
                else { Switch-CheckSqlDatabase $pass $record $only }
            }
        }

        $record.backup = Read-CheckSqlStatement $pass 'backup'
        if ($pass.stop -ceq '') {
            # msdb's rows alone: Windows Server Backup's runs are read later, for setting up.
            $window = Get-CheckBackupWindow $record.backup
            $now = Get-CheckLocalNow
            if (Test-CheckInsideBackupTime $window ([long]($now.Hour * 60 + $now.Minute))) { $pass.stop = 'backup_window' }
        }

        foreach ($name in @('database', 'owner', 'updatelog', 'server_groups', 'database_groups', 'columns',
                'updates', 'size', 'config', 'appointments', 'providers', 'dentists', 'codes')) {
            $record[$name] = Read-CheckSqlStatement $pass $name
        }
    } finally {
        Close-CheckSqlConnection $pass.connection
    }
    $record.stopped = $pass.stop
    return [pscustomobject]$record
}

function Open-CheckSqlConnection {
    # One attempt: read with the open connection, or not read with the failure's code. An attempt that
    # answers no connection failed without saying why.
    param([int]$Port, [string]$Database, [bool]$Trust)
    try {
        $connection = Open-CheckConnection -Port $Port -Database $Database -Trust $Trust
    } catch {
        return Get-CheckUnread -Code (Get-CheckErrorCode $_)
    }
    if ($null -eq $connection) { return Get-CheckUnread -Code (Get-CheckErrorCode $null) }
    return [pscustomobject]@{ state = 'read'; connection = $connection }
}

function Close-CheckSqlConnection {
    # Closing can itself fail (a connection SQL Server already dropped raises its error); the pass has
    # read what it read, so a failing close is ignored and costs nothing in the record.
    param($Connection)
    try {
        # Whatever the close hands back would join the pass's own answer: it is not kept.
        $null = Close-CheckConnection $Connection
    } catch {
        return
    }
}

function Switch-CheckSqlDatabase {
    # AbelDent's tables found in one database under another name: read that database from here on.
    param($Pass, $Record, [string]$Name)
    $attempt = Open-CheckSqlConnection $Record.target.port $Name ([bool]$Record.signin.trust)
    if (-not (Test-CheckRead $attempt)) {
        $Pass.no_database = [string]$attempt.code
        return
    }
    $next = $attempt.connection
    Close-CheckSqlConnection $Pass.connection
    $Pass.connection = $next
    $Pass.abel = $true
    $Record.target.database = $Name
    $Record.target.abel = $true
}

function Read-CheckSqlStatement {
    # The first rule that applies gives the outcome.
    param($Pass, [string]$Name)
    if ($Pass.stop -ceq 'server') { return Get-CheckUnread -Code $Pass.server_code }
    if ($Pass.stop) { return Get-CheckUnread -Code $Pass.stop }
    $needs = Get-CheckSqlNeeds $Name
    if ($needs -ccontains 'database' -and -not $Pass.abel) { return Get-CheckUnread -Code $Pass.no_database }
    if ($needs -ccontains 'sysadmin' -and -not $Pass.sysadmin) { return Get-CheckUnread -Code 'not_sysadmin' }
    if ($needs -ccontains 'metadata' -and -not $Pass.metadata) { return Get-CheckUnread -Code 'not_sysadmin' }
    if (-not $Pass.set.Contains($Name)) { return $Pass.requirements }
    $statement = [string]$Pass.set[$Name]
    return Invoke-CheckRead {
        $rows = @(Invoke-CheckQuery -Connection $Pass.connection -Statement $statement)
        # An answer longer than the cap is never judged whole.
        if ($rows.Count -gt (Get-CheckRowCap)) { return Get-CheckUnread -Code 'incomplete' }
        ConvertTo-CheckSqlReading $Pass $Name $rows
    }
}

function Get-CheckSqlLong {
    param($Value)
    if ($null -eq $Value) { return $null }
    return [long]$Value
}

function Get-CheckSqlFirstRowColumns {
    # The statements read from their first row: the columns that row cannot be without (none when any
    # row will do), or nothing for the statements read otherwise. SQL Server never leaves these empty,
    # and each is judged or printed.
    param([string]$Name)
    switch -Exact -CaseSensitive ($Name) {
        'server' { return , [string[]]@('product_version') }
        'database' { return , [string[]]@('database_name', 'state_desc', 'user_access_desc', 'compatibility_level') }
        'owner' { return , [string[]]@() }
        'providers' { return , [string[]]@() }
        'dentists' { return , [string[]]@() }
    }
    return $null
}

function Assert-CheckSqlFirstRow {
    # A reading taken from the first row needs that row, with its columns: SQL Server always gives
    # them, so an answer without them is a failed read, never a judgement (an empty server row would
    # read as no administrator) nor an empty word in the report.
    param([string]$Name, $First)
    $columns = Get-CheckSqlFirstRowColumns $Name
    if ($null -eq $columns) { return }
    if ($null -eq $First) { throw [System.Data.DataException]::new('The answer has no row.') }
    foreach ($column in $columns) {
        if ($null -eq (Get-CheckValue $First $column)) { throw [System.Data.DataException]::new('The answer has no value in a column it always fills.') }
    }
}

function ConvertTo-CheckSqlReading {
    param($Pass, [string]$Name, $Rows)
    $first = $null
    if ($Rows.Count -gt 0) { $first = $Rows[0] }
    Assert-CheckSqlFirstRow $Name $first
    switch -Exact -CaseSensitive ($Name) {
        'server' {
            $version = Get-CheckText -Value (Get-CheckValue $first 'product_version') -Max 32
            $major = 0
            if ($version -cmatch '^([0-9]{1,9})\.') { $major = [int]::Parse($Matches[1], [Globalization.CultureInfo]::InvariantCulture) }
            return [pscustomobject][ordered]@{
                state = 'read'; version = $version; major = $major
                level = Get-CheckText -Value (Get-CheckValue $first 'product_level') -Max 32
                update_level = Get-CheckText -Value (Get-CheckValue $first 'update_level') -Max 32
                edition = Get-CheckText -Value (Get-CheckValue $first 'edition') -Max 64
                instance = Get-CheckText -Value (Get-CheckValue $first 'instance_name') -Max 64
                windows_only = [int](Get-CheckValue $first 'windows_only')
                collation = Get-CheckText -Value (Get-CheckValue $first 'server_collation') -Max 64
                is_sysadmin = [int](Get-CheckValue $first 'is_sysadmin')
                is_dbo = [int](Get-CheckValue $first 'is_dbo')
            }
        }
        'backup' { return ConvertFrom-CheckBackupRows $Rows }
        'database' {
            return [pscustomobject][ordered]@{
                state = 'read'
                name = Get-CheckText -Value (Get-CheckValue $first 'database_name') -Max 64
                state_desc = Get-CheckText -Value (Get-CheckValue $first 'state_desc') -Max 32
                user_access = Get-CheckText -Value (Get-CheckValue $first 'user_access_desc') -Max 32
                read_only = [int](Get-CheckValue $first 'is_read_only')
                level = [int](Get-CheckValue $first 'compatibility_level')
                collation = Get-CheckText -Value (Get-CheckValue $first 'collation_name') -Max 64
                size_mb = Get-CheckValue $first 'size_mb'
                owner_is_sa = [int](Get-CheckValue $first 'owner_is_sa')
            }
        }
        'owner' { return [pscustomobject][ordered]@{ state = 'read'; has_login = [int](Get-CheckValue $first 'dbo_has_login') } }
        'updatelog' {
            $version = ''
            if ($null -ne $first) { $version = Get-CheckDottedVersion (Get-CheckValue $first 'update_version') }
            return [pscustomobject][ordered]@{ state = 'read'; version = $version }
        }
        'server_groups' { return [pscustomobject][ordered]@{ state = 'read'; rows = $Rows } }
        'database_groups' { return [pscustomobject][ordered]@{ state = 'read'; rows = $Rows } }
        'abel_elsewhere' { return ConvertTo-CheckElsewhereReading $Pass $Rows }
        'columns' { return Get-CheckColumnFindings $Pass.requirements.list $Rows }
        'updates' {
            $updates = foreach ($row in $Rows) {
                [pscustomobject][ordered]@{
                    version = Get-CheckDottedVersion (Get-CheckValue $row 'update_version')
                    at = Get-CheckValue $row 'applied_at'
                    success = ((Get-CheckValue $row 'success') -eq 1)
                }
            }
            return [pscustomobject][ordered]@{ state = 'read'; rows = @($updates) }
        }
        'size' { return ConvertTo-CheckSizeReading $Rows }
        'config' { return [pscustomobject][ordered]@{ state = 'read'; max_memory_mb = (Get-CheckValue $first 'max_memory_mb') } }
        'appointments' { return ConvertTo-CheckAppointmentReading $Rows }
        'providers' { return [pscustomobject][ordered]@{ state = 'read'; booked = (Get-CheckSqlLong (Get-CheckValue $first 'booked')) } }
        'dentists' { return [pscustomobject][ordered]@{ state = 'read'; own = (Get-CheckSqlLong (Get-CheckValue $first 'own')) } }
        'codes' {
            $counts = [System.Collections.Specialized.OrderedDictionary]::new([StringComparer]::Ordinal)
            foreach ($entry in (Get-CheckProcedureCodes)) { $counts[$entry.code] = $null }
            foreach ($row in $Rows) {
                $code = Get-CheckValue $row 'code'
                # Counts are held only under the fixed list's codes.
                if ($code -is [string] -and $counts.Contains($code)) { $counts[$code] = Get-CheckSqlLong (Get-CheckValue $row 'posted') }
            }
            return [pscustomobject][ordered]@{ state = 'read'; counts = $counts }
        }
    }
    throw 'The statement has no reading.'
}

function ConvertTo-CheckElsewhereReading {
    param($Pass, $Rows)
    $names = [System.Collections.Generic.List[string]]::new()
    $raw = [System.Collections.Generic.List[string]]::new()
    $skipped = $null
    foreach ($row in $Rows) {
        $kind = [string](Get-CheckValue $row 'kind')
        if ($kind -ceq 'found') {
            $raw.Add([string](Get-CheckValue $row 'database_name'))
            $names.Add((Get-CheckText -Value (Get-CheckValue $row 'database_name') -Max 64))
        } elseif ($kind -ceq 'skipped') {
            $skipped = Get-CheckValue $row 'n'
        }
    }
    # The search always ends with its count of databases it could not search: without it, nothing
    # says the search saw every database.
    if ($null -eq $skipped) { throw [System.Data.DataException]::new('The answer has no count of skipped databases.') }
    $skipped = [int]$skipped
    # One database holding the tables is read as AbelDent's only when the search saw every database.
    $only = ''
    if ($raw.Count -eq 1 -and $Pass.alone -and $skipped -eq 0) { $only = $raw[0] }
    return [pscustomobject][ordered]@{
        state = 'read'; names = $names.ToArray(); skipped = $skipped; only = $only
        setup_name = [bool]($only -cmatch '^[A-Za-z0-9_ -]{1,64}\z')
    }
}

function ConvertTo-CheckSizeReading {
    param($Rows)
    $tables = [System.Collections.Specialized.OrderedDictionary]::new([StringComparer]::Ordinal)
    $data = $null
    $log = $null
    foreach ($row in $Rows) {
        $amount = Get-CheckValue $row 'amount'
        if ($null -eq $amount) { continue }
        $kind = [string](Get-CheckValue $row 'kind')
        $item = [string](Get-CheckValue $row 'item')
        if ($kind -ceq 'file') {
            if ($item -ceq 'data') { $data = [long]$amount }
            elseif ($item -ceq 'log') { $log = [long]$amount }
        } elseif ($kind -ceq 'table') {
            foreach ($table in (Get-CheckTableNames)) {
                if ($table -ieq $item) { $tables[$table] = [long]$amount }
            }
        }
    }
    return [pscustomobject][ordered]@{ state = 'read'; data_mb = $data; log_mb = $log; tables = $tables }
}

function Set-CheckOrderedEntry {
    # Adds a value under its key, or gives the entry the map already holds under an equal key the new
    # value, keeping that entry's place and its first spelling. The map's own indexer would store the
    # new spelling in place of the first under a case-insensitive comparer. For ordinal comparers,
    # with or without case.
    param([System.Collections.Specialized.OrderedDictionary]$Map, [string]$Key, $Value)
    if (-not $Map.Contains($Key)) {
        $Map.Add($Key, $Value)
        return
    }
    $stored = $null
    foreach ($known in @($Map.Keys)) {
        if ([string]::Equals([string]$known, $Key, [StringComparison]::Ordinal)) { $stored = $known; break }
        if ($null -eq $stored -and [string]::Equals([string]$known, $Key, [StringComparison]::OrdinalIgnoreCase)) { $stored = $known }
    }
    $Map[$stored] = $Value
}

function ConvertTo-CheckAppointmentReading {
    param($Rows)
    $weeks = [System.Collections.Specialized.OrderedDictionary]::new([StringComparer]::Ordinal)
    $weeksA = [System.Collections.Specialized.OrderedDictionary]::new([StringComparer]::Ordinal)
    # Status classes compare without regard to case and keep the letters they first came with.
    $statuses = [System.Collections.Specialized.OrderedDictionary]::new([StringComparer]::OrdinalIgnoreCase)
    $past = [long[]]::new(7)
    $next = [long[]]::new(7)
    $patients = $null
    foreach ($row in $Rows) {
        $kind = [string](Get-CheckValue $row 'kind')
        $item = [string](Get-CheckValue $row 'item')
        $n = [long](Get-CheckValue $row 'n')
        switch -Exact -CaseSensitive ($kind) {
            'week' {
                if ($item -cmatch '^[0-9]{4}-[0-9]{2}-[0-9]{2}\z') {
                    $weeks[$item] = $n
                    $weeksA[$item] = [long](Get-CheckValue $row 'a_n')
                }
            }
            'past_day' { if ($item -cmatch '^[0-6]\z') { $past[[int]$item] = $n } }
            'next_day' { if ($item -cmatch '^[0-6]\z') { $next[[int]$item] = $n } }
            'next_status' {
                $class = 'other'
                if ($item -cmatch '^[A-Za-z0-9]{1,2}\z' -or $item -ceq '(blank)') { $class = $item }
                $count = $n
                if ($statuses.Contains($class)) { $count = [long]$statuses[$class] + $n }
                Set-CheckOrderedEntry $statuses $class $count
            }
            'patients' { $patients = $n }
        }
    }
    return [pscustomobject][ordered]@{
        state = 'read'; weeks = $weeks; weeks_a = $weeksA; past = $past; next = $next; statuses = $statuses; patients = $patients
    }
}
