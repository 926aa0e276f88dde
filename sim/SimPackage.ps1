# The check package as the build makes it, for tests that run the real entry script.

function New-SimPackage {
    # Copies the five package files from Assets into Folder and writes beside them a manifest of
    # fixed values (the kept reports were written with them) that lists each file's SHA-256, so every
    # run reads the same package whether or not the executable was built here. Returns Folder.
    param(
        [Parameter(Mandatory = $true)][string]$Folder,
        [Parameter(Mandatory = $true)][string]$Assets
    )
    $null = New-Item -ItemType Directory -Path (Join-Path $Folder 'payload') -Force
    $files = [ordered]@{}
    foreach ($name in 'Check.psm1', 'CheckWindow.ps1', 'Invoke-Check.ps1', 'Managed.psm1', 'managed_schema_requirements.json') {
        Copy-Item -LiteralPath (Join-Path $Assets $name) -Destination (Join-Path $Folder $name)
        $sha = [System.Security.Cryptography.SHA256]::Create()
        try { $digest = $sha.ComputeHash([System.IO.File]::ReadAllBytes((Join-Path $Folder $name))) }
        finally { $sha.Dispose() }
        $files[$name] = ([System.BitConverter]::ToString($digest) -creplace '-', '').ToLowerInvariant()
    }
    $manifest = [ordered]@{
        version = '0.6.0-pilot'; pilot = $true; development = $false; manual_updates_only = $false; check = $true
        api_origin = 'https://api.kavori.com'
        requirements_agent = [ordered]@{ version = '0.5.4-pilot'; commit = ('0' * 40) }
        files = $files
    }
    [System.IO.File]::WriteAllText((Join-Path $Folder 'payload/package.json'), ($manifest | ConvertTo-Json), [System.Text.UTF8Encoding]::new($false))
    return $Folder
}
