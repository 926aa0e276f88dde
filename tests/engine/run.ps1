# Runs the engine's Pester suite and prints "RESULT <passed> <failed>" for tools/test.
# Set KAVORI_PESTER_PATH to run one test file, KAVORI_PESTER_FILTER to run tests whose name matches.
param()
$ErrorActionPreference = 'Stop'
$root = Split-Path -Parent (Split-Path -Parent $PSScriptRoot)
Import-Module (Join-Path $root '.tools/nuget/pester/5.7.1/tools/Pester.psd1') -Force

$config = New-PesterConfiguration
$config.Run.Path = @($PSScriptRoot)
if ($env:KAVORI_PESTER_PATH) { $config.Run.Path = @($env:KAVORI_PESTER_PATH) }
if ($env:KAVORI_PESTER_FILTER) { $config.Filter.FullName = @("*$($env:KAVORI_PESTER_FILTER)*") }
$config.Run.PassThru = $true
$config.Output.Verbosity = 'Normal'
if ($env:CI) { $config.Output.Verbosity = 'Normal' }
$result = Invoke-Pester -Configuration $config
"RESULT $($result.PassedCount) $($result.FailedCount + $result.FailedBlocksCount + $result.FailedContainersCount)"
if ($result.Result -ne 'Passed') { exit 1 }
exit 0
