# The packaged column requirements: the file as the sync agent's queries read AbelDent, its reading,
# and the judgement of the catalog's answer.
BeforeAll {
    $projectRoot = Split-Path -Parent (Split-Path -Parent $PSScriptRoot)
    Import-Module (Join-Path $projectRoot 'assets/Managed.psm1') -Force -DisableNameChecking
    Import-Module (Join-Path $projectRoot 'assets/Check.psm1') -Force
    $script:assets = Join-Path $projectRoot 'assets'
    $script:generator = Join-Path $projectRoot 'tools/requirements/build-requirements'
    $script:path = Join-Path $script:assets 'managed_schema_requirements.json'
    $script:bytes = [System.IO.File]::ReadAllBytes($script:path)
    $script:file = ConvertFrom-Json -InputObject ([System.Text.Encoding]::UTF8.GetString($script:bytes))

    function New-TestFolder {
        $path = Join-Path ([System.IO.Path]::GetTempPath()) ([guid]::NewGuid().ToString('n'))
        $null = New-Item -ItemType Directory -Path $path
        return $path
    }

    function Read-TestRequirements {
        param([string]$Folder)
        return InModuleScope Check -Parameters @{ folder = $Folder } { param($folder) Read-CheckRequirements -Source $folder }
    }

    function Get-TestFindings {
        param([string[]]$Missing, [int[]]$Without = @())
        $requirements = Read-TestRequirements $script:assets
        $rows = for ($i = 0; $i -lt $requirements.Count; $i++) {
            if ($Without -contains $i) { continue }
            $key = $requirements[$i].schema + '.' + $requirements[$i].object + '.' + $requirements[$i].column
            $visible = 1
            if ($Missing -ccontains $key -or $Missing -ccontains ($requirements[$i].schema + '.' + $requirements[$i].object)) { $visible = 0 }
            [pscustomobject]@{ ordinal = $i; object_visible = 1; column_visible = $visible }
        }
        return InModuleScope Check -Parameters @{ r = $requirements; rows = @($rows) } { param($r, $rows) Get-CheckColumnFindings $r $rows }
    }
}

Describe 'The packaged requirements file' {
    It 'Should be UTF-8 without a byte-order mark, indented by two spaces, with line feeds' {
        $script:bytes[0] | Should -Not -Be 0xEF
        $text = [System.Text.Encoding]::UTF8.GetString($script:bytes)
        $text.Contains("`r") | Should -BeFalse
        $text.Split("`n")[1] | Should -BeExactly '  "schema_profile": "abel-legacy-eob-v1",'
    }

    It 'Should hold its members in order and the eight queries with their column counts' {
        @($script:file.PSObject.Properties.Name) | Should -Be @('schema_profile', 'source_directory', 'scope', 'queries', 'objects', 'required_columns')
        $script:file.scope | Should -BeExactly 'Catalog metadata only; no patient rows or clinical row counts.'
        $script:file.source_directory | Should -BeLike '*/queries'
        @($script:file.queries | ForEach-Object { $_.file + '=' + $_.required_column_count }) | Should -Be @(
            '01_appointments.sql=17', '02_patient_insurance.sql=33', '03_carriers.sql=5', '04_procedures.sql=10',
            '05_transactions.sql=12', '06_posted_procedures.sql=22', '07_outstanding_claims.sql=36', '08_insurance_setup.sql=33')
        foreach ($query in $script:file.queries) {
            $query.source_sha256 | Should -MatchExactly '^[0-9a-f]{64}$'
            $query.sql_tokens_sha256 | Should -MatchExactly '^[0-9a-f]{64}$'
        }
    }

    It 'Should list the 89 columns of 10 objects in code-point order, each once, each a plain identifier' {
        $columns = @($script:file.required_columns)
        $columns.Count | Should -Be 89
        @($script:file.objects | ForEach-Object { $_.object }) | Should -Be @('AllInsuranceInfoView', 'apt', 'dnt', 'ins', 'itn', 'ixi', 'nsp', 'pat', 'tdi', 'trn')
        $keys = @($columns | ForEach-Object { $_.schema + '.' + $_.object + '.' + $_.column })
        $sorted = [string[]]$keys.Clone()
        [array]::Sort($sorted, [StringComparer]::Ordinal)
        $keys | Should -Be $sorted
        @($keys | Select-Object -Unique).Count | Should -Be 89
        $keys[0] | Should -BeExactly 'dbo.AllInsuranceInfoView.ixicertno'
        [array]::IndexOf($keys, 'dbo.ins.insSupportsCOB') | Should -BeLessThan ([array]::IndexOf($keys, 'dbo.ins.inscarrierid'))
        foreach ($column in $columns) {
            foreach ($name in @($column.schema, $column.object, $column.column)) { $name | Should -MatchExactly '^[A-Za-z_][A-Za-z0-9_]{0,127}$' }
        }
    }

    It 'Should count each query''s columns and give each object the union of its columns'' queries' {
        foreach ($query in $script:file.queries) {
            $number = $query.file.Substring(0, 2)
            @($script:file.required_columns | Where-Object { @($_.query_ids) -ccontains $number }).Count | Should -Be $query.required_column_count
        }
        foreach ($object in $script:file.objects) {
            $union = @($script:file.required_columns | Where-Object { $_.object -ceq $object.object } | ForEach-Object { $_.query_ids } | Sort-Object -Unique)
            @($object.query_ids) | Should -Be $union
        }
        foreach ($column in $script:file.required_columns) {
            @($column.query_ids).Count | Should -BeGreaterThan 0
            @($column.query_ids) | Should -Be @($column.query_ids | Sort-Object)
        }
    }

    It 'Should be what the generator writes, so the file follows the column table and the agent''s recorded query files' {
        $folder = New-TestFolder
        try {
            $out = Join-Path $folder 'requirements.json'
            & python3 $script:generator --out $out
            $LASTEXITCODE | Should -Be 0
            [System.IO.File]::ReadAllBytes($out) | Should -Be $script:bytes
            # The agent's release records its query files; the digests then come from there.
            $agent = Join-Path $folder 'agent.json'
            $queries = [ordered]@{}
            foreach ($query in $script:file.queries) { $queries[$query.file] = [ordered]@{ source_sha256 = ('a' * 64); sql_tokens_sha256 = ('b' * 64) } }
            [System.IO.File]::WriteAllText($agent, (ConvertTo-Json -Depth 5 -InputObject ([ordered]@{ source_directory = 'sync-agent/queries'; queries = $queries })))
            & python3 $script:generator --agent-queries $agent --out $out
            $written = Get-Content -Raw $out | ConvertFrom-Json
            $written.source_directory | Should -BeExactly 'sync-agent/queries'
            @($written.queries | ForEach-Object { $_.source_sha256 } | Select-Object -Unique) | Should -Be @('a' * 64)
        } finally {
            Remove-Item -Recurse -Force $folder
        }
    }
}

Describe 'Read-CheckRequirements' {
    BeforeEach { $script:folder = New-TestFolder }
    AfterEach { Remove-Item -Recurse -Force $script:folder }

    It 'Should read the packaged file: 89 requirements in the file''s order with their query ids as text' {
        $requirements = Read-TestRequirements $script:assets
        $requirements.Count | Should -Be 89
        $requirements[0].object | Should -BeExactly 'AllInsuranceInfoView'
        $adate = @($requirements | Where-Object { $_.object -ceq 'apt' -and $_.column -ceq 'adate' })[0]
        @($adate.query_ids) | Should -Be @('01', '02', '04')
    }

    It 'Should refuse <case>' -ForEach @(
        @{ case = 'a file with no column'; json = '{"required_columns": []}' }
        @{ case = 'a file with 257 columns'; json = 'MANY' }
        @{ case = 'a file without required_columns'; json = '{"queries": []}' }
        @{ case = 'an entry without query ids'; json = '{"required_columns": [{"schema": "dbo", "object": "apt", "column": "adate", "query_ids": []}]}' }
        @{ case = 'an entry without its query_ids member'; json = '{"required_columns": [{"schema": "dbo", "object": "apt", "column": "adate"}]}' }
        @{ case = 'an entry without its column'; json = '{"required_columns": [{"schema": "dbo", "object": "apt", "query_ids": ["01"]}]}' }
    ) {
        if ($json -ceq 'MANY') {
            $entries = 1..257 | ForEach-Object { '{"schema": "dbo", "object": "t", "column": "c' + $_ + '", "query_ids": ["01"]}' }
            $json = '{"required_columns": [' + ($entries -join ',') + ']}'
        }
        [System.IO.File]::WriteAllText((Join-Path $script:folder 'managed_schema_requirements.json'), $json)
        { Read-TestRequirements $script:folder } | Should -Throw 'The column requirements are invalid.'
    }

    It 'Should take a file of exactly 256 columns' {
        $entries = 1..256 | ForEach-Object { '{"schema": "dbo", "object": "t", "column": "c' + $_ + '", "query_ids": ["01"]}' }
        [System.IO.File]::WriteAllText((Join-Path $script:folder 'managed_schema_requirements.json'), '{"required_columns": [' + ($entries -join ',') + ']}')
        (Read-TestRequirements $script:folder).Count | Should -Be 256
    }

    It 'Should fail the read, named by its type only, when the file is missing or not JSON' {
        $missing = InModuleScope Check -Parameters @{ folder = $script:folder } { param($folder) Invoke-CheckRead { Read-CheckRequirements -Source $folder } }
        $missing.code | Should -BeLike 'error=*'
        [System.IO.File]::WriteAllText((Join-Path $script:folder 'managed_schema_requirements.json'), 'not json')
        $broken = InModuleScope Check -Parameters @{ folder = $script:folder } { param($folder) Invoke-CheckRead { Read-CheckRequirements -Source $folder } }
        $broken.state | Should -BeExactly 'unread'
        $broken.code | Should -BeLike 'error=*'
    }
}

Describe 'Get-CheckColumnFindings' {
    It 'Should give <expected> when <case> is missing' -ForEach @(
        @{ case = 'nothing'; missing = @(); expected = 'eligibility= payments= advisory=' }
        @{ case = 'dnt.dresponsible, which query 01 reads but only a newer roster release needs'; missing = @('dbo.dnt.dresponsible'); expected = 'eligibility= payments= advisory=dbo.dnt.dresponsible' }
        @{ case = 'apt.adate (queries 01 02 04)'; missing = @('dbo.apt.adate'); expected = 'eligibility=dbo.apt.adate payments= advisory=' }
        @{ case = 'trn.tpamt (query 05 only)'; missing = @('dbo.trn.tpamt'); expected = 'eligibility= payments=dbo.trn.tpamt advisory=' }
        @{ case = 'tdi.itrid (queries 06 07)'; missing = @('dbo.tdi.itrid'); expected = 'eligibility= payments=dbo.tdi.itrid advisory=' }
        @{ case = 'pat.pid (an eligibility and a payments query)'; missing = @('dbo.pat.pid'); expected = 'eligibility=dbo.pat.pid payments= advisory=' }
        @{ case = 'two advisory columns and a payments column'; missing = @('dbo.pat.phygienist', 'dbo.apt.apallocate', 'dbo.trn.tpid'); expected = 'eligibility= payments=dbo.trn.tpid advisory=dbo.apt.apallocate,dbo.pat.phygienist' }
    ) {
        $findings = Get-TestFindings $missing
        $findings.state | Should -BeExactly 'read'
        "eligibility=$($findings.eligibility -join ',') payments=$($findings.payments -join ',') advisory=$($findings.advisory -join ',')" | Should -BeExactly $expected
    }

    It 'Should list all 14 columns of a missing AllInsuranceInfoView under eligibility, in requirement order' {
        $findings = Get-TestFindings @('dbo.AllInsuranceInfoView')
        @($findings.eligibility).Count | Should -Be 14
        @($findings.eligibility)[0] | Should -BeExactly 'dbo.AllInsuranceInfoView.ixicertno'
        @($findings.eligibility)[13] | Should -BeExactly 'dbo.AllInsuranceInfoView.nsppreventive'
    }

    It 'Should fail instead of calling a column missing when the answer lacks its row' {
        { Get-TestFindings @() -Without @(40) } | Should -Throw 'The column read did not complete.'
    }
}
