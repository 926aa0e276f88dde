# The check's window over stand-in WPF objects: the card, the notices, the size, the icon, the
# live regions, the background run and the window's steps.
BeforeAll {
    $projectRoot = Split-Path -Parent (Split-Path -Parent $PSScriptRoot)
    . (Join-Path $projectRoot 'assets/CheckWindow.ps1')
    . (Join-Path $PSScriptRoot 'CheckWindowFakes.Helpers.ps1')
    $script:layoutNames = @(Get-CheckWindowNames -Xaml (Get-CheckWindowXaml))

    function New-TestRun {
        param($Staff, $Path = 'C:\Users\itadmin\Desktop\kavori-server-check-20261215-140012.txt', $Copied = $true)
        return [ordered]@{ lines = @('line'); text = "REPORT`r`nTEXT"; path = $Path; copied = $Copied; staff = $Staff }
    }

    # Staff summaries as the answer gives them for the sample clinics (sim/profiles).
    $script:greenStaff = [pscustomobject]@{
        state = 'green'
        sentence = 'Ready: Kavori Setup can be run with a few clicks by CLINIC\itadmin.'
        steps = @(); more = 0; also = @()
        during = @("During Setup, the pairing code Setup shows must be approved within 10 minutes, by the clinic's admin login in Kavori's dashboard or by Kavori.")
    }
    $script:amberStaff = [pscustomobject]@{
        state = 'amber'
        sentence = 'A few things first, before Kavori Setup runs on this server:'
        steps = @(
            "Clinic IT with AbelDent support: give AbelDent's own accounts and the real administrators their own SQL Server logins, then take away the SQL Server rights that broad Windows groups hold (INSTALL below names them). Then have staff open AbelDent and check the night's backup ran"
            'Clinic IT or AbelDent support: turn on network access (TCP/IP, with a fixed port) for a SQL Server instance in SQL Server Configuration Manager, then restart SQL Server after hours (the restart stops AbelDent)'
            "Kavori: confirm that this SQL Server's version has the secure connection (TLS 1.2) Kavori's service needs"
        )
        more = 0; also = @()
        during = @("During Setup, staff will choose the clinic's time zone.")
    }
    $script:redStaff = [pscustomobject]@{
        state = 'red'
        sentence = "Kavori needs to help with this server: this server runs Windows Server Core, which has no desktop for Setup's window."
        steps = @(); more = 0
        also = @('this SQL Server is older than Setup supports (SQL Server 2012 or later)')
        during = @()
    }
}

Describe 'Get-CheckCard' {
    Context 'When the answer is one of the sample clinics''' {
        It 'Should draw the green card: the sentence and the during lines only' {
            $card = Get-CheckCard -Run (New-TestRun $greenStaff)
            $card.state | Should -BeExactly 'green'
            $card.foreground, $card.background | Should -Be @('#1B5E20', '#E8F5E9')
            $card.sentence | Should -BeExactly 'Ready: Kavori Setup can be run with a few clicks by CLINIC\itadmin.'
            $card.steps.Count | Should -Be 0
            $card.pointer | Should -BeExactly ''
            $card.during | Should -Be @("During Setup, the pairing code Setup shows must be approved within 10 minutes, by the clinic's admin login in Kavori's dashboard or by Kavori.")
        }

        It 'Should draw the amber card: numbered steps, the pointer and the during line' {
            $card = Get-CheckCard -Run (New-TestRun $amberStaff)
            $card.foreground, $card.background | Should -Be @('#6F4A00', '#FFF4D6')
            $card.sentence | Should -BeExactly 'A few things first, before Kavori Setup runs on this server:'
            $card.steps | Should -Be @(
                "1.  Clinic IT with AbelDent support: give AbelDent's own accounts and the real administrators their own SQL Server logins, then take away the SQL Server rights that broad Windows groups hold (INSTALL below names them). Then have staff open AbelDent and check the night's backup ran."
                '2.  Clinic IT or AbelDent support: turn on network access (TCP/IP, with a fixed port) for a SQL Server instance in SQL Server Configuration Manager, then restart SQL Server after hours (the restart stops AbelDent).'
                "3.  Kavori: confirm that this SQL Server's version has the secure connection (TLS 1.2) Kavori's service needs."
            )
            $card.pointer | Should -BeExactly 'The same steps, with the names clinic IT needs, are in Details for Kavori below.'
            $card.during | Should -Be @("During Setup, staff will choose the clinic's time zone.")
        }

        It 'Should draw the red card: no numbered list, no pointer, the further red items as Also lines' {
            $card = Get-CheckCard -Run (New-TestRun $redStaff)
            $card.foreground, $card.background | Should -Be @('#A52329', '#FBEAEA')
            $card.sentence | Should -BeExactly "Kavori needs to help with this server: this server runs Windows Server Core, which has no desktop for Setup's window."
            $card.steps | Should -Be @('Also: this SQL Server is older than Setup supports (SQL Server 2012 or later).')
            $card.pointer | Should -BeExactly ''
            $card.during.Count | Should -Be 0
        }
    }

    Context 'When the amber answer has more steps than the card lists' {
        It 'Should number five and add the line for the rest' {
            $staff = @{
                state = 'amber'; sentence = 'A few things first, before Kavori Setup runs on this server:'
                steps = @('Kavori: one', 'Clinic IT: two', 'Clinic IT: three', 'Kavori: four', 'AbelDent support: five'); more = 2
                also = @(); during = @()
            }
            $card = Get-CheckCard -Run (New-TestRun $staff)
            $card.steps | Should -Be @('1.  Kavori: one.', '2.  Clinic IT: two.', '3.  Clinic IT: three.', '4.  Kavori: four.',
                '5.  AbelDent support: five.', 'And 2 more, in Details for Kavori below.')
            $card.pointer | Should -BeExactly 'The same steps, with the names clinic IT needs, are in Details for Kavori below.'
        }

        It 'Should list one step as a one-element list' {
            $staff = @{ state = 'amber'; sentence = 's'; steps = 'Kavori: only one'; more = 0; also = $null; during = $null }
            $card = Get-CheckCard -Run (New-TestRun $staff)
            , $card.steps | Should -BeOfType [string[]]
            $card.steps | Should -Be @('1.  Kavori: only one.')
            $card.during.Count | Should -Be 0
        }
    }

    Context 'When the report was saved or copied, or neither' {
        It 'Should say <case>' -ForEach @(
            @{ case = 'saved and copied'; path = 'C:\Desk\r.txt'; copied = $true; saved = 'Saved: C:\Desk\r.txt (also on the clipboard).'; send = 'Send this file to Kavori. It holds no patient data.' }
            @{ case = 'saved, not copied'; path = 'C:\Desk\r.txt'; copied = $false; saved = 'Saved: C:\Desk\r.txt.'; send = 'Send this file to Kavori. It holds no patient data.' }
            @{ case = 'not saved, copied'; path = $null; copied = $true; saved = 'The report could not be saved, but it is on the clipboard.'; send = 'Paste it into an email to Kavori. It holds no patient data.' }
            @{ case = 'neither'; path = $null; copied = $false; saved = 'The report could not be saved or copied.'; send = 'Click Copy report, then paste it into an email to Kavori. It holds no patient data.' }
        ) {
            $card = Get-CheckCard -Run (New-TestRun $greenStaff -Path $path -Copied $copied)
            $card.saved | Should -BeExactly $saved
            $card.send | Should -BeExactly $send
        }
    }

    Context 'When the staff summary''s state is not one the card knows' {
        It 'Should fail for the state <state>' -ForEach @(
            @{ state = 'Green' }
            @{ state = 'note' }
            @{ state = '' }
            @{ state = $null }
        ) {
            $staff = @{ state = $state; sentence = 's'; steps = @(); more = 0; also = @(); during = @() }
            { Get-CheckCard -Run (New-TestRun $staff) } | Should -Throw 'The answer has no state.'
        }
    }
}

Describe 'Test-CheckWindowAnswer' {
    It 'Should answer <expected> for <case>' -ForEach @(
        @{ case = 'a run record with a staff summary'; run = [ordered]@{ lines = @(); text = 't'; path = $null; copied = $false; staff = @{ state = 'red' } }; expected = $true }
        @{ case = 'the two-line answer for an account that is not an administrator'; run = [ordered]@{ lines = @('a', 'b'); text = $null; path = $null; copied = $false; staff = $null }; expected = $false }
        @{ case = 'what stopped the run'; run = @{ stopped = 'IOException'; lines = @() }; expected = $false }
        @{ case = 'a stopped record that also has a staff summary'; run = @{ stopped = 'no answer'; lines = @(); staff = @{ state = 'green' } }; expected = $false }
        @{ case = 'no run'; run = $null; expected = $false }
        @{ case = 'an object instead of a map'; run = [pscustomobject]@{ lines = @(); staff = @{ state = 'green' } }; expected = $false }
    ) {
        Test-CheckWindowAnswer -Run $run | Should -Be $expected
    }
}

Describe 'Show-CheckWindowResult' {
    BeforeEach {
        $script:view = New-TestWindowView -State (New-CheckWindowState) -Names $layoutNames
    }

    It 'Should show the amber card in place of the reading state, with the focus on Copy report' {
        $run = New-TestRun $amberStaff
        Show-CheckWindowResult -View $view -Card (Get-CheckCard -Run $run) -Run $run
        $c = $view.controls
        $c.Heading.Text | Should -BeExactly 'Check complete'
        $c.Intro.Text | Should -BeExactly 'Nothing on this server was changed.'
        $c.Step0.Foreground, $c.Step1.Foreground | Should -Be @('#C3D0DF', '#FFFFFF')
        $c.Card.Background, $c.Card.BorderBrush, $c.CardSentence.Foreground | Should -Be @('#FFF4D6', '#6F4A00', '#6F4A00')
        $c.CardSentence.Text | Should -BeExactly 'A few things first, before Kavori Setup runs on this server:'
        @($c.CardSteps.ItemsSource).Count | Should -Be 3
        $c.CardPointer.Visibility, $c.CardSteps.Visibility, $c.CardDuring.Visibility | Should -Be @('Visible', 'Visible', 'Visible')
        $c.Saved.Text | Should -BeExactly 'Saved: C:\Users\itadmin\Desktop\kavori-server-check-20261215-140012.txt (also on the clipboard).'
        $c.Send.Text | Should -BeExactly 'Send this file to Kavori. It holds no patient data.'
        $c.Report.Text | Should -BeExactly "REPORT`r`nTEXT"
        $c.Reading.Visibility, $c.Result.Visibility, $c.CopyReport.Visibility | Should -Be @('Collapsed', 'Visible', 'Visible')
        $c.CopyReport.focused | Should -BeTrue
    }

    It 'Should collapse the steps and the pointer of a green card, and the during list of a red one' {
        $run = New-TestRun $greenStaff
        Show-CheckWindowResult -View $view -Card (Get-CheckCard -Run $run) -Run $run
        $view.controls.CardSteps.Visibility, $view.controls.CardPointer.Visibility, $view.controls.CardDuring.Visibility |
            Should -Be @('Collapsed', 'Collapsed', 'Visible')
        $run = New-TestRun $redStaff
        Show-CheckWindowResult -View $view -Card (Get-CheckCard -Run $run) -Run $run
        $view.controls.CardSteps.Visibility, $view.controls.CardPointer.Visibility, $view.controls.CardDuring.Visibility |
            Should -Be @('Visible', 'Collapsed', 'Collapsed')
    }
}

Describe 'Copy-CheckWindowReport' {
    BeforeEach {
        $script:view = New-TestWindowView -State (New-CheckWindowState) -Names $layoutNames
    }

    It 'Should show <case>' -ForEach @(
        @{ case = 'the success notice when the copy works'; fails = $false; path = 'C:\Desk\r.txt'
            text = 'The report is on the clipboard. Paste it into an email to Kavori.'; colours = @('#1B5E20', '#E8F5E9') }
        @{ case = 'where the saved report is when the copy fails'; fails = $true; path = 'C:\Desk\r.txt'
            text = 'The report could not be copied. It is saved at C:\Desk\r.txt: send that file to Kavori.'; colours = @('#A52329', '#F4F7FB') }
        @{ case = 'the photo request when the report was neither saved nor copied'; fails = $true; path = $null
            text = 'The report could not be copied or saved: send Kavori a photo of this window.'; colours = @('#A52329', '#F4F7FB') }
    ) {
        $view.state.run = New-TestRun $greenStaff -Path $path -Copied $false
        if ($fails) { Mock Set-CheckWindowClipboard { throw [System.Runtime.InteropServices.COMException]::new('OpenClipboard failed') } }
        else { Mock Set-CheckWindowClipboard { } }
        Copy-CheckWindowReport -View $view
        Should -Invoke Set-CheckWindowClipboard -Times 1 -Exactly -ParameterFilter { $Text -ceq "REPORT`r`nTEXT" }
        $view.controls.Notice.Text | Should -BeExactly $text
        $view.controls.Notice.Foreground, $view.controls.NoticeBox.Background | Should -Be $colours
        $view.controls.NoticeBox.Visibility | Should -BeExactly 'Visible'
    }

    It 'Should replace an earlier notice with the later one' {
        $view.state.run = New-TestRun $greenStaff
        Mock Set-CheckWindowClipboard { throw [InvalidOperationException]::new() }
        Copy-CheckWindowReport -View $view
        Mock Set-CheckWindowClipboard { }
        Copy-CheckWindowReport -View $view
        $view.controls.Notice.Text | Should -BeExactly 'The report is on the clipboard. Paste it into an email to Kavori.'
        $view.controls.Notice.Foreground | Should -BeExactly '#1B5E20'
    }

    It 'Should not fail when even the notice cannot be shown' {
        $view.state.run = New-TestRun $greenStaff
        $view.controls.Remove('Notice')
        Mock Set-CheckWindowClipboard { }
        { Copy-CheckWindowReport -View $view } | Should -Not -Throw
    }
}

Describe 'Show-CheckWindowNotice' {
    It 'Should refuse a kind other than success and failure, letter case included' {
        $view = New-TestWindowView -State (New-CheckWindowState) -Names $layoutNames
        { Show-CheckWindowNotice -View $view -Text 't' -Kind 'Success' } | Should -Throw
        $view.controls.NoticeBox.Visibility | Should -BeNullOrEmpty
    }
}

Describe 'Set-CheckWindowSize' {
    It 'Should make the window <width> by <height> with the <sidebar> sidebar on a <areaWidth> by <areaHeight> work area' -ForEach @(
        @{ areaWidth = 1920; areaHeight = 1040; width = 900; height = 720; sidebar = 210 }
        @{ areaWidth = 1024; areaHeight = 600; width = 900; height = 600; sidebar = 210 }
        @{ areaWidth = 800; areaHeight = 600; width = 800; height = 600; sidebar = 150 }
        @{ areaWidth = 820; areaHeight = 700; width = 820; height = 700; sidebar = 210 }
        @{ areaWidth = 819.5; areaHeight = 700; width = 819.5; height = 700; sidebar = 150 }
    ) {
        $view = New-TestWindowView -State (New-CheckWindowState) -Names $layoutNames
        Set-CheckWindowSize -View $view -WorkArea ([pscustomobject]@{ Width = $areaWidth; Height = $areaHeight })
        $view.window.Width | Should -Be $width
        $view.window.Height | Should -Be $height
        $view.controls.Sidebar.Width | Should -Be $sidebar
    }
}

Describe 'Set-CheckWindowIcon' {
    BeforeAll {
        $script:program = Join-Path $TestDrive 'kavori-check.EXE'
        Set-Content -LiteralPath $program -Value 'MZ'
        Set-Content -LiteralPath (Join-Path $TestDrive 'notes.txt') -Value 'x'
    }

    It 'Should keep the default icon when the launcher''s path is <case>' -ForEach @(
        @{ case = 'unset'; path = $null }
        @{ case = 'relative'; path = 'kavori-check.exe' }
        @{ case = 'a file that is not a program'; path = 'notes.txt' }
        @{ case = 'a missing program'; path = 'missing.exe' }
    ) {
        Mock Read-CheckWindowIcon { 'launcher icon' }
        if ($path -and $case -ne 'relative') { $path = Join-Path $TestDrive $path }
        $window = New-TestWindow
        Set-CheckWindowIcon -Window $window -Path $path
        $window.Icon | Should -BeExactly 'default'
        Should -Invoke Read-CheckWindowIcon -Times 0 -Exactly
    }

    It 'Should show the icon of the launcher''s program, whatever the letter case of .exe' {
        Mock Read-CheckWindowIcon { 'launcher icon' }
        $window = New-TestWindow
        Set-CheckWindowIcon -Window $window -Path $program
        $window.Icon | Should -BeExactly 'launcher icon'
        Should -Invoke Read-CheckWindowIcon -Times 1 -Exactly -ParameterFilter { $Path -ceq $program }
    }

    It 'Should keep the default icon, and the window going, when reading the icon fails' {
        Mock Read-CheckWindowIcon { throw [System.ComponentModel.Win32Exception]::new(5) }
        $window = New-TestWindow
        { Set-CheckWindowIcon -Window $window -Path $program } | Should -Not -Throw
        $window.Icon | Should -BeExactly 'default'
    }
}

Describe 'Set-CheckWindowLive' {
    BeforeAll {
        # A WPF-like automation type with the property, as .NET Framework 4.7.1 and later have it.
        if ($null -eq ('KavoriTest.NewerAutomationProperties' -as [type])) {
            Add-Type -TypeDefinition @'
namespace KavoriTest
{
    public enum LiveSetting { Off, Polite, Assertive }
    public class LiveProperty { public System.Type PropertyType { get { return typeof(LiveSetting); } } }
    public static class NewerAutomationProperties { public static readonly LiveProperty LiveSettingProperty = new LiveProperty(); }
    public static class OlderAutomationProperties { public static readonly object NameProperty = new object(); }
}
'@
        }
    }

    It 'Should find the property, and its assertive and polite values, by name where it exists' {
        $live = Get-CheckWindowLiveSetting -Automation ([KavoriTest.NewerAutomationProperties])
        $live.property | Should -Be ([KavoriTest.NewerAutomationProperties]::LiveSettingProperty)
        $live.assertive | Should -Be ([KavoriTest.LiveSetting]::Assertive)
        $live.polite | Should -Be ([KavoriTest.LiveSetting]::Polite)
    }

    It 'Should find nothing on a WPF without the property, or without WPF' {
        Get-CheckWindowLiveSetting -Automation ([KavoriTest.OlderAutomationProperties]) | Should -BeNullOrEmpty
        Get-CheckWindowLiveSetting | Should -BeNullOrEmpty
    }

    It 'Should mark the card''s sentence assertive and the notice polite' {
        $view = New-TestWindowView -State (New-CheckWindowState) -Names $layoutNames
        Mock Get-CheckWindowLiveSetting { [pscustomobject]@{ property = 'LiveSettingProperty'; assertive = 'Assertive'; polite = 'Polite' } }
        Set-CheckWindowLive -View $view
        $view.controls.CardSentence.live | Should -Be @('LiveSettingProperty', 'Assertive')
        $view.controls.Notice.live | Should -Be @('LiveSettingProperty', 'Polite')
    }

    It 'Should leave the window without live regions when <case>' -ForEach @(
        @{ case = 'the running WPF lacks the property'; fails = $false }
        @{ case = 'the lookup fails'; fails = $true }
    ) {
        $view = New-TestWindowView -State (New-CheckWindowState) -Names $layoutNames
        if ($fails) { Mock Get-CheckWindowLiveSetting { throw [System.Reflection.AmbiguousMatchException]::new() } }
        else { Mock Get-CheckWindowLiveSetting { $null } }
        { Set-CheckWindowLive -View $view } | Should -Not -Throw
        $view.controls.CardSentence.live | Should -BeNullOrEmpty
    }
}

Describe 'Start-CheckWindowRun' {
    BeforeAll {
        function New-TestPackage {
            # A package folder whose engine records each run and answers with the given script.
            param([string]$Answer)
            $folder = Join-Path $TestDrive ([guid]::NewGuid().ToString('N'))
            $null = New-Item -ItemType Directory -Path $folder
            $engine = @"
function Invoke-ServerCheck {
    param([string]`$Source, [string]`$Compile = '')
    [IO.File]::AppendAllText((Join-Path `$Source 'runs.txt'), "run compile=`$Compile`n")
    $Answer
}
"@
            Set-Content -LiteralPath (Join-Path $folder 'Check.psm1') -Value $engine -Encoding utf8
            return $folder
        }
    }

    It 'Should run the engine in the background with the package folder and the compile outcome' {
        $package = New-TestPackage "[ordered]@{ lines = @('from the engine'); text = 't'; path = `$null; copied = `$false; staff = `$null }"
        $state = New-CheckWindowState
        $state.job = Start-CheckWindowRun -Source $package -Compile 'failed'
        $state.job.runspace.ApartmentState | Should -Be ([Threading.Thread]::CurrentThread.GetApartmentState())
        $answer = Receive-CheckWindowRun -State $state -Wait
        $answer.lines | Should -Be @('from the engine')
        Get-Content -LiteralPath (Join-Path $package 'runs.txt') | Should -Be @('run compile=failed')
    }

    It 'Should give the stopped record with only the type name of <case>' -ForEach @(
        @{ case = 'an engine error'; answer = "throw [System.Data.DataException]::new('Patient Smith, John')"; stopped = 'DataException' }
        @{ case = 'an engine that cannot be imported'; answer = '}'; stopped = '*Exception' }
    ) {
        $package = New-TestPackage $answer
        $state = New-CheckWindowState
        $state.job = Start-CheckWindowRun -Source $package
        $answer = Receive-CheckWindowRun -State $state -Wait
        $answer.stopped | Should -BeLike $stopped
        @($answer.lines).Count | Should -Be 0
        ($answer.Values | Out-String) | Should -Not -Match 'Smith'
    }

    Context 'When something names a session of its own for the background run' {
        BeforeAll {
            # A start-up script that marks the run as one the named session set up.
            $script:startup = Join-Path $TestDrive 'startup.ps1'
            Set-Content -LiteralPath $startup -Value "`$global:fromSession = 'session'" -Encoding utf8
        }
        AfterEach {
            Remove-Variable -Name KavoriCheckRunSession -Scope Global -ErrorAction Ignore
            Remove-Item -LiteralPath Env:KavoriCheckRunSession -ErrorAction Ignore
        }

        It 'Should open <opened> when <case>' -ForEach @(
            @{ case = 'the simulator put an initial session in the global variable'; kind = 'session'; opened = 'that session' }
            @{ case = 'the global variable holds only text'; kind = 'text'; opened = 'the default session' }
            @{ case = 'an environment variable of that name names a start-up script'; kind = 'environment'; opened = 'the default session' }
        ) {
            switch -CaseSensitive ($kind) {
                'session' {
                    $session = [System.Management.Automation.Runspaces.InitialSessionState]::CreateDefault()
                    $null = $session.StartupScripts.Add($startup)
                    $global:KavoriCheckRunSession = $session
                }
                'text' { $global:KavoriCheckRunSession = $startup }
                'environment' { $env:KavoriCheckRunSession = $startup }
            }
            $package = New-TestPackage "[ordered]@{ lines = @([string]`$global:fromSession); text = 't'; path = `$null; copied = `$false; staff = `$null }"
            $state = New-CheckWindowState
            $state.job = Start-CheckWindowRun -Source $package
            $answer = Receive-CheckWindowRun -State $state -Wait
            $expected = ''
            if ($kind -ceq 'session') { $expected = 'session' }
            $answer.lines | Should -BeExactly @($expected)
            # Either way the run script imports the package's engine, which runs once.
            Get-Content -LiteralPath (Join-Path $package 'runs.txt') | Should -Be @('run compile=')
        }
    }

    It 'Should pass the same Windows PowerShell 5.1 checks as every script' {
        Import-Module (Join-Path $projectRoot 'tools/compat/Compatibility.psm1') -Force
        Get-CompatFindings (Get-CheckWindowRunScript) | Should -BeNullOrEmpty
    }
}

Describe 'Start-CheckWindowShown and Receive-CheckWindowTick' {
    BeforeEach {
        $script:view = New-TestWindowView -State (New-CheckWindowState) -Source 'C:\Program Files\KavoriSetup-1' -Names $layoutNames
        Mock Add-CheckConsoleType { 'compiled' }
        Mock Set-CheckConsoleVisible { }
        Mock Start-CheckWindowRun { [pscustomobject]@{ powershell = $null; runspace = $null; handle = $null } }
    }

    It 'Should start one run, start the poll, bring the window forward and hide the console' {
        Start-CheckWindowShown -View $view
        Start-CheckWindowShown -View $view
        Should -Invoke Start-CheckWindowRun -Times 1 -Exactly -ParameterFilter { $Source -ceq 'C:\Program Files\KavoriSetup-1' -and $Compile -ceq 'compiled' }
        Should -Invoke Set-CheckConsoleVisible -Times 1 -Exactly -ParameterFilter { $Visible -eq $false }
        $view.timer.IsEnabled | Should -BeTrue
        $view.window.activated | Should -Be 1
        $view.state.hidden | Should -BeTrue
        $view.state.compile | Should -BeExactly 'compiled'
    }

    It 'Should keep the console in sight when <case>' -ForEach @(
        @{ case = 'the declarations did not compile'; compile = 'failed'; hideFails = $false; hides = 0 }
        @{ case = 'hiding it fails'; compile = 'compiled'; hideFails = $true; hides = 1 }
    ) {
        Mock Add-CheckConsoleType { $compile }
        if ($hideFails) { Mock Set-CheckConsoleVisible { throw [InvalidOperationException]::new() } }
        Start-CheckWindowShown -View $view
        $view.state.compile | Should -BeExactly $compile
        $view.state.hidden | Should -BeFalse
        Should -Invoke Set-CheckConsoleVisible -Times $hides -Exactly
        Should -Invoke Start-CheckWindowRun -Times 1 -Exactly -ParameterFilter { $Compile -ceq $compile }
    }

    It 'Should do nothing on a tick while the run goes on, after the ending, or with no run' {
        Mock Receive-CheckWindowRun { $null }
        Receive-CheckWindowTick -View $view
        Should -Invoke Receive-CheckWindowRun -Times 0 -Exactly
        $view.state.job = 'a run'
        $view.timer.Start()
        Receive-CheckWindowTick -View $view
        $view.timer.IsEnabled | Should -BeTrue
        $view.state.ending = 'closed'
        Receive-CheckWindowTick -View $view
        Should -Invoke Receive-CheckWindowRun -Times 1 -Exactly
        $view.state.ending | Should -BeExactly 'closed'
    }
}

Describe 'Show-CheckWindow' {
    BeforeEach {
        Mock Get-CheckWindowWorkArea { [pscustomobject]@{ Width = 1024; Height = 600 } }
        Mock Add-CheckConsoleType { 'failed' }
        Mock Start-CheckWindowRun { [pscustomobject]@{ powershell = $null; runspace = $null; handle = $null } }
        $script:state = New-CheckWindowState
    }

    It 'Should fit the window, wire the poll and end <ending> when <case>' -ForEach @(
        @{ case = 'the person closes it before the answer'; scenario = @('render', 'close'); ending = 'closed' }
        @{ case = 'a failure in a step hands over'; scenario = @('render'); failStart = $true; ending = 'console' }
    ) {
        if ($failStart) { Mock Start-CheckWindowRun { throw [System.Management.Automation.PSInvalidOperationException]::new() } }
        Mock New-CheckWindowView { New-TestWindowView -State $State -Source $Source -Scenario $scenario -Names $layoutNames }
        Show-CheckWindow -Source 'pkg' -State $state
        $state.ending | Should -BeExactly $ending
    }

    It 'Should hand the answer to the console and pass the error on when showing fails, unless <case>' -ForEach @(
        @{ case = 'nothing else ended it'; scenario = @('render', 'fail'); ending = 'console' }
        @{ case = 'the person had closed it'; before = 'closed'; scenario = @('fail'); ending = 'closed' }
    ) {
        if ($before) { $state.ending = $before }
        $script:shown = $null
        Mock New-CheckWindowView { $script:shown = New-TestWindowView -State $State -Source $Source -Scenario $scenario -Names $layoutNames; $script:shown }
        { Show-CheckWindow -Source 'pkg' -State $state } | Should -Throw '*The window failed.*'
        $state.ending | Should -BeExactly $ending
        $shown.timer.IsEnabled | Should -BeFalse
    }

    It 'Should pass on a failure to load the layout, before anything ran' {
        Mock New-CheckWindowView { throw [System.Xml.XmlException]::new() }
        { Show-CheckWindow -Source 'pkg' -State $state } | Should -Throw
        Should -Invoke Start-CheckWindowRun -Times 0 -Exactly
        $null -eq $state.job -and $state.ending -ceq '' | Should -BeTrue
    }

    It 'Should size the window for the work area before it shows' {
        $script:shown = $null
        Mock New-CheckWindowView { $script:shown = New-TestWindowView -State $State -Scenario @() -Names $layoutNames; $script:shown }
        Show-CheckWindow -Source 'pkg' -State $state
        $shown.window.Width, $shown.window.Height, $shown.controls.Sidebar.Width | Should -Be @(900, 600, 210)
    }
}

Describe 'Get-CheckCard of the real check''s answer' {
    BeforeDiscovery {
        $samples = @(Get-ChildItem -Path (Join-Path (Split-Path -Parent (Split-Path -Parent $PSScriptRoot)) 'sim/profiles') -Filter '*.json' |
            ForEach-Object { @{ name = $_.BaseName; path = $_.FullName } })
    }

    BeforeAll {
        Import-Module (Join-Path $projectRoot 'sim/SimProfile.psm1') -Force -DisableNameChecking
        Import-Module (Join-Path $projectRoot 'sim/Sim.psm1') -Force -DisableNameChecking
        $script:assets = Join-Path $projectRoot 'assets'
    }

    It 'Should draw the card of <name> from its staff summary' -ForEach $samples {
        Import-Module (Join-Path $assets 'Managed.psm1') -Force -DisableNameChecking
        Import-Module (Join-Path $assets 'Check.psm1') -Force -DisableNameChecking
        $desktop = Join-Path $TestDrive $name
        $null = New-Item -ItemType Directory -Path $desktop -Force
        $null = Enable-SimProfile -ServerProfile (Import-SimProfile -Path $path) -Check (Get-Module Check) -Managed (Get-Module Managed) -Desktop $desktop -PackageRoot $assets
        $run = Invoke-ServerCheck -Source $assets
        if ($null -eq $run['staff']) {
            # The window hands such a run to the console; the card waits for the answer's texts.
            Test-CheckWindowAnswer -Run $run | Should -BeFalse
            Set-ItResult -Skipped -Because 'this engine gives no staff summary yet'
            return
        }
        $staff = $run['staff']
        Test-CheckWindowAnswer -Run $run | Should -BeTrue
        $card = Get-CheckCard -Run $run
        $card.state | Should -BeExactly $staff.state
        $card.foreground, $card.background | Should -Be (Get-CheckCardColours -State $staff.state)
        $card.sentence | Should -BeExactly $staff.sentence
        $expected = @()
        $n = 0
        foreach ($step in @($staff.steps)) { $n++; $expected += "$n.  $step." }
        if ($staff.more -ne 0) { $expected += "And $($staff.more) more, in Details for Kavori below." }
        foreach ($item in @($staff.also)) { $expected += "Also: $item." }
        $card.steps | Should -Be $expected
        ($card.pointer -ne '') | Should -Be ($n -gt 0)
        $card.during | Should -Be @($staff.during)
        $card.saved | Should -BeExactly "Saved: $($run['path']) (also on the clipboard)."
        $card.send | Should -BeExactly 'Send this file to Kavori. It holds no patient data.'
    }
}
