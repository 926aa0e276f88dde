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
    # Windows gives a known folder as a full path; without one there is no drive to read.
    if (-not $Folder) { throw 'Windows gave no path for the folder.' }
    $root = [System.IO.Path]::GetPathRoot($Folder)
    if (-not $root) { throw 'The folder has no root.' }
    return $root
}
