# Two saved reports of one server compared for Kavori support: what changed, verdict first, from the
# report reader's own reading; a damaged report is refused with the reader's words.
BeforeAll {
    $script:projectRoot = Split-Path -Parent (Split-Path -Parent $PSScriptRoot)
    Import-Module (Join-Path $projectRoot 'tools/reports/ReportReader.psm1') -Force
    Import-Module (Join-Path $projectRoot 'tools/reports/ReportCompare.psm1') -Force
    # The typical clinic's report as the check writes it (green, no install item).
    $script:green = [IO.File]::ReadAllText((Join-Path $projectRoot 'sim/expected/typical-clinic.txt'))
    $script:diskWords = 'Clinic IT: free up disk space on C: (only 0.5 GB free; Setup needs 1 GB)'

    function Edit-Report {
        # The report with each (old, new) text pair replaced once; a pair that does not match fails.
        param([string]$Text, [string[][]]$Pairs)
        foreach ($pair in $Pairs) {
            $at = $Text.IndexOf($pair[0], [StringComparison]::Ordinal)
            if ($at -lt 0) { throw "the report holds no '$($pair[0])'" }
            $Text = $Text.Substring(0, $at) + $pair[1] + $Text.Substring($at + $pair[0].Length)
        }
        return $Text
    }

    function New-DiskReport {
        # The same server before clinic IT freed up its disk: amber, with the disk item.
        param([string]$Id = 'disk', [string]$Kind = 'estimate', [string]$Words = $diskWords)
        return Edit-Report $green @(
            , @('  Disk        C: 212 GB free', '  Disk        C: 0 GB free')
            , @("install=green `r`nwriteback=not_proven`r`n", "install=amber $Id`r`nwriteback=not_proven`r`ncheck.$Id=amber $Kind $Words`r`n")
        )
    }

    function Compare-Text {
        param([string]$Old, [string]$New)
        $comparison = Compare-CheckReport -Old (ConvertFrom-CheckReport -Text $Old -File 'old.txt') -New (ConvertFrom-CheckReport -Text $New -File 'new.txt')
        return , (Format-CheckReportComparison -Comparison $comparison)
    }
}

Describe 'Compare-CheckReport' {
    Context 'When the clinic fixed what the first report asked for' {
        It 'Should say the verdict first, then the item resolved with its words, the FACTS line side by side and the detail keys' {
            $lines = Compare-Text (New-DiskReport) $green
            $lines[0] | Should -BeExactly 'Verdict     amber -> green'
            $lines[1] | Should -BeExactly 'Compared    old.txt (DENTALSRV, 2025-03-12T18:00:00Z) with new.txt (DENTALSRV, 2025-03-12T18:00:00Z)'
            $lines | Should -Contain "  resolved  disk (amber, estimate): $diskWords"
            $lines | Should -Contain '  Disk        C: 0 GB free  ->  C: 212 GB free'
            $lines[-1] | Should -BeExactly 'DETAIL keys changed: install, check.disk (gone)'
            @($lines | Where-Object { $_ -clike '  Run as*' -or $_ -clike 'Plan notes*' -or $_ -clike 'Write-back*' }) | Should -BeNullOrEmpty
        }

        It 'Should list a new item the other way round' {
            $lines = Compare-Text $green (New-DiskReport)
            $lines[0] | Should -BeExactly 'Verdict     green -> amber'
            $lines | Should -Contain "  new       disk (amber, estimate): $diskWords"
            $lines[-1] | Should -BeExactly 'DETAIL keys changed: install, check.disk (new)'
        }
    }

    Context 'When an item stays but changes' {
        It 'Should show it changed, with what it was, for <name>' -ForEach @(
            @{ name = 'other words'; kind = 'estimate'; words = 'Clinic IT: free up disk space on C: (only 0.2 GB free; Setup needs 1 GB)' }
            @{ name = 'another kind'; kind = 'exact'; words = 'Clinic IT: free up disk space on C: (only 0.5 GB free; Setup needs 1 GB)' }
        ) {
            $lines = Compare-Text (New-DiskReport) (New-DiskReport -Kind $kind -Words $words)
            $lines[0] | Should -BeExactly 'Verdict     amber, unchanged'
            $lines | Should -Contain "  changed   disk (amber, $kind): $words"
            $lines | Should -Contain "       was  disk (amber, estimate): $diskWords"
            $lines[-1] | Should -BeExactly 'DETAIL keys changed: check.disk'
        }

        It 'Should take codes that differ only in case for two items' {
            $comparison = Compare-CheckReport -Old (ConvertFrom-CheckReport -Text (New-DiskReport) -File 'old.txt') -New (ConvertFrom-CheckReport -Text (New-DiskReport -Id 'Disk') -File 'new.txt')
            @($comparison.items | ForEach-Object { $_.id + ' ' + $_.change }) | Should -Be @('disk resolved', 'Disk new')
        }
    }

    Context 'When the write-back estimate and the plan notes change' {
        It 'Should show both estimates and the notes gone and new' {
            $new = Edit-Report $green @(
                , @('not yet proven on this SQL Server (13.0.6445.1, level 130). Kavori proves it on a matching test server first.', 'looks ready.')
                , @('with no-read 22:45-23:35.', 'with no-read 21:45-22:35.')
                , @('writeback=not_proven', 'writeback=looks_ready')
            )
            $lines = Compare-Text $green $new
            $lines | Should -Contain '  old  (an estimate; the turn-on runs its own checks) not yet proven on this SQL Server (13.0.6445.1, level 130). Kavori proves it on a matching test server first.'
            $lines | Should -Contain '  new  (an estimate; the turn-on runs its own checks) looks ready.'
            @($lines | Where-Object { $_ -clike '  gone  Backup: *no-read 22:45-23:35.' }).Count | Should -Be 1
            @($lines | Where-Object { $_ -clike '  new   Backup: *no-read 21:45-22:35.' }).Count | Should -Be 1
            @($lines | Where-Object { $_ -clike '*BitLocker*' }) | Should -BeNullOrEmpty
            $lines[-1] | Should -BeExactly 'DETAIL keys changed: writeback'
        }
    }

    Context 'When the reports may not be of one server, or not in order' {
        It 'Should compare all the same with a warning line first: <name>' -ForEach @(
            @{ name = 'two computers'; pairs = @(, @('  Computer    DENTALSRV', '  Computer    FRONTDESK')); warning = 'Warning: these reports are of two computers, DENTALSRV and FRONTDESK; compared all the same.' }
            @{ name = 'NEW made before OLD'; pairs = @(, @('ran_at_utc=2025-03-12T18:00:00Z', 'ran_at_utc=2025-03-11T09:30:00Z')); warning = 'Warning: NEW (2025-03-11T09:30:00Z) was made before OLD (2025-03-12T18:00:00Z); compared all the same.' }
        ) {
            $lines = Compare-Text $green (Edit-Report $green $pairs)
            $lines[0] | Should -BeExactly $warning
            $lines[1] | Should -BeExactly 'Verdict     green, unchanged'
        }

        It 'Should give no warning for a computer name in other capitals, since Windows names ignore case, nor for a later NEW' {
            $new = Edit-Report $green @(
                , @('  Computer    DENTALSRV', '  Computer    dentalsrv')
                , @('ran_at_utc=2025-03-12T18:00:00Z', 'ran_at_utc=2025-03-19T18:00:00Z')
            )
            $lines = Compare-Text $green $new
            $lines[0] | Should -BeExactly 'Verdict     green, unchanged'
            $lines[-1] | Should -BeExactly 'DETAIL keys changed: ran_at_utc'
        }
    }

    It 'Should compare a language answer, which holds no verdict, with the full answer that followed it' {
        $language = (@('Kavori server check - read-only, nothing was changed', 'Run as DENTALSRV\Administrator.', '',
                'INSTALL     Setup needs extra help first:', '', 'DETAIL (for Kavori)', 'kavori-server-check=1',
                'language_mode=ConstrainedLanguage') -join "`r`n") + "`r`n"
        $lines = Compare-Text $language $green
        $lines[0] | Should -BeExactly 'Verdict     no verdict (PowerShell in ConstrainedLanguage) -> green'
        $lines | Should -Contain '  Disk        (no such line)  ->  C: 212 GB free'
        $lines[-1] | Should -BeLike 'DETAIL keys changed: language_mode (gone), package (new), *, next_step (new)'
    }

    It 'Should say when nothing else differs' {
        $lines = Compare-Text $green $green
        $lines | Should -Be @(
            'Verdict     green, unchanged',
            'Compared    old.txt (DENTALSRV, 2025-03-12T18:00:00Z) with new.txt (DENTALSRV, 2025-03-12T18:00:00Z)',
            'Nothing else differs.')
    }
}

Describe 'tools/compare-reports' {
    BeforeAll {
        $script:folder = Join-Path ([IO.Path]::GetTempPath()) ('compare-' + [guid]::NewGuid().ToString('N'))
        $null = New-Item -ItemType Directory -Path $folder
        [IO.File]::WriteAllText((Join-Path $folder 'before.txt'), (New-DiskReport), [Text.Encoding]::ASCII)
        [IO.File]::WriteAllText((Join-Path $folder 'after.txt'), $green, [Text.Encoding]::ASCII)
        # Cut in transit: the detail ends after the install line.
        $cut = $green.Substring(0, $green.IndexOf('writeback=not_proven', [StringComparison]::Ordinal))
        [IO.File]::WriteAllText((Join-Path $folder 'cut.txt'), $cut, [Text.Encoding]::ASCII)
        $script:tool = Join-Path $projectRoot 'tools/compare-reports'
        function Invoke-Tool {
            param([string[]]$Arguments)
            $errorFile = Join-Path $folder 'stderr.txt'
            $out = @(& bash $tool @Arguments 2>$errorFile)
            return [pscustomobject]@{ code = $LASTEXITCODE; out = $out; err = [IO.File]::ReadAllText($errorFile).TrimEnd() }
        }
    }
    AfterAll { Remove-Item -LiteralPath $folder -Recurse -Force }

    It 'Should print the text and exit 0 when the verdict changed' {
        $run = Invoke-Tool @((Join-Path $folder 'before.txt'), (Join-Path $folder 'after.txt'))
        $run.code | Should -Be 0
        $run.out[0] | Should -BeExactly 'Verdict     amber -> green'
        $run.err | Should -BeExactly ''
    }

    It 'Should give the same comparison as JSON for tools' {
        $run = Invoke-Tool @((Join-Path $folder 'before.txt'), (Join-Path $folder 'after.txt'), '--json')
        $run.code | Should -Be 0
        $json = ($run.out -join "`n") | ConvertFrom-Json
        $json.verdict.old | Should -BeExactly 'amber'
        $json.verdict.new | Should -BeExactly 'green'
        $json.verdict.changed | Should -BeTrue
        @($json.items).Count | Should -Be 1
        $json.items[0].change | Should -BeExactly 'resolved'
        $json.items[0].old.words | Should -BeExactly $diskWords
        @($json.facts | ForEach-Object { $_.label }) | Should -Be @('Disk')
        @($json.detail | ForEach-Object { $_.key }) | Should -Be @('install', 'check.disk')
        @($json.warnings).Count | Should -Be 0
    }

    It 'Should refuse <name> with exit 2 and a message naming the file and what is wrong' -ForEach @(
        @{ name = 'a damaged OLD'; old = 'cut.txt'; new = 'after.txt'; says = 'cut.txt cannot be compared: truncated: no writeback line' }
        @{ name = 'a damaged NEW'; old = 'after.txt'; new = 'cut.txt'; says = 'cut.txt cannot be compared: truncated: no writeback line' }
        @{ name = 'a missing file'; old = 'before.txt'; new = 'gone.txt'; says = 'gone.txt: no such file' }
    ) {
        $run = Invoke-Tool @((Join-Path $folder $old), (Join-Path $folder $new))
        $run.code | Should -Be 2
        $run.out | Should -BeNullOrEmpty
        $run.err | Should -BeLike "compare-reports: *$says*"
    }

    It 'Should refuse <name> with exit 2' -ForEach @(
        @{ name = 'one report'; arguments = @('a.txt') }
        @{ name = 'an unknown option'; arguments = @('a.txt', 'b.txt', '--html') }
    ) {
        $run = Invoke-Tool $arguments
        $run.code | Should -Be 2
        $run.err | Should -Match 'usage: tools/compare-reports OLD NEW \[--json\]'
    }
}
