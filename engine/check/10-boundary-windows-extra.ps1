# Known folders the check's own readers need: where Program Files and ProgramData lie.

function Get-CheckProgramFilesFolder {
    [Environment]::GetFolderPath([Environment+SpecialFolder]::ProgramFiles)
}

function Get-CheckProgramDataFolder {
    [Environment]::GetFolderPath([Environment+SpecialFolder]::CommonApplicationData)
}
