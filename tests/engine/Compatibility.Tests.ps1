BeforeDiscovery {
    $projectRoot = Split-Path -Parent (Split-Path -Parent $PSScriptRoot)
    Import-Module (Join-Path $projectRoot 'tools/compat/Compatibility.psm1') -Force
    $projectFiles = @(Get-CompatProjectFiles $projectRoot | ForEach-Object {
        @{ path = $_; name = $_.Substring($projectRoot.Length + 1) }
    })
}

BeforeAll {
    Import-Module (Join-Path (Split-Path -Parent (Split-Path -Parent $PSScriptRoot)) 'tools/compat/Compatibility.psm1') -Force
}

Describe 'Get-CompatFindings' {
    Context 'When a line uses what Windows PowerShell 5.1 lacks' {
        It 'Should find <rule> in <line>' -ForEach @(
            @{ rule = 'ternary operator'; line = '$a = $b ? 1 : 2' }
            @{ rule = '?? operator'; line = '$a = $b ?? 2' }
            @{ rule = '??= operator'; line = '$a ??= 2' }
            @{ rule = '?. operator'; line = '${a}?.Length' }
            @{ rule = '?. operator'; line = '${a}?.ToString()' }
            @{ rule = '?[] operator'; line = '${a}?[0]' }
            @{ rule = 'pipeline chain && or ||'; line = 'Get-Item x && Get-Item y' }
            @{ rule = 'pipeline chain && or ||'; line = 'Get-Item x || Get-Item y' }
            @{ rule = 'ForEach-Object -Parallel'; line = '1..2 | ForEach-Object -Parallel { $_ }' }
            @{ rule = 'ForEach-Object -Parallel'; line = '1..2 | % -Pa { $_ }' }
            @{ rule = 'ConvertFrom-Json -AsHashtable'; line = '$t | ConvertFrom-Json -AsHashtable' }
            @{ rule = 'ConvertFrom-Json -Depth'; line = '$t | ConvertFrom-Json -Depth 5' }
            @{ rule = '-Encoding utf8NoBOM'; line = 'Set-Content x -Encoding utf8NoBOM -Value 1' }
            @{ rule = '-Encoding utf8BOM'; line = 'Out-File x -Encoding:utf8BOM' }
            @{ rule = '-AsByteStream'; line = 'Get-Content x -AsByteStream' }
            @{ rule = 'clean block'; line = 'function f { process { 1 } clean { 2 } }' }
            @{ rule = '$IsWindows'; line = 'if ($IsWindows) { 1 }' }
            @{ rule = '$IsLinux'; line = 'if ($IsLinux) { 1 }' }
            @{ rule = '$IsMacOS'; line = 'if ($IsMacOS) { 1 }' }
            @{ rule = 'parse error'; line = 'function f {' }
        ) {
            $found = @(Get-CompatFindings $line) -join "`n"
            $found.Contains($rule) | Should -BeTrue -Because "the findings were: $found"
        }
    }

    Context 'When a line only looks like one of them' {
        It 'Should accept <line>' -ForEach @(
            @{ line = '$a = if ($b) { 1 } else { 2 }' }
            @{ line = '1..2 | ForEach-Object -Process { $_ }' }
            @{ line = 'Set-Content x -Encoding UTF8 -Value 1' }
            @{ line = '$t | ConvertFrom-Json' }
            @{ line = 'Get-Content x -Encoding Byte' }
            @{ line = '$text = "a ? b : c ?? d && e"' }
            @{ line = '$IsAdmin = $true' }
        ) {
            Get-CompatFindings $line | Should -BeNullOrEmpty
        }
    }
}

Describe 'Get-CompatFileFindings' {
    BeforeEach {
        $script:dir = Join-Path ([System.IO.Path]::GetTempPath()) ([guid]::NewGuid().ToString('n'))
        New-Item -ItemType Directory -Path $script:dir | Out-Null
    }
    AfterEach { Remove-Item -Recurse -Force $script:dir }

    It 'Should refuse a script saved without its byte-order mark' {
        $path = Join-Path $script:dir 'a.ps1'
        [System.IO.File]::WriteAllText($path, "'x'`r`n", (New-Object System.Text.UTF8Encoding($false)))
        @(Get-CompatFileFindings $path) | Should -Contain 'script file without a UTF-8 byte-order mark'
    }

    It 'Should accept a module saved with its byte-order mark' {
        $path = Join-Path $script:dir 'a.psm1'
        [System.IO.File]::WriteAllText($path, "function f { 1 }`r`n", (New-Object System.Text.UTF8Encoding($true)))
        Get-CompatFileFindings $path | Should -BeNullOrEmpty
    }

    It 'Should refuse a package JSON file with a byte-order mark and accept one without' {
        $with = Join-Path $script:dir 'with.json'
        $without = Join-Path $script:dir 'without.json'
        [System.IO.File]::WriteAllText($with, '{}', (New-Object System.Text.UTF8Encoding($true)))
        [System.IO.File]::WriteAllText($without, '{}', (New-Object System.Text.UTF8Encoding($false)))
        @(Get-CompatFileFindings $with) | Should -Contain 'JSON file with a byte-order mark'
        Get-CompatFileFindings $without | Should -BeNullOrEmpty
    }
}

Describe 'The project''s own scripts' {
    It 'Should all run on Windows PowerShell 5.1 and keep their encodings: <name>' -ForEach $projectFiles {
        Get-CompatFileFindings $path | Should -BeNullOrEmpty
    }
}
