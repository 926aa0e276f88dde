# The report reader for Kavori support: a row per saved report from its DETAIL section, and a row
# that says what is wrong for a report that is truncated, garbled or edited by hand.
BeforeAll {
    $script:projectRoot = Split-Path -Parent (Split-Path -Parent $PSScriptRoot)
    Import-Module (Join-Path $projectRoot 'tools/reports/ReportReader.psm1') -Force

    function New-SampleReport {
        param([string[]]$Detail, [string]$Computer = 'CLINIC-SQL01')
        $lines = @(
            'KAVORI SERVER CHECK: FOR CLINIC STAFF',
            'A few things first, before Kavori Setup runs on this server:',
            '  1. Clinic IT: turn on TCP/IP for SQL Server.',
            ('=' * 72), 'FOR KAVORI', ('=' * 72),
            'Kavori server check 0.6.0-pilot 2026-12-01 14:00 - read-only, nothing was changed',
            '', 'FACTS', '  Run as      CLINIC\admin; Windows administrator; console', '',
            'SETUP FACTS (in this file only)', 'Windows', ('  Computer    ' + $Computer), ''
        ) + $Detail
        return ($lines -join "`r`n") + "`r`n"
    }
    $script:fullDetail = @(
        'DETAIL (for Kavori)',
        'kavori-server-check=1',
        'package=0.6.0-pilot pilot',
        ('requirements_sha256=' + ('ab' * 32) + ' agent=1.4.2 commit=' + ('0' * 40)),
        'ran_at_utc=2026-12-01T19:00:00Z',
        'run_as=CLINIC\admin user session=remote',
        'install=amber tcp-off,sql-groups',
        'writeback=needs_it',
        'check.tcp-off=amber exact Clinic IT: turn on TCP/IP for MSSQLSERVER',
        'check.sql-groups=amber estimate Clinic IT: take BUILTIN\Users out of sysadmin',
        'unread.time_sync=time',
        'writeback.item=the switch key is missing',
        'sql.stopped=',
        'next_step=Kavori times the query release after hours with the counts check'
    )
}

Describe 'ConvertFrom-CheckReportText' {
    It 'Should read every detail field of a whole report and name no problem' {
        $row = ConvertFrom-CheckReportText -Text (New-SampleReport $fullDetail) -File 'a.txt'
        $row.problem | Should -BeExactly ''
        $row.computer | Should -BeExactly 'CLINIC-SQL01'
        $row.package_version | Should -BeExactly '0.6.0-pilot'
        $row.package_mode | Should -BeExactly 'pilot'
        $row.agent_version | Should -BeExactly '1.4.2'
        $row.ran_at_utc | Should -BeExactly '2026-12-01T19:00:00Z'
        $row.run_as | Should -BeExactly 'CLINIC\admin user'
        $row.session | Should -BeExactly 'remote'
        $row.verdict | Should -BeExactly 'amber'
        $row.install_ids | Should -BeExactly 'tcp-off,sql-groups'
        $row.writeback | Should -BeExactly 'needs_it'
        $row.checks | Should -BeExactly 'tcp-off=amber exact,sql-groups=amber estimate'
        $row.unread | Should -BeExactly 'time_sync=time'
        $row.writeback_items | Should -BeExactly 'the switch key is missing'
        $row.sql_stopped | Should -BeExactly ''
    }

    It 'Should read <name>' -ForEach @(
        @{ name = 'an unread package'; line = 2; with = 'package=unknown'; field = 'package_version'; value = 'unknown' }
        @{ name = 'requirements not known'; line = 3; with = 'requirements_sha256=unknown'; field = 'requirements_sha256'; value = 'unknown' }
        @{ name = 'an agent not recorded'; line = 3; with = ('requirements_sha256=' + ('cd' * 32) + ' agent=not recorded'); field = 'agent_version'; value = 'not recorded' }
        @{ name = 'a stopped SQL pass'; line = 12; with = 'sql.stopped=backup_window'; field = 'sql_stopped'; value = 'backup_window' }
        @{ name = 'an id that names a Windows group'; line = 6; with = 'install=amber tcp-off,group-CLINIC\IT Support'; field = 'install_ids'; value = 'tcp-off,group-CLINIC\IT Support' }
    ) {
        $detail = $fullDetail.Clone()
        $detail[$line] = $with
        $row = ConvertFrom-CheckReportText -Text (New-SampleReport $detail)
        $row.problem | Should -BeExactly ''
        $row[$field] | Should -BeExactly $value
    }

    It 'Should read a green answer with no install items' {
        $detail = @($fullDetail[0..5]) + @('install=green ', 'writeback=looks_ready', 'sql.stopped=', $fullDetail[-1])
        $row = ConvertFrom-CheckReportText -Text (New-SampleReport $detail)
        $row.problem | Should -BeExactly ''
        $row.verdict | Should -BeExactly 'green'
        $row.install_ids | Should -BeExactly ''
    }

    It 'Should read the language answer, which has three detail lines' {
        $text = (@('Kavori server check - read-only, nothing was changed', '', 'DETAIL (for Kavori)', 'kavori-server-check=1',
                'language_mode=ConstrainedLanguage') -join "`r`n") + "`r`n"
        $row = ConvertFrom-CheckReportText -Text $text
        $row.problem | Should -BeExactly ''
        $row.language_mode | Should -BeExactly 'ConstrainedLanguage'
        $row.verdict | Should -BeExactly ''
    }

    It 'Should name the fault of a report edited by hand: <name>' -ForEach @(
        @{ name = 'a verdict in capitals'; line = 6; with = 'install=Amber tcp-off,sql-groups'; says = 'detail line 7 is not a install line' }
        @{ name = 'an unknown write-back state'; line = 7; with = 'writeback=maybe'; says = 'detail line 8 is not a writeback line' }
        @{ name = 'a run time that is no date'; line = 4; with = 'ran_at_utc=2026-13-45T25:00:00Z'; says = 'ran_at_utc is not a date' }
        @{ name = 'an id without its check line'; line = 6; with = 'install=amber tcp-off,sql-groups,disk-low'; says = 'install lists 3 id(s) but 2 check line(s) follow' }
        @{ name = 'a changed last line'; line = 13; with = 'next_step=call us'; says = 'is not the next_step line' }
        @{ name = 'a missing marker'; line = 1; with = 'kavori-server-check=2'; says = 'no kavori-server-check=1 marker' }
    ) {
        $detail = $fullDetail.Clone()
        $detail[$line] = $with
        $row = ConvertFrom-CheckReportText -Text (New-SampleReport $detail)
        $row.problem | Should -BeLike "*$says*"
    }

    It 'Should name a problem for every cut of the detail section, and still read what comes before it' {
        $whole = New-SampleReport $fullDetail
        $detailStart = $whole.IndexOf('DETAIL (for Kavori)')
        $end = $whole.LastIndexOf("`r`n")
        for ($cut = $detailStart; $cut -lt $end - 1; $cut += 7) {
            $row = ConvertFrom-CheckReportText -Text $whole.Substring(0, $cut) -File 'cut.txt'
            $row.problem | Should -Not -BeNullOrEmpty -Because "the report was cut at $cut"
            $row.file | Should -BeExactly 'cut.txt'
        }
        (ConvertFrom-CheckReportText -Text $whole.Substring(0, $end)).problem | Should -BeExactly ''
    }

    It 'Should say so when there is no detail section' {
        (ConvertFrom-CheckReportText -Text "Dear Kavori,`r`nplease see attached.`r`n").problem | Should -BeExactly 'no DETAIL (for Kavori) section'
        (ConvertFrom-CheckReportText -Text '').problem | Should -BeExactly 'no DETAIL (for Kavori) section'
    }
}

Describe 'Read-CheckReportFolder' {
    BeforeEach {
        $script:folder = Join-Path ([IO.Path]::GetTempPath()) ('reports-' + [guid]::NewGuid())
        [void][IO.Directory]::CreateDirectory($folder)
    }
    AfterEach { Remove-Item -LiteralPath $folder -Recurse -Force }

    It 'Should read a copy saved again as UTF-16, UTF-8 with LF line ends or with empty lines after it like the original' {
        $text = New-SampleReport $fullDetail
        [IO.File]::WriteAllText((Join-Path $folder 'a-utf16.txt'), $text, [Text.Encoding]::Unicode)
        [IO.File]::WriteAllText((Join-Path $folder 'b-lf.txt'), $text.Replace("`r`n", "`n"), (New-Object Text.UTF8Encoding($true)))
        [IO.File]::WriteAllText((Join-Path $folder 'c-ascii.txt'), $text, [Text.Encoding]::ASCII)
        [IO.File]::WriteAllText((Join-Path $folder 'd-blank-lines-after.txt'), $text + "`r`n`r`n", [Text.Encoding]::ASCII)
        $rows = Read-CheckReportFolder -Folder $folder
        $rows.Count | Should -Be 4
        foreach ($row in $rows) {
            $row.problem | Should -BeExactly '' -Because $row.file
            $row.install_ids | Should -BeExactly 'tcp-off,sql-groups'
        }
        @($rows | ForEach-Object { $_.file }) | Should -Be @('a-utf16.txt', 'b-lf.txt', 'c-ascii.txt', 'd-blank-lines-after.txt')
    }

    It 'Should give a row that says what is wrong for <name>' -ForEach @(
        @{ name = 'random bytes'; bytes = [byte[]](0..255); says = 'holds NUL characters' }
        @{ name = 'an empty file'; bytes = [byte[]]@(); says = 'no DETAIL (for Kavori) section' }
    ) {
        [IO.File]::WriteAllBytes((Join-Path $folder 'bad.txt'), $bytes)
        [IO.File]::WriteAllText((Join-Path $folder 'good.txt'), (New-SampleReport $fullDetail))
        $rows = Read-CheckReportFolder -Folder $folder
        $rows.Count | Should -Be 2
        $rows[0].problem | Should -BeLike "*$says*"
        $rows[1].problem | Should -BeExactly ''
    }

    It 'Should not read a file far larger than any report' {
        $stream = [IO.File]::Create((Join-Path $folder 'huge.txt'))
        $stream.SetLength(2MB); $stream.Dispose()
        (Read-CheckReportFolder -Folder $folder)[0].problem | Should -BeLike 'larger than any report*'
    }

    It 'Should give one clean row per file over a seeded run of randomly damaged reports' {
        $random = New-Object Random 20261215
        $whole = [Text.Encoding]::ASCII.GetBytes((New-SampleReport $fullDetail))
        for ($n = 0; $n -lt 300; $n++) {
            $bytes = New-Object System.Collections.Generic.List[byte]
            $bytes.AddRange($whole)
            for ($k = 0; $k -lt $random.Next(1, 6); $k++) {
                $at = $random.Next(0, $bytes.Count)
                switch ($random.Next(0, 4)) {
                    0 { $bytes[$at] = [byte]$random.Next(0, 256) }
                    1 { $bytes.RemoveRange($at, [Math]::Min($random.Next(1, 80), $bytes.Count - $at)) }
                    2 { $bytes.InsertRange($at, [byte[]]@(13, 10, 61, 0xC3, 0x28)) }
                    3 { $bytes.RemoveRange($at, $bytes.Count - $at) }
                }
                if ($bytes.Count -eq 0) { break }
            }
            [IO.File]::WriteAllBytes((Join-Path $folder ('m{0:d3}.txt' -f $n)), $bytes.ToArray())
        }
        $rows = Read-CheckReportFolder -Folder $folder
        $rows.Count | Should -Be 300
        foreach ($row in $rows) {
            $row.problem | Should -BeOfType [string]
            if ($row.problem -ceq '') { $row.verdict | Should -BeIn @('green', 'amber', 'red') }
            $row.problem | Should -Not -BeLike 'could not be read*'
        }
    }
}

Describe 'tools/read-reports' {
    BeforeAll {
        $script:folder = Join-Path ([IO.Path]::GetTempPath()) ('reports-' + [guid]::NewGuid())
        $script:out = Join-Path $folder 'table'
        [void][IO.Directory]::CreateDirectory($folder)
        $edited = $fullDetail.Clone()
        $edited[5] = 'run_as==HYPERLINK("http://example.invalid") session=console'
        [IO.File]::WriteAllText((Join-Path $folder 'a.txt'), (New-SampleReport $fullDetail))
        [IO.File]::WriteAllText((Join-Path $folder 'b.txt'), (New-SampleReport $edited))
        [IO.File]::WriteAllText((Join-Path $folder 'c.txt'), 'not a report')
        $script:printed = & bash (Join-Path $projectRoot 'tools/read-reports') $folder --out $out 2>&1
        $script:exitCode = $LASTEXITCODE
    }
    AfterAll { Remove-Item -LiteralPath $folder -Recurse -Force }

    It 'Should write a CSV and a JSON table with a row per report and finish on a bad one' {
        $exitCode | Should -Be 0
        ($printed -join "`n") | Should -BeLike '*Read 3 report(s), 1 with a problem.*'
        $json = Get-Content -Raw -LiteralPath (Join-Path $out 'reports.json') | ConvertFrom-Json
        @($json).Count | Should -Be 3
        $json[0].verdict | Should -BeExactly 'amber'
        $json[2].problem | Should -BeExactly 'no DETAIL (for Kavori) section'
        $csv = @(Import-Csv -LiteralPath (Join-Path $out 'reports.csv'))
        $csv.Count | Should -Be 3
        $csv[0].install_ids | Should -BeExactly 'tcp-off,sql-groups'
    }

    It 'Should keep a value that starts like a spreadsheet formula as text in the CSV, and as read in the JSON' {
        $csv = @(Import-Csv -LiteralPath (Join-Path $out 'reports.csv'))
        $csv[1].run_as | Should -BeExactly "'=HYPERLINK(`"http://example.invalid`")"
        $json = Get-Content -Raw -LiteralPath (Join-Path $out 'reports.json') | ConvertFrom-Json
        $json[1].run_as | Should -BeExactly '=HYPERLINK("http://example.invalid")'
    }
}
