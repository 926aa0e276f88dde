# Finds what Windows PowerShell 5.1 cannot run in a script file, using PowerShell's own parser,
# and the encodings the package relies on: scripts with a UTF-8 byte-order mark, JSON without.
Set-StrictMode -Version Latest
$ErrorActionPreference = 'Stop'

function Test-CompatParameter {
    # True when a command parameter as written (-Pa, -Parallel:) abbreviates one of the names.
    param([string]$Written, [string[]]$Names, [int]$MinLength = 2)
    if ($Written.Length -lt $MinLength) { return $false }
    foreach ($name in $Names) {
        if ($name.StartsWith($Written, [StringComparison]::OrdinalIgnoreCase)) { return $true }
    }
    return $false
}

function Get-CompatCommandFindings {
    param($Command)
    $findings = New-Object System.Collections.Generic.List[string]
    $name = $Command.GetCommandName()
    $elements = @($Command.CommandElements)
    for ($i = 0; $i -lt $elements.Count; $i++) {
        $element = $elements[$i]
        if ($element -isnot [System.Management.Automation.Language.CommandParameterAst]) { continue }
        $written = $element.ParameterName
        if ($name -and @('ForEach-Object', 'foreach', '%') -icontains $name -and (Test-CompatParameter $written @('Parallel') 2)) {
            $findings.Add('ForEach-Object -Parallel')
        }
        if ($name -ieq 'ConvertFrom-Json' -and (Test-CompatParameter $written @('AsHashtable') 1)) {
            $findings.Add('ConvertFrom-Json -AsHashtable')
        }
        if ($name -ieq 'ConvertFrom-Json' -and (Test-CompatParameter $written @('Depth') 2)) {
            $findings.Add('ConvertFrom-Json -Depth')
        }
        if (Test-CompatParameter $written @('AsByteStream') 3) {
            $findings.Add('-AsByteStream')
        }
        if (Test-CompatParameter $written @('Encoding') 3) {
            $value = $element.Argument
            if (-not $value -and ($i + 1) -lt $elements.Count) { $value = $elements[$i + 1] }
            if ($value -is [System.Management.Automation.Language.StringConstantExpressionAst] -and
                @('utf8NoBOM', 'utf8BOM') -icontains $value.Value) {
                $findings.Add("-Encoding $($value.Value)")
            }
        }
    }
    return $findings.ToArray()
}

function Get-CompatFindings {
    # Lists, for one script text, every construct Windows PowerShell 5.1 lacks; parse errors included.
    param([string]$Text)
    $tokens = $null
    $errors = $null
    $ast = [System.Management.Automation.Language.Parser]::ParseInput($Text, [ref]$tokens, [ref]$errors)
    $findings = New-Object System.Collections.Generic.List[string]
    foreach ($e in @($errors)) {
        $findings.Add("parse error at line $($e.Extent.StartLineNumber): $($e.Message)")
    }
    $nodes = $ast.FindAll({ $true }, $true)
    foreach ($node in $nodes) {
        $line = $node.Extent.StartLineNumber
        $type = $node.GetType().Name
        $found = @()
        switch -CaseSensitive ($type) {
            'TernaryExpressionAst' { $found += 'ternary operator' }
            'PipelineChainAst' { $found += 'pipeline chain && or ||' }
            'BinaryExpressionAst' { if ("$($node.Operator)" -ceq 'QuestionQuestion') { $found += '?? operator' } }
            'AssignmentStatementAst' { if ("$($node.Operator)" -ceq 'QuestionQuestionEquals') { $found += '??= operator' } }
            'MemberExpressionAst' { if ($node.NullConditional) { $found += '?. operator' } }
            'InvokeMemberExpressionAst' { if ($node.NullConditional) { $found += '?. operator' } }
            'IndexExpressionAst' { if ($node.NullConditional) { $found += '?[] operator' } }
            'ScriptBlockAst' {
                if ($node.PSObject.Properties['CleanBlock'] -and $node.CleanBlock) { $found += 'clean block' }
            }
            'VariableExpressionAst' {
                if (@('IsWindows', 'IsLinux', 'IsMacOS') -icontains $node.VariablePath.UserPath) {
                    $found += "`$$($node.VariablePath.UserPath)"
                }
            }
            'CommandAst' { foreach ($f in @(Get-CompatCommandFindings $node)) { $found += $f } }
        }
        foreach ($f in $found) { $findings.Add("line ${line}: $f") }
    }
    return $findings.ToArray()
}

function Test-CompatBom {
    param([string]$Path)
    $bytes = [System.IO.File]::ReadAllBytes($Path)
    return ($bytes.Length -ge 3 -and $bytes[0] -eq 0xEF -and $bytes[1] -eq 0xBB -and $bytes[2] -eq 0xBF)
}

function Get-CompatFileFindings {
    # Script files: UTF-8 with a byte-order mark and nothing 5.1 lacks. Package JSON: no byte-order mark.
    param([string]$Path)
    $findings = New-Object System.Collections.Generic.List[string]
    $extension = [System.IO.Path]::GetExtension($Path).ToLowerInvariant()
    if ($extension -eq '.json') {
        if (Test-CompatBom $Path) { $findings.Add('JSON file with a byte-order mark') }
        return $findings.ToArray()
    }
    if (-not (Test-CompatBom $Path)) { $findings.Add('script file without a UTF-8 byte-order mark') }
    $text = [System.IO.File]::ReadAllText($Path, [System.Text.Encoding]::UTF8)
    foreach ($f in (Get-CompatFindings $text)) { $findings.Add($f) }
    return $findings.ToArray()
}

function Get-CompatProjectFiles {
    # Every script of the project and the package's JSON files; tools' own downloads and builds are not ours.
    param([string]$Root)
    $skip = @('.tools', 'build', 'out', '.git', 'node_modules')
    $files = New-Object System.Collections.Generic.List[string]
    $pending = New-Object System.Collections.Generic.Queue[string]
    $pending.Enqueue($Root)
    while ($pending.Count -gt 0) {
        $dir = $pending.Dequeue()
        foreach ($sub in [System.IO.Directory]::GetDirectories($dir)) {
            if ($skip -notcontains [System.IO.Path]::GetFileName($sub)) { $pending.Enqueue($sub) }
        }
        foreach ($file in [System.IO.Directory]::GetFiles($dir)) {
            $ext = [System.IO.Path]::GetExtension($file).ToLowerInvariant()
            if ($ext -eq '.ps1' -or $ext -eq '.psm1') { $files.Add($file) }
        }
    }
    $assets = Join-Path $Root 'assets'
    foreach ($json in @(Get-ChildItem -Path $assets -Filter '*.json' -Recurse -File -ErrorAction SilentlyContinue)) {
        $files.Add($json.FullName)
    }
    $files.Sort([StringComparer]::Ordinal)
    return $files.ToArray()
}

Export-ModuleMember -Function Get-CompatFindings, Get-CompatFileFindings, Get-CompatProjectFiles
