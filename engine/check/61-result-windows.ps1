# The answer's Windows areas: the Windows version and role, Kavori's install record, free disk space.

function Add-CheckWindowsArea {
    param($Answer, $Facts)
    $windows = Get-CheckValue $Facts 'windows'
    if (-not (Test-CheckRead $windows)) {
        Add-CheckUnreadEntry $Answer 'windows' 'the Windows version' $windows
        return
    }
    $build = Get-CheckValue $windows 'build'
    if ($null -ne $build -and [long]$build -gt 0 -and [long]$build -lt 14393) {
        $build = ([long]$build).ToString([Globalization.CultureInfo]::InvariantCulture)
        Add-CheckInstallItem $Answer 'windows' 'red' 1 'Kavori' `
            ('this Windows (build ' + $build + ') is older than Kavori supports (Windows Server 2016 or Windows 10 1607)') 'estimate' `
            'this Windows is older than Kavori supports (Windows Server 2016 or Windows 10 1607)'
    }
    if ([string](Get-CheckValue $windows 'installation_type') -ceq 'Server Core') {
        $words = "this server runs Windows Server Core, which has no desktop for Setup's window"
        Add-CheckInstallItem $Answer 'windows-core' 'red' 1 'Kavori' $words 'estimate' $words
    }
    $role = Get-CheckValue $windows 'domain_role'
    if ($null -ne $role -and [long]$role -ge 4) {
        $words = "this server is a domain controller, which has no local accounts for Kavori's service"
        Add-CheckInstallItem $Answer 'windows-dc' 'red' 1 'Kavori' $words 'estimate' $words
    }
}

function Add-CheckInstallRecordArea {
    # Setup refuses an install record it cannot verify, so one not read is never taken for no install.
    param($Answer, $Facts)
    $installed = Get-CheckValue $Facts 'installed'
    if (-not (Test-CheckRead $installed)) {
        Add-CheckUnreadEntry $Answer 'installed' "Kavori's install record" $installed
    }
}

function Format-CheckFreeGigabytes {
    # Free bytes in GiB to one decimal, half to even, a whole number without a decimal point.
    # Decimal arithmetic keeps the halves exact (0.25 GiB is 268435456 bytes).
    param([long]$Bytes)
    $value = [Math]::Round(([decimal]$Bytes / [decimal]1073741824), 1, [MidpointRounding]::ToEven)
    return $value.ToString('0.#', [Globalization.CultureInfo]::InvariantCulture)
}

function Add-CheckDiskArea {
    # Setup refuses to repair or update with less than 1 GiB free on the drive of its records.
    # A disk fact that was not read adds nothing.
    param($Answer, $Facts)
    $disk = Get-CheckValue $Facts 'disk'
    if (-not (Test-CheckRead $disk)) { return }
    $free = Get-CheckValue $disk 'free_bytes'
    if ($null -eq $free -or [long]$free -ge 1073741824) { return }
    $drive = Get-CheckText -Value (Get-CheckValue $disk 'drive') -Max 64
    Add-CheckInstallItem $Answer 'disk' 'amber' 25 'Clinic IT' `
        ('free up disk space on ' + $drive + ' (only ' + (Format-CheckFreeGigabytes ([long]$free)) + ' GB free; Setup needs 1 GB)') `
        'estimate' ('free up disk space on ' + $drive + ' (Setup needs 1 GB)')
}
