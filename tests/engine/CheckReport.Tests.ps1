# Report completion: the text, the saved file, the clipboard, the closing lines, and the
# language answer under PowerShell's Constrained Language.
BeforeAll {
    $script:projectRoot = Split-Path -Parent (Split-Path -Parent $PSScriptRoot)
    Import-Module (Join-Path $projectRoot 'assets/Check.psm1') -Force
    . (Join-Path $PSScriptRoot 'ConstrainedLanguage.Helpers.ps1')
    $script:envBefore = @{}
    foreach ($name in 'USERPROFILE', 'TEMP', 'USERDOMAIN', 'USERNAME') { $envBefore[$name] = [Environment]::GetEnvironmentVariable($name) }

    function Get-FileBytesText {
        param([string]$Path)
        [Text.Encoding]::GetEncoding('iso-8859-1').GetString([IO.File]::ReadAllBytes($Path))
    }
}

AfterAll {
    foreach ($name in $envBefore.Keys) { [Environment]::SetEnvironmentVariable($name, $envBefore[$name]) }
}

Describe 'Save-CheckReport' {
    BeforeEach {
        $script:root = Join-Path $TestDrive ([guid]::NewGuid().ToString('N'))
        $script:desk = Join-Path $root 'desk'
        $script:profileDesk = Join-Path $root 'profile/Desktop'
        $script:temp = Join-Path $root 'temp'
        foreach ($folder in $desk, $profileDesk, $temp) { $null = New-Item -ItemType Directory -Path $folder }
        $env:USERPROFILE = Join-Path $root 'profile'
        $env:TEMP = $temp
        Mock -ModuleName Check Get-CheckLocalNow { [DateTime]::new(2026, 1, 2, 15, 4, 5) }
        Mock -ModuleName Check Get-CheckDesktopFolder { $desk }
    }

    It 'Should save the text as ASCII with one CR LF after it, on the Desktop' {
        $text = "Run as CL$([char]0xCD)NICA\Zo$([char]0xEB).`r`nline two$([char]0xD83D)$([char]0xDE00)`r`n$([char]0x212A)$([char]0x130) last"
        $path = InModuleScope Check -Parameters @{ t = $text } { param($t) Save-CheckReport -Text $t }
        $path | Should -BeExactly (Join-Path $desk 'kavori-server-check-20260102-150405.txt')
        $bytes = [IO.File]::ReadAllBytes($path)
        @($bytes | Where-Object { $_ -gt 0x7F }).Count | Should -Be 0
        Get-FileBytesText $path | Should -BeExactly "Run as CL?NICA\Zo?.`r`nline two??`r`n?? last`r`n"
    }

    It 'Should fail and leave the earlier report as it was when the name is taken' {
        $taken = Join-Path $desk 'kavori-server-check-20260102-150405.txt'
        Set-Content -LiteralPath $taken -Value 'first run' -NoNewline
        { InModuleScope Check { Save-CheckReport -Text 'second run' } } | Should -Throw
        Get-Content -LiteralPath $taken -Raw | Should -BeExactly 'first run'
    }

    It 'Should save in <where> when <case>' -ForEach @(
        @{ case = 'Windows gives no Desktop'; desktop = { '' }; profileDesktop = $true; where = 'profile' }
        @{ case = 'asking for the Desktop fails'; desktop = { throw [PlatformNotSupportedException]::new() }; profileDesktop = $true; where = 'profile' }
        @{ case = 'the Desktop Windows gives does not exist'; desktop = { '/no/such/desktop' }; profileDesktop = $true; where = 'temp' }
        @{ case = 'the profile has no Desktop folder'; desktop = { '' }; profileDesktop = $false; where = 'temp' }
        @{ case = 'there is no profile folder at all'; desktop = { '' }; profileDesktop = $null; where = 'temp' }
    ) {
        Mock -ModuleName Check Get-CheckDesktopFolder $desktop
        if ($profileDesktop -eq $false) { Remove-Item -LiteralPath $profileDesk }
        if ($null -eq $profileDesktop) { $env:USERPROFILE = $null }
        $folder = @{ profile = $profileDesk; temp = $temp }[$where]
        $path = InModuleScope Check { Save-CheckReport -Text 'x' }
        $path | Should -BeExactly (Join-Path $folder 'kavori-server-check-20260102-150405.txt')
        Test-Path -LiteralPath $path | Should -BeTrue
    }

    It 'Should fail when no folder applies and TEMP is empty' {
        Mock -ModuleName Check Get-CheckDesktopFolder { '' }
        $env:USERPROFILE = $null
        $env:TEMP = $null
        { InModuleScope Check { Save-CheckReport -Text 'x' } } | Should -Throw
    }
}

Describe 'Complete-CheckReport' {
    BeforeAll {
        $script:screen = @('Kavori server check - read-only, nothing was changed', 'Run as X.', '', 'FACTS', '  a: read')
        $script:detail = @('DETAIL (for Kavori)', 'kavori-server-check=1')
    }

    Context 'When the save and the copy each work or fail' {
        It 'Should close with the lines for <case>' -ForEach @(
            @{ case = 'saved and copied'; saved = $true; copied = $true; closing = @('Saved C:\Users\it\Desktop\r.txt (also on the clipboard).', 'Send it to Kavori. It holds no patient data.') }
            @{ case = 'saved, not copied'; saved = $true; copied = $false; closing = @('Saved C:\Users\it\Desktop\r.txt.', 'Send it to Kavori. It holds no patient data.') }
            @{ case = 'not saved, copied'; saved = $false; copied = $true; closing = @('The report could not be saved, but it is on the clipboard: paste it into an email to Kavori.') }
            @{ case = 'neither'; saved = $false; copied = $false; closing = @('The report could not be saved or copied: send Kavori a photo of this window.') }
        ) {
            if ($saved) { Mock -ModuleName Check Save-CheckReport { 'C:\Users\it\Desktop\r.txt' } }
            else { Mock -ModuleName Check Save-CheckReport { throw [IO.IOException]::new('The file exists.') } }
            if ($copied) { Mock -ModuleName Check Set-CheckClipboardText { } }
            else { Mock -ModuleName Check Set-CheckClipboardText { throw [Runtime.InteropServices.ExternalException]::new('Requested Clipboard operation did not succeed.') } }
            $run = InModuleScope Check -Parameters @{ s = $screen; d = $detail } { param($s, $d) Complete-CheckReport -Screen $s -Detail $d }
            @($run['lines']) | Should -Be (@($screen) + @('') + $closing)
            $run['copied'] | Should -Be $copied
            if ($saved) { $run['path'] | Should -BeExactly 'C:\Users\it\Desktop\r.txt' } else { $null -eq $run['path'] | Should -BeTrue }
            Should -Invoke -ModuleName Check Set-CheckClipboardText -Times 1 -Exactly
        }
    }

    Context 'When the report is built' {
        BeforeEach {
            Mock -ModuleName Check Save-CheckReport { 'saved.txt' }
            Mock -ModuleName Check Set-CheckClipboardText { }
        }

        It 'Should join screen, one empty line and detail, with no line end after the last line' {
            $run = InModuleScope Check -Parameters @{ s = $screen; d = $detail } { param($s, $d) Complete-CheckReport -Screen $s -Detail $d }
            $run['text'] | Should -BeExactly ((@($screen) + @('') + @($detail)) -join "`r`n")
            @($run.Keys) | Should -Be @('lines', 'text', 'path', 'copied', 'staff')
            $null -eq $run['staff'] | Should -BeTrue
        }

        It 'Should put the setup facts between screen and detail in the file only' {
            $more = @('SETUP FACTS (in this file only)', '  zone: Eastern')
            $run = InModuleScope Check -Parameters @{ s = $screen; d = $detail; m = $more } { param($s, $d, $m) Complete-CheckReport -Screen $s -Detail $d -More $m }
            $run['text'] | Should -BeExactly ((@($screen) + @('') + $more + @('') + @($detail)) -join "`r`n")
            ($run['lines'] -join "`n") | Should -Not -Match 'SETUP FACTS|DETAIL|zone'
        }

        It 'Should start with the part for clinic staff and hand the summary on' {
            $staff = [pscustomobject]@{ state = 'green'; sentence = 'Ready.'; steps = @(); more = 0; also = @(); during = @('During Setup, x.') }
            $run = InModuleScope Check -Parameters @{ s = $screen; d = $detail; f = $staff } { param($s, $d, $f) Complete-CheckReport -Screen $s -Detail $d -Staff $f }
            $lines = @($run['lines'])
            $lines[0] | Should -BeExactly 'KAVORI SERVER CHECK: FOR CLINIC STAFF'
            $lines[$lines.IndexOf('FOR KAVORI') + 2] | Should -BeExactly $screen[0]
            ($run['text'] -split "`r`n")[0] | Should -BeExactly 'KAVORI SERVER CHECK: FOR CLINIC STAFF'
            [object]::ReferenceEquals($run['staff'], $staff) | Should -BeTrue
        }
    }

    Context 'When the real file and clipboard are used' {
        It 'Should write the clipboard text plus one CR LF, and show a non-ASCII account as typed' {
            $desk = Join-Path $TestDrive 'realdesk'
            $null = New-Item -ItemType Directory -Path $desk -Force
            Mock -ModuleName Check Get-CheckDesktopFolder { $desk }
            Mock -ModuleName Check Set-CheckClipboardText { $script:clipboard = $Text }
            $env:USERDOMAIN = "CL$([char]0xCD)NICA"
            $env:USERNAME = "Zo$([char]0xEB)"
            $run = InModuleScope Check {
                Complete-CheckReport -Screen (Get-CheckLanguageLines -Mode 'ConstrainedLanguage') -Detail @('DETAIL (for Kavori)')
            }
            $typed = "Run as CL$([char]0xCD)NICA\Zo$([char]0xEB)."
            $run['lines'][1] | Should -BeExactly $typed
            $clipboard | Should -BeExactly $run['text']
            $clipboard.Split("`n")[1] | Should -BeExactly "$typed`r"
            $fileText = Get-FileBytesText $run['path']
            $fileText | Should -BeExactly (($clipboard -replace '[^\x00-\x7F]', '?') + "`r`n")
            $fileText | Should -Match ([regex]::Escape('Run as CL?NICA\Zo?.'))
        }

        It 'Should keep the first report of a second run in the same second and point to the clipboard' {
            $desk = Join-Path $TestDrive 'samesecond'
            $null = New-Item -ItemType Directory -Path $desk -Force
            Mock -ModuleName Check Get-CheckDesktopFolder { $desk }
            Mock -ModuleName Check Get-CheckLocalNow { [DateTime]::new(2026, 5, 6, 7, 8, 9) }
            Mock -ModuleName Check Set-CheckClipboardText { }
            $first = InModuleScope Check { Complete-CheckReport -Screen @('first run') -Detail @('DETAIL (for Kavori)') }
            $second = InModuleScope Check { Complete-CheckReport -Screen @('second run') -Detail @('DETAIL (for Kavori)') }
            $first['path'] | Should -BeExactly (Join-Path $desk 'kavori-server-check-20260506-070809.txt')
            $null -eq $second['path'] | Should -BeTrue
            $second['copied'] | Should -BeTrue
            $second['lines'][-1] | Should -BeExactly 'The report could not be saved, but it is on the clipboard: paste it into an email to Kavori.'
            Get-FileBytesText $first['path'] | Should -BeExactly ($first['text'] + "`r`n")
        }
    }
}

Describe 'Get-CheckLanguageLines' {
    It 'Should give the seven lines of the language answer' {
        $env:USERDOMAIN = 'CLINIC'
        $env:USERNAME = 'frontdesk'
        $lines = InModuleScope Check { Get-CheckLanguageLines -Mode 'RestrictedLanguage' }
        $lines | Should -Be @(
            'Kavori server check - read-only, nothing was changed',
            'Run as CLINIC\frontdesk.',
            '',
            'INSTALL     Setup needs extra help first:',
            "  1. Clinic IT: PowerShell runs in RestrictedLanguage on this server (application control such as AppLocker or WDAC), which stops Kavori Setup's scripts. Allow Kavori Setup's scripts on this server, then run this check again.",
            '',
            'The check stopped here: nothing else was read.')
    }
}

Describe 'ConvertTo-CheckStaffLines' {
    It 'Should number the steps and add the further lines for <case>' -ForEach @(
        @{
            case = 'an amber answer with more steps than shown'
            staff = [pscustomobject]@{ state = 'amber'; sentence = 'A few things first, before Kavori Setup runs on this server:'; steps = @('Clinic IT: turn on TCP/IP', 'Clinic IT: free disk space'); more = 3; also = @(); during = @('During Setup, staff will approve the code.') }
            expected = @('KAVORI SERVER CHECK: FOR CLINIC STAFF', 'A few things first, before Kavori Setup runs on this server:',
                '  1. Clinic IT: turn on TCP/IP.', '  2. Clinic IT: free disk space.', '  (and 3 more, for Kavori below)',
                'The same steps, with the names clinic IT needs, are under INSTALL below.', 'During Setup, staff will approve the code.')
        }
        @{
            case = 'a red answer with one further item'
            staff = [pscustomobject]@{ state = 'red'; sentence = 'Kavori needs to help with this server: x.'; steps = @(); more = 0; also = @('the disk is full'); during = @() }
            expected = @('KAVORI SERVER CHECK: FOR CLINIC STAFF', 'Kavori needs to help with this server: x.', '  Also: the disk is full.')
        }
        @{
            case = 'a green answer with a single step as a map'
            staff = @{ state = 'green'; sentence = 'Ready.'; steps = 'Staff: sign in'; more = 0; also = $null; during = 'During Setup, y.' }
            expected = @('KAVORI SERVER CHECK: FOR CLINIC STAFF', 'Ready.', '  1. Staff: sign in.',
                'The same steps, with the names clinic IT needs, are under INSTALL below.', 'During Setup, y.')
        }
    ) {
        $lines = InModuleScope Check -Parameters @{ s = $staff } { param($s) ConvertTo-CheckStaffLines -Staff $s }
        $rule = '=' * 72
        $lines | Should -Be (@($expected) + @('Send this file to Kavori. It holds no patient data.', '', $rule, 'FOR KAVORI', $rule))
    }
}

Describe 'Invoke-ServerCheck under Constrained Language' {
    It 'Should save and copy a report whose detail is exactly the three language lines' {
        $desk = Join-Path $TestDrive 'clm-desk'
        $null = New-Item -ItemType Directory -Path (Join-Path $desk 'Desktop') -Force
        $env:USERPROFILE = $desk
        $env:USERDOMAIN = 'CLINIC'
        $env:USERNAME = 'frontdesk'
        $result = Invoke-ConstrainedLanguageScript -Script {
            param($module)
            Import-Module $module
            # The clipboard is replaced; the Desktop request stays real and, being a .NET
            # call, is refused here, so the report goes to the profile's Desktop.
            & (Get-Module Check) { function script:Set-CheckClipboardText { param($Text) $global:clipboard = $Text } }
            $run = Invoke-ServerCheck -Source '/nowhere'
            @{ mode = [string]$ExecutionContext.SessionState.LanguageMode; run = $run; clipboard = $global:clipboard }
        }.ToString() `
            -Arguments @((Join-Path $projectRoot 'assets/Check.psm1'))
        @($result.errors) | Should -BeNullOrEmpty
        $answer = $result.output[-1]
        $answer['mode'] | Should -BeExactly 'ConstrainedLanguage'
        $run = $answer['run']
        $text = $run['text']
        $text.Split("`n") | ForEach-Object { $_.TrimEnd("`r") } | Select-Object -Last 4 | Should -Be @(
            '', 'DETAIL (for Kavori)', 'kavori-server-check=1', 'language_mode=ConstrainedLanguage')
        ($text -split "`r`n").Count | Should -Be 11
        $answer['clipboard'] | Should -BeExactly $text
        $run['copied'] | Should -BeTrue
        $run['path'] | Should -BeLike (Join-Path $desk 'Desktop/kavori-server-check-*.txt')
        Get-FileBytesText $run['path'] | Should -BeExactly ($text + "`r`n")
        $run['lines'][-2] | Should -BeExactly "Saved $($run['path']) (also on the clipboard)."
    }
}
