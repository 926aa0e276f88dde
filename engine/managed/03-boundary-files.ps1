# Setup's file-system reads: plain file-system calls, never the host's provider cmdlets, since Setup
# makes them on every path it touches.

function Get-FreshPathAttributes {
    # The attributes of a file or folder (Directory, ReparsePoint and so on), or empty when nothing
    # exists at the path.
    param([Parameter(Mandatory = $true)][string]$Path)
    if (-not ([System.IO.File]::Exists($Path) -or [System.IO.Directory]::Exists($Path))) { return $null }
    return [System.IO.File]::GetAttributes($Path)
}

function Read-FreshFileText {
    # The whole content of a text file, read as UTF-8; a missing or unreadable file fails.
    param([Parameter(Mandatory = $true)][string]$Path)
    return [System.IO.File]::ReadAllText($Path, [System.Text.Encoding]::UTF8)
}
