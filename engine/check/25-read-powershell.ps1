# PowerShell itself: its version, the logging policies that record scripts, and the script
# execution policies Group Policy sets.

function Read-CheckPowerShell {
    $logging = [System.Collections.Generic.List[string]]::new()
    foreach ($policy in @(
            @('ModuleLogging', 'EnableModuleLogging', 'module logging'),
            @('ScriptBlockLogging', 'EnableScriptBlockLogging', 'script block logging'),
            @('Transcription', 'EnableTranscripting', 'transcription'))) {
        if (Test-CheckLoggingPolicy -Key $policy[0] -Name $policy[1]) { $logging.Add($policy[2]) }
    }
    $policies = [System.Collections.Generic.List[string]]::new()
    $list = Get-CheckExecutionPolicies
    foreach ($entry in @($list)) {
        # Both are printed: cleaned as every server text is, so neither can break a report line.
        $scope = Get-CheckText $entry.scope
        $setting = Get-CheckText $entry.policy
        # Only the two scopes Group Policy sets; the others are the machine's and the user's own.
        if (@('MachinePolicy', 'UserPolicy') -ccontains $scope -and $setting -cne 'Undefined') {
            $policies.Add($scope + ' ' + $setting)
        }
    }
    return [pscustomobject][ordered]@{
        state = 'read'
        version = Get-CheckText (Get-CheckPowerShellVersion)
        logging = $logging.ToArray()
        policy = $policies.ToArray()
    }
}

function Test-CheckLoggingPolicy {
    param([string]$Key, [string]$Name)
    # The machine's policy first, then this user's; a value other than 1 under one root does not
    # hide a 1 under the other.
    foreach ($root in @('HKLM', 'HKCU')) {
        $path = $root + ':\SOFTWARE\Policies\Microsoft\Windows\PowerShell\' + $Key
        $found = Get-CheckRegistryKey -Path $path
        if ($null -eq $found) { continue }
        $entry = Get-CheckValue $found.values $Name
        if ($null -ne $entry -and [string](Get-CheckValue $entry 'value') -ceq '1') { return $true }
    }
    return $false
}
