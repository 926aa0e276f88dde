# Security software by name only: Microsoft Defender's own status, then known services.

function Read-CheckSecurity {
    $products = [System.Collections.Generic.List[string]]::new()
    # A lookup carries no time-out of its own: a service control manager that answers slowly would
    # hold the run once for each of the sixteen names. No lookup starts once the lookups together
    # have taken the time one CIM read may take.
    $started = Get-CheckMilliseconds
    foreach ($entry in (Get-CheckSecurityServices)) {
        if ($products.Contains($entry[1])) { continue }
        if ((Get-CheckMilliseconds) - $started -ge 10000) { throw [System.TimeoutException]::new('The security services did not answer in time.') }
        # Existence only: nothing else of a service is read, so nothing else can fail the read.
        if (Test-CheckService -Name $entry[0]) { $products.Add($entry[1]) }
    }
    return [pscustomobject][ordered]@{
        state = 'read'
        defender = Get-CheckDefenderState
        products = $products.ToArray()
    }
}

function Get-CheckDefenderState {
    # Defender's status class, the one its Get-MpComputerStatus reads, asked through CIM so that the
    # question carries CIM's 10-second time-out: a hung provider cannot hold the run.
    try {
        $answer = Get-CheckCimInstances -Namespace 'root/Microsoft/Windows/Defender' -ClassName 'MSFT_MpComputerStatus' `
            -Property @('AMServiceEnabled', 'RealTimeProtectionEnabled')
    } catch {
        # No Defender (its namespace or class missing), or no way to ask it: that is the answer, not a
        # failed read.
        return 'not found'
    }
    $status = @($answer) | Select-Object -First 1
    if ($null -eq $status) { return 'not found' }
    $service = Get-CheckValue $status 'AMServiceEnabled'
    $realTime = Get-CheckValue $status 'RealTimeProtectionEnabled'
    if ($service -is [bool] -and $service -and $realTime -is [bool] -and $realTime) { return 'on' }
    return 'off'
}

function Get-CheckSecurityServices {
    # Service name and product, in the order products are listed.
    return , @(
        @('SentinelAgent', 'SentinelOne'),
        @('CSFalconService', 'CrowdStrike Falcon'),
        @('CylanceSvc', 'Cylance'),
        @('SAVService', 'Sophos'),
        @('ekrn', 'ESET'),
        @('MBAMService', 'Malwarebytes'),
        @('WRSVC', 'Webroot'),
        @('ntrtscan', 'Trend Micro'),
        @('McShield', 'McAfee'),
        @('mfemms', 'Trellix'),
        @('SepMasterService', 'Symantec'),
        @('AVP', 'Kaspersky'),
        @('EPSecurityService', 'Bitdefender'),
        @('HuntressAgent', 'Huntress'),
        @('CbDefense', 'Carbon Black'),
        @('Sense', 'Microsoft Defender for Endpoint')
    )
}
