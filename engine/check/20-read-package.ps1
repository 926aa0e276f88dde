# The package the check runs from: its manifest, read again after extraction. The launcher has
# already verified every file; here the check takes only what its report and later reads need.

function Read-CheckPackage {
    param([Parameter(Mandatory = $true)][string]$Source)
    $path = [System.IO.Path]::Combine($Source, 'payload', 'package.json')
    $manifest = ConvertFrom-CheckJsonObject -Text (Read-CheckFileText -Path $path)
    $files = Get-CheckValue $manifest 'files'
    $agent = Get-CheckValue $manifest 'requirements_agent'
    return [pscustomobject][ordered]@{
        state = 'read'
        version = Get-CheckText -Value (Get-CheckValue $manifest 'version') -Max 60
        mode = Get-CheckPackageMode -Manifest $manifest
        api_origin = Get-CheckMatchedText -Value (Get-CheckValue $manifest 'api_origin') -Pattern '^https://[A-Za-z0-9.-]{1,253}(:[0-9]{1,5})?/?\z'
        requirements = Get-CheckMatchedText -Value (Get-CheckValue $files 'managed_schema_requirements.json') -Pattern '^[0-9a-f]{64}\z'
        agent_version = Get-CheckText -Value (Get-CheckValue $agent 'version') -Max 60
        agent_commit = Get-CheckMatchedText -Value (Get-CheckValue $agent 'commit') -Pattern '^[0-9a-f]{40}\z'
    }
}

function ConvertFrom-CheckJsonObject {
    param([string]$Text)
    # A manifest is one JSON object. The two PowerShell versions differ on the rest (7 returns
    # nothing for empty text and unwraps a list of one), so anything else ends the read on both.
    if ($Text -cnotmatch '^[ \t\r\n]*\{') { throw 'The file does not hold one JSON object.' }
    $value = ConvertFrom-Json -InputObject $Text
    if ($value -isnot [System.Management.Automation.PSCustomObject]) { throw 'The file does not hold one JSON object.' }
    return $value
}

function Get-CheckPackageMode {
    param($Manifest)
    # Only a JSON true counts: a pilot flag wins over a development flag.
    if ((Get-CheckValue $Manifest 'pilot') -is [bool] -and (Get-CheckValue $Manifest 'pilot')) { return 'pilot' }
    if ((Get-CheckValue $Manifest 'development') -is [bool] -and (Get-CheckValue $Manifest 'development')) { return 'development' }
    return 'unknown'
}

function Get-CheckMatchedText {
    param($Value, [string]$Pattern)
    # A value is taken whole and as it is written, or not at all.
    if ($Value -is [string] -and $Value -cmatch $Pattern) { return $Value }
    return ''
}
