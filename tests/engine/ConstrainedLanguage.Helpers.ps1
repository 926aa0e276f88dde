# Runs a script in a runspace of its own under PowerShell's Constrained Language, as application
# control such as AppLocker or WDAC would restrict the script host, and hands back what it wrote.
function Invoke-ConstrainedLanguageScript {
    param([Parameter(Mandatory = $true)][string]$Script, [object[]]$Arguments = @())
    $state = [System.Management.Automation.Runspaces.InitialSessionState]::CreateDefault2()
    $state.LanguageMode = [System.Management.Automation.PSLanguageMode]::ConstrainedLanguage
    $runspace = [runspacefactory]::CreateRunspace($state)
    $runspace.Open()
    try {
        $shell = [powershell]::Create()
        $shell.Runspace = $runspace
        $null = $shell.AddScript($Script)
        foreach ($argument in $Arguments) { $null = $shell.AddArgument($argument) }
        $output = @($shell.Invoke())
        return [pscustomobject]@{
            output = $output
            printed = @($shell.Streams.Information | ForEach-Object { [string]$_.MessageData })
            errors = @($shell.Streams.Error)
        }
    } finally {
        $runspace.Dispose()
    }
}
