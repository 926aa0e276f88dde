# SQL Server instances registered on this computer and the TCP port of each. The sync agent connects
# by TCP only, so an instance without a usable port reads as off and is never signed in to.

function ConvertTo-FreshPortNumber {
    # A port is a whole number from 1 to 65535; anything else, however long, gives none (0).
    param([string] $Digits)
    $value = 0L
    $parsed = [long]::TryParse($Digits, [Globalization.NumberStyles]::None,
        [Globalization.CultureInfo]::InvariantCulture, [ref]$value)
    if ($parsed -and $value -ge 1 -and $value -le 65535) { return [int]$value }
    0
}

function Get-FreshIPAllPort {
    # IPAll's fixed port when its whole text is one number, else the first number of its dynamic ports.
    param([object] $TcpPort, [object] $TcpDynamicPorts)
    if ($null -ne $TcpPort) {
        $text = [Convert]::ToString($TcpPort, [Globalization.CultureInfo]::InvariantCulture)
        $match = [regex]::Match($text, '\A\s*([0-9]+)\s*\z')
        if ($match.Success) {
            $port = ConvertTo-FreshPortNumber $match.Groups[1].Value
            if ($port -ne 0) { return $port }
        }
    }
    if ($null -ne $TcpDynamicPorts) {
        $text = [Convert]::ToString($TcpDynamicPorts, [Globalization.CultureInfo]::InvariantCulture)
        # Only the first number standing between separators is looked at, even when it is unusable.
        $match = [regex]::Match($text, '(?<=\A|[,\s])[0-9]+(?=[,\s]|\z)')
        if ($match.Success) { return ConvertTo-FreshPortNumber $match.Value }
    }
    0
}

function Get-FreshRegistryData {
    # The data of one value of a key read through the registry boundary, or empty when it is absent.
    param([object] $Key, [string] $Name)
    if ($null -eq $Key -or -not $Key.values.Contains($Name)) { return $null }
    $Key.values[$Name].value
}

function Get-FreshRootPort {
    # The instance's port under one root, or 0 when this root gives none.
    param([string] $Root, [string] $Id)
    try {
        $tcp = Get-FreshRegistryKey -Path ($Root + '\' + $Id + '\MSSQLServer\SuperSocketNetLib\Tcp')
        if ($null -eq $tcp -or -not $tcp.values.Contains('Enabled')) { return 0 }
        $enabled = $tcp.values['Enabled']
        # A port left behind while TCP/IP is off never counts; nor does an Enabled stored as text.
        if (-not ($enabled.kind -ceq 'DWord') -or $enabled.value -ne 1) { return 0 }
        $ipAll = Get-FreshRegistryKey -Path ($Root + '\' + $Id + '\MSSQLServer\SuperSocketNetLib\Tcp\IPAll')
        if ($null -eq $ipAll) { return 0 }
        return Get-FreshIPAllPort -TcpPort (Get-FreshRegistryData $ipAll 'TcpPort') -TcpDynamicPorts (Get-FreshRegistryData $ipAll 'TcpDynamicPorts')
    } catch {
        # An instance key that cannot be read sends the search to the next root.
        return 0
    }
}

function Find-FreshRegisteredInstances {
    # Each instance once by name and id, in order of first sight, with every root it is registered under.
    $roots = @('SOFTWARE\Microsoft\Microsoft SQL Server', 'SOFTWARE\WOW6432Node\Microsoft\Microsoft SQL Server')
    $found = [System.Collections.Generic.List[object]]::new()
    foreach ($root in $roots) {
        try { $names = Get-FreshRegistryKey -Path ($root + '\Instance Names\SQL') } catch {
            # An unreadable root is skipped like a missing one.
            continue
        }
        if ($null -eq $names) { continue }
        foreach ($name in @($names.values.Keys)) {
            $id = $names.values[$name].value
            if (-not ($id -is [string]) -or $id -ceq '') { continue }
            # The Windows Internal Database belongs to Windows roles, never to AbelDent.
            if ($name.StartsWith('MICROSOFT##', [StringComparison]::OrdinalIgnoreCase)) { continue }
            $seen = $null
            foreach ($instance in $found) {
                if ($instance.name -ceq $name -and $instance.id -ceq $id) { $seen = $instance; break }
            }
            if ($null -eq $seen) { $found.Add([pscustomobject]@{ name = [string]$name; id = $id; roots = @($root) }) }
            else { $seen.roots = @($seen.roots) + $root }
        }
    }
    , $found.ToArray()
}

function Get-SQLInstances {
    try {
        $instances = [System.Collections.Generic.List[object]]::new()
        $registeredInstances = Find-FreshRegisteredInstances
        foreach ($registered in $registeredInstances) {
            $port = 0
            foreach ($root in $registered.roots) {
                $port = Get-FreshRootPort -Root $root -Id $registered.id
                if ($port -ne 0) { break }
            }
            $tcp = 'off'
            if ($port -ne 0) { $tcp = 'on' }
            $instances.Add([pscustomobject][ordered]@{ name = $registered.name; id = $registered.id; port = $port; tcp = $tcp })
        }
        return , $instances.ToArray()
    } catch {
        # Discovery never fails: an unexpected failure reads as no SQL Server on this computer.
        return , @()
    }
}
