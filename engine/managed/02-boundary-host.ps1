# The host's own reads for Setup's module: the current Windows identity, the process and the
# known folders. One thin function per kind of call.

function Get-FreshIdentityName {
    [Security.Principal.WindowsIdentity]::GetCurrent().Name
}

function Test-FreshAdministratorRole {
    ([Security.Principal.WindowsPrincipal][Security.Principal.WindowsIdentity]::GetCurrent()).IsInRole([Security.Principal.WindowsBuiltInRole]::Administrator)
}

function Test-FreshProcess64Bit {
    [Environment]::Is64BitProcess
}

function Get-FreshProgramFilesFolder {
    [Environment]::GetFolderPath([Environment+SpecialFolder]::ProgramFiles)
}

function Get-FreshProgramDataFolder {
    [Environment]::GetFolderPath([Environment+SpecialFolder]::CommonApplicationData)
}
