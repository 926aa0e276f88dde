# The service control manager, asked by service name (names ignore case).
# Dot-sourced by SimAnswers.ps1; each answer takes the engine's arguments by parameter name.

function Get-SimService {
    param([string]$Name)
    $service = Get-SimField $script:Sim.profile.services $Name
    if ($null -eq $service) {
        # Service names ignore case, as the service control manager does.
        foreach ($candidate in Get-SimFieldNames $script:Sim.profile.services) {
            if ($candidate -ieq $Name) { $service = $script:Sim.profile.services.$candidate; $Name = $candidate }
        }
    }
    Add-SimTime 'service' $service
    if ($null -eq $service) { return $null }
    Assert-SimNoError $service
    return [pscustomobject]@{
        name = $Name
        status = [string](Get-SimField $service 'status' 'Running')
    }
}

Add-SimAnswers @{
    'Get-CheckService' = @{ list = $false; run = { param($a) return Get-SimService $a.Name } }
    'Test-CheckService' = @{ list = $false; run = { param($a) return ($null -ne (Get-SimService $a.Name)) } }
    'Get-RepairServiceState' = @{ list = $false; run = {
        param($a)
        $service = Get-SimService $a.Name
        if ($null -eq $service) { return 'missing' }
        return $service.status
    } }
}
