# Stand-ins for the Windows commands PowerShell on Linux lacks, so that Pester can mock them inside the
# engine's boundary functions. Each takes the parameters the boundary passes and throws: a test that
# forgot its fake fails loudly, never quietly. A command the host already has (on Windows) is kept.
$stubs = [ordered]@{
    'Get-CimInstance' = '[string]$ClassName, [string]$Namespace, [string]$Filter, [string[]]$Property, [uint32]$OperationTimeoutSec'
    'Get-WinEvent' = '[hashtable[]]$FilterHashtable, [long]$MaxEvents'
    'Get-LocalUser' = '[string[]]$Name'
    'Get-MpComputerStatus' = ''
    'Get-Service' = '[string[]]$Name'
    'Get-ScheduledTask' = '[string[]]$TaskName, [string[]]$TaskPath'
}
foreach ($name in $stubs.Keys) {
    if (Get-Command -Name $name -ErrorAction SilentlyContinue) { continue }
    $text = "[CmdletBinding()] param($($stubs[$name])) " +
        "throw [System.Management.Automation.CommandNotFoundException]::new('$name is a test stub: mock it, or fake the boundary function that calls it.')"
    New-Item -Path "function:global:$name" -Value ([scriptblock]::Create($text)) -Force | Out-Null
}
