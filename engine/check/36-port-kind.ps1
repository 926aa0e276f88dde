# How one SQL Server instance listens on TCP, judged from its TCP/IP keys as Setup reads them:
# Setup takes IPAll's fixed port, else its first dynamic port, and reads no single address.

function Get-CheckPortNumber {
    # The port a text of digits names, or 0 when it names none from 1 to 65535.
    param([string]$Digits)
    $significant = $Digits.TrimStart('0')
    if ($significant.Length -eq 0 -or $significant.Length -gt 5) { return 0 }
    $number = [int]::Parse($significant, [Globalization.CultureInfo]::InvariantCulture)
    if ($number -gt 65535) { return 0 }
    return $number
}

function Get-CheckPortKind {
    param($Keys)
    if (-not (Test-CheckRead $Keys)) {
        # Keys that could not be read are never taken for TCP/IP off.
        $code = Get-CheckValue $Keys 'code'
        if ($null -eq $code -or '' -eq $code) { $code = 'error=unknown' }
        return [pscustomobject]@{ kind = 'unread'; port = 0; code = [string]$code }
    }
    $enabled = Get-CheckValue $Keys 'enabled'
    if (-not (($enabled -is [bool]) -and $enabled)) { return [pscustomobject]@{ kind = 'off'; port = 0 } }

    $fixed = [string](Get-CheckValue $Keys 'ipall_port')
    if ($fixed -cmatch '^ *([0-9]+) *\z') {
        $port = Get-CheckPortNumber $Matches[1]
        if ($port -gt 0) { return [pscustomobject]@{ kind = 'fixed'; port = $port } }
    }
    $dynamic = [string](Get-CheckValue $Keys 'ipall_dynamic')
    foreach ($part in ($dynamic -csplit '[,\s]+')) {
        if ($part -cnotmatch '^[0-9]+\z') { continue }
        $port = Get-CheckPortNumber $part
        if ($port -gt 0) { return [pscustomobject]@{ kind = 'dynamic'; port = $port } }
    }
    $single = Get-CheckValue $Keys 'single_ports'
    if ($null -ne $single -and [long]$single -gt 0) { return [pscustomobject]@{ kind = 'per_ip'; port = 0 } }
    return [pscustomobject]@{ kind = 'off'; port = 0 }
}
