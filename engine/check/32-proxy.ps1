# Whether a proxy is configured. The sync agent uses none; these are facts for the report only.

function Get-CheckRegistryData {
    # The data of one value of a key read through Get-CheckRegistryKey, or $null.
    param($Key, [string]$Name)
    if ($null -eq $Key) { return $null }
    $values = $Key.values
    if (-not $values.Contains($Name)) { return $null }
    return , $values[$Name].value
}

function Test-CheckWinHttpProxy {
    # WinHttpSettings is the stored WinHTTP configuration: the unsigned 32-bit little-endian
    # number at byte 12 is the length of the proxy server list.
    param($Settings)
    if ($Settings -isnot [byte[]] -or $Settings.Length -lt 16) { return $false }
    $length = [long]$Settings[12] + ([long]$Settings[13] -shl 8) + ([long]$Settings[14] -shl 16) + ([long]$Settings[15] -shl 24)
    return $length -gt 0
}

function Read-CheckProxy {
    $internet = Get-CheckRegistryKey -Hive HKCU -Path 'Software\Microsoft\Windows\CurrentVersion\Internet Settings'
    $enable = Get-CheckRegistryData $internet 'ProxyEnable'
    $script = Get-CheckRegistryData $internet 'AutoConfigURL'
    $user = (($null -ne $enable) -and ([string]$enable -ceq '1')) -or (($null -ne $script) -and ([string]$script -ne ''))

    $connections = Get-CheckRegistryKey -Hive HKLM -Path 'SOFTWARE\Microsoft\Windows\CurrentVersion\Internet Settings\Connections'
    $winhttp = Test-CheckWinHttpProxy (Get-CheckRegistryData $connections 'WinHttpSettings')
    return [pscustomobject]@{ state = 'read'; user = [bool]$user; winhttp = [bool]$winhttp }
}
