# The answer's route to Kavori and the clock, as the agent and pairing need them. The release host
# and the API are judged apart: a firewall can let one through and stop the other.

function Get-CheckOriginHost {
    param([string]$Origin)
    $uri = $null
    if ([Uri]::TryCreate($Origin, [UriKind]::Absolute, [ref]$uri)) { return $uri.Host }
    return ''
}

function Get-CheckApiHost {
    param($Facts)
    $package = Get-CheckValue $Facts 'package'
    if (Test-CheckRead $package) {
        $origin = [string](Get-CheckValue $package 'api_origin')
        if ($origin -ne '') {
            $apiHost = Get-CheckOriginHost $origin
            if ($apiHost -ne '') { return $apiHost }
        }
    }
    return "Kavori's API"
}

function Get-CheckClockOffset {
    # Seconds this server's clock is behind Kavori's (negative when ahead), half to even; in ticks,
    # so a half second is exact.
    param($Route)
    if (-not (Test-CheckRead $Route)) { return $null }
    $server = Get-CheckValue $Route 'server_utc'
    $local = Get-CheckValue $Route 'local_utc'
    if (-not ($server -is [DateTime]) -or -not ($local -is [DateTime])) { return $null }
    $seconds = [decimal]($server - $local).Ticks / [decimal]10000000
    return [long][Math]::Round($seconds, 0, [MidpointRounding]::ToEven)
}

function Add-CheckNetworkArea {
    param($Answer, $Facts)
    $route = Get-CheckValue $Facts 'network'
    if (Test-CheckRead $route) {
        $releaseHost = Get-CheckOriginHost (Get-CheckKavoriOrigin)
        $code = Get-CheckText -Value (Get-CheckValue $route 'code') -Max 64
        if ($code -ceq 'private_dns') {
            Add-CheckInstallItem $Answer 'network' 'amber' 25 'Clinic IT' `
                ("Kavori's release host (" + $releaseHost + ') resolved to a private address here. Kavori needs a direct HTTPS connection to the internet, with no proxy or filtering DNS in the way') `
                'estimate' "give this server a direct internet connection to Kavori (HTTPS, with no proxy or filtering DNS in the way); Kavori's address resolved to a private one here"
        } elseif ((Get-CheckValue $route 'reached') -ne $true) {
            Add-CheckInstallItem $Answer 'network' 'amber' 25 'Clinic IT' `
                ("this server could not reach Kavori's release host (" + $releaseHost + ') over HTTPS (' + $code + '). Kavori needs a direct connection to the internet on port 443, with no proxy') `
                'estimate' 'give this server a direct internet connection to Kavori (HTTPS on port 443, with no proxy); it could not reach Kavori'
        }
        Add-CheckClockItem $Answer $route
    } else {
        Add-CheckUnreadEntry $Answer 'network' 'the route to Kavori' $route
    }
    Add-CheckApiItem $Answer $Facts
}

function Add-CheckClockItem {
    # A pairing code needs the clock within a minute when slow and within 10 minutes when fast.
    param($Answer, $Route)
    $offset = Get-CheckClockOffset $Route
    if ($null -eq $offset) {
        if ((Get-CheckValue $Route 'reached') -eq $true) {
            Add-CheckUnreadEntry $Answer 'clock' 'the clock' (Get-CheckUnread -Code 'no_date')
        }
        return
    }
    $text = $offset.ToString([Globalization.CultureInfo]::InvariantCulture)
    if ($offset -gt 60) {
        Add-CheckInstallItem $Answer 'clock' 'amber' 30 'Clinic staff or clinic IT' `
            ("this server's clock is " + $text + " s slow; turn on Windows' automatic time (a pairing code needs the clock within a minute)") `
            'estimate' ("turn on Windows' automatic time (this server's clock is " + $text + ' s slow)')
    } elseif ($offset -le -600) {
        $text = (-$offset).ToString([Globalization.CultureInfo]::InvariantCulture)
        Add-CheckInstallItem $Answer 'clock' 'amber' 30 'Clinic staff or clinic IT' `
            ("this server's clock is " + $text + " s fast; turn on Windows' automatic time (a pairing code needs the clock within 10 minutes)") `
            'estimate' ("turn on Windows' automatic time (this server's clock is " + $text + ' s fast)')
    }
}

function Add-CheckApiItem {
    # Pairing and the nightly uploads go to Kavori's API, a host of its own.
    param($Answer, $Facts)
    $route = Get-CheckValue $Facts 'api'
    if (-not (Test-CheckRead $route)) {
        Add-CheckUnreadEntry $Answer 'network-api' "the route to Kavori's API" $route
        return
    }
    $apiHost = Get-CheckApiHost $Facts
    $code = Get-CheckText -Value (Get-CheckValue $route 'code') -Max 64
    if ($code -ceq 'private_dns') {
        Add-CheckInstallItem $Answer 'network-api' 'amber' 25 'Clinic IT' `
            ("Kavori's API (" + $apiHost + ') resolved to a private address here. Kavori needs a direct HTTPS connection to it, with no proxy or filtering DNS in the way') `
            'estimate' "give this server a direct internet connection to Kavori's API (HTTPS, with no proxy or filtering DNS in the way); its address resolved to a private one here"
    } elseif ((Get-CheckValue $route 'reached') -ne $true) {
        Add-CheckInstallItem $Answer 'network-api' 'amber' 25 'Clinic IT' `
            ("this server could not reach Kavori's API (" + $apiHost + ') over HTTPS (' + $code + '), which pairing and the nightly uploads use. Kavori needs a direct connection to it on port 443, with no proxy') `
            'estimate' "give this server a direct internet connection to Kavori's API (HTTPS on port 443, with no proxy), which pairing and the nightly uploads use; it could not reach the API"
    }
}
