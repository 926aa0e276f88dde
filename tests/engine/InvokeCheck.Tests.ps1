# The entry script, run for real in a child PowerShell. A small bootstrap imports the package's
# modules, replaces the Windows boundary with test doubles, then runs Invoke-Check.ps1; the
# script finds the modules already loaded and keeps them.
BeforeAll {
    . (Join-Path $PSScriptRoot 'ConstrainedLanguage.Helpers.ps1')
    $script:projectRoot = Split-Path -Parent (Split-Path -Parent $PSScriptRoot)
    $script:pwsh = Join-Path $projectRoot '.tools/pwsh/pwsh'
    $script:firstLine = 'Kavori server check: reading this server. Nothing is changed. This takes up to 2 minutes.'

    function New-EntryRun {
        # A package folder, a Desktop and a bootstrap; WindowScript is added to CheckWindow.ps1,
        # or replaces it with ReplaceWindow.
        param([string]$Doubles = '', [string]$WindowScript = '', [switch]$ReplaceWindow)
        $root = Join-Path $TestDrive ([guid]::NewGuid().ToString('N'))
        $package = Join-Path $root 'package'
        $desk = Join-Path $root 'desk'
        $null = New-Item -ItemType Directory -Path $package, $desk
        foreach ($name in 'Invoke-Check.ps1', 'CheckWindow.ps1', 'Check.psm1', 'Managed.psm1') {
            Copy-Item -LiteralPath (Join-Path $projectRoot "assets/$name") -Destination $package
        }
        $window = Join-Path $package 'CheckWindow.ps1'
        if ($ReplaceWindow) { Set-Content -LiteralPath $window -Value $WindowScript -Encoding utf8 }
        elseif ($WindowScript) { Add-Content -LiteralPath $window -Value $WindowScript -Encoding utf8 }
        $boot = Join-Path $root 'boot.ps1'
        $text = @"
`$ErrorActionPreference = 'Stop'
`$package = '$package'
`$desk = '$desk'
`$clipboardFile = '$(Join-Path $root 'clipboard.txt')'
Import-Module (Join-Path `$package 'Managed.psm1') -DisableNameChecking
Import-Module (Join-Path `$package 'Check.psm1') -DisableNameChecking
& (Get-Module Managed) {
    function script:Test-FreshAdministratorRole { `$true }
    function script:Test-FreshProcess64Bit { `$true }
    function script:Get-FreshIdentityName { 'CLINIC\itadmin' }
}
& (Get-Module Check) {
    function script:Get-CheckDesktopFolder { `$desk }
    function script:Set-CheckClipboardText { param(`$Text) [IO.File]::WriteAllText(`$clipboardFile, `$Text) }
}
$Doubles
`$global:LASTEXITCODE = 99
& (Join-Path `$package 'Invoke-Check.ps1')
if (`$global:entryInProcess) { 'exit=' + `$LASTEXITCODE } else { exit `$LASTEXITCODE }
"@
        Set-Content -LiteralPath $boot -Value $text -Encoding utf8
        return [pscustomobject]@{ root = $root; boot = $boot; desk = $desk; clipboard = (Join-Path $root 'clipboard.txt') }
    }

    function Invoke-EntryRun {
        # In a runspace of this process by default (a PowerShell start is slow); with Child, in a
        # PowerShell process of its own with standard input redirected, as in a remote command.
        param($Run, [switch]$Child)
        if ($Child) {
            $output = @('' | & $pwsh -NoProfile -NonInteractive -File $Run.boot 2>&1 | ForEach-Object { [string]$_ })
            return [pscustomobject]@{ lines = $output; code = $LASTEXITCODE; files = @(Get-ChildItem -LiteralPath $Run.desk) }
        }
        $runspace = [runspacefactory]::CreateRunspace()
        $runspace.Open()
        try {
            $shell = [powershell]::Create()
            $shell.Runspace = $runspace
            $null = $shell.AddScript('$global:entryInProcess = $true').AddStatement().AddScript([IO.File]::ReadAllText($Run.boot))
            $answer = @($shell.Invoke())
            $lines = @($shell.Streams.Information | ForEach-Object { [string]$_.MessageData })
            $errors = @($shell.Streams.Error | ForEach-Object { [string]$_ })
        } finally {
            $runspace.Dispose()
        }
        $code = $null
        if ($answer.Count -gt 0 -and [string]$answer[-1] -match '^exit=(\d+)$') { $code = [int]$Matches[1] }
        return [pscustomobject]@{ lines = $lines + $errors; code = $code; files = @(Get-ChildItem -LiteralPath $Run.desk) }
    }

    $script:answeredRun = New-EntryRun
    $script:answered = Invoke-EntryRun $answeredRun -Child
}

Describe 'Invoke-Check.ps1' {
    Context 'When the engine answers in the console' {
        It 'Should print the first line, the answer and the closing lines, and exit 0' {
            $answered.code | Should -Be 0
            $answered.lines[0] | Should -BeExactly $firstLine
            $answered.lines[1] | Should -BeExactly ''
            # The answer opens with the part for clinic staff when there is one, then the screen.
            @($answered.lines | Where-Object { $_ -like 'Kavori server check * - read-only, nothing was changed' }).Count | Should -Be 1
            $answered.lines[2] | Should -Match '^(KAVORI SERVER CHECK: FOR CLINIC STAFF|Kavori server check .* - read-only, nothing was changed)$'
            $answered.files.Count | Should -Be 1
            $answered.lines[-3] | Should -BeExactly "Saved $($answered.files[0].FullName) (also on the clipboard)."
            $answered.lines[-2] | Should -BeExactly 'Send it to Kavori. It holds no patient data.'
            $answered.lines[-1] | Should -BeExactly ''
            ($answered.lines -join "`n") | Should -Not -Match 'Press Enter|DETAIL'
        }

        It 'Should save the clipboard''s text plus one CR LF' {
            $clipboard = [IO.File]::ReadAllText($answeredRun.clipboard)
            [IO.File]::ReadAllText($answered.files[0].FullName) | Should -BeExactly ($clipboard + "`r`n")
        }
    }

    Context 'When a boundary call writes warnings, verbose and information text' {
        It 'Should print none of it on the console, and still save the report' {
            $called = Join-Path $TestDrive 'stream-calls.txt'
            $writes = "Write-Warning 'kavori-stream-canary'; Write-Verbose 'kavori-stream-canary' -Verbose; " +
                "Write-Information 'kavori-stream-canary' -InformationAction Continue; Write-Host 'kavori-stream-canary'"
            # One boundary read outside the read wrapper (the account) and one inside it (the package
            # manifest, which this package does not carry).
            $doubles = "& (Get-Module Managed) { function script:Get-FreshIdentityName { $writes; [IO.File]::AppendAllText('$called', 'account '); 'CLINIC\itadmin' } }`n" +
                "& (Get-Module Check) { function script:Read-CheckFileText { $writes; [IO.File]::AppendAllText('$called', 'file '); throw [IO.FileNotFoundException]::new('no file') } }"
            $result = Invoke-EntryRun (New-EntryRun -Doubles $doubles) -Child
            $result.code | Should -Be 0
            [IO.File]::ReadAllText($called) | Should -Match 'account .*file |file .*account '
            ($result.lines -join "`n") | Should -Not -Match 'kavori-stream-canary'
            $result.lines | Should -Contain ('Saved ' + $result.files[0].FullName + ' (also on the clipboard).')
        }
    }

    Context 'When the run ends without a report or stops' {
        It 'Should print <case> and exit 0' -ForEach @(
            @{
                case = 'the two lines for an account that is not an administrator'
                doubles = "& (Get-Module Managed) { function script:Test-FreshAdministratorRole { `$false } }"
                expected = @('Kavori server check - read-only, nothing was changed',
                    'The check must run as a Windows administrator: open it again and click Yes at the Windows prompt.', '')
            }
            @{
                case = 'only the type name of an engine error whose message holds server data'
                doubles = "& (Get-Module Managed) { function script:Get-FreshIdentityName { throw [InvalidOperationException]::new('Patient Smith, John: 555-0100') } }"
                expected = @('The check stopped (InvalidOperationException). Send Kavori a photo of this window.', '')
            }
        ) {
            $result = Invoke-EntryRun (New-EntryRun -Doubles $doubles)
            $result.code | Should -Be 0
            $result.lines | Should -Be (@($firstLine, '') + $expected)
            $result.files.Count | Should -Be 0
        }
    }

    Context 'When the window is offered, fails or hands over' {
        It 'Should answer in the console when <case>' -ForEach @(
            @{ case = 'the window script does not load'; window = 'function New-CheckWindowState {'; replace = $true }
            @{ case = 'the window fails after hiding the console'; window = "function Get-CheckWindowChoice { param(`$Conditions) 'window' }`nfunction Show-CheckWindow { param(`$Source, `$State) `$State.hidden = `$true; throw 'WPF failed' }"; replace = $false }
        ) {
            $result = Invoke-EntryRun (New-EntryRun -WindowScript $window -ReplaceWindow:$replace)
            $result.code | Should -Be 0
            $result.lines[0] | Should -BeExactly $firstLine
            @($result.lines | Where-Object { $_ -ceq $firstLine }).Count | Should -Be 1
            $result.files.Count | Should -Be 1
            $result.lines[-3] | Should -BeLike 'Saved * (also on the clipboard).'
        }

        It 'Should print only the first line when the window ended <ending>' -ForEach @(
            @{ ending = 'answered' }
            @{ ending = 'closed' }
        ) {
            $window = "function Get-CheckWindowChoice { param(`$Conditions) 'window' }`nfunction Show-CheckWindow { param(`$Source, `$State) `$State.ending = '$ending' }"
            $result = Invoke-EntryRun (New-EntryRun -WindowScript $window)
            $result.code | Should -Be 0
            $result.lines | Should -Be @($firstLine, '')
            $result.files.Count | Should -Be 0
        }

        It 'Should print the window''s finished run without starting a second one' {
            $window = "function Get-CheckWindowChoice { param(`$Conditions) 'window' }`nfunction Show-CheckWindow { param(`$Source, `$State) `$State.run = @{ lines = @('answer from the window''s run', 'second line') }; `$State.ending = 'console' }"
            $result = Invoke-EntryRun (New-EntryRun -WindowScript $window)
            $result.code | Should -Be 0
            $result.lines | Should -Be @($firstLine, '', 'answer from the window''s run', 'second line', '')
            $result.files.Count | Should -Be 0
        }

        It 'Should wait for a background run still going, then print <case>' -ForEach @(
            @{ case = 'its lines'; script = "Start-Sleep -Milliseconds 500; @{ lines = @('late answer') }"; expected = 'late answer' }
            @{ case = 'no answer when it returned nothing usable'; script = 'Start-Sleep -Milliseconds 500'; expected = 'The check stopped (no answer). Send Kavori a photo of this window.' }
        ) {
            $window = @"
function Get-CheckWindowChoice { param(`$Conditions) 'window' }
function Show-CheckWindow {
    param(`$Source, `$State)
    `$runspace = [runspacefactory]::CreateRunspace()
    `$runspace.Open()
    `$shell = [powershell]::Create()
    `$shell.Runspace = `$runspace
    `$null = `$shell.AddScript("$script")
    `$State.job = [pscustomobject]@{ powershell = `$shell; runspace = `$runspace; handle = `$shell.BeginInvoke() }
    `$State.ending = 'console'
}
"@
            $result = Invoke-EntryRun (New-EntryRun -WindowScript $window)
            $result.code | Should -Be 0
            $result.lines | Should -Be @($firstLine, '', $expected, '')
            $result.files.Count | Should -Be 0
        }
    }

    Context 'When a person can press Enter' {
        It 'Should wait with the prompt "Press Enter to close" and still exit 0' {
            $run = New-EntryRun
            $command = "'$pwsh' -NoProfile -File '$($run.boot)'"
            # The terminal's answer to the console's cursor-position question comes first, so the
            # child does not wait for it; then the Enter the prompt waits for.
            $keys = [string][char]27 + '[1;1R' + "`n"
            $output = $keys | & script -qec $command /dev/null 2>&1 | Out-String
            $LASTEXITCODE | Should -Be 0
            $output | Should -Match 'Press Enter to close: '
            $output | Should -Match 'Saved .* \(also on the clipboard\)\.'
        }
    }

    Context 'When PowerShell runs in Constrained Language' {
        It 'Should give the language answer and save and copy it' {
            $run = New-EntryRun
            $result = Invoke-ConstrainedLanguageScript -Script {
                param($package, $desk)
                Import-Module (Join-Path $package 'Check.psm1')
                $global:testDesk = $desk
                & (Get-Module Check) {
                    function script:Get-CheckDesktopFolder { $global:testDesk }
                    function script:Set-CheckClipboardText { param($Text) $global:clipboard = $Text }
                }
                & (Join-Path $package 'Invoke-Check.ps1')
                "exit=$LASTEXITCODE"
                $global:clipboard
            }.ToString() `
                -Arguments @((Split-Path -Parent $run.boot | Join-Path -ChildPath 'package'), $run.desk)
            @($result.errors) | Should -BeNullOrEmpty
            $answer = $result.output
            $printed = $result.printed
            $answer[0] | Should -BeExactly 'exit=0'
            $printed[0] | Should -BeExactly $firstLine
            $printed[2] | Should -BeExactly 'Kavori server check - read-only, nothing was changed'
            $printed | Should -Contain 'The check stopped here: nothing else was read.'
            $files = @(Get-ChildItem -LiteralPath $run.desk)
            $files.Count | Should -Be 1
            $printed | Should -Contain "Saved $($files[0].FullName) (also on the clipboard)."
            ($answer[1] -split "`r`n")[-3..-1] | Should -Be @('DETAIL (for Kavori)', 'kavori-server-check=1', 'language_mode=ConstrainedLanguage')
        }
    }
}
