BeforeDiscovery {
    # Every regex operator in the engine, the window and entry scripts and the simulated server says
    # how it treats letter case: -c forms for character classes and exact text, -i forms where a rule
    # ignores case. The bare forms ignore case, and a case-insensitive class lets through characters
    # whose lower-case form is in it (the Kelvin sign reads as "k").
    $projectRoot = Split-Path -Parent (Split-Path -Parent $PSScriptRoot)
    $scripts = @(
        Get-ChildItem -Path (Join-Path $projectRoot 'engine') -Recurse -Filter '*.ps1'
        Get-ChildItem -Path (Join-Path $projectRoot 'assets') -Filter '*.ps1'
        Get-ChildItem -Path (Join-Path $projectRoot 'sim') -Include '*.ps1', '*.psm1' -Recurse
    ) | ForEach-Object { @{ path = $_.FullName; name = $_.FullName.Substring($projectRoot.Length + 1) } }
}

BeforeAll {
    function Get-RegexCaseFindings {
        param([string]$Text)
        $tokens = $null
        $errors = $null
        $ast = [System.Management.Automation.Language.Parser]::ParseInput($Text, [ref]$tokens, [ref]$errors)
        $bare = @('-match', '-notmatch', '-replace', '-split')
        foreach ($token in $tokens) {
            if ($bare -contains $token.Text -and $token.Kind -ne 'Parameter') {
                "line $($token.Extent.StartLineNumber): $($token.Text)"
            }
        }
        $switches = $ast.FindAll({ param($a) $a -is [System.Management.Automation.Language.SwitchStatementAst] }, $true)
        foreach ($s in $switches) {
            $flags = $s.Flags
            $regex = ($flags -band [System.Management.Automation.Language.SwitchFlags]::Regex) -ne 0
            $sensitive = ($flags -band [System.Management.Automation.Language.SwitchFlags]::CaseSensitive) -ne 0
            if ($regex -and -not $sensitive) { "line $($s.Extent.StartLineNumber): switch -Regex without -CaseSensitive" }
        }
    }
}

Describe 'Get-RegexCaseFindings' {
    It 'Should find <text>' -ForEach @(
        @{ text = '$a -replace "[^x]", "?"' }
        @{ text = '$a -match "^b"' }
        @{ text = '$a -notmatch "^b"' }
        @{ text = '$a -split ","' }
        @{ text = 'switch -Regex ($a) { "^b" { 1 } }' }
    ) {
        @(Get-RegexCaseFindings $text).Count | Should -Be 1
    }

    It 'Should accept <text>' -ForEach @(
        @{ text = '$a -creplace "[^x]", "?"' }
        @{ text = '$a -imatch "^b"' }
        @{ text = '$a -csplit ","' }
        @{ text = 'switch -Regex -CaseSensitive ($a) { "^b" { 1 } }' }
        @{ text = '"-replace is a word here"; Write-Output -split' }
    ) {
        Get-RegexCaseFindings $text | Should -BeNullOrEmpty
    }
}

Describe 'The regex operators of the shipped and simulated scripts' {
    It 'Should each name their case rule: <name>' -ForEach $scripts {
        Get-RegexCaseFindings ([System.IO.File]::ReadAllText($path)) | Should -BeNullOrEmpty
    }
}
