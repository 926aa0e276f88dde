# Stand-ins for the Windows commands PowerShell on Linux lacks, so that Pester can mock them inside the
# engine's boundary functions. Each throws: a test that forgot its fake fails loudly, never quietly.
# A command the host already has (on Windows) is left as it is.
$names = @('Get-CimInstance', 'Get-WinEvent', 'Get-LocalUser', 'Get-MpComputerStatus', 'Get-Service', 'Get-ScheduledTask')
foreach ($name in $names) {
    if (Get-Command -Name $name -ErrorAction SilentlyContinue) { continue }
    $body = "throw [System.Management.Automation.CommandNotFoundException]::new('$name is a test stub: mock it, or fake the boundary function that calls it.')"
    New-Item -Path "function:global:$name" -Value ([scriptblock]::Create("param([Parameter(ValueFromRemainingArguments = `$true)]`$Arguments) $body")) -Force | Out-Null
}
