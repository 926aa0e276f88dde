# Setup's public-address rule: the sync agent dials only an address that cannot lead to the
# clinic's own network, a test network or a special-purpose range. The launcher's cloud address
# rule uses the very same ranges, and both are tested against one shared table of addresses.

function Get-PublicAddressExclusions {
    # IANA special-purpose ranges. 224.0.0.0/4 and 240.0.0.0/4 together are everything from
    # 224.0.0.0 up: multicast, reserved and the broadcast address.
    @(
        '0.0.0.0/8', '10.0.0.0/8', '100.64.0.0/10', '127.0.0.0/8', '169.254.0.0/16',
        '172.16.0.0/12', '192.0.0.0/24', '192.0.2.0/24', '192.88.99.0/24', '192.168.0.0/16',
        '198.18.0.0/15', '198.51.100.0/24', '203.0.113.0/24', '224.0.0.0/4', '240.0.0.0/4',
        '2001::/23', '2001:db8::/32', '2002::/16', '3fff::/20'
    )
}

function Get-PublicAddressBytes {
    # The address as 4 or 16 bytes, an IPv4-mapped IPv6 address as its 4 IPv4 bytes, or $null
    # when it is no address we judge. Text is read strictly: the platform's own parser also takes
    # forms such as 10.1, 0x7f.1 or 010.0.0.1 (octal), which some resolvers read differently, and
    # an IPv6 zone, which only a link-local address may carry.
    param([AllowNull()] [object] $Address)
    if ($null -eq $Address) { return $null }
    $ip = $null
    if ($Address -is [System.Net.IPAddress]) {
        $ip = $Address
        if ($ip.AddressFamily -eq [System.Net.Sockets.AddressFamily]::InterNetworkV6 -and $ip.ScopeId -ne 0) { return $null }
    } else {
        $text = [string]$Address
        if ($text -cmatch '^(?:25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9]?[0-9])(?:\.(?:25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9]?[0-9])){3}\z') {
            $ip = [System.Net.IPAddress]::Parse($text)
        } elseif ($text -cmatch '^[0-9A-Fa-f:.]+\z' -and $text.Contains(':')) {
            $parsed = $null
            if (-not [System.Net.IPAddress]::TryParse($text, [ref]$parsed)) { return $null }
            $ip = $parsed
        } else {
            return $null
        }
    }
    $family = $ip.AddressFamily
    if ($family -eq [System.Net.Sockets.AddressFamily]::InterNetworkV6 -and $ip.IsIPv4MappedToIPv6) {
        $ip = $ip.MapToIPv4()
        $family = $ip.AddressFamily
    }
    if ($family -ne [System.Net.Sockets.AddressFamily]::InterNetwork -and
        $family -ne [System.Net.Sockets.AddressFamily]::InterNetworkV6) { return $null }
    , $ip.GetAddressBytes()
}

function Test-PublicAddressPrefix {
    # True when the first Length bits of Bytes equal those of Prefix (both of one family).
    param([byte[]] $Bytes, [byte[]] $Prefix, [int] $Length)
    if ($Bytes.Length -ne $Prefix.Length) { return $false }
    $whole = [int][Math]::Floor($Length / 8)
    for ($i = 0; $i -lt $whole; $i++) {
        if ($Bytes[$i] -ne $Prefix[$i]) { return $false }
    }
    $rest = $Length % 8
    if ($rest -eq 0) { return $true }
    $mask = (0xFF -shl (8 - $rest)) -band 0xFF
    ($Bytes[$whole] -band $mask) -eq ($Prefix[$whole] -band $mask)
}

function Test-PublicIPAddress {
    # True when the address is public: IPv4 outside every excluded range, IPv6 inside 2000::/3
    # (global unicast) and outside every excluded range. Anything else is not public.
    param([AllowNull()] [object] $Address)
    $bytes = Get-PublicAddressBytes $Address
    if ($null -eq $bytes) { return $false }
    if ($bytes.Length -eq 16 -and ($bytes[0] -band 0xE0) -ne 0x20) { return $false }
    foreach ($range in Get-PublicAddressExclusions) {
        $parts = $range.Split('/')
        $prefix = [System.Net.IPAddress]::Parse($parts[0]).GetAddressBytes()
        if (Test-PublicAddressPrefix -Bytes $bytes -Prefix $prefix -Length ([int]$parts[1])) { return $false }
    }
    $true
}
