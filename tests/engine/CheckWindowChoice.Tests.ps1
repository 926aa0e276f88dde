# The window script's choice of window or console, the console declarations and the hand-over
# of the background run's answer.
BeforeAll {
    $projectRoot = Split-Path -Parent (Split-Path -Parent $PSScriptRoot)
    . (Join-Path $projectRoot 'assets/CheckWindow.ps1')

    function New-TestRunJob {
        param([string]$Script)
        $runspace = [runspacefactory]::CreateRunspace()
        $runspace.Open()
        $shell = [powershell]::Create()
        $shell.Runspace = $runspace
        $null = $shell.AddScript($Script)
        $handle = $shell.BeginInvoke()
        return [pscustomobject]@{ powershell = $shell; runspace = $runspace; handle = $handle }
    }
}

Describe 'New-CheckWindowState' {
    It 'Should start with no run, no ending, and the console shown' {
        $state = New-CheckWindowState
        $state | Should -BeOfType [hashtable]
        $null -eq $state.job -and $null -eq $state.run | Should -BeTrue
        $state.ending | Should -BeExactly ''
        $state.hidden | Should -BeFalse
        $state.compile | Should -BeExactly ''
    }
}

Describe 'Get-CheckWindowChoice' {
    It 'Should choose <choice> for <case>' -ForEach @(
        @{ case = 'Constrained Language'; language = 'ConstrainedLanguage'; interactive = $true; redirected = $false; sta = $true; wpf = $true; choice = 'language' }
        @{ case = 'a language name in other letter case'; language = 'fulllanguage'; interactive = $true; redirected = $false; sta = $true; wpf = $true; choice = 'language' }
        @{ case = 'a service session'; language = 'FullLanguage'; interactive = $false; redirected = $false; sta = $true; wpf = $true; choice = 'not_interactive' }
        @{ case = 'redirected input before the rest'; language = 'FullLanguage'; interactive = $true; redirected = $true; sta = $false; wpf = $false; choice = 'input_redirected' }
        @{ case = 'a thread that is not STA'; language = 'FullLanguage'; interactive = $true; redirected = $false; sta = $false; wpf = $true; choice = 'not_sta' }
        @{ case = 'Server Core without WPF'; language = 'FullLanguage'; interactive = $true; redirected = $false; sta = $true; wpf = $false; choice = 'no_wpf' }
        @{ case = 'a person at a desktop'; language = 'FullLanguage'; interactive = $true; redirected = $false; sta = $true; wpf = $true; choice = 'window' }
    ) {
        $conditions = @{ language = $language; interactive = $interactive; redirected = $redirected; sta = $sta; wpf = $wpf }
        Get-CheckWindowChoice -Conditions $conditions | Should -BeExactly $choice
    }
}

Describe 'Read-CheckWindowConditions' {
    BeforeEach {
        Mock Test-CheckWindowInteractive { $true }
        Mock Test-CheckWindowInputRedirected { $false }
        Mock Test-CheckWindowSta { $true }
        Mock Add-CheckWindowWpf { }
    }

    It 'Should load WPF only when it is the one thing left to decide' {
        $conditions = Read-CheckWindowConditions
        $conditions.wpf | Should -BeTrue
        Get-CheckWindowChoice -Conditions $conditions | Should -BeExactly 'window'
        Should -Invoke Add-CheckWindowWpf -Times 1 -Exactly
    }

    It 'Should not load WPF when input is redirected' {
        Mock Test-CheckWindowInputRedirected { $true }
        $conditions = Read-CheckWindowConditions
        Get-CheckWindowChoice -Conditions $conditions | Should -BeExactly 'input_redirected'
        Should -Invoke Add-CheckWindowWpf -Times 0 -Exactly
    }

    It 'Should count a failing <read> against the window' -ForEach @(
        @{ read = 'Test-CheckWindowInteractive'; choice = 'not_interactive' }
        @{ read = 'Test-CheckWindowInputRedirected'; choice = 'input_redirected' }
        @{ read = 'Test-CheckWindowSta'; choice = 'not_sta' }
        @{ read = 'Add-CheckWindowWpf'; choice = 'no_wpf' }
    ) {
        Mock $read { throw [InvalidOperationException]::new() }
        Get-CheckWindowChoice -Conditions (Read-CheckWindowConditions) | Should -BeExactly $choice
    }

    It 'Should read this session''s own language mode' {
        (Read-CheckWindowConditions).language | Should -BeExactly 'FullLanguage'
    }
}

Describe 'Add-CheckConsoleType and Set-CheckConsoleVisible' {
    It 'Should declare exactly the two console functions' {
        $source = Get-CheckConsoleWindowType
        ([regex]::Matches($source, 'extern')).Count | Should -Be 2
        $source | Should -Match 'GetConsoleWindow\(\)'
        $source | Should -Match 'ShowWindow\(System\.IntPtr hWnd, int nCmdShow\)'
    }

    It 'Should fail to show the console while the declarations are not compiled' {
        if ($null -ne ('KavoriCheck.ConsoleWindow' -as [type])) { Set-ItResult -Skipped -Because 'the declarations are already loaded in this process' }
        { Set-CheckConsoleVisible -Visible $true } | Should -Throw
    }

    It 'Should answer failed when the compile fails' {
        Mock Get-CheckConsoleWindowType { 'namespace KavoriCheck { public static class ConsoleWindow { not C# } }' }
        if ($null -ne ('KavoriCheck.ConsoleWindow' -as [type])) { Set-ItResult -Skipped -Because 'the declarations are already loaded in this process' }
        Add-CheckConsoleType | Should -BeExactly 'failed'
    }
}

Describe 'Receive-CheckWindowRun' {
    It 'Should give the state''s run when there is no job' {
        $state = New-CheckWindowState
        $state.run = @{ lines = @('a'); stopped = 'x' }
        (Receive-CheckWindowRun -State $state).stopped | Should -BeExactly 'x'
    }

    It 'Should give nothing while the run goes on, without wait' {
        $state = New-CheckWindowState
        $state.job = New-TestRunJob 'Start-Sleep -Seconds 30'
        try {
            Receive-CheckWindowRun -State $state | Should -BeNullOrEmpty
            $null -ne $state.job | Should -BeTrue
        } finally {
            $state.job.powershell.Stop()
            $state.job.runspace.Dispose()
        }
    }

    It 'Should take <case> with wait' -ForEach @(
        @{ case = 'the last run record of the output'; script = "'noise'; @{ lines = @('first') }; 5; [ordered]@{ lines = @('Saved x.'); text = 't' }"; stopped = $null; lines = @('Saved x.') }
        @{ case = 'no answer when nothing usable came'; script = "'noise'; @{ text = 'no lines key' }"; stopped = 'no answer'; lines = @() }
        @{ case = 'the type name of a failure, not its message'; script = "throw [System.Data.DataException]::new('server secret')"; stopped = 'DataException'; lines = @() }
    ) {
        $state = New-CheckWindowState
        $state.job = New-TestRunJob $script
        $answer = Receive-CheckWindowRun -State $state -Wait
        $null -eq $state.job | Should -BeTrue
        [object]::ReferenceEquals($state.run, $answer) | Should -BeTrue
        $answer['stopped'] | Should -Be $stopped
        @($answer['lines']) | Should -Be $lines
        ($answer.Values | Out-String) | Should -Not -Match 'secret'
    }
}
