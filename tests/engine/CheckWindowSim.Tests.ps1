# The simulated clinic server through the window's path: sim/Start-SimCheck.ps1 in a process of its
# own, as tools/run-check runs it, with the package's entry and window scripts as they ship and only
# WPF's part of the window replaced by stand-ins. The engine then runs in the window's background
# runspace, which must read the profile's answers as the console's run does.
BeforeAll {
    . (Join-Path (Split-Path -Parent (Split-Path -Parent $PSScriptRoot)) 'sim/SimPackage.ps1')
    $script:projectRoot = Split-Path -Parent (Split-Path -Parent $PSScriptRoot)
    $script:pwsh = Join-Path $projectRoot '.tools/pwsh/pwsh'
    $script:startSim = Join-Path $projectRoot 'sim/Start-SimCheck.ps1'
    Import-Module (Join-Path $projectRoot 'sim/SimProfile.psm1') -DisableNameChecking
    $script:firstLine = 'Kavori server check: reading this server. Nothing is changed. This takes up to 2 minutes.'

    function New-SimWindowPackage {
        # The package as the build makes it (a manifest of fixed values, as the kept report was
        # written with), its window script ending in WPF stand-ins that play the scenario.
        param([string[]]$Scenario)
        $package = New-SimPackage -Folder (Join-Path $TestDrive ([guid]::NewGuid().ToString('N'))) -Assets (Join-Path $projectRoot 'assets')
        $doubles = @"

. '$(Join-Path $PSScriptRoot 'CheckWindowFakes.Helpers.ps1')'
function Read-CheckWindowConditions { @{ language = 'FullLanguage'; interactive = `$true; redirected = `$false; sta = `$true; wpf = `$true } }
function Get-CheckWindowWorkArea { [pscustomobject]@{ Width = 1280; Height = 900 } }
function Add-CheckConsoleType { 'compiled' }
function Set-CheckConsoleVisible { param([bool]`$Visible) }
function New-CheckWindowView {
    param([string]`$Source, `$State)
    `$names = @(Get-CheckWindowNames -Xaml (Get-CheckWindowXaml))
    return New-TestWindowView -State `$State -Source `$Source -Scenario @('$($Scenario -join "', '")') -Names `$names
}
"@
        Add-Content -LiteralPath (Join-Path $package 'CheckWindow.ps1') -Value $doubles -Encoding utf8
        return $package
    }

    function Invoke-SimWindow {
        # One simulated run through the window: the console's lines, the saved reports and what
        # the window showed.
        param([string]$ProfilePath, [string[]]$Scenario = @('render', 'wait', 'keep', 'close'))
        $package = New-SimWindowPackage -Scenario $Scenario
        $desktop = Join-Path $TestDrive ([guid]::NewGuid().ToString('N'))
        $console = @('' | & $script:pwsh -NoProfile -NonInteractive -File $script:startSim -ProfilePath $ProfilePath -Desktop $desktop -Assets $package 2>&1 | ForEach-Object { [string]$_ })
        $reports = @(Get-ChildItem -LiteralPath $desktop -Filter 'kavori-server-check-*.txt' -ErrorAction SilentlyContinue)
        $window = $null
        $kept = Join-Path $package 'window.json'
        if (Test-Path -LiteralPath $kept) { $window = Get-Content -Raw -LiteralPath $kept | ConvertFrom-Json }
        return [pscustomobject]@{ console = $console; reports = $reports; window = $window }
    }
}

Describe 'The simulated clinic through the window' {
    It 'Should give, from the background run, exactly the typical clinic''s kept report, and draw its card' {
        $result = Invoke-SimWindow -ProfilePath (Join-Path $projectRoot 'sim/profiles/typical-clinic.json')
        # The window showed the answer: the console printed its first line only.
        $result.console | Should -Be @($firstLine, '') -Because ($result.console -join "`n")
        $result.window.ending | Should -BeExactly 'answered'
        $result.reports.Count | Should -Be 1
        $text = [System.IO.File]::ReadAllText($result.reports[0].FullName)
        # Every fact of the kept report comes from the profile: a run that read this machine
        # through the real boundary gives other facts, or the unread codes of its failures.
        $text | Should -BeExactly ([System.IO.File]::ReadAllText((Join-Path $projectRoot 'sim/expected/typical-clinic.txt')))
        $result.window.controls.CardSentence.text | Should -BeExactly 'Ready: Kavori Setup can be run with a few clicks by DENTALSRV\Administrator.'
        # The saved file ends its last line; the run record's text, which Details shows, does not.
        ($result.window.controls.Report.text + "`r`n") | Should -BeExactly $text
        ($result.console + @($text)) -join "`n" | Should -Not -Match ([regex]::Escape((Get-SimCanary)))
    }
}
