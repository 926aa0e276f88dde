# SQL Server: instances by port, sign-ins, the fixed statements and Setup's probe.
# Dot-sourced by SimAnswers.ps1; each answer takes the engine's arguments by parameter name.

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
        # Nothing listens there: the client's error holds the socket's own (connection refused).
        throw ([KavoriSim.SqlException]::new(10061, [System.ComponentModel.Win32Exception]::new(10061)))
    }
    $cost = [pscustomobject]@{ ms = $instance.connect_ms }
    # A profile that names no sign-in error gets the one the real client gives for the case.
    $failure = $instance.signin_error
    $default = @{ unreachable = -2; refused = 18456; trust = -2146893019 }[$instance.signin]
    if ($null -eq $failure -and $null -ne $default) { $failure = [pscustomobject]@{ sql = $default } }
    switch -CaseSensitive ($instance.signin) {
        'unreachable' {
            [KavoriSim.Clock]::Advance(5000)
            throw (New-SimError $failure)
        }
        'refused' {
            Add-SimTime 'sql_open' $cost
            throw (New-SimError $failure)
        }
        'trust' {
            Add-SimTime 'sql_open' $cost
            # An untrusted certificate: the client refuses the server's certificate chain.
            if (-not $Trust) { throw (New-SimError $failure) }
        }
        default { Add-SimTime 'sql_open' $cost }
    }
    # Not $database: PowerShell's names ignore case, so that would overwrite the [string] parameter.
    $found = Get-SimDatabase $instance $Database
    if ($null -eq $found) { throw ([KavoriSim.SqlException]::new(4060)) }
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
    if ($trimmed -cmatch '^[a-z_]+$') { return $trimmed }
    # The set is fixed text, built once per simulated run.
    if (-not $script:Sim.sql_set_built) {
        $check = $script:Sim.check
        $script:Sim.sql_set = & $check { if (Get-Command -Name Get-CheckSql -CommandType Function -ErrorAction SilentlyContinue) { Get-CheckSql } }
        $script:Sim.sql_set_built = $true
    }
    $set = $script:Sim.sql_set
    if ($null -ne $set) {
        foreach ($name in @($set.Keys)) {
            if ([string]$set[$name] -ceq $Text) { return [string]$name }
        }
    }
    if ($Text -cmatch 'sys\.columns') { return 'columns' }
    return ''
}

function Get-SimStatement {
    param($Connection, [string]$Text)
    $instance = $Connection.instance
    $name = Resolve-SimStatementName $Text $instance $Connection.database
    # The log of statements sent, by name and database, so a run shows which were and were not.
    $script:Sim.statements.Add([pscustomobject]@{ name = $name; database = $Connection.database.name; at_ms = [KavoriSim.Clock]::Elapsed })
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
    $rows = [System.Collections.Generic.List[object]]::new()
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
    if ($Statement -cmatch "DB_ID\(N'((?:[^']|'')*)'\)") { $wanted = $Matches[1].Replace("''", "'") }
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

Add-SimAnswers @{
    'Invoke-CheckQuery' = @{ list = $true; run = {
        param($a)
        $connection = $a.Connection
        if ($null -eq $connection -or $connection.State -cne 'Open') { throw ([System.InvalidOperationException]::new('The connection is not open.')) }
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
        # Written by the client's own builder, as the boundary does, so a name is quoted the same way;
        # the simulated client reads none of it.
        $builder = New-Object System.Data.SqlClient.SqlConnectionStringBuilder
        $builder['Data Source'] = 'tcp:' + $a.Server + ',' + $a.Port.ToString([Globalization.CultureInfo]::InvariantCulture)
        $builder['Initial Catalog'] = $a.DatabaseName
        $builder['Integrated Security'] = $true
        $builder['Encrypt'] = $true
        $builder['TrustServerCertificate'] = $a.TrustServerCertificate
        $builder['Connect Timeout'] = 5
        $builder['Pooling'] = $false
        return $builder.ConnectionString
    } }
}
