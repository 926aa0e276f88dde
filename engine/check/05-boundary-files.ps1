function Test-CheckFile {
    # True when a file (not a folder) exists at the path.
    param([Parameter(Mandatory = $true)][string]$Path)
    return [System.IO.File]::Exists($Path)
}

function Read-CheckFileText {
    # The whole content of a text file, read as UTF-8; a missing or unreadable file fails.
    param([Parameter(Mandatory = $true)][string]$Path)
    return [System.IO.File]::ReadAllText($Path, [System.Text.Encoding]::UTF8)
}

function Get-CheckFileVersion {
    # The numeric file version of a program file, its four parts; the version text is not read.
    param([Parameter(Mandatory = $true)][string]$Path)
    $info = [System.Diagnostics.FileVersionInfo]::GetVersionInfo($Path)
    return [pscustomobject]@{
        major = [int]$info.FileMajorPart
        minor = [int]$info.FileMinorPart
        build = [int]$info.FileBuildPart
        private = [int]$info.FilePrivatePart
    }
}

function Get-CheckFreeBytes {
    # The bytes free to this account on a drive (quota-aware), given the drive's root such as "C:\".
    param([Parameter(Mandatory = $true)][string]$Root)
    $drive = New-Object System.IO.DriveInfo $Root
    # Called as a method: PowerShell turns a failing property read (a drive not ready) into an empty
    # value, which would read as 0 bytes free.
    return [long]$drive.get_AvailableFreeSpace()
}
