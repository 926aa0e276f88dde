# The fleet page of tools/read-reports --html: its escaping, its order and numbers, and the page
# itself in headless Chromium loaded from disk with scripts off and on; each browser check is seen
# to fail on a page with the fault it names planted in it.
BeforeAll {
    $script:projectRoot = Split-Path -Parent (Split-Path -Parent $PSScriptRoot)
    Import-Module (Join-Path $projectRoot 'tools/reports/ReportReader.psm1') -Force
    Import-Module (Join-Path $projectRoot 'tools/reports/FleetPage.psm1') -Force
    . (Join-Path $PSScriptRoot 'FleetPage.Browser.ps1')
    $script:typical = [IO.File]::ReadAllText((Join-Path $projectRoot 'sim/expected/typical-clinic.txt'))

    function Edit-Typical {
        # The typical clinic's report with each (old, new) pair replaced; a pair that does not match fails.
        param([string[][]]$Pairs)
        $text = $typical
        foreach ($pair in $Pairs) {
            if ($text.IndexOf($pair[0], [StringComparison]::Ordinal) -lt 0) { throw "the report holds no '$($pair[0])'" }
            $text = $text.Replace($pair[0], $pair[1])
        }
        return $text
    }

    function New-TestFleet {
        # A small fleet: green, two ambers of one item on two dates, red, one cut in transit and the
        # hostile one; returned as file name to text.
        param([string]$Folder)
        $disk = { param([string]$computer, [string]$at, [string]$free)
            Edit-Typical @(
                , @('  Computer    DENTALSRV', "  Computer    $computer")
                , @('ran_at_utc=2025-03-12T18:00:00Z', "ran_at_utc=$at")
                , @("install=green `r`nwriteback=not_proven`r`n", "install=amber disk`r`nwriteback=not_proven`r`ncheck.disk=amber estimate Clinic IT: free up disk space on C: (only $free GB free; Setup needs 1 GB)`r`n")
            ) }
        $fleet = [ordered]@{
            'green.txt' = $typical
            'amber-old.txt' = & $disk 'FRONTDESK' '2025-02-01T10:00:00Z' '0.5'
            'amber-new.txt' = & $disk 'BACKOFFICE' '2025-03-20T10:00:00Z' '0.2'
            'red.txt' = Edit-Typical @(
                , @('  Computer    DENTALSRV', '  Computer    ORTHO')
                , @("install=green `r`nwriteback=not_proven`r`n", "install=red windows-core`r`nwriteback=after_install`r`ncheck.windows-core=red exact Kavori: this server runs Windows Server Core`r`n")
                , @('with no-read 22:45-23:35.', 'with no-read 21:45-22:35, a provisional window: Windows Server Backup''s record is incomplete; clinic IT confirms the Windows Server Backup schedule.')
            )
            'cut.txt' = $typical.Substring(0, $typical.IndexOf('install=green', [StringComparison]::Ordinal))
            'hostile.txt' = New-TestHostileReport $typical
        }
        foreach ($name in $fleet.Keys) { [IO.File]::WriteAllText((Join-Path $Folder $name), $fleet[$name], [Text.Encoding]::ASCII) }
        return $fleet
    }
}

Describe 'ConvertTo-CheckHtml' {
    It 'Should escape <name>' -ForEach @(
        @{ name = 'markup'; text = '<script>x</script>'; html = '&lt;script&gt;x&lt;/script&gt;' }
        @{ name = 'quotes of both kinds'; text = 'a "b" ''c'''; html = 'a &quot;b&quot; &#39;c&#39;' }
        @{ name = 'an ampersand already escaped'; text = '&lt;'; html = '&amp;lt;' }
        @{ name = 'control characters but line ends and tabs'; text = "a`0b`u{1b}c`td`r`ne`u{7f}"; html = "a`u{fffd}b`u{fffd}c`td`r`ne`u{fffd}" }
        @{ name = 'nothing'; text = ''; html = '' }
    ) {
        ConvertTo-CheckHtml $text | Should -BeExactly $html
    }
}

Describe 'ConvertTo-CheckFleetPage' {
    BeforeAll {
        $script:folder = Join-Path ([IO.Path]::GetTempPath()) ('fleet-' + [guid]::NewGuid().ToString('N'))
        $null = New-Item -ItemType Directory -Path $folder
        $null = New-TestFleet $folder
        $script:page = ConvertTo-CheckFleetPage -Reports (Read-CheckReportFolder -Folder $folder -Whole) -Source '<folder>'
    }
    AfterAll { Remove-Item -LiteralPath $folder -Recurse -Force }

    It 'Should place a hostile report''s markup and quotes in the page as text only' {
        # The page's own elements only: a report's markup became text.
        $own = @('html', 'head', 'meta', 'title', 'style', 'body', 'h1', 'h2', 'p', 'section', 'table', 'tr', 'th', 'td',
            'span', 'code', 'svg', 'rect', 'text', 'div', 'details', 'summary', 'pre')
        $tags = @([regex]::Matches($page, '<([A-Za-z][A-Za-z0-9]*)') | ForEach-Object { $_.Groups[1].Value } | Select-Object -Unique)
        @($tags | Where-Object { $own -cnotcontains $_ }) | Should -BeNullOrEmpty
        [regex]::Matches($page, '<style').Count | Should -Be 1
        $page | Should -Match ([regex]::Escape('&lt;img src=x onerror=&quot;document.documentElement.setAttribute(&#39;data-ran&#39;,&#39;1&#39;)&quot;&gt;&quot;FRONT&amp;DESK&quot;'))
        $page | Should -Match ([regex]::Escape('read &lt;/pre&gt;&lt;script&gt;'))
        $page | Should -Match ([regex]::Escape('&lt;style&gt;body{display:none}&lt;/style&gt;'))
        $page | Should -Match ([regex]::Escape('&lt;folder&gt;'))
    }

    It 'Should fetch nothing and allow no script' {
        foreach ($tag in [regex]::Matches($page, '<[A-Za-z][^>]*>')) {
            $tag.Value | Should -Not -Match '(?i)\s(src|href|action|on[a-z]+)\s*='
        }
        $style = [regex]::Match($page, '<style>([^<]*)</style>').Groups[1].Value
        $style | Should -Not -Match '(?i)url\(|@import'
        $page | Should -Match ([regex]::Escape('<meta http-equiv="Content-Security-Policy" content="default-src ''none''; style-src ''unsafe-inline''; img-src data:">'))
    }

    It 'Should sort the rows red, amber, green, then no verdict, newest first within each' {
        $files = @([regex]::Matches($page, '<span class="file">([^<]*\.txt)</span>') | ForEach-Object { $_.Groups[1].Value })
        $files | Should -Be @('red.txt', 'amber-new.txt', 'hostile.txt', 'amber-old.txt', 'green.txt', 'cut.txt')
    }

    It 'Should show the no-read window each report proposes, marked when provisional' {
        $windows = @([regex]::Matches($page, '<span class="window">([^<]*)</span>') | ForEach-Object { $_.Groups[1].Value })
        $windows | Should -Be @('21:45-22:35 (provisional)', '22:45-23:35', '22:45-23:35', '22:45-23:35', '22:45-23:35', '22:45-23:35')
    }

    It 'Should list the shared install items by the number of reports, with the words most give and the other wordings counted' {
        $page | Should -Match ([regex]::Escape('<tr data-code="disk"><td><code>disk</code></td><td class="clinics">2</td>'))
        $page | Should -Match ([regex]::Escape('Clinic IT: free up disk space on C: (only 0.2 GB free; Setup needs 1 GB) <span class="file">(and 1 other wording(s))</span>'))
    }
}

Describe 'The fleet page in Chromium' {
    BeforeAll {
        $script:folder = Join-Path ([IO.Path]::GetTempPath()) ('fleet-' + [guid]::NewGuid().ToString('N'))
        $script:reports = Join-Path $folder 'reports'
        $script:out = Join-Path $folder 'out'
        $null = New-Item -ItemType Directory -Path $reports
        $script:fleet = New-TestFleet $reports
        $script:page = Join-Path $out 'fleet.html'
        $script:printed = & bash (Join-Path $projectRoot 'tools/read-reports') $reports --html $page --out $out 2>&1
        $script:exitCode = $LASTEXITCODE
        $script:html = [IO.File]::ReadAllText($page)
        $script:chromium = Start-TestChromium

        function Test-Planted {
            # The checks' words for the page with one fault planted in it, loaded with scripts on.
            param([string]$Html)
            $planted = Join-Path $out 'planted.html'
            [IO.File]::WriteAllText($planted, $Html)
            $view = Get-FleetPageView $chromium $planted $true
            return , (Test-FleetPageView -View $view -Csv (Join-Path $out 'reports.csv') -Folder $reports -Page $planted)
        }
        function Edit-Page {
            param([string]$Old, [string]$New)
            if ($html.IndexOf($Old, [StringComparison]::Ordinal) -lt 0) { throw "the page holds no '$Old'" }
            return $html.Replace($Old, $New)
        }
    }
    AfterAll {
        Stop-TestChromium $chromium
        Remove-Item -LiteralPath $folder -Recurse -Force
    }

    It 'Should be written by tools/read-reports with the tables beside it' {
        $exitCode | Should -Be 0
        ($printed -join "`n") | Should -BeLike '*Read 6 report(s), 2 with a problem.*'
        Test-Path -LiteralPath (Join-Path $out 'reports.csv') | Should -BeTrue
    }

    It 'Should show the CSV''s numbers and a row per report with its own text, and run nothing, with scripts <state>' -ForEach @(
        @{ state = 'off'; scripts = $false }
        @{ state = 'on'; scripts = $true }
    ) {
        $view = Get-FleetPageView $chromium $page $scripts
        Test-FleetPageView -View $view -Csv (Join-Path $out 'reports.csv') -Folder $reports -Page $page | Should -BeNullOrEmpty
        $hostile = @($view.rows | Where-Object { $_.file -ceq 'hostile.txt' })[0]
        $hostile.computer | Should -BeExactly "<img src=x onerror=`"$HostileScript`">`"FRONT&DESK`""
        $hostile.items | Should -BeExactly '<b>q</b>'
        $hostile.text | Should -BeLike "*read </pre><script>$HostileScript</script> and `"quotes`" & 'apostrophes'*"
        $view.counts.total | Should -BeExactly '6'
    }

    It 'Should fail its checks on a page with <name>' -ForEach @(
        @{ name = 'a report''s field placed unescaped'; old = '&lt;b&gt;q&lt;/b&gt;</span>'; new = '<b>q</b></span>'; says = "hostile.txt: the page says items 'q'*" }
        @{ name = 'a report''s text placed unescaped'; old = '&lt;/pre&gt;&lt;script&gt;'; new = '</pre><script>'; says = 'the page holds * script element(s)' }
        @{ name = 'an attribute placed unescaped'; old = '&lt;img src=x onerror=&quot;document.documentElement.setAttribute(&#39;data-ran&#39;,&#39;1&#39;)&quot;&gt;'; new = "<img src=x onerror=`"document.documentElement.setAttribute('data-ran','1')`">"; says = 'the page holds * element(s) with an event handler' }
        @{ name = 'a count that is not the CSV''s'; old = '<td data-count="amber">3</td>'; new = '<td data-count="amber">4</td>'; says = "the page shows amber '4', the CSV gives 3" }
        @{ name = 'a shared item miscounted'; old = '<td class="clinics">2</td>'; new = '<td class="clinics">3</td>'; says = 'shared item 1 on the page is disk in 3 report(s), the CSV gives disk in 2' }
        @{ name = 'a report''s text cut short'; old = "counts check`r`n</pre>"; new = '</pre>'; says = '*: the opened row does not show the report''s own text' }
    ) {
        $failures = Test-Planted (Edit-Page $old $new)
        @($failures | Where-Object { $_ -like $says }) | Should -Not -BeNullOrEmpty -Because ($failures -join '; ')
    }

    It 'Should fail its checks on a page that leaves out a report''s row' {
        $start = $html.IndexOf('<details class="report" id="report-6">', [StringComparison]::Ordinal)
        $end = $html.IndexOf('</details>', $start, [StringComparison]::Ordinal) + '</details>'.Length
        $start | Should -BeGreaterThan 0
        $failures = Test-Planted ($html.Remove($start, $end - $start))
        $failures | Should -Contain '0 row(s) for cut.txt'
    }

    It 'Should fail its checks on a page whose rows are out of order' {
        $at = $html.IndexOf('<details class="report" id="report-1">', [StringComparison]::Ordinal)
        $end = $html.IndexOf('</details>', $at, [StringComparison]::Ordinal) + '</details>'.Length
        $red = $html.Substring($at, $end - $at)
        $moved = $html.Remove($at, $end - $at).Replace('</section></body>', $red + '</section></body>')
        $failures = Test-Planted $moved
        $failures | Should -Contain 'the row for red.txt comes after cut.txt, out of order'
    }

    It 'Should see a script run on a page that neither escapes nor forbids it' {
        $open = $html.Replace('&lt;/pre&gt;&lt;script&gt;document.documentElement.setAttribute(&#39;data-ran&#39;,&#39;1&#39;)&lt;/script&gt;',
            "</pre><script>document.documentElement.setAttribute('data-ran','1')</script>")
        $open = [regex]::Replace($open, '<meta http-equiv="Content-Security-Policy"[^>]*>', '')
        $failures = Test-Planted $open
        $failures | Should -Contain 'a script in a report ran (it marked the page)'
    }
}
