function Get-CheckSessionSql {
    # Sent ahead of every statement in the same batch: no row-count messages, a 2-second lock wait,
    # the check as the deadlock victim, committed rows only.
    return 'SET NOCOUNT ON;SET LOCK_TIMEOUT 2000;SET DEADLOCK_PRIORITY LOW;SET TRANSACTION ISOLATION LEVEL READ COMMITTED;'
}

function Get-CheckRowCap {
    # The most rows the check takes of one answer.
    return 2000
}

function Open-CheckConnection {
    # The check's connections are opened the way Setup opens its own, always to this computer.
    param(
        [Parameter(Mandatory = $true)][int]$Port,
        [Parameter(Mandatory = $true)][string]$Database,
        [bool]$Trust = $false
    )
    return Open-ProvisionConnection -Server 'localhost' -Port $Port -Database $Database -TrustServerCertificate $Trust
}
