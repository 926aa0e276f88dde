# One SQL Server instance's TCP/IP settings, read from the registry as Setup reads them.

function Get-CheckTcpKey {
    # The instance's Tcp key under the 64-bit root, else under the 32-bit one; $null under neither.
    param([string]$Id)
    foreach ($root in 'SOFTWARE\Microsoft\Microsoft SQL Server', 'SOFTWARE\WOW6432Node\Microsoft\Microsoft SQL Server') {
        $path = $root + '\' + $Id + '\MSSQLServer\SuperSocketNetLib\Tcp'
        $key = Get-CheckRegistryKey -Hive HKLM -Path $path
        if ($null -ne $key) { return [pscustomobject]@{ path = $path; key = $key } }
    }
    return $null
}

function Get-CheckSinglePortCount {
    # Single-address entries that are on and have a port of their own; Setup reads none of them.
    param([string]$TcpPath, $TcpKey)
    $count = 0
    foreach ($name in @($TcpKey.subkeys)) {
        if ([string]$name -cnotmatch '^IP[0-9]+\z') { continue }
        $entry = $null
        try {
            $entry = Get-CheckRegistryKey -Hive HKLM -Path ($TcpPath + '\' + $name)
        } catch {
            # An entry that cannot be read is skipped, as Setup skips it.
            continue
        }
        $enabled = Get-CheckRegistryData $entry 'Enabled'
        $port = Get-CheckRegistryData $entry 'TcpPort'
        if ($null -eq $enabled -or [string]$enabled -cne '1') { continue }
        if ($null -eq $port -or [string]$port -cnotmatch '^ *[0-9]+ *\z') { continue }
        $count++
    }
    return $count
}

function Read-CheckTcpKeys {
    param([Parameter(Mandatory = $true)][string]$Id)
    $found = Get-CheckTcpKey -Id $Id
    if ($null -eq $found) {
        # No Tcp key at all: TCP/IP is off, which is an answer, not a failed read.
        return [pscustomobject]@{ state = 'read'; enabled = $false; ipall_port = ''; ipall_dynamic = ''; single_ports = 0 }
    }
    $enabled = $false
    if ($found.key.values.Contains('Enabled')) {
        $value = $found.key.values['Enabled']
        $enabled = ($value.kind -ceq 'DWord') -and ([long]$value.value -eq 1)
    }
    $ipAll = Get-CheckRegistryKey -Hive HKLM -Path ($found.path + '\IPAll')
    $port = Get-CheckRegistryData $ipAll 'TcpPort'
    $dynamic = Get-CheckRegistryData $ipAll 'TcpDynamicPorts'
    return [pscustomobject]@{
        state = 'read'
        enabled = [bool]$enabled
        ipall_port = [string]$port
        ipall_dynamic = [string]$dynamic
        single_ports = Get-CheckSinglePortCount -TcpPath $found.path -TcpKey $found.key
    }
}
