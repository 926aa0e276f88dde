# Finds, in a script's text, calls that reach Windows, the network, SQL Server or the clipboard
# directly: the engine makes them only inside its boundary functions.
Set-StrictMode -Version Latest
$ErrorActionPreference = 'Stop'

$script:Commands = @(
    'Get-ItemProperty', 'Get-ItemPropertyValue', 'Set-ItemProperty', 'New-ItemProperty',
    'Get-CimInstance', 'Get-CimClass', 'Invoke-CimMethod', 'New-CimSession', 'Get-WmiObject', 'Get-ScheduledTask',
    'Get-WinEvent', 'Get-EventLog', 'Get-Service', 'Resolve-DnsName', 'Test-Connection', 'Test-NetConnection',
    'Invoke-WebRequest', 'Invoke-RestMethod', 'Invoke-Sqlcmd', 'Set-Clipboard', 'Get-Clipboard',
    'Get-LocalUser', 'Get-LocalGroupMember', 'Get-MpComputerStatus'
)
$script:Types = @(
    'Microsoft.Win32.Registry', 'Microsoft.Win32.RegistryKey', 'System.ServiceProcess.ServiceController',
    'System.Net.Dns', 'System.Net.WebRequest', 'System.Net.HttpWebRequest', 'System.Net.WebClient',
    'System.Net.Http.HttpClient', 'System.Net.ServicePointManager', 'System.Data.SqlClient', 'Microsoft.Data.SqlClient',
    'System.Windows.Clipboard', 'System.Windows.Forms.Clipboard', 'System.Diagnostics.Eventing.Reader'
)

# The client's connection-string builder only builds text; it opens nothing and runs anywhere.
$script:PureTypes = @('System.Data.SqlClient.SqlConnectionStringBuilder', 'Data.SqlClient.SqlConnectionStringBuilder')

function Test-ScanType {
    param([string]$Name)
    $full = $Name.TrimStart('[').TrimEnd(']')
    if ($script:PureTypes -icontains $full) { return $false }
    foreach ($type in $script:Types) {
        foreach ($form in @($type, ($type -replace '^System\.', ''))) {
            if ($full -ieq $form -or $full.StartsWith($form + '.', [StringComparison]::OrdinalIgnoreCase)) { return $true }
        }
    }
    return $false
}

function Get-BoundaryScanFindings {
    # Each direct call as "line N: what".
    param([Parameter(Mandatory = $true)][AllowEmptyString()][string]$Text)
    $tokens = $null
    $errors = $null
    $ast = [System.Management.Automation.Language.Parser]::ParseInput($Text, [ref]$tokens, [ref]$errors)
    $findings = New-Object System.Collections.Generic.List[string]
    foreach ($node in $ast.FindAll({ $true }, $true)) {
        $line = $node.Extent.StartLineNumber
        if ($node -is [System.Management.Automation.Language.CommandAst]) {
            $name = $node.GetCommandName()
            if ($name -and $script:Commands -icontains $name) { $findings.Add("line ${line}: $name") }
            if ($name -and @('New-Object') -icontains $name) {
                foreach ($element in $node.CommandElements) {
                    if ($element -is [System.Management.Automation.Language.StringConstantExpressionAst] -and (Test-ScanType $element.Value)) {
                        $findings.Add("line ${line}: New-Object $($element.Value)")
                    }
                }
            }
            if ($name -and @('Get-ChildItem', 'Get-Item', 'Test-Path', 'Get-Acl', 'Get-ItemPropertyValue') -icontains $name) {
                foreach ($element in $node.CommandElements) {
                    if ($element -is [System.Management.Automation.Language.StringConstantExpressionAst] -and
                        $element.Value -match '^(HKLM:|HKCU:|HKEY_|Registry::)') {
                        $findings.Add("line ${line}: $name $($element.Value)")
                    }
                }
            }
        } elseif ($node -is [System.Management.Automation.Language.TypeExpressionAst] -or
            $node -is [System.Management.Automation.Language.TypeConstraintAst]) {
            if (Test-ScanType $node.TypeName.FullName) { $findings.Add("line ${line}: [$($node.TypeName.FullName)]") }
        }
    }
    return $findings.ToArray()
}

Export-ModuleMember -Function Get-BoundaryScanFindings
