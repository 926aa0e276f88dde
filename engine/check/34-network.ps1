# The HTTPS routes to Kavori's release host and API, tested the way the sync agent connects: the
# agent dials only a public address it has checked, so a host with any address here that is not
# public is never contacted. Any HTTP answer proves the route; its Date header gives the server's clock.

function Get-CheckKavoriOrigin {
    # Kavori's release origin, fixed when the package is built (tools/build-engine).
    return '@KAVORI_RELEASE_ORIGIN@'
}

function Get-CheckRoute {
    param([bool]$Reached, [bool]$Public, [string]$Code, $ServerUtc = $null, $LocalUtc = $null)
    return [pscustomobject]@{
        state = 'read'; reached = $Reached; public = $Public; code = $Code
        server_utc = $ServerUtc; local_utc = $LocalUtc
    }
}

function ConvertFrom-CheckHttpDate {
    # The HTTP date form only (RFC 1123: "Sun, 06 Nov 1994 08:49:37 GMT", English names), as UTC;
    # $null for anything else, the older HTTP date forms included.
    param([AllowNull()][string]$Text)
    if ($null -eq $Text -or $Text -eq '') { return $null }
    $parsed = [DateTime]::MinValue
    $styles = [Globalization.DateTimeStyles]::AdjustToUniversal -bor [Globalization.DateTimeStyles]::AssumeUniversal
    $ok = [DateTime]::TryParseExact($Text, "ddd, dd MMM yyyy HH':'mm':'ss 'GMT'",
        [Globalization.CultureInfo]::InvariantCulture, $styles, [ref]$parsed)
    if (-not $ok) { return $null }
    return $parsed
}

function Read-CheckHead {
    param([Parameter(Mandatory = $true)][uri]$Uri)
    $answer = Send-CheckHeadRequest -Uri $Uri
    if (-not (Get-CheckValue $answer 'answered')) {
        $status = Get-CheckText -Value (Get-CheckValue $answer 'failure') -Max 64
        return Get-CheckRoute -Reached $false -Public $true -Code ('web=' + $status)
    }
    $localUtc = Get-CheckUtcNow
    $serverUtc = ConvertFrom-CheckHttpDate ([string](Get-CheckValue $answer 'date'))
    return Get-CheckRoute -Reached $true -Public $true -Code '' -ServerUtc $serverUtc -LocalUtc $localUtc
}

function Read-CheckNetwork {
    param([Parameter(Mandatory = $true)][string]$Origin)
    $uri = New-Object System.Uri ($Origin, [UriKind]::Absolute)
    $found = $null
    try {
        # Assigned, not wrapped in @(): the boundary hands back its list as one object.
        $found = Get-CheckHostAddresses -Name $uri.DnsSafeHost
    } catch {
        # A name that does not resolve is this route's answer, not a failed read.
        $found = $null
    }
    $addresses = @()
    if ($null -ne $found) { $addresses = @($found) }
    if ($addresses.Count -eq 0) { return Get-CheckRoute -Reached $false -Public $false -Code 'dns' }
    foreach ($address in $addresses) {
        if (-not (Test-PublicIPAddress $address)) {
            return Get-CheckRoute -Reached $false -Public $false -Code 'private_dns'
        }
    }
    return Read-CheckHead -Uri $uri
}
