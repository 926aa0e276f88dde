# Writes (or prints) the document of what the check reads, from the check's own code.
param([Parameter(Mandatory = $true)][string]$Root, [string]$Out = '')
$ErrorActionPreference = 'Stop'
Import-Module (Join-Path $PSScriptRoot 'ReadsDocument.psm1') -Force
$text = New-CheckReadsDocument -Root $Root
if ($Out) {
    [IO.File]::WriteAllText($Out, $text, (New-Object Text.UTF8Encoding($false)))
    "Wrote $Out"
} else { $text }
