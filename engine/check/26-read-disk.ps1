# Free space on the drive of ProgramData, where Kavori keeps its records and Setup its updater's.

function Read-CheckDisk {
    $root = Get-CheckFolderRoot -Folder (Get-CheckProgramDataFolder)
    return [pscustomobject][ordered]@{
        state = 'read'
        drive = $root.TrimEnd('\')
        free_bytes = [long](Get-CheckFreeBytes -Root $root)
    }
}

function Get-CheckFolderRoot {
    param([string]$Folder)
    # Windows gives a known folder as a full path on a lettered drive; the drive's root is its
    # first three characters, such as "C:\". Without such a path there is no drive to read.
    if ([string]$Folder -cnotmatch '^[A-Za-z]:\\') { throw 'The folder is not on a lettered drive.' }
    return $Folder.Substring(0, 3)
}
