# Setup's own reader of its install record, and its refusal of a linked folder. Setup trusts an
# install record only in its own program folder, reached through no junction or symbolic link.

function Get-Install {
    $path = $script:ProgramFolder + '\installation.json'
    $attributes = Get-FreshPathAttributes -Path $path
    if ($null -eq $attributes -or ([System.IO.FileAttributes]$attributes).HasFlag([System.IO.FileAttributes]::Directory)) { return $null }
    Assert-OrdinaryPath -Path $script:ProgramFolder
    $text = Read-FreshFileText -Path $path
    $record = $null
    # One JSON object, on both PowerShell versions: 7 would unwrap a list of one.
    if ($text -cmatch '^[ \t\r\n]*\{') { $record = ConvertFrom-Json -InputObject $text }
    if ($record -isnot [System.Management.Automation.PSCustomObject] -or
        -not (Test-InstallText $record 'product' 'Kavori.ManagedSync.v1') -or
        -not (Test-InstallText $record 'program' $script:ProgramFolder) -or
        -not (Test-InstallText $record 'data' $script:DataFolder)) {
        throw 'Installation ownership could not be verified.'
    }
    $service = 'KavoriSyncDaemon'
    $field = $record.PSObject.Properties['service_name']
    if ($null -ne $field) {
        $service = $null
        foreach ($known in @('KavoriManagedSync', 'KavoriSyncDaemon')) {
            if (Test-InstallText $record 'service_name' $known) { $service = $known }
        }
        if ($null -eq $service) { throw 'Managed service identity is invalid.' }
    }
    # Setup's later steps act on this service; reading it here changes nothing on the computer.
    $script:ServiceName = $service
    return $record
}

function Test-InstallText {
    param($Record, [string]$Name, [string]$Expected)
    # Only text compares: a list or a number that PowerShell would compare item by item is no match.
    $field = $Record.PSObject.Properties[$Name]
    if ($null -eq $field -or $field.Value -isnot [string]) { return $false }
    return [string]::Equals($field.Value, $Expected, [StringComparison]::OrdinalIgnoreCase)
}

function Assert-OrdinaryPath {
    param([Parameter(Mandatory = $true)][string]$Path)
    # The folder and every folder above it, up to the drive's root: a link anywhere on the way
    # would send Setup's reads and writes somewhere else.
    $current = [System.IO.Path]::GetFullPath($Path)
    while ($current) {
        $attributes = Get-FreshPathAttributes -Path $current
        if ($null -ne $attributes -and ([System.IO.FileAttributes]$attributes).HasFlag([System.IO.FileAttributes]::ReparsePoint)) {
            throw 'Setup refuses a linked installation directory. Contact Kavori support.'
        }
        $current = [System.IO.Path]::GetDirectoryName($current)
    }
}
