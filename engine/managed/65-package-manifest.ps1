# What Setup reads from a package manifest: its release mode and whether it carries write-back.

function Test-FreshField {
    param([object] $Object, [string] $Name)
    $null -ne $Object -and $Object -is [Management.Automation.PSCustomObject] -and $null -ne $Object.PSObject.Properties[$Name]
}

function Get-ReleaseMode {
    param([object] $Manifest)
    if (-not (Test-FreshField $Manifest 'development') -or -not ($Manifest.development -is [bool])) {
        throw 'Invalid package release mode.'
    }
    $pilot = $false
    if (Test-FreshField $Manifest 'pilot') {
        if (-not ($Manifest.pilot -is [bool])) { throw 'Invalid pilot release mode.' }
        $pilot = $Manifest.pilot
    }
    if ($Manifest.development -and $pilot) { throw 'A package cannot be both development and pilot.' }
    if ($pilot) {
        if (-not (Test-FreshField $Manifest 'manual_updates_only') -or -not ($Manifest.manual_updates_only -is [bool])) {
            throw 'Invalid pilot update mode.'
        }
        if ($Manifest.manual_updates_only) {
            throw 'Manual-update installations and packages are no longer supported. Nothing was changed. Contact Kavori support.'
        }
        return 'pilot'
    }
    if ($Manifest.development) { return 'development' }
    throw 'Only pilot and development installations and packages are supported. Nothing was changed. Contact Kavori support.'
}

function Test-ManifestCarriesWriteback {
    param([object] $Manifest)
    if (-not (Test-FreshField $Manifest 'files')) { return $false }
    $files = $Manifest.files
    foreach ($name in @('payload/kavori-writer.exe', 'payload/writeback-kit/kit.json')) {
        if (-not (Test-FreshField $files $name) -or -not ($files.$name -is [string])) { return $false }
    }
    $true
}

function Get-FreshNoRead {
    # A setup package's no-read window as text; a check package never carries one.
    param([object] $Manifest)
    if (-not (Test-FreshField $Manifest 'no_read')) { return $null }
    $value = $Manifest.no_read
    if ($null -eq $value) { return $null }
    $text = [Convert]::ToString($value, [Globalization.CultureInfo]::InvariantCulture)
    if ($text -ceq '') { return $null }
    $text
}
