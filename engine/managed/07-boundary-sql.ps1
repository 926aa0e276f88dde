# SQL Server through the .NET Framework's client, always as the Windows account that runs Setup.

function Open-ProvisionConnection {
    # An open connection over TCP with Windows sign-in, encrypted, 5 seconds to connect, never pooled.
    # When opening fails, the connection is released and the client's failure passed on unchanged.
    param(
        [Parameter(Mandatory = $true)][string]$Server,
        [Parameter(Mandatory = $true)][int]$Port,
        [Parameter(Mandatory = $true)][string]$Database,
        [bool]$TrustServerCertificate = $false
    )
    $text = New-ProvisionConnectionString -Server $Server -Port $Port -DatabaseName $Database -TrustServerCertificate $TrustServerCertificate
    $connection = New-Object System.Data.SqlClient.SqlConnection $text
    try {
        $connection.Open()
    } catch {
        $connection.Dispose()
        throw
    }
    return $connection
}

function Invoke-FreshProbeQuery {
    # Detection's one way into SQL Server: one connection to this computer, one statement sent bare with
    # 5 seconds, and the first row of its first result as a record (column name to value, a NULL as
    # empty), or empty when there is no row. The reader, the command and the connection are closed on
    # every path; a failed connection or statement fails.
    param(
        [Parameter(Mandatory = $true)][int]$Port,
        [Parameter(Mandatory = $true)][string]$Database,
        [bool]$Trust = $false,
        [Parameter(Mandatory = $true)][string]$Statement
    )
    $connection = Open-ProvisionConnection -Server 'localhost' -Port $Port -Database $Database -TrustServerCertificate $Trust
    try {
        $command = $connection.CreateCommand()
        try {
            $command.CommandTimeout = 5
            $command.CommandText = $Statement
            $reader = $command.ExecuteReader()
            try {
                if (-not $reader.Read()) { return $null }
                $row = [ordered]@{}
                for ($i = 0; $i -lt $reader.FieldCount; $i++) {
                    $value = $null
                    if (-not $reader.IsDBNull($i)) { $value = $reader.GetValue($i) }
                    $row[$reader.GetName($i)] = $value
                }
                # Only the first row is read; cancelling keeps closing the reader from fetching the rest.
                $command.Cancel()
                return [pscustomobject]$row
            } finally {
                $reader.Dispose()
            }
        } finally {
            $command.Dispose()
        }
    } finally {
        $connection.Dispose()
    }
}
