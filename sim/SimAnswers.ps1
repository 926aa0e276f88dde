# The simulated server's answer for each boundary function, by name. Each takes the arguments the
# engine passed (a map by parameter name) and answers from the enabled profile, advancing the run
# clock by the answer's cost. Dot-sourced by Sim.psm1. The answers live in answers/, one file per
# boundary family, as the engine keeps its NN-boundary-*.ps1 files.

# Functions outside the boundary files that read a clock, replaced with the boundary.
$script:ClockFunctions = @{ Check = @('New-CheckRunClock'); Managed = @() }

$script:Answers = @{}

function Add-SimAnswers {
    # Adds one family's answers; a boundary function answered twice is a mistake in the simulator.
    param([hashtable]$Table)
    foreach ($name in @($Table.Keys)) {
        if ($script:Answers.ContainsKey($name)) { throw "The simulator answers $name twice." }
        $script:Answers[$name] = $Table[$name]
    }
}

foreach ($family in @('registry', 'cim', 'events', 'services', 'files', 'network', 'sql', 'host')) {
    . (Join-Path $PSScriptRoot "answers/$family.ps1")
}

function Get-SimAnswerNames {
    # The boundary functions the simulation can answer.
    return [string[]]@($script:Answers.Keys)
}
