# Reads every saved server check report in a folder and writes one table of them, reports.csv and
# reports.json, a row per report; with -Html, the fleet page as well (or alone when -Out is not
# given). Runs on PowerShell 7 on any system.
#   pwsh tools/reports/Read-Reports.ps1 FOLDER [-Out FOLDER] [-Html PAGE]
param(
    [Parameter(Mandatory = $true, Position = 0)][string]$Folder,
    [string]$Out = '',
    [string]$Html = ''
)
$ErrorActionPreference = 'Stop'
Import-Module (Join-Path $PSScriptRoot 'ReportReader.psm1') -Force
$reports = Read-CheckReportFolder -Folder $Folder -Whole
$rows = @($reports | ForEach-Object { $_.row })
$bad = @($rows | Where-Object { $_.problem }).Count
"Read $($rows.Count) report(s), $bad with a problem."
if ($Out -or -not $Html) {
    if (-not $Out) { $Out = (Get-Location).Path }
    foreach ($path in (Export-CheckReportTable -Rows $rows -OutFolder $Out)) { "Wrote $path" }
}
if ($Html) {
    Import-Module (Join-Path $PSScriptRoot 'FleetPage.psm1') -Force
    $made = [DateTime]::UtcNow.ToString("yyyy-MM-dd HH:mm 'UTC'", [Globalization.CultureInfo]::InvariantCulture)
    $page = ConvertTo-CheckFleetPage -Reports $reports -Source ([IO.Path]::GetFileName([IO.Path]::GetFullPath($Folder).TrimEnd('/', '\'))) -Made $made
    $path = [IO.Path]::GetFullPath($Html)
    $parent = [IO.Path]::GetDirectoryName($path)
    if ($parent) { [void][IO.Directory]::CreateDirectory($parent) }
    [IO.File]::WriteAllText($path, $page, (New-Object Text.UTF8Encoding($false)))
    "Wrote $path"
}
