# Every sample clinic run through the real entry script (sim/Start-SimCheck.ps1 in a process of its
# own, as tools/run-check runs it): what its console printed and the report it saved are checked
# for the report's promises, and against the small "expect" section a profile may carry.
BeforeDiscovery {
    $projectRoot = Split-Path -Parent (Split-Path -Parent $PSScriptRoot)
    $samples = @(Get-ChildItem -Path (Join-Path $projectRoot 'sim/profiles') -Filter '*.json' | Sort-Object Name |
            ForEach-Object { @{ path = $_.FullName; name = $_.BaseName } })
}

BeforeAll {
    . (Join-Path (Split-Path -Parent (Split-Path -Parent $PSScriptRoot)) 'sim/SimPackage.ps1')
    $projectRoot = Split-Path -Parent (Split-Path -Parent $PSScriptRoot)
    # The project's own pwsh (a .NET tool, whose process is the .NET host, not a script host).
    $script:pwsh = Join-Path $projectRoot '.tools/pwsh/pwsh'
    $script:startSim = Join-Path $projectRoot 'sim/Start-SimCheck.ps1'
    $script:runs = @{}
    Import-Module (Join-Path $projectRoot 'sim/SimProfile.psm1') -DisableNameChecking
    # The package as the build makes it, with a manifest of fixed values, so every run reads the
    # same package whether or not the executable was built here.
    $script:package = New-SimPackage -Folder (Join-Path ([System.IO.Path]::GetTempPath()) ('kavori-package-' + [guid]::NewGuid().ToString('N'))) -Assets (Join-Path $projectRoot 'assets')

    function Get-TestRun {
        # One run per profile, kept for every test of that profile.
        param([string]$Path, [string]$Name)
        if ($script:runs.ContainsKey($Name)) { return $script:runs[$Name] }
        $desktop = Join-Path ([System.IO.Path]::GetTempPath()) ([guid]::NewGuid().ToString('n'))
        $null = New-Item -ItemType Directory -Path $desktop
        # Input from a pipe: the entry script sees no person who could press Enter and does not wait.
        $console = @('' | & $script:pwsh -NoProfile -NonInteractive -File $script:startSim -ProfilePath $Path -Desktop $desktop -Assets $script:package 2>&1 | ForEach-Object { [string]$_ })
        $reports = @(Get-ChildItem -LiteralPath $desktop -Filter 'kavori-server-check-*.txt')
        $text = ''
        if ($reports.Count -eq 1) { $text = [System.IO.File]::ReadAllText($reports[0].FullName) }
        Remove-Item -Recurse -Force -LiteralPath $desktop
        # The profile as the simulator reads it, with the profile it extends merged in.
        $json = Read-SimProfileJson -Path $Path
        $run = @{ console = $console; reports = $reports.Count; text = $text; lines = @($text -split "`r`n"); profile = $json }
        $script:runs[$Name] = $run
        return $run
    }

    function Get-TestMachineSids {
        # The computer part of the profile's local accounts, as the machine SID reader takes it.
        param($ServerProfile)
        $sids = @()
        foreach ($sid in @($ServerProfile.PSObject.Properties['local_users'] | ForEach-Object { $_.Value })) {
            if ([string]$sid -cmatch '^(S-1-5-21-\d+-\d+-\d+)-\d+$') { $sids += $Matches[1] }
        }
        return , @($sids | Select-Object -Unique)
    }
}

AfterAll {
    Remove-Item -Recurse -Force -LiteralPath $script:package
}

Describe 'The report of each sample clinic' {
    It 'Should save one report for <name> and end no printed line in two full stops' -ForEach $samples {
        $run = Get-TestRun $path $name
        $run.reports | Should -Be 1 -Because ($run.console -join "`n")
        @(@($run.console) + @($run.lines) | Where-Object { $_.TrimEnd().EndsWith('..', [StringComparison]::Ordinal) }) | Should -BeNullOrEmpty
    }

    It 'Should print no machine SID of <name>, nor any text its profile marks as not printed' -ForEach $samples {
        $run = Get-TestRun $path $name
        # expect.not_printed: texts kept only for judgement, such as a group's or a person's login name.
        $hidden = @()
        $expect = $run.profile.PSObject.Properties['expect']
        if ($null -ne $expect -and $null -ne $expect.Value.PSObject.Properties['not_printed']) { $hidden = @($expect.Value.not_printed | ForEach-Object { [string]$_ }) }
        $sids = Get-TestMachineSids $run.profile
        foreach ($text in (@($sids) + $hidden | Where-Object { $_ })) {
            $run.text | Should -Not -Match ([regex]::Escape($text))
            ($run.console -join "`n") | Should -Not -Match ([regex]::Escape($text))
        }
    }

    It 'Should print none of the simulator''s canary text for <name>' -ForEach $samples {
        # The simulator's one shared canary text, carried by every simulated failure message and
        # every text a profile holds for a practice table or a task, service or event.
        $sim = Join-Path (Split-Path -Parent (Split-Path -Parent $PSScriptRoot)) 'sim'
        Import-Module (Join-Path $sim 'SimProfile.psm1') -DisableNameChecking
        Import-Module (Join-Path $sim 'Sim.psm1') -DisableNameChecking
        $canaries = @(Get-SimCanary)
        $run = Get-TestRun $path $name
        foreach ($canary in $canaries) {
            $run.text | Should -Not -Match ([regex]::Escape($canary))
            ($run.console -join "`n") | Should -Not -Match ([regex]::Escape($canary))
        }
    }

    It 'Should give <name> an answer with the staff part, the screen, FACTS, SETUP FACTS and DETAIL in order' -ForEach $samples {
        $run = Get-TestRun $path $name
        $marks = @('KAVORI SERVER CHECK: FOR CLINIC STAFF', 'FOR KAVORI', 'FACTS', 'SETUP FACTS (in this file only)', 'DETAIL (for Kavori)')
        $places = @($marks | ForEach-Object { [array]::IndexOf($run.lines, $_) })
        $places | Should -Not -Contain -1
        ($places | Sort-Object) | Should -Be $places
        @($run.lines | Where-Object { $_ -cmatch '^INSTALL {5}' }).Count | Should -Be 1
        $run.text | Should -Not -Match 'NOT JUDGED'
        $run.console | Should -Not -Contain 'SETUP FACTS (in this file only)'
    }

    It 'Should give <name> the verdict and install items its profile expects' -ForEach $samples {
        $run = Get-TestRun $path $name
        $expect = $run.profile.PSObject.Properties['expect']
        $expect | Should -Not -BeNullOrEmpty -Because "every sample states the verdict and install items it expects"
        $install = @($run.lines | Where-Object { $_.StartsWith('install=', [StringComparison]::Ordinal) })
        $install.Count | Should -Be 1
        $ids = @($expect.Value.items | ForEach-Object { [string]$_ })
        $install[0] | Should -BeExactly ('install=' + [string]$expect.Value.verdict + ' ' + ($ids -join ','))
    }

    It 'Should give the typical clinic exactly the report kept in sim/expected' {
        # A deliberate change of any text updates the kept report in the same commit (sim/README.md).
        $kept = Join-Path (Split-Path -Parent (Split-Path -Parent $PSScriptRoot)) 'sim/expected/typical-clinic.txt'
        $run = Get-TestRun (Join-Path (Split-Path -Parent (Split-Path -Parent $PSScriptRoot)) 'sim/profiles/typical-clinic.json') 'typical-clinic'
        if ($env:KAVORI_WRITE_EXPECTED -ceq '1') {
            $null = New-Item -ItemType Directory -Force -Path (Split-Path -Parent $kept)
            [System.IO.File]::WriteAllText($kept, $run.text, (New-Object System.Text.UTF8Encoding $false))
            Set-ItResult -Skipped -Because "the report was written to ${kept}: review its diff before committing it"
            return
        }
        $run.text | Should -BeExactly ([System.IO.File]::ReadAllText($kept))
    }
}

Describe 'The no-read time of a clinic with its own backup tools' {
    It 'Should build it from SQL Server''s backups and Windows Server Backup''s runs together' {
        $path = Join-Path (Split-Path -Parent (Split-Path -Parent $PSScriptRoot)) 'sim/profiles/clinic-own-backups.json'
        $run = Get-TestRun $path 'clinic-own-backups'
        $backup = @($run.lines | Where-Object { $_.StartsWith('  - Backup: ', [StringComparison]::Ordinal) })
        $backup.Count | Should -Be 1
        # Windows Server Backup runs from 23:45 to about 00:30 beside SQL Server's 23:00 full backup.
        $backup[0] | Should -BeLike '*SQL Server records a nightly full backup of Abel, and Windows Server Backup a nightly backup of this server,*'
        $backup[0] | Should -Match 'Build the installer with no-read 22:45-0[0-9]:[0-5][0-9]\.$'
    }
}

Describe 'tools/read-reports over the sample clinics' {
    It 'Should read one row per report with the verdict and install items each sample expects' {
        # The reports the runs above saved, gathered as Kavori support receives them.
        Import-Module (Join-Path (Split-Path -Parent (Split-Path -Parent $PSScriptRoot)) 'tools/reports/ReportReader.psm1') -Force
        $folder = Join-Path ([System.IO.Path]::GetTempPath()) ('kavori-reports-' + [guid]::NewGuid().ToString('N'))
        $null = New-Item -ItemType Directory -Path $folder
        try {
            $expected = @{}
            $all = @(Get-ChildItem -Path (Join-Path (Split-Path -Parent (Split-Path -Parent $PSScriptRoot)) 'sim/profiles') -Filter '*.json' |
                    ForEach-Object { @{ path = $_.FullName; name = $_.BaseName } })
            foreach ($sample in $all) {
                $run = Get-TestRun $sample.path $sample.name
                [System.IO.File]::WriteAllText((Join-Path $folder ($sample.name + '.txt')), $run.text, [System.Text.Encoding]::ASCII)
                $expected[$sample.name + '.txt'] = $run.profile.expect
            }
            $rows = Read-CheckReportFolder -Folder $folder
            $rows.Count | Should -Be $all.Count
            foreach ($row in $rows) {
                $row.problem | Should -BeExactly '' -Because $row.file
                $row.verdict | Should -BeExactly ([string]$expected[$row.file].verdict) -Because $row.file
                $row.install_ids | Should -BeExactly ((@($expected[$row.file].items) | ForEach-Object { [string]$_ }) -join ',') -Because $row.file
                $row.computer | Should -Not -BeNullOrEmpty -Because $row.file
            }
        } finally { Remove-Item -Recurse -Force -LiteralPath $folder }
    }
}

Describe 'tools/read-reports --html over the sample clinics' {
    BeforeAll {
        . (Join-Path $PSScriptRoot 'FleetPage.Browser.ps1')
        $projectRoot = Split-Path -Parent (Split-Path -Parent $PSScriptRoot)
        # Kept for a person to look at: the page, its tables and its picture.
        $script:fleet = Join-Path $projectRoot 'build/fleet'
        $script:reports = Join-Path $fleet 'reports'
        Remove-Item -LiteralPath $fleet -Recurse -Force -ErrorAction SilentlyContinue
        $null = New-Item -ItemType Directory -Path $reports
        $all = @(Get-ChildItem -Path (Join-Path $projectRoot 'sim/profiles') -Filter '*.json' | ForEach-Object { @{ path = $_.FullName; name = $_.BaseName } })
        foreach ($sample in $all) {
            $run = Get-TestRun $sample.path $sample.name
            [System.IO.File]::WriteAllText((Join-Path $reports ($sample.name + '.txt')), $run.text, [System.Text.Encoding]::ASCII)
        }
        # Two damaged ones beside them: one cut in transit, one edited by hand to attack the page.
        $typical = (Get-TestRun (Join-Path $projectRoot 'sim/profiles/typical-clinic.json') 'typical-clinic').text
        [System.IO.File]::WriteAllText((Join-Path $reports 'zz-cut-in-transit.txt'), $typical.Substring(0, $typical.IndexOf('run_as=', [StringComparison]::Ordinal)), [System.Text.Encoding]::ASCII)
        [System.IO.File]::WriteAllText((Join-Path $reports 'zz-edited-by-hand.txt'), (New-TestHostileReport $typical), [System.Text.Encoding]::ASCII)
        $script:page = Join-Path $fleet 'page.html'
        $script:printed = & bash (Join-Path $projectRoot 'tools/read-reports') $reports --html $page --out $fleet 2>&1
        $script:exitCode = $LASTEXITCODE
        $script:chromium = Start-TestChromium
    }
    AfterAll { Stop-TestChromium $chromium }

    It 'Should show the CSV''s numbers and every report''s row and text, and run nothing, with scripts <state>' -ForEach @(
        @{ state = 'off'; scripts = $false; shot = '' }
        @{ state = 'on'; scripts = $true; shot = 'page.png' }
    ) {
        $exitCode | Should -Be 0 -Because ($printed -join "`n")
        ($printed -join "`n") | Should -BeLike '*Read 27 report(s), 2 with a problem.*'
        $screenshot = ''
        if ($shot) { $screenshot = Join-Path $fleet $shot }
        $view = Get-FleetPageView $chromium $page $scripts -Screenshot $screenshot -Open @('zz-edited-by-hand.txt')
        Test-FleetPageView -View $view -Csv (Join-Path $fleet 'reports.csv') -Folder $reports -Page $page | Should -BeNullOrEmpty
        @($view.rows).Count | Should -Be 27
        if ($shot) { (Get-Item -LiteralPath $screenshot).Length | Should -BeGreaterThan 10000 }
    }
}

Describe 'tools/compare-reports over a sample clinic before and after its fix' {
    It 'Should show the verdict going green, the TCP/IP item resolved and the facts SQL Server now gives' {
        # The clinic with TCP/IP off, then the same server once clinic IT turned it on.
        $projectRoot = Split-Path -Parent (Split-Path -Parent $PSScriptRoot)
        $folder = Join-Path $projectRoot 'build/fleet/compare'
        $null = New-Item -ItemType Directory -Force -Path $folder
        $before = Join-Path $folder 'clinic-tcp-off.txt'
        $after = Join-Path $folder 'typical-clinic.txt'
        [System.IO.File]::WriteAllText($before, (Get-TestRun (Join-Path $projectRoot 'sim/profiles/clinic-tcp-off.json') 'clinic-tcp-off').text, [System.Text.Encoding]::ASCII)
        [System.IO.File]::WriteAllText($after, (Get-TestRun (Join-Path $projectRoot 'sim/profiles/typical-clinic.json') 'typical-clinic').text, [System.Text.Encoding]::ASCII)
        $lines = @(& bash (Join-Path $projectRoot 'tools/compare-reports') $before $after)
        $LASTEXITCODE | Should -Be 0
        [System.IO.File]::WriteAllLines((Join-Path $folder 'compare.txt'), [string[]]$lines)
        $lines[0] | Should -BeExactly 'Verdict     amber -> green'
        @($lines | Where-Object { $_ -clike '  resolved  tcp-MSSQLSERVER (amber, exact): Clinic IT or AbelDent support: turn on TCP/IP*' }).Count | Should -Be 1
        $lines | Should -Contain '  Instances   MSSQLSERVER (TCP off)  ->  MSSQLSERVER (TCP 1433 fixed, holds Abel)'
        @($lines | Where-Object { $_ -clike '  new   Backup: *Build the installer with no-read 22:45-23:35.' }).Count | Should -Be 1
        $lines[-1] | Should -BeExactly 'DETAIL keys changed: install, writeback, check.tcp-MSSQLSERVER (gone), writeback.item (gone)'
    }
}
