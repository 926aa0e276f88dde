# The host's own reads: the system clock, the Desktop folder, the clipboard.
# One thin function per kind of call; everything above them is plain PowerShell.

function Get-CheckUtcNow {
    [DateTime]::UtcNow
}

function Get-CheckLocalNow {
    [DateTime]::Now
}

function Get-CheckDesktopFolder {
    # A .NET call: it fails under a restricted language mode, and the report falls back.
    [Environment]::GetFolderPath([Environment+SpecialFolder]::Desktop)
}

function Set-CheckClipboardText {
    param([string]$Text)
    Set-Clipboard -Value $Text
}
