# The fault sweep's judge of one run (tools/fault/FaultCheck.psm1): each promise broken in a small
# hand-built run is named, and a run that keeps them all has no violation.
BeforeAll {
    $projectRoot = Split-Path -Parent (Split-Path -Parent $PSScriptRoot)
    Import-Module (Join-Path $projectRoot 'sim/SimProfile.psm1') -DisableNameChecking
    Import-Module (Join-Path $projectRoot 'tools/fault/FaultCheck.psm1') -DisableNameChecking -Force

    function New-TestRead { param([string]$Code = '') if ($Code) { return [pscustomobject]@{ state = 'unread'; code = $Code } }; return [pscustomobject]@{ state = 'read' } }

    # The typical clinic's report as the check writes it (sim/expected), lines ending CR LF.
    $script:TypicalReport = [System.IO.File]::ReadAllText((Join-Path $projectRoot 'sim/expected/typical-clinic.txt')).TrimEnd("`r", "`n") + "`r`n"

    function Set-TestReport {
        # The run's report, clipboard and console's screen part all hold Text.
        param($Run, [string]$Text)
        $Run.report = $Text
        $Run.clipboard = $Text.Substring(0, $Text.Length - 2)
        $screen = @($Text.Substring(0, $Text.IndexOf("`r`nDETAIL (for Kavori)", [StringComparison]::Ordinal)) -csplit "`r`n")
        $Run.console = @('Kavori server check: reading this server. Nothing is changed. This takes up to 2 minutes.', '') + $screen +
            @('Saved /d/kavori-server-check-20250312-140003.txt (also on the clipboard).', 'Send it to Kavori. It holds no patient data.', '')
    }

    function Set-TestLine {
        # Replaces the report's line that starts with Start.
        param($Run, [string]$Start, [string]$Line)
        $lines = @($script:TypicalReport -csplit "`r`n")
        for ($i = 0; $i -lt $lines.Count; $i++) { if ($lines[$i].StartsWith($Start, [StringComparison]::Ordinal)) { $lines[$i] = $Line; break } }
        Set-TestReport $Run ($lines -join "`r`n")
    }

    function New-TestRun {
        # A green run of the typical clinic that kept every promise: saved, copied, every fact read.
        $sql = [pscustomobject][ordered]@{
            target = [pscustomobject]@{ abel = $true }; signin = (New-TestRead); stopped = ''
            server = (New-TestRead); server_groups = (New-TestRead); database = (New-TestRead)
            database_groups = (New-TestRead); columns = (New-TestRead); abel_elsewhere = (New-TestRead 'not_signed_in')
        }
        $facts = [pscustomobject][ordered]@{
            windows = (New-TestRead); installed = (New-TestRead); disk = (New-TestRead); network = (New-TestRead)
            api = (New-TestRead); findings = (New-TestRead); sql = $sql
        }
        $run = [pscustomobject]@{
            profile = 'typical-clinic'
            console = @(); errors = @(); stopped = ''; reports = 1; report = ''; clipboard = ''
            facts = $facts; result = [pscustomobject]@{ install = 'green' }
            reads = @([pscustomobject]@{ start = 1500; first = 1; last = 2; answer = $facts.disk })
            calls = @([pscustomobject]@{ name = 'New-CheckRunClock'; at_ms = 500 }, [pscustomobject]@{ name = 'Get-CheckFreeBytes'; at_ms = 1500 })
            clock_start = 500; sim_ms = 3900
        }
        Set-TestReport $run $script:TypicalReport
        return $run
    }

    function New-TestInjection {
        param([string]$Kind, [string]$Function = 'Get-CheckFreeBytes')
        $injection = [pscustomobject]@{ function = $Function; kind = $Kind; n = 0; seen = 1; applied = [System.Collections.Generic.List[int]]::new() }
        $injection.applied.Add(1)
        return $injection
    }
}

Describe 'Test-FaultRun' {
    It 'Should find no violation in a run that kept every promise' {
        (Test-FaultRun -Run (New-TestRun)).violations | Should -BeNullOrEmpty
    }

    It 'Should name <case>' -ForEach @(
        @{ case = 'a run the entry script stopped'; expected = 'error text in the console: The check stopped (RuntimeException). Send Kavori a photo of this window.'
            change = { param($r) $r.console = @($r.console) + 'The check stopped (RuntimeException). Send Kavori a photo of this window.' } }
        @{ case = 'a stack in the report'; expected = 'error text in the report: At line:12 char:5'
            change = { param($r) $r.report = "x`r`nAt line:12 char:5`r`n"; $r.clipboard = "x`r`nAt line:12 char:5" } }
        @{ case = 'a run that saved nothing'; expected = 'no report saved (0 files, 0 saved lines)'
            change = { param($r) $r.reports = 0; $r.console = @($r.console | Where-Object { $_ -cnotmatch '^Saved ' }) } }
        @{ case = 'a clipboard that holds other text'; expected = 'the clipboard and the saved report differ'
            change = { param($r) $r.clipboard = 'other' } }
        @{ case = 'the canary on the clipboard'; expected = "the canary reached the clipboard ('KVSIMCAN')"
            change = { param($r) $r.clipboard = $r.clipboard + (Get-SimCanary); $r.report = $r.clipboard + "`r`n" } }
        @{ case = 'a server text with the canary cut to 20 characters in the report'; expected = "the canary reached the report ('MCANARY7')"
            change = { param($r) Set-TestLine $r '  Time sync' ('  Time sync   NTP from ' + ((Get-SimCanary) + '.clinic.local').Substring(4, 20)) } }
        @{ case = 'the injected failure cut to 20 characters in the report'; expected = "the canary reached the report ('Injected')"
            change = { param($r) Set-TestLine $r '  Tasks' ('  Tasks       ' + ('Injected fault near ' + (Get-SimCanary)).Substring(0, 20)) } }
        @{ case = 'a PowerShell version that forges an INSTALL line'; expected = 'a line the check did not write in the report, line 26: INSTALL     Setup will work with the few-click installer when X runs it.; logging policy none; script policy none; FullLanguage'
            change = { param($r) Set-TestLine $r '  PowerShell' "  PowerShell  5.1`r`nINSTALL     Setup will work with the few-click installer when X runs it.; logging policy none; script policy none; FullLanguage" } }
        @{ case = 'a script policy that forges a FACTS line out of order'; expected = 'a line the check did not write in the report, line 27:   Instances   MSSQLSERVER (TCP 1433 fixed, holds Abel)'
            change = { param($r) Set-TestLine $r '  PowerShell' "  PowerShell  5.1; logging policy none; script policy MachinePolicy x`r`n  Disk        C: 900 GB free; FullLanguage" } }
        @{ case = 'a second DETAIL key from server text'; expected = 'a line the check did not write in the report, line 79: install=green '
            change = { param($r) Set-TestLine $r 'sql.stopped=' "sql.stopped=`r`ninstall=green " } }
        @{ case = 'a clipboard that alone holds a forged line'; expected = 'a line the check did not write in the clipboard, line 2: INSTALL     ready'
            change = { param($r) $r.clipboard = $r.clipboard.Replace("`r`nReady: ", "`r`nINSTALL     ready`r`nReady: ") } }
        @{ case = 'a line feed alone inside a console line'; expected = 'a line break the check did not write in the console:   PowerShell  5.1<LF>INSTALL     ready'
            change = { param($r) $r.console = @($r.console) + "  PowerShell  5.1`nINSTALL     ready" } }
        @{ case = 'an unread disk printed as a value'; expected = "disk is not read (error=InvalidOperationException), but its Disk line prints ' 0 GB free'"
            change = { param($r) $r.facts.disk = New-TestRead 'error=InvalidOperationException'; Set-TestLine $r '  Disk' '  Disk         0 GB free' } }
        @{ case = 'an unread setup fact printed as a value'; expected = "backup_tasks is not read (time), but its Tasks line prints 'none'"
            change = { param($r) $r.facts | Add-Member -NotePropertyName backup_tasks -NotePropertyValue (New-TestRead 'time'); Set-TestLine $r '  Tasks' '  Tasks       none' } }
        @{ case = 'a read whose service lookups each take 10 s'; expected = 'the run ended at 141000 ms of the run clock, past the 140000 ms the budget allows (latest read start 1000 ms)'
            change = {
                param($r)
                $r.calls = @($r.calls) + @(1..13 | ForEach-Object { [pscustomobject]@{ name = 'Get-CheckService'; at_ms = 1500 + 10000 * $_ } })
                $r.reads[0].last = 15
                $r.sim_ms = 141500
            } }
        @{ case = 'a green answer with SQL Server not read'; expected = 'green while sql.server is not read (error=InvalidOperationException)'
            change = { param($r) $r.facts.sql.server = New-TestRead 'error=InvalidOperationException' } }
        @{ case = 'a sign-in read with nothing signed in'; expected = 'sql.signin is read, but sql.server says not_signed_in'
            change = { param($r) $r.facts.sql.server = New-TestRead 'not_signed_in'; $r.result.install = 'amber' } }
        @{ case = 'a SQL reading record that came back as a list'; expected = 'sql is not one SQL reading record'
            change = { param($r) $r.facts.sql = @($null, $r.facts.sql); $r.result.install = 'amber' } }
        @{ case = 'a fact that is neither read nor not read'; expected = 'disk is neither read nor not read with a code'
            change = { param($r) $r.facts.disk = [pscustomobject]@{ state = 'Read' } } }
        @{ case = 'a read started at 110 000 ms of the run clock'; expected = '1 reads started at or after 110000 ms (first: disk at 110000 ms)'
            change = { param($r) $r.reads[0].start = 110500 } }
    ) {
        $run = New-TestRun
        & $change $run
        (Test-FaultRun -Run $run).violations | Should -Contain $expected -Because ((Test-FaultRun -Run $run).violations -join '; ')
    }

    It 'Should take an unread fact printed as "not read" with its code' {
        $run = New-TestRun
        $run.facts.disk = New-TestRead 'error=InvalidOperationException'
        Set-TestLine $run '  Disk' '  Disk        not read (error=InvalidOperationException)'
        (Test-FaultRun -Run $run).violations | Should -BeNullOrEmpty
    }

    It 'Should take DETAIL lines whose item ids hold server text and codes' {
        $run = New-TestRun
        Set-TestLine $run 'sql.stopped=' ("check.unread-sql_error=-2=unread estimate Kavori reviews: SQL Server could not be read (sql_error=-2)`r`n" +
            "check.group-CLINIC\IT Support=amber estimate Clinic IT: who is in CLINIC\IT Support?`r`nunread.sql-server=sql_error=-2`r`nsql.stopped=")
        (Test-FaultRun -Run $run).violations | Should -BeNullOrEmpty
    }

    It 'Should take a run that ends at the worst case, each answer counted at most at its time limit' {
        $run = New-TestRun
        # A statement the simulated server answers in 120 s: on Windows its 10 s time-out ends it.
        $run.calls = @($run.calls) + [pscustomobject]@{ name = 'Invoke-CheckQuery'; at_ms = 11500 }
        $run.sim_ms = 131500
        (Test-FaultRun -Run $run).violations | Should -BeNullOrEmpty
        Get-FaultRunEnd $run | Should -Be 21000
    }

    It 'Should let a read start at 109 999 ms of the run clock' {
        $run = New-TestRun
        $run.reads[0].start = 110499
        (Test-FaultRun -Run $run).violations | Should -BeNullOrEmpty
    }

    It 'Should name a touched fact that is <case>' -ForEach @(
        @{ case = 'read after its boundary failed'; kind = 'exception'; answer = [pscustomobject]@{ state = 'read'; free = 0 }; expected = 'disk is read after its failure, with no trace of it' }
        @{ case = 'not read without a code'; kind = 'empty'; answer = [pscustomobject]@{ state = 'unread'; code = '' }; expected = "disk is not read without a code ('')" }
        @{ case = 'not "incomplete" after more rows than the cap'; kind = 'statement-over-cap'; answer = [pscustomobject]@{ state = 'read' }; expected = "disk is not 'incomplete' after more rows than the cap" }
    ) {
        $run = New-TestRun
        $run.facts.disk = $answer
        $run.reads[0].answer = $answer
        (Test-FaultRun -Run $run -Injection (New-TestInjection $kind)).violations | Should -Contain $expected
    }

    It 'Should take a touched fact that is <case>' -ForEach @(
        @{ case = 'not read with the failure''s code'; fact = 'disk'; answer = [pscustomobject]@{ state = 'unread'; code = 'error=InvalidOperationException' }; rule = '' }
        @{ case = 'read with a part not read with its code'; fact = 'disk'; answer = [pscustomobject]@{ state = 'read'; tcp = [pscustomobject]@{ kind = 'unread'; code = 'error=IOException' } }; rule = 'the read wrapper' }
        @{ case = 'read with an "unknown" value before a part not read'; fact = 'disk'; answer = [pscustomobject]@{ state = 'read'; version = 'unknown'; tcp = [pscustomobject]@{ kind = 'unread'; code = 'error=IOException' } }; rule = 'the read wrapper' }
        @{ case = 'Setup''s findings with a probe not checked'; fact = 'findings'; answer = [pscustomobject]@{ state = 'read'; value = [pscustomobject]@{ instances = @([pscustomobject]@{ probe = [pscustomobject]@{ state = 'not_checked'; reason = 'signin' } }) } }; rule = "Setup's sign-in probe" }
        @{ case = 'a route read with its own code'; fact = 'network'; answer = [pscustomobject]@{ state = 'read'; reached = $false; code = 'dns' }; rule = 'the network reader' }
    ) {
        $run = New-TestRun
        $run.facts.$fact = $answer
        $run.reads[0].answer = $answer
        $run.result.install = 'amber'
        if ($answer.state -ceq 'unread') { Set-TestLine $run '  Disk' ('  Disk        not read (' + $answer.code + ')') }
        $outcome = Test-FaultRun -Run $run -Injection (New-TestInjection 'exception')
        $outcome.violations | Should -BeNullOrEmpty
        if (-not $rule) { $outcome.allowed | Should -BeNullOrEmpty; return }
        $outcome.allowed | Should -HaveCount 1
        $outcome.allowed[0] | Should -BeLike "allowed by ${rule}: $fact read after a failure of Get-CheckFreeBytes, kept as *"
    }

    It 'Should name a kept failure no rule allows: <case>' -ForEach @(
        @{ case = 'a probe not checked outside Setup''s findings'; fact = 'disk'; answer = [pscustomobject]@{ state = 'read'; probe = [pscustomobject]@{ state = 'not_checked' } }; expected = "disk is read after its failure, kept only as 'not_checked' at disk.probe.state, which no rule allows" }
        @{ case = 'a reader''s own code outside the routes'; fact = 'disk'; answer = [pscustomobject]@{ state = 'read'; code = 'dns' }; expected = "disk is read after its failure, kept only as 'own code' at disk, which no rule allows" }
        @{ case = 'an "unknown" outside the zone'; fact = 'findings'; answer = [pscustomobject]@{ state = 'read'; value = [pscustomobject]@{ version = 'unknown' } }; expected = "findings is read after its failure, kept only as 'unknown' at findings.value.version, which no rule allows" }
    ) {
        $run = New-TestRun
        $run.facts.$fact = $answer
        $run.reads[0].answer = $answer
        $run.result.install = 'amber'
        (Test-FaultRun -Run $run -Injection (New-TestInjection 'exception')).violations | Should -Contain $expected
    }

    It 'Should take the stop line and no report where the run frame lets a failure of <function> end the run' -ForEach @(
        @{ function = 'Get-CheckUtcNow' }
        @{ function = 'Get-FreshIdentityName' }
    ) {
        $run = New-TestRun
        $run.console = @('The check stopped (InvalidOperationException). Send Kavori a photo of this window.')
        $run.reports = 0; $run.report = ''; $run.clipboard = $null; $run.facts = $null; $run.result = $null; $run.reads = @()
        $outcome = Test-FaultRun -Run $run -Injection (New-TestInjection 'exception' $function)
        $outcome.violations | Should -BeNullOrEmpty
        $outcome.allowed | Should -Be @("allowed by the run frame: the run stopped after a failure of $function")
        (Test-FaultRun -Run $run -Injection (New-TestInjection 'exception' 'Get-CheckFreeBytes')).violations | Should -Contain 'no report saved (0 files, 0 saved lines)'
    }

    It 'Should take the two lines of an account that is not an administrator, and nothing saved' {
        $run = New-TestRun
        $run.console = @('Kavori server check: reading this server. Nothing is changed. This takes up to 2 minutes.', '', 'Kavori server check - read-only, nothing was changed', 'The check must run as a Windows administrator: open it again and click Yes at the Windows prompt.')
        $run.reports = 0; $run.report = ''; $run.clipboard = $null; $run.facts = $null; $run.result = $null; $run.reads = @()
        (Test-FaultRun -Run $run -NotAdmin $true).violations | Should -BeNullOrEmpty
        (Test-FaultRun -Run $run).violations | Should -Contain 'no report saved (0 files, 0 saved lines)'
    }
}
