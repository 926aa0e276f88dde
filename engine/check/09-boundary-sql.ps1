function Invoke-CheckQuery {
    # Runs one statement behind the statement options on the caller's connection, with a 10-second
    # command time-out, and returns the rows of the first result, at most one more than the row cap.
    # Each row is a record of its columns by name in the result's order, a NULL as empty. The reader and
    # the command are released on every path; the connection stays open and belongs to the caller.
    param(
        [Parameter(Mandatory = $true)]$Connection,
        [Parameter(Mandatory = $true)][string]$Statement
    )
    $limit = (Get-CheckRowCap) + 1
    $command = $Connection.CreateCommand()
    $reader = $null
    try {
        $command.CommandTimeout = 10
        $command.CommandText = (Get-CheckSessionSql) + $Statement
        $reader = $command.ExecuteReader()
        $rows = New-Object System.Collections.Generic.List[object]
        while ($rows.Count -lt $limit -and $reader.Read()) {
            $row = [ordered]@{}
            for ($i = 0; $i -lt $reader.FieldCount; $i++) {
                $value = $null
                if (-not $reader.IsDBNull($i)) { $value = $reader.GetValue($i) }
                $row[$reader.GetName($i)] = $value
            }
            $rows.Add([pscustomobject]$row)
        }
        # Closing a reader with rows left fetches them all; cancelling first keeps a long answer cheap.
        if ($rows.Count -ge $limit) { $command.Cancel() }
        return $rows.ToArray()
    } finally {
        if ($null -ne $reader) { $reader.Dispose() }
        $command.Dispose()
    }
}

function Close-CheckConnection {
    # Closes and releases a connection; empty is allowed and does nothing.
    param($Connection)
    if ($null -ne $Connection) { $Connection.Dispose() }
}
