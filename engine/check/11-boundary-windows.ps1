function Get-CheckLocalUserSids {
    # The SID of every local account of this computer, as Setup lists them, as text.
    foreach ($user in @(Get-LocalUser -ErrorAction Stop)) { [string]$user.SID.Value }
}

function Get-CheckExecutionPolicies {
    # The script host's execution policy for each scope, in the host's order, as text.
    foreach ($entry in @(Get-ExecutionPolicy -List)) {
        [pscustomobject]@{ scope = $entry.Scope.ToString(); policy = $entry.ExecutionPolicy.ToString() }
    }
}

function Get-CheckPowerShellVersion {
    # The running PowerShell's version with its build numbers, as text.
    return $PSVersionTable.PSVersion.ToString()
}
