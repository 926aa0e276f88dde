# BitLocker on the drive of Program Files. A Windows Server without the BitLocker feature has no
# BitLocker namespace at all, so a missing namespace is asked of Windows' feature list.

function Read-CheckBitLocker {
    # A drive letter and a colon: nothing in it needs quoting in the filter.
    $drive = (Get-CheckFolderRoot -Folder (Get-CheckProgramFilesFolder)).TrimEnd('\')
    $volumes = $null
    try {
        $volumes = Get-CheckCimInstances -Namespace 'root\cimv2\Security\MicrosoftVolumeEncryption' `
            -ClassName 'Win32_EncryptableVolume' -Filter ("DriveLetter = '" + $drive + "'") `
            -Property @('DriveLetter', 'ProtectionStatus')
    } catch {
        $failure = $_
        if ((Get-CheckCimCode $failure) -cne 'InvalidNamespace') { throw $failure }
        if (Test-CheckBitLockerAbsent) { return New-CheckBitLockerRecord -Drive $drive -Protection 'not_installed' }
        # A namespace that is gone while the feature is there (or unknown) is a damaged one.
        throw $failure
    }
    $protection = 'off'
    $volume = @($volumes) | Select-Object -First 1
    if ($null -ne $volume -and [string](Get-CheckValue $volume 'ProtectionStatus') -ceq '1') { $protection = 'on' }
    return New-CheckBitLockerRecord -Drive $drive -Protection $protection
}

function Test-CheckBitLockerAbsent {
    # True only for exactly one BitLocker feature entry that is disabled (2) or absent (3).
    $answer = Get-CheckCimInstances -ClassName 'Win32_OptionalFeature' -Filter "Name = 'BitLocker'" -Property @('Name', 'InstallState')
    $features = @($answer)
    if ($features.Count -ne 1) { return $false }
    $state = [string](Get-CheckValue $features[0] 'InstallState')
    return @('2', '3') -ccontains $state
}

function New-CheckBitLockerRecord {
    param([string]$Drive, [string]$Protection)
    return [pscustomobject][ordered]@{ state = 'read'; drive = $Drive; protection = $Protection }
}
