# The boundary comparison's own plants: each fault it names, planted in the simulator holding the
# same data (a fault between a boundary function and its answer, sim/Sim.psm1's Set-SimFault) or in
# the case list, must make the comparison fail with its own words. Run by boundary.sh after
# Compare-SimBoundary.ps1, on the same real answers; prints "ok"/"FAIL" per plant and "RESULT <p> <f>".
param(
    [Parameter(Mandatory = $true)][string]$Real,
    [Parameter(Mandatory = $true)][string]$ProfilePath
)
$ErrorActionPreference = 'Stop'
Set-StrictMode -Version Latest
$root = Split-Path -Parent (Split-Path -Parent $PSScriptRoot)
. (Join-Path $PSScriptRoot 'BoundaryCases.ps1')
. (Join-Path $PSScriptRoot 'BoundaryCompare.ps1')
$check, $managed = Import-BoundarySides -Root $root
$serverProfile = Import-SimProfile -Path $ProfilePath
$realAnswers = (ConvertFrom-Json -InputObject ([System.IO.File]::ReadAllText($Real)) -DateKind String).answers
$passed = 0
$failed = 0

function Copy-PlantRecord {
    # A record's copy with one field changed, so the profile's own answer stays as it was.
    param($Record, [string]$Name, $Value)
    $copy = [ordered]@{}
    foreach ($property in $Record.PSObject.Properties) { $copy[$property.Name] = $property.Value }
    $copy[$Name] = $Value
    return [pscustomobject]$copy
}

$plants = @(
    @{ name = "the simulator's Date header in ISO 8601"; case = 'HTTPS 200'; function = 'Send-CheckHeadRequest'; expected = '(not rfc1123: '
        fault = { param($c) , (Copy-PlantRecord $c.value 'date' ((Get-SimUtcNow).ToString("yyyy-MM-dd'T'HH:mm:ss'Z'", [Globalization.CultureInfo]::InvariantCulture))) } }
    @{ name = 'free space as a negative number of bytes'; case = 'free space'; function = 'Get-CheckFreeBytes'; expected = '(not bytes: -'
        fault = { param($c) , ([long]-1 * [long]$c.value) } }
    @{ name = 'the local clock of kind Utc'; case = 'clock, local'; function = 'Get-CheckLocalNow'; expected = '(not local-kind: Utc)'
        fault = { param($c) , [datetime]::SpecifyKind($c.value, [DateTimeKind]::Utc) } }
)
foreach ($plant in $plants) {
    $null = Enable-SimProfile -ServerProfile $serverProfile -Check $check -Managed $managed
    Set-SimFault -Name $plant.function -Fault $plant.fault
    $case = @(Get-BoundaryCases | Where-Object { $_.name -ceq $plant.case })[0]
    $compared = Compare-BoundaryCase $case (ConvertTo-Json -InputObject $realAnswers.($plant.case) -Depth 30) $check $managed
    $caught = @($compared.differences | Where-Object { $_.Contains($plant.expected) })
    if ($caught.Count -gt 0) {
        $passed++
        Write-Host "ok plant, $($plant.name): $($plant.case) differs: $($caught[0])"
    } else {
        $failed++
        Write-Host "FAIL plant, $($plant.name): the comparison did not name it ($($compared.differences -join '; '))"
    }
}

# A boundary function added to a module with no case: the case list check names it.
$functions = @(Get-SimBoundaryFunctions -ModulePath $check.Path) + @(Get-SimBoundaryFunctions -ModulePath $managed.Path) + @('Get-CheckPlantedReader')
$gaps = @(Get-BoundaryUncovered $functions (Get-BoundaryCases) (Get-BoundaryUncompared))
if ($gaps -ccontains 'Get-CheckPlantedReader has no case and no reason it is not compared') {
    $passed++
    Write-Host "ok plant, a boundary function with no case: case list: $($gaps[0])"
} else {
    $failed++
    Write-Host "FAIL plant, a boundary function with no case: the case list check did not name it ($($gaps -join '; '))"
}
Write-Host "RESULT $passed $failed"
