# The host: local accounts, PowerShell, time zones, clocks, Desktop, clipboard, identity and known
# folders.
# Dot-sourced by SimAnswers.ps1; each answer takes the engine's arguments by parameter name.

Add-SimAnswers @{
    'Get-CheckLocalUserSids' = @{ list = $true; run = {
        param($a)
        $users = $script:Sim.profile.local_users
        Add-SimTime 'accounts' $users
        if ($users -isnot [System.Array]) {
            Assert-SimNoError $users
            $users = @(Get-SimField $users 'sids' @())
        }
        return [string[]]@($users)
    } }
    'Get-CheckExecutionPolicies' = @{ list = $true; run = {
        param($a)
        Add-SimTime 'policy' $null
        $listed = Get-SimField $script:Sim.profile.powershell 'execution_policies'
        if ($null -eq $listed) {
            $listed = @('MachinePolicy', 'UserPolicy', 'Process', 'CurrentUser') | ForEach-Object { [pscustomobject]@{ scope = $_; policy = 'Undefined' } }
            $listed = @($listed) + @([pscustomobject]@{ scope = 'LocalMachine'; policy = 'RemoteSigned' })
        }
        return @($listed | ForEach-Object { [pscustomobject]@{ scope = [string]$_.scope; policy = [string]$_.policy } })
    } }
    'Get-CheckPowerShellVersion' = @{ list = $false; run = {
        param($a)
        return [string](Get-SimField $script:Sim.profile.powershell 'version' '5.1.17763.6414')
    } }
    'Get-CheckTimeZone' = @{ list = $false; run = { param($a) return $script:Sim.profile.zone } }
    'Get-CheckUtcNow' = @{ list = $false; run = { param($a) return Get-SimUtcNow } }
    'Get-CheckLocalNow' = @{ list = $false; run = {
        param($a)
        return [System.TimeZoneInfo]::ConvertTimeFromUtc((Get-SimUtcNow), $script:Sim.profile.zone)
    } }
    'Get-CheckDesktopFolder' = @{ list = $false; run = {
        param($a)
        if ($script:Sim.desktop) { return $script:Sim.desktop }
        return [string](Get-SimField $script:Sim.profile.folders 'Desktop' '')
    } }
    'Set-CheckClipboardText' = @{ list = $false; run = {
        param($a)
        if ($script:Sim.profile.clipboard -ceq 'refuse') { throw ([System.Runtime.InteropServices.ExternalException]::new('The clipboard refused the text.')) }
        $script:Sim.clipboard = [string]$a.Text
    } }
    'Get-CheckProgramFilesFolder' = @{ list = $false; run = { param($a) return [string](Get-SimField $script:Sim.profile.folders 'ProgramFiles' 'C:\Program Files') } }
    'Get-CheckProgramDataFolder' = @{ list = $false; run = { param($a) return [string](Get-SimField $script:Sim.profile.folders 'ProgramData' 'C:\ProgramData') } }
    'New-CheckRunClock' = @{ list = $false; run = { param($a) return [KavoriSim.Stopwatch]::new() } }
    'Get-WindowsTimeZone' = @{ list = $false; run = {
        param($a)
        Add-SimTime 'zone' $null
        return [System.TimeZoneInfo]::FindSystemTimeZoneById($a.Id)
    } }
    'Get-FreshUtcNow' = @{ list = $false; run = { param($a) return Get-SimUtcNow } }
    'Get-FreshIdentityName' = @{ list = $false; run = { param($a) return [string](Get-SimField $script:Sim.profile.host 'user' 'CLINIC\Administrator') } }
    'Test-FreshAdministratorRole' = @{ list = $false; run = { param($a) return [bool](Get-SimField $script:Sim.profile.host 'administrator' $true) } }
    'Test-FreshProcess64Bit' = @{ list = $false; run = { param($a) return [bool](Get-SimField $script:Sim.profile.host 'process_64bit' $true) } }
    'Get-FreshProgramFilesFolder' = @{ list = $false; run = { param($a) return [string](Get-SimField $script:Sim.profile.folders 'ProgramFiles' 'C:\Program Files') } }
    'Get-FreshProgramDataFolder' = @{ list = $false; run = { param($a) return [string](Get-SimField $script:Sim.profile.folders 'ProgramData' 'C:\ProgramData') } }
}
