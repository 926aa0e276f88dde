# The simulated clinic server's SQL: every sample answers the check's statements by name, with rows,
# a SQL Server error number or a time cost; and no value that stands for a patient's ever reaches the
# report, the console or the clipboard.
BeforeDiscovery {
    $projectRoot = Split-Path -Parent (Split-Path -Parent $PSScriptRoot)
    $samples = @(Get-ChildItem -Path (Join-Path $projectRoot 'sim/profiles') -Filter '*.json' | ForEach-Object { @{ path = $_.FullName; name = $_.BaseName } })
}

BeforeAll {
    $projectRoot = Split-Path -Parent (Split-Path -Parent $PSScriptRoot)
    $script:assets = Join-Path $projectRoot 'assets'
    $script:samplesFolder = Join-Path $projectRoot 'sim/profiles'
    Import-Module (Join-Path $projectRoot 'sim/SimProfile.psm1') -Force -DisableNameChecking
    Import-Module (Join-Path $projectRoot 'sim/Sim.psm1') -Force -DisableNameChecking
    # The statements that read AbelDent's practice tables.
    $script:practice = @('updatelog', 'updates', 'appointments', 'providers', 'dentists', 'codes')

    function Enable-TestProfile {
        param($ServerProfile, [string]$Desktop = '')
        Import-Module (Join-Path $script:assets 'Managed.psm1') -Force -DisableNameChecking
        Import-Module (Join-Path $script:assets 'Check.psm1') -Force -DisableNameChecking
        $null = Enable-SimProfile -ServerProfile $ServerProfile -Check (Get-Module Check) -Managed (Get-Module Managed) -Desktop $Desktop -PackageRoot $script:assets
    }

    function Get-TestStatementSet {
        # The fifteen named statements and the column statement of the packaged requirements.
        return & (Get-Module Check) {
            param($assets)
            $set = Get-CheckSql
            $set['columns'] = Get-CheckSchemaSql (Read-CheckRequirements -Source $assets)
            $set
        } $script:assets
    }

    function Invoke-TestStatement {
        param([int]$Port, [string]$Database, [string]$Text)
        return & (Get-Module Check) {
            param($port, $db, $text, $assets)
            # As the run does: the check reaches Setup's connection through the module it imports.
            Import-CheckManaged -Source $assets
            $connection = Open-CheckConnection -Port $port -Database $db -Trust $true
            try {
                Invoke-CheckRead { [pscustomobject]@{ state = 'read'; rows = @(Invoke-CheckQuery -Connection $connection -Statement $text) } }
            } finally {
                Close-CheckConnection $connection
            }
        } $Port $Database $Text $script:assets
    }

    function New-TestFolder {
        $path = Join-Path ([System.IO.Path]::GetTempPath()) ([guid]::NewGuid().ToString('n'))
        $null = New-Item -ItemType Directory -Path $path
        return $path
    }
}

Describe 'The simulated SQL Server' {
    It 'Should answer every statement of the check in <name>''s databases that hold statements, with rows or an error number' -ForEach $samples {
        $serverProfile = Import-SimProfile -Path $path
        Enable-TestProfile $serverProfile
        $set = Get-TestStatementSet
        foreach ($instance in $serverProfile.sql) {
            foreach ($database in (Get-SimFieldNames $instance.databases)) {
                if ($null -eq (Get-SimField $instance.databases.$database 'statements')) { continue }
                foreach ($name in $set.Keys) {
                    $read = Invoke-TestStatement $instance.port $database $set[$name]
                    # Rows, or the SQL Server error the profile names; never a missing answer.
                    $answered = ($read.state -ceq 'read') -or ([string]$read.code -clike 'sql_error=*')
                    $answered | Should -BeTrue -Because "$($instance.name)/$database answers $name ($($read.code))"
                }
            }
        }
    }

    It 'Should answer a statement with its rows, its SQL Server error number or its time cost' {
        $serverProfile = Import-SimProfile -Path (Join-Path $script:samplesFolder 'typical-clinic.json')
        $statements = $serverProfile.sql[0].databases.Abel.statements
        $statements.dentists = [pscustomobject]@{ error = [pscustomobject]@{ sql = 207 } }
        $statements.config = [pscustomobject]@{ rows = @([pscustomobject]@{ max_memory_mb = 1 }); ms = 10000 }
        Enable-TestProfile $serverProfile
        $set = Get-TestStatementSet
        $read = Invoke-TestStatement 1433 'Abel' $set['codes']
        @($read.rows | ForEach-Object { $_.code }) | Should -Be @('02142', '02144', '12111', '12112', '12113', '01202')
        (Invoke-TestStatement 1433 'Abel' $set['dentists']).code | Should -BeExactly 'sql_error=207'
        $before = Get-SimMilliseconds
        $null = Invoke-TestStatement 1433 'Abel' $set['config']
        (Get-SimMilliseconds) - $before | Should -BeGreaterOrEqual 10000
        @((Get-SimState).calls | Where-Object { $_.name -ceq 'Invoke-CheckQuery' }).Count | Should -Be 3
    }

    It 'Should answer the column statement from its own text, with the profile''s missing columns not visible' {
        $serverProfile = Import-SimProfile -Path (Join-Path $script:samplesFolder 'typical-clinic.json')
        $serverProfile.sql[0].databases.Abel.statements.columns = [pscustomobject]@{ generate = 'columns'; missing = @('dbo.trn.tpamt') }
        Enable-TestProfile $serverProfile
        $rows = (Invoke-TestStatement 1433 'Abel' (Get-TestStatementSet)['columns']).rows
        $rows.Count | Should -Be 89
        $findings = & (Get-Module Check) { param($a, $r) Get-CheckColumnFindings (Read-CheckRequirements -Source $a) $r } $script:assets $rows
        @($findings.payments) | Should -Be @('dbo.trn.tpamt')
    }

    It 'Should carry the canary in every simulated SQL failure''s message, never in its code' {
        $failure = New-Object KavoriSim.SqlException 1222
        $failure.Message | Should -BeLike ('*' + (Get-SimCanary) + '*')
    }
}

Describe 'The PHI canary' {
    BeforeEach { $script:desktop = New-TestFolder }
    AfterEach { Remove-Item -Recurse -Force $script:desktop }

    It 'Should never reach the report, the console or the clipboard in a run of <name>' -ForEach $samples {
        $canary = Get-SimCanary
        $serverProfile = Import-SimProfile -Path $path
        # Plant the canary wherever the profile could hold a value of a practice table: as an extra
        # column of every practice statement's rows, and as the failure of one practice statement.
        foreach ($instance in $serverProfile.sql) {
            foreach ($database in (Get-SimFieldNames $instance.databases)) {
                $statements = Get-SimField $instance.databases.$database 'statements'
                foreach ($name in (Get-SimFieldNames $statements)) {
                    if ($script:practice -cnotcontains $name) { continue }
                    foreach ($row in @(Get-SimField $statements.$name 'rows' @())) { $row | Add-Member -NotePropertyName plname -NotePropertyValue $canary -Force }
                }
                if ($null -ne $statements -and $null -ne (Get-SimField $statements 'updates')) {
                    $statements.updates = [pscustomobject]@{ error = [pscustomobject]@{ sql = 8114 } }
                }
            }
        }
        Enable-TestProfile $serverProfile $script:desktop
        $run = Invoke-ServerCheck -Source $script:assets
        $texts = @([string]$run['text'], [string](Get-SimState).clipboard) + @($run['lines'])
        if ($run['path']) { $texts += [System.IO.File]::ReadAllText($run['path']) }
        foreach ($text in $texts) { $text.Contains($canary) | Should -BeFalse }
    }
}
