# What of the write-back parts is on this server, read only: the switch key, the two writer services
# and the three folders. HKEY_LOCAL_MACHINE comes from Open-WritebackRegistryView, a service's status
# from Get-RepairServiceState and a folder's existence from Get-FreshPathAttributes.

# One value of an open key as stored, environment references not expanded; empty when absent.
function Get-WritebackKeyValue {
    param([object] $Key, [string] $Name)
    , $Key.GetValue($Name, $null, [Microsoft.Win32.RegistryValueOptions]::DoNotExpandEnvironmentNames)
}

function Read-WritebackSwitch {
    $view = Open-WritebackRegistryView
    try {
        $key = $view.OpenSubKey((Get-WritebackPartTable).switch_key, $false)
        if ($null -eq $key) { return $null }
        try {
            $sections = [System.Security.AccessControl.AccessControlSections]::Owner -bor [System.Security.AccessControl.AccessControlSections]::Access
            $sddl = $key.GetAccessControl($sections).GetSecurityDescriptorSddlForm($sections)
            # Registry value names ignore case, and so does this map.
            $values = [ordered]@{}
            foreach ($name in @($key.GetValueNames())) {
                $values[$name] = [pscustomobject][ordered]@{
                    kind = $key.GetValueKind($name).ToString()
                    data = Get-WritebackKeyValue $key $name
                }
            }
            return [pscustomobject][ordered]@{ sddl = [string]$sddl; values = $values }
        } finally {
            $key.Close()
        }
    } finally {
        $view.Close()
    }
}

function ConvertTo-WritebackTextList {
    param([object] $Value)
    if ($null -eq $Value) { return $null }
    , [string[]]@($Value)
}

function Read-WritebackService {
    param([string] $Name)
    Assert-WritebackServiceName $Name
    $view = Open-WritebackRegistryView
    try {
        $key = $view.OpenSubKey('SYSTEM\CurrentControlSet\Services\' + $Name, $false)
        if ($null -eq $key) { return $null }
        try {
            $stored = [ordered]@{}
            foreach ($value in @('Start', 'DelayedAutostart', 'ImagePath', 'ObjectName', 'ServiceSidType',
                    'RequiredPrivileges', 'FailureActions', 'FailureActionsOnNonCrashFailures', 'DependOnService')) {
                $stored[$value] = Get-WritebackKeyValue $key $value
            }
        } finally {
            $key.Close()
        }
    } finally {
        $view.Close()
    }
    # A setting that does not decode is recorded as such; it does not fail the read.
    try { $start = ConvertTo-ServiceStartName ([pscustomobject]@{ Start = $stored.Start; DelayedAutostart = $stored.DelayedAutostart }) }
    catch { $start = 'unreadable' }
    $failureActions = $null
    if ($null -ne $stored.FailureActions) {
        try { $failureActions = ConvertFrom-FailureActions $stored.FailureActions }
        catch { $failureActions = 'unreadable' }
    }
    [pscustomobject][ordered]@{
        name = $Name
        start = $start
        state = Get-RepairServiceState $Name
        image_path = $stored.ImagePath
        account = $stored.ObjectName
        delayed = $stored.DelayedAutostart
        sid_type = $stored.ServiceSidType
        privileges = ConvertTo-WritebackTextList $stored.RequiredPrivileges
        failure_actions = $failureActions
        failure_flag = $stored.FailureActionsOnNonCrashFailures
        depends_on = ConvertTo-WritebackTextList $stored.DependOnService
    }
}

# Compared by parsed value, so Windows' own way of printing the descriptor never matters.
function Test-WritebackKeyAsTarget {
    param([object] $Switch)
    if ($null -eq $Switch) { return $false }
    try {
        $found = Get-RepairValueKey (ConvertTo-FolderACLValue (Get-WritebackField $Switch 'sddl'))
        $target = Get-RepairValueKey (ConvertTo-FolderACLValue (Get-WritebackPartTable).sddl.switch_key)
    } catch {
        # A descriptor Setup cannot read is not the one it writes; the rule state is still read.
        return $false
    }
    $found -ceq $target
}

function Get-WritebackRuleState {
    $switch = Read-WritebackSwitch
    $writer = Read-WritebackService -Name 'KavoriWriter'
    $install = Read-WritebackService -Name 'KavoriWriteInstall'
    $optIn = Get-WritebackOptIn $switch
    $keyAsTarget = Test-WritebackKeyAsTarget $switch
    if ($null -eq $switch -and $null -eq $writer -and $null -eq $install) { $state = 'absent' }
    elseif ($null -eq $optIn -or $optIn -ne 1) { $state = 'off' }
    elseif ($keyAsTarget -and $null -ne $writer -and @('auto', 'delayed-auto', 'demand') -ccontains $writer.start) { $state = 'on' }
    else { $state = 'mixed' }
    [pscustomobject][ordered]@{
        state = $state
        switch = $switch
        opt_in = $optIn
        key_as_target = $keyAsTarget
        writer = $writer
        install = $install
    }
}

function Test-WritebackPartsPresent {
    param([object] $RuleState)
    if ($null -eq $RuleState) { $RuleState = Get-WritebackRuleState }
    if ($RuleState.state -cne 'absent') { return $true }
    # Only these three folders mark the parts; the executor folder, the token and the records do not.
    $roots = Get-WritebackRoots
    $table = Get-WritebackPartTable
    foreach ($entry in @('writer_folder', 'data_folder', 'runtime_folder')) {
        $path = Resolve-WritebackPath -Template $table.$entry -ProgramFiles $roots.program_files -ProgramData $roots.program_data
        $attributes = Get-FreshPathAttributes -Path $path
        if ($null -ne $attributes -and ($attributes -band [System.IO.FileAttributes]::Directory)) { return $true }
    }
    $false
}
