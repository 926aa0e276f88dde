# Compares two saved server check reports of one server and prints what changed, as text for a
# person or as JSON for tools. Runs on PowerShell 7 on any system.
#   pwsh tools/reports/Compare-Reports.ps1 OLD NEW [-Json]
# Exit code 0 whatever changed; 2 when a report cannot be read or is damaged.
param(
    [Parameter(Mandatory = $true, Position = 0)][string]$Old,
    [Parameter(Mandatory = $true, Position = 1)][string]$New,
    [switch]$Json
)
$ErrorActionPreference = 'Stop'
Import-Module (Join-Path $PSScriptRoot 'ReportReader.psm1') -Force
Import-Module (Join-Path $PSScriptRoot 'ReportCompare.psm1') -Force
$reports = @()
foreach ($path in @($Old, $New)) {
    if (-not [IO.File]::Exists($path)) {
        [Console]::Error.WriteLine('compare-reports: ' + $path + ': no such file')
        exit 2
    }
    $report = Read-CheckReport -Path $path
    if ($report.row.problem) {
        [Console]::Error.WriteLine('compare-reports: ' + $path + ' cannot be compared: ' + $report.row.problem)
        exit 2
    }
    $reports += $report
}
$comparison = Compare-CheckReport -Old $reports[0] -New $reports[1]
if ($Json) { ConvertTo-Json -InputObject $comparison -Depth 6 }
else { Format-CheckReportComparison -Comparison $comparison }
exit 0
