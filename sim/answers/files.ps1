# Files and folders, free space and program file versions.
# Dot-sourced by SimAnswers.ps1; each answer takes the engine's arguments by parameter name.

function Get-SimFileEntry {
    # A file or folder of the profile. Paths inside the package folder are the real package's files.
    param([string]$Path)
    $root = $script:Sim.package_root
    if ($root) {
        $normalRoot = ConvertTo-SimPath $root
        $normal = ConvertTo-SimPath $Path
        if ($normal -ceq $normalRoot -or $normal.StartsWith($normalRoot + '\', [StringComparison]::Ordinal)) {
            Add-SimTime 'file' $null
            $real = $Path.Replace('\', [System.IO.Path]::DirectorySeparatorChar)
            if ([System.IO.Directory]::Exists($real)) {
                return [pscustomobject]@{ folder = $true; text = $null; version = ''; attributes = [System.IO.FileAttributes]::Directory; error = $null; ms = $null }
            }
            if ([System.IO.File]::Exists($real)) {
                return [pscustomobject]@{ folder = $false; text = [System.IO.File]::ReadAllText($real, [System.Text.Encoding]::UTF8); version = ''; attributes = [System.IO.FileAttributes]::Archive; error = $null; ms = $null }
            }
            return $null
        }
    }
    $files = $script:Sim.profile.files
    $key = ConvertTo-SimPath $Path
    $entry = $null
    if ($files.ContainsKey($key)) { $entry = $files[$key] }
    Add-SimTime 'file' $entry
    if ($null -eq $entry) { return $null }
    Assert-SimNoError $entry
    return $entry
}

Add-SimAnswers @{
    'Test-CheckFile' = @{ list = $false; run = {
        param($a)
        $entry = Get-SimFileEntry $a.Path
        return ($null -ne $entry -and -not $entry.folder)
    } }
    'Read-CheckFileText' = @{ list = $false; run = {
        param($a)
        $entry = Get-SimFileEntry $a.Path
        if ($null -eq $entry -or $entry.folder) { throw ([System.IO.FileNotFoundException]::new("Could not find file '$($a.Path)'.")) }
        if ($null -eq $entry.text) { throw (New-SimMissing "The simulated file '$($a.Path)' has no text.") }
        return [string]$entry.text
    } }
    'Get-CheckFileVersion' = @{ list = $false; run = {
        param($a)
        $entry = Get-SimFileEntry $a.Path
        if ($null -eq $entry -or $entry.folder) { throw ([System.IO.FileNotFoundException]::new("Could not find file '$($a.Path)'.")) }
        $parts = @(([string]$entry.version).Split('.') | ForEach-Object { [int]$_ }) + @(0, 0, 0, 0)
        return [pscustomobject]@{ major = $parts[0]; minor = $parts[1]; build = $parts[2]; private = $parts[3] }
    } }
    'Get-CheckFreeBytes' = @{ list = $false; run = {
        param($a)
        Add-SimTime 'file' $null
        $root = ([string]$a.Root).TrimEnd('\', '/').ToUpperInvariant()
        foreach ($name in Get-SimFieldNames $script:Sim.profile.disks) {
            if ($name.TrimEnd('\', '/').ToUpperInvariant() -ceq $root) {
                $disk = $script:Sim.profile.disks.$name
                Assert-SimNoError $disk
                return [long](ConvertFrom-SimValue (Get-SimField $disk 'free_bytes') 'disks.free_bytes')
            }
        }
        throw ([System.IO.DriveNotFoundException]::new("Could not find the drive '$($a.Root)'."))
    } }
    'Get-FreshPathAttributes' = @{ list = $false; run = {
        param($a)
        $entry = Get-SimFileEntry $a.Path
        if ($null -eq $entry) { return $null }
        return $entry.attributes
    } }
    'Read-FreshFileText' = @{ list = $false; run = {
        param($a)
        $entry = Get-SimFileEntry $a.Path
        if ($null -eq $entry -or $entry.folder) { throw ([System.IO.FileNotFoundException]::new("Could not find file '$($a.Path)'.")) }
        return [string]$entry.text
    } }
}
