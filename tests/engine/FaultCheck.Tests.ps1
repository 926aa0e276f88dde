# The fault sweep's judge of one run (tools/fault/FaultCheck.psm1): each promise broken in a small
# hand-built run is named, and a run that keeps them all has no violation.
BeforeAll {
    $projectRoot = Split-Path -Parent (Split-Path -Parent $PSScriptRoot)
    Import-Module (Join-Path $projectRoot 'sim/SimProfile.psm1') -DisableNameChecking
    Import-Module (Join-Path $projectRoot 'tools/fault/FaultCheck.psm1') -DisableNameChecking -Force

    function New-TestRead { param([string]$Code = '') if ($Code) { return [pscustomobject]@{ state = 'unread'; code = $Code } }; return [pscustomobject]@{ state = 'read' } }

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
        return [pscustomobject]@{
            profile = 'typical-clinic'
            console = @('Kavori server check - read-only, nothing was changed', 'Saved /d/kavori-server-check-20250312-140003.txt (also on the clipboard).')
            errors = @(); stopped = ''; reports = 1
            report = "KAVORI SERVER CHECK`r`ninstall=green `r`n"; clipboard = "KAVORI SERVER CHECK`r`ninstall=green "
            facts = $facts; result = [pscustomobject]@{ install = 'green' }
            reads = @([pscustomobject]@{ start = 1500; first = 1; last = 2; answer = $facts.disk })
            calls = @([pscustomobject]@{ name = 'New-CheckRunClock'; at_ms = 500 }, [pscustomobject]@{ name = 'Get-CheckFreeBytes'; at_ms = 1500 })
            clock_start = 500; sim_ms = 3900
        }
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
            change = { param($r) $r.reports = 0; $r.console = @($r.console[0]) } }
        @{ case = 'a clipboard that holds other text'; expected = 'the clipboard and the saved report differ'
            change = { param($r) $r.clipboard = 'other' } }
        @{ case = 'the canary on the clipboard'; expected = 'the canary reached the clipboard'
            change = { param($r) $r.clipboard = $r.clipboard + (Get-SimCanary); $r.report = $r.clipboard + "`r`n" } }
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
        @{ case = 'not read with the failure''s code'; answer = [pscustomobject]@{ state = 'unread'; code = 'error=InvalidOperationException' } }
        @{ case = 'read with the failure kept in a part of it'; answer = [pscustomobject]@{ state = 'read'; probe = [pscustomobject]@{ state = 'not_checked'; reason = 'signin' } } }
        @{ case = 'a route read with its own code'; answer = [pscustomobject]@{ state = 'read'; reached = $false; code = 'dns' } }
    ) {
        $run = New-TestRun
        $run.facts.disk = $answer
        $run.reads[0].answer = $answer
        $run.result.install = 'amber'
        (Test-FaultRun -Run $run -Injection (New-TestInjection 'exception')).violations | Should -BeNullOrEmpty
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
        $run.console = @('Kavori server check - read-only, nothing was changed', 'The check must run as a Windows administrator: open it again and click Yes at the Windows prompt.')
        $run.reports = 0; $run.report = ''; $run.clipboard = $null; $run.facts = $null; $run.result = $null; $run.reads = @()
        (Test-FaultRun -Run $run -NotAdmin $true).violations | Should -BeNullOrEmpty
        (Test-FaultRun -Run $run).violations | Should -Contain 'no report saved (0 files, 0 saved lines)'
    }
}
