# The document of what the check reads is generated from the code: it is never out of date, a
# new read shows in it, and the arguments the code builds are shown as built.
BeforeAll {
    $script:projectRoot = Split-Path -Parent (Split-Path -Parent $PSScriptRoot)
    Import-Module (Join-Path $projectRoot 'tools/docs/ReadsDocument.psm1') -Force

    function New-SourceCopy {
        # The engine's sources in a folder of their own, with extra files planted among them.
        param([hashtable]$Planted = @{})
        $folder = Join-Path ([IO.Path]::GetTempPath()) ('reads-' + [guid]::NewGuid())
        foreach ($part in 'engine/check', 'engine/managed') {
            [void][IO.Directory]::CreateDirectory((Join-Path $folder $part))
            Copy-Item -Path (Join-Path $projectRoot "$part/*.ps1") -Destination (Join-Path $folder $part)
        }
        foreach ($name in $Planted.Keys) { [IO.File]::WriteAllText((Join-Path $folder $name), $Planted[$name], (New-Object Text.UTF8Encoding($true))) }
        return $folder
    }
}

Describe 'docs/what-the-check-reads.md' {
    It 'Should be what the code generates today (run tools/docs/new-reads-document after changing a read)' {
        $generated = New-CheckReadsDocument -Root $projectRoot
        $kept = [IO.File]::ReadAllText((Join-Path $projectRoot 'docs/what-the-check-reads.md'))
        $generated | Should -BeExactly $kept
    }

    It 'Should change when a new registry read is planted in the code' {
        $folder = New-SourceCopy @{ 'engine/check/29-planted.ps1' = "function Read-CheckPlanted {`n    Get-CheckRegistryValue -Path 'HKLM:\SOFTWARE\Planted\Key' -Name 'Planted'`n}" }
        try {
            $generated = New-CheckReadsDocument -Root $projectRoot -SourceRoot $folder
            $generated | Should -Not -BeExactly ([IO.File]::ReadAllText((Join-Path $projectRoot 'docs/what-the-check-reads.md')))
            $generated.Contains('| `HKLM\SOFTWARE\Planted\Key` | the value Planted | `Read-CheckPlanted` |') | Should -BeTrue
        } finally { Remove-Item -LiteralPath $folder -Recurse -Force }
    }
}

Describe 'The SQL Server section' {
    BeforeAll {
        $script:document = New-CheckReadsDocument -Root $projectRoot
        Import-Module (Join-Path $projectRoot 'assets/Managed.psm1') -Force -DisableNameChecking
        $script:probe = New-FreshDatabaseQuery 'Abel'
        $script:owner = InModuleScope Managed { Get-FreshOwnerQuery }
    }

    It 'Should list Setup''s <what> with the database it is sent in and the columns it returns' -ForEach @(
        @{ what = 'sign-in probe'; database = 'master'; statement = 'probe'; columns = '`abel_id`, `is_sysadmin`, `can_create_login`, `can_list_databases`' }
        @{ what = 'owner question'; database = 'Abel'; statement = 'owner'; columns = '`is_dbo`' }
    ) {
        $text = (Get-Variable -Scope Script -Name $statement).Value
        $block = "### Sign-in probe in ``$database```n`nSent by ``Invoke-FreshProbe``. Returns: $columns`n`n" + '```sql' + "`n$text`n" + '```'
        $document.Contains($block) | Should -BeTrue
    }

    It 'Should list the sign-in probe before the check''s own statements' {
        $document.IndexOf('### Sign-in probe in `master`') | Should -BeGreaterThan $document.IndexOf('## SQL Server')
        $document.IndexOf('### Sign-in probe in `master`') | Should -BeLessThan $document.IndexOf('### `server`')
    }
}

Describe 'Find-CheckReads' {
    BeforeAll {
        $script:fixture = Join-Path ([IO.Path]::GetTempPath()) ('reads-' + [guid]::NewGuid())
        [void][IO.Directory]::CreateDirectory($fixture)
        $source = @'
function Get-CheckPlantedServices {
    return , @(@('svcA', 'Product A'), @('svcB', 'Product B'))
}
function Read-CheckPlantedServices {
    foreach ($entry in (Get-CheckPlantedServices)) { Get-CheckService -Name $entry[0] }
}
function Read-CheckPlantedPolicy {
    foreach ($policy in @(@('KeyOne', 'ValueOne'), @('KeyTwo', 'ValueTwo'))) { Test-CheckPlantedKey -Key $policy[0] }
}
function Test-CheckPlantedKey {
    param([string]$Key)
    $found = Get-CheckRegistryKey -Path ('HKLM:\SOFTWARE\Planted\' + $Key)
    return Get-CheckRegistryData $found 'Enabled'
}
function Read-CheckPlantedInstance {
    param($Instance)
    Get-CheckRegistryKey -Hive HKLM -Path ('SOFTWARE\Planted\' + (Get-CheckValue $Instance 'id') + '\Tcp')
    Get-CheckCimInstances -ClassName 'Win32_Planted' -Property @('One', 'Two') -Filter "Name = 'x'"
}
function Get-CheckPlantedQuery {
    param([string]$Name)
    'SELECT DB_ID(' + "N'" + $Name.Replace("'", "''") + "'" + ') AS id;'
}
function Read-CheckPlantedQuoted {
    Invoke-FreshProbeQuery -Port 1433 -Database 'master' -Statement (Get-CheckPlantedQuery "O'Brien")
}
'@
        [IO.File]::WriteAllText((Join-Path $fixture 'planted.ps1'), $source, (New-Object Text.UTF8Encoding($true)))
        $script:reads = Find-CheckReads -Files @(Join-Path $fixture 'planted.ps1')
    }
    AfterAll { Remove-Item -LiteralPath $fixture -Recurse -Force }

    It 'Should show <what>' -ForEach @(
        @{ what = 'each item of a list a function hands back'; function = 'Read-CheckPlantedServices'; argument = 'Name'; expected = @('svcA', 'svcB') }
        @{ what = 'a parameter as each caller passes it'; function = 'Test-CheckPlantedKey'; argument = 'Path'; expected = @('HKLM:\SOFTWARE\Planted\KeyOne', 'HKLM:\SOFTWARE\Planted\KeyTwo') }
        @{ what = 'a part the server answers as a placeholder'; function = 'Read-CheckPlantedInstance'; argument = 'Path'; expected = @('SOFTWARE\Planted\{Instance.id}\Tcp') }
        @{ what = 'a property list as one list'; function = 'Read-CheckPlantedInstance'; argument = 'Property'; expected = @('One, Two') }
        @{ what = 'a text with a constant replaced, as a quoted literal is built'; function = 'Read-CheckPlantedQuoted'; argument = 'Statement'; expected = @("SELECT DB_ID(N'O''Brien') AS id;") }
    ) {
        $found = @($reads | Where-Object { $_.function -ceq $function -and $_.arguments.Contains($argument) })
        $texts = @($found | ForEach-Object { $_.arguments[$argument] } | Sort-Object -Unique)
        $texts | Should -Be $expected
    }

    It 'Should name the values a function takes from a key it read' {
        $read = @($reads | Where-Object { $_.function -ceq 'Test-CheckPlantedKey' })[0]
        $read.values | Should -Be @('Enabled')
    }
}
