# Name resolution and the HTTPS HEAD request.
# Dot-sourced by SimAnswers.ps1; each answer takes the engine's arguments by parameter name.

Add-SimAnswers @{
    'Get-CheckHostAddresses' = @{ list = $true; run = {
        param($a)
        $entry = Get-SimField $script:Sim.profile.dns $a.Name
        Add-SimTime 'dns' $entry
        if ($null -eq $entry) { throw ([System.Net.Sockets.SocketException]::new(11001)) }
        # A list of one address comes back from the profile as the address itself.
        if ($entry -is [string]) { $entry = @($entry) }
        if ($entry -isnot [System.Array]) {
            Assert-SimNoError $entry
            $entry = @(Get-SimField $entry 'addresses' @())
        }
        return @($entry | ForEach-Object { [System.Net.IPAddress]::Parse([string]$_) })
    } }
    'Send-CheckHeadRequest' = @{ list = $false; run = {
        param($a)
        $origin = ([uri]$a.Uri).GetLeftPart([System.UriPartial]::Authority)
        $entry = $null
        foreach ($name in Get-SimFieldNames $script:Sim.profile.http) {
            if ($name.TrimEnd('/') -ieq $origin) { $entry = $script:Sim.profile.http.$name }
        }
        if ($null -eq $entry) { throw (New-SimMissing "The simulated network has no answer for $origin.") }
        Add-SimTime 'http' $entry
        Assert-SimNoError $entry
        $failure = [string](Get-SimField $entry 'failure' '')
        if ($failure) { return [pscustomobject]@{ answered = $false; failure = $failure; status = 0; date = '' } }
        $date = [string](Get-SimField $entry 'date' 'server')
        if ($date -ceq 'server') {
            # The true time: this computer's clock corrected by how far it is off.
            $trueTime = (Get-SimUtcNow).AddSeconds(-$script:Sim.profile.skew_seconds)
            $date = $trueTime.ToString('r', [System.Globalization.CultureInfo]::InvariantCulture)
        } elseif ($date -ceq 'none') {
            $date = ''
        }
        return [pscustomobject]@{ answered = $true; failure = ''; status = [int](Get-SimField $entry 'status' 200); date = $date }
    } }
}
