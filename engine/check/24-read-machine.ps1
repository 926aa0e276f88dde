# This computer's own SID, the part every local account's SID begins with.

function Read-CheckMachineSid {
    $parts = [System.Collections.Generic.List[string]]::new()
    $sids = Get-CheckLocalUserSids
    foreach ($sid in @($sids)) {
        # An account SID: S-1-5-21, the computer's three numbers, then the account's RID.
        if ([string]$sid -cmatch '^(S-1-5-21-[0-9]+-[0-9]+-[0-9]+)-[0-9]+\z') {
            if (-not $parts.Contains($Matches[1])) { $parts.Add($Matches[1]) }
        }
    }
    if ($parts.Count -ne 1) { throw 'The local accounts do not share one computer SID.' }
    return [pscustomobject][ordered]@{ state = 'read'; sid = $parts[0] }
}
