# Reads every saved server check report in a folder and writes one table of them, reports.csv and
# reports.json, a row per report. Runs on PowerShell 7 on any system.
#   pwsh tools/reports/Read-Reports.ps1 FOLDER [-Out FOLDER]
param(
    [Parameter(Mandatory = $true, Position = 0)][string]$Folder,
    [string]$Out = ''
)
$ErrorActionPreference = 'Stop'
Import-Module (Join-Path $PSScriptRoot 'ReportReader.psm1') -Force
if (-not $Out) { $Out = (Get-Location).Path }
$rows = Read-CheckReportFolder -Folder $Folder
$paths = Export-CheckReportTable -Rows $rows -OutFolder $Out
$bad = @($rows | Where-Object { $_.problem }).Count
"Read $($rows.Count) report(s), $bad with a problem."
foreach ($path in $paths) { "Wrote $path" }
