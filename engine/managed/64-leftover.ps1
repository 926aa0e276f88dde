# Parts of an earlier Kavori install that stop a fresh one, tested in a fixed order; the first found
# gives its sentence.

function Test-FreshServiceExists {
    param([string] $Name)
    try { return -not ((Get-RepairServiceState -Name $Name) -ceq 'missing') } catch {
        # A service that cannot be looked up counts as absent.
        return $false
    }
}

function Test-FreshTaskExists {
    param([string] $Name)
    try { return [bool](Test-FreshScheduledTask -Name $Name) } catch {
        # A task that cannot be looked up counts as absent.
        return $false
    }
}

function Test-FreshFolderExists {
    param([string] $Path)
    $attributes = Get-FreshPathAttributes -Path $Path
    $null -ne $attributes -and ([IO.FileAttributes]$attributes).HasFlag([IO.FileAttributes]::Directory)
}

function Get-ManagedInstallLeftover {
    $rule = (Get-WritebackRuleState).state
    if ($rule -ceq 'on' -or $rule -ceq 'mixed') {
        return 'Write-back is switched on at this server. Run kavori-setup.exe -WriteBack off first.'
    }
    if (Test-FreshServiceExists 'KavoriManagedSync') {
        return 'A managed Kavori service already exists. Continue setup or repair its verified installation.'
    }
    foreach ($folder in @($script:ProgramFolder, $script:DataFolder, $script:UpdaterFolder)) {
        if (Test-FreshFolderExists $folder) {
            return 'Kavori installation state already exists. Use repair, or archive and uninstall before a fresh rehearsal.'
        }
    }
    foreach ($task in @($script:SetupTaskName, $script:UpdaterTaskName)) {
        if (Test-FreshTaskExists $task) {
            return 'An existing Kavori management task must be reviewed before a fresh installation.'
        }
    }
    $null
}
