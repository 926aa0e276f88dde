# Every way the window can end, through the real entry script and window script: only WPF's own
# objects (the layout, the window, the timer, the console declarations) are stand-ins, and the
# engine is a stand-in that records each run. Each ending gives exactly one answer, and the
# engine runs once.
BeforeAll {
    $script:projectRoot = Split-Path -Parent (Split-Path -Parent $PSScriptRoot)
    $script:firstLine = 'Kavori server check: reading this server. Nothing is changed. This takes up to 2 minutes.'
    $script:answers = @{
        green = "[ordered]@{ lines = @('GREEN ANSWER'); text = 'REPORT'; path = 'C:\Desk\r.txt'; copied = `$true; staff = [pscustomobject]@{ state = 'green'; sentence = 'Ready.'; steps = @(); more = 0; also = @(); during = @() } }"
        slowGreen = "Start-Sleep -Milliseconds 400; [ordered]@{ lines = @('GREEN ANSWER'); text = 'REPORT'; path = `$null; copied = `$false; staff = @{ state = 'green'; sentence = 'Ready.'; steps = @(); more = 0; also = @(); during = @() } }"
        noState = "[ordered]@{ lines = @('ANSWER WITHOUT STATE'); text = 'REPORT'; path = `$null; copied = `$true; staff = @{ state = 'Green'; sentence = 's' } }"
        notAdmin = "[ordered]@{ lines = @('Kavori server check - read-only, nothing was changed', 'The check must run as a Windows administrator: open it again and click Yes at the Windows prompt.'); text = `$null; path = `$null; copied = `$false; staff = `$null }"
        fails = "throw [InvalidOperationException]::new('Patient Smith, John')"
        nothing = "'not a run record'"
    }

    function New-HandOverPackage {
        param([string]$Answer, [string]$Window = '')
        $package = Join-Path $TestDrive ([guid]::NewGuid().ToString('N'))
        $null = New-Item -ItemType Directory -Path $package
        Copy-Item -LiteralPath (Join-Path $projectRoot 'assets/Invoke-Check.ps1'), (Join-Path $projectRoot 'assets/CheckWindow.ps1') -Destination $package
        $engine = @"
function Invoke-ServerCheck {
    param([string]`$Source, [string]`$Compile = '')
    [IO.File]::AppendAllText((Join-Path `$Source 'runs.txt'), "compile=`$Compile`n")
    $Answer
}
"@
        Set-Content -LiteralPath (Join-Path $package 'Check.psm1') -Value $engine -Encoding utf8
        # WPF's part of the window script, replaced by stand-ins; the rest is the real script.
        $doubles = @"

. '$(Join-Path $PSScriptRoot 'CheckWindowFakes.Helpers.ps1')'
function Read-CheckWindowConditions { @{ language = 'FullLanguage'; interactive = `$true; redirected = `$false; sta = `$true; wpf = `$true } }
function Get-CheckWindowWorkArea { [pscustomobject]@{ Width = 1024; Height = 600 } }
function Add-CheckConsoleType { `$global:testCompile }
function Set-CheckConsoleVisible {
    param([bool]`$Visible)
    `$global:testConsole += @(`$Visible)
    if (-not `$Visible -and `$global:testHideFails) { throw [InvalidOperationException]::new() }
}
function New-CheckWindowView {
    param([string]`$Source, `$State)
    if (`$global:testLayoutFails) { throw [System.Xml.XmlException]::new('layout') }
    `$names = @(Get-CheckWindowNames -Xaml (Get-CheckWindowXaml))
    `$global:testView = New-TestWindowView -State `$State -Source `$Source -Scenario `$global:testScenario -Names `$names
    if (`$global:testBrokenControl) { `$global:testView.controls.Remove(`$global:testBrokenControl) }
    return `$global:testView
}
$Window
"@
        Add-Content -LiteralPath (Join-Path $package 'CheckWindow.ps1') -Value $doubles -Encoding utf8
        return $package
    }

    function Invoke-HandOver {
        # The entry script in a runspace of this process; what it printed, how the window ended
        # and what the engine recorded.
        param([string]$Package, [hashtable]$Globals)
        $runspace = [runspacefactory]::CreateRunspace()
        $runspace.Open()
        try {
            foreach ($key in $Globals.Keys) { $runspace.SessionStateProxy.SetVariable($key, $Globals[$key]) }
            $runspace.SessionStateProxy.SetVariable('testConsole', @())
            $shell = [powershell]::Create()
            $shell.Runspace = $runspace
            $null = $shell.AddScript("`$ErrorActionPreference = 'Stop'; & '$(Join-Path $Package 'Invoke-Check.ps1')'; `$LASTEXITCODE")
            $code = @($shell.Invoke())
            $view = $runspace.SessionStateProxy.GetVariable('testView')
            $console = @($runspace.SessionStateProxy.GetVariable('testConsole'))
            $printed = @($shell.Streams.Information | ForEach-Object { [string]$_.MessageData })
            $errors = @($shell.Streams.Error | ForEach-Object { [string]$_ })
        } finally {
            $runspace.Dispose()
        }
        # A run the entry script left behind (the person closed the window) ends with the
        # process there; here it is waited for, so that a second run would show.
        if ($null -ne $view -and $null -ne $view.state['job']) {
            $null = $view.state['job'].powershell.EndInvoke($view.state['job'].handle)
            $view.state['job'].runspace.Dispose()
        }
        $runsFile = Join-Path $Package 'runs.txt'
        $runs = @()
        if (Test-Path -LiteralPath $runsFile) { $runs = @(Get-Content -LiteralPath $runsFile) }
        return [pscustomobject]@{ printed = $printed; errors = $errors; code = $code[-1]; view = $view; console = $console; runs = $runs }
    }
}

Describe 'The window''s endings' {
    It 'Should give one answer and run the engine once when <case>' -ForEach @(
        @{ case = 'the card shows the answer and the person closes the window'
            answer = 'green'; scenario = @('render', 'wait', 'copy', 'close'); ending = 'answered'; printed = @(); card = $true; console = @($false) }
        @{ case = 'the person closes the window before the answer'
            answer = 'slowGreen'; scenario = @('render', 'close'); ending = 'closed'; printed = @(); card = $false; console = @($false) }
        @{ case = 'the engine stops with an error'
            answer = 'fails'; scenario = @('render', 'wait'); ending = 'console'; printed = @('The check stopped (InvalidOperationException). Send Kavori a photo of this window.'); card = $false; console = @($false, $true) }
        @{ case = 'the engine returns no run record'
            answer = 'nothing'; scenario = @('render', 'wait'); ending = 'console'; printed = @('The check stopped (no answer). Send Kavori a photo of this window.'); card = $false; console = @($false, $true) }
        @{ case = 'the answer is the two lines for an account that is not an administrator'
            answer = 'notAdmin'; scenario = @('render', 'wait'); ending = 'console'; card = $false; console = @($false, $true)
            printed = @('Kavori server check - read-only, nothing was changed', 'The check must run as a Windows administrator: open it again and click Yes at the Windows prompt.') }
        @{ case = 'the card cannot be drawn from the answer'
            answer = 'noState'; scenario = @('render', 'wait'); ending = 'console'; printed = @('ANSWER WITHOUT STATE'); card = $false; console = @($false, $true) }
        @{ case = 'showing the result fails'
            answer = 'green'; scenario = @('render', 'wait'); broken = 'Heading'; ending = 'console'; printed = @('GREEN ANSWER'); card = $false; console = @($false, $true) }
        @{ case = 'the layout fails to load, before the window shows'
            answer = 'green'; scenario = @(); layoutFails = $true; ending = ''; printed = @('GREEN ANSWER'); card = $false; console = @() }
        @{ case = 'WPF fails while the run goes on, after the window showed'
            answer = 'slowGreen'; scenario = @('render', 'fail'); ending = 'console'; printed = @('GREEN ANSWER'); card = $false; console = @($false, $true) }
        @{ case = 'the background run cannot start'
            answer = 'green'; scenario = @('render', 'wait'); startFails = $true; ending = 'console'; printed = @('GREEN ANSWER'); card = $false; console = @() }
        @{ case = 'the window shows a second time'
            answer = 'green'; scenario = @('render', 'render', 'wait', 'render', 'close'); ending = 'answered'; printed = @(); card = $true; console = @($false) }
        @{ case = 'the console declarations do not compile'
            answer = 'green'; scenario = @('render', 'wait', 'close'); compile = 'failed'; ending = 'answered'; printed = @(); card = $true; console = @() }
        @{ case = 'hiding the console fails'
            answer = 'green'; scenario = @('render', 'wait', 'close'); hideFails = $true; ending = 'answered'; printed = @(); card = $true; console = @($false) }
    ) {
        $window = ''
        if ($startFails) { $window = 'function Start-CheckWindowRun { param($Source, $Compile) throw [System.Management.Automation.PSInvalidOperationException]::new() }' }
        $package = New-HandOverPackage -Answer $answers[$answer] -Window $window
        if (-not $compile) { $compile = 'compiled' }
        $result = Invoke-HandOver -Package $package -Globals @{
            testScenario = $scenario; testCompile = $compile; testHideFails = [bool]$hideFails
            testLayoutFails = [bool]$layoutFails; testBrokenControl = $broken
        }
        $result.errors | Should -BeNullOrEmpty
        $result.code | Should -Be 0
        $result.printed | Should -Be (@($firstLine, '') + @($printed) + @(if ($printed.Count -gt 0) { '' }))
        ($result.printed -join "`n") | Should -Not -Match 'Smith'
        $result.runs.Count | Should -Be 1 -Because 'the engine never runs twice'
        $foreground = $layoutFails -or $startFails
        $result.runs[0] | Should -BeExactly ('compile=' + $(if ($foreground) { '' } else { $compile }))
        if ($layoutFails) {
            $result.view | Should -BeNullOrEmpty
        } else {
            $result.view.state.ending | Should -BeExactly $ending
            $result.view.timer.IsEnabled | Should -BeFalse
            ($result.view.controls['Heading'].Text -ceq 'Check complete') | Should -Be $card
        }
        (@($result.console) -join ',') | Should -BeExactly (@($console) -join ',')
    }

    It 'Should show the card''s words and the copy notice when the answer is shown' {
        $package = New-HandOverPackage -Answer $answers.green
        $result = Invoke-HandOver -Package $package -Globals @{ testScenario = @('render', 'wait', 'copy'); testCompile = 'compiled' }
        $controls = $result.view.controls
        $controls.CardSentence.Text | Should -BeExactly 'Ready.'
        $controls.Saved.Text | Should -BeExactly 'Saved: C:\Desk\r.txt (also on the clipboard).'
        $controls.Report.Text | Should -BeExactly 'REPORT'
        # WPF's clipboard is not here: the copy fails, and the notice says where the report is.
        $controls.Notice.Text | Should -BeExactly 'The report could not be copied. It is saved at C:\Desk\r.txt: send that file to Kavori.'
        $result.view.state.ending | Should -BeExactly 'answered'
    }
}
