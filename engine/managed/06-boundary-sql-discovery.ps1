# Setup's detection: the system clock (the current UTC year picks the dates a zone's offsets are
# compared on) and the connection string it signs in to SQL Server with: TCP to the given server and
# port, Windows sign-in as the current account, encrypted, a 5-second connect limit and no pooling.

function Get-FreshUtcNow {
    [DateTime]::UtcNow
}

function New-ProvisionConnectionString {
    param([string] $Server, [int] $Port, [string] $DatabaseName, [bool] $TrustServerCertificate)
    # The client's own builder quotes every value, so a database name (which anyone who may create a
    # database chooses) can only ever be the Initial Catalog, never a key of its own.
    $builder = New-Object System.Data.SqlClient.SqlConnectionStringBuilder
    $builder['Data Source'] = 'tcp:' + $Server + ',' + $Port.ToString([Globalization.CultureInfo]::InvariantCulture)
    $builder['Initial Catalog'] = $DatabaseName
    $builder['Integrated Security'] = $true
    $builder['Encrypt'] = $true
    $builder['TrustServerCertificate'] = $TrustServerCertificate
    $builder['Connect Timeout'] = 5
    $builder['Pooling'] = $false
    $builder.ConnectionString
}
