# Test helper: Microsoft's T-SQL parser says whether a statement text is one read-only SELECT.
# Dot-source it in a test file's BeforeAll; the parser's assembly is loaded once per session.

function Get-SqlStatementParserPath {
    $projectRoot = Split-Path -Parent (Split-Path -Parent $PSScriptRoot)
    Join-Path $projectRoot '.tools/nuget/microsoft.sqlserver.transactsql.scriptdom/180.140.0/lib/net8.0/Microsoft.SqlServer.TransactSql.ScriptDom.dll'
}

function Import-SqlStatementParser {
    if (-not ('Microsoft.SqlServer.TransactSql.ScriptDom.TSql160Parser' -as [type])) {
        Add-Type -Path (Get-SqlStatementParserPath)
    }
}

$script:SqlChildProperties = @{}

function Get-SqlFragmentChildren {
    # Every fragment a node holds, directly or in a list, found by reflection so no node kind is missed.
    # The readable properties of each node type are looked up once.
    param([object] $Fragment)
    $fragmentType = [Microsoft.SqlServer.TransactSql.ScriptDom.TSqlFragment]
    $type = $Fragment.GetType()
    $properties = $script:SqlChildProperties[$type.FullName]
    if ($null -eq $properties) {
        $properties = @($type.GetProperties() | Where-Object { $_.GetIndexParameters().Count -eq 0 -and $_.Name -cne 'ScriptTokenStream' })
        $script:SqlChildProperties[$type.FullName] = $properties
    }
    foreach ($property in $properties) {
        $value = $property.GetValue($Fragment)
        if ($null -eq $value) { continue }
        if ($fragmentType.IsInstanceOfType($value)) { $value; continue }
        if ($value -is [Collections.IEnumerable] -and -not ($value -is [string])) {
            foreach ($item in $value) { if ($fragmentType.IsInstanceOfType($item)) { $item } }
        }
    }
}

function Get-SqlStatementProblems {
    # Empty when the text is exactly one SELECT with no INTO, no data change, no definition and no
    # execution and no table hint anywhere inside it; otherwise one line per problem.
    param([string] $Text)
    Import-SqlStatementParser
    $ns = 'Microsoft.SqlServer.TransactSql.ScriptDom'
    $parser = New-Object "$ns.TSql160Parser" $true
    $errors = $null
    $script = $parser.Parse((New-Object IO.StringReader $Text), [ref]$errors)
    $problems = [System.Collections.Generic.List[string]]::new()
    foreach ($e in $errors) { $problems.Add("parse error at line $($e.Line): $($e.Message)") }
    if ($problems.Count -gt 0) { return , $problems.ToArray() }
    $statements = @($script.Batches | ForEach-Object { $_.Statements })
    if ($script.Batches.Count -ne 1 -or $statements.Count -ne 1) {
        $problems.Add("expected one statement, found $($statements.Count) in $($script.Batches.Count) batches")
        return , $problems.ToArray()
    }
    $selectType = [type]"$ns.SelectStatement"
    $statementType = [type]"$ns.TSqlStatement"
    if (-not $selectType.IsInstanceOfType($statements[0])) {
        $problems.Add("not a SELECT: $($statements[0].GetType().Name)")
        return , $problems.ToArray()
    }
    # A table hint, NOLOCK included, overrides the statement options the check sends each statement
    # behind (read committed, a two-second lock time-out, the lowest deadlock priority): locking
    # hints can block the clinic's software, and NOLOCK reads rows twice or not at all while pages
    # move, so a count would be wrong.
    $forbidden = @('DataModificationSpecification', 'DataModificationStatement', 'ExecuteSpecification',
        'ExecutableEntity', 'ExecuteStatement', 'BulkInsertBase', 'OpenRowsetTableReference',
        'OpenQueryTableReference', 'AdHocTableReference', 'TableHint')
    $forbiddenTypes = @($forbidden | ForEach-Object { "$ns.$_" -as [type] } | Where-Object { $null -ne $_ })
    $pending = [System.Collections.Generic.Stack[object]]::new()
    $pending.Push($statements[0])
    while ($pending.Count -gt 0) {
        $node = $pending.Pop()
        $type = $node.GetType()
        if ($selectType.IsInstanceOfType($node) -and $null -ne $node.Into) { $problems.Add('SELECT INTO') }
        if (-not [object]::ReferenceEquals($node, $statements[0]) -and $statementType.IsInstanceOfType($node)) {
            $problems.Add("a statement inside the SELECT: $($type.Name)")
        }
        foreach ($base in $forbiddenTypes) {
            if ($base.IsAssignableFrom($type)) { $problems.Add("$($type.Name) inside the SELECT") }
        }
        foreach ($child in @(Get-SqlFragmentChildren $node)) { $pending.Push($child) }
    }
    , $problems.ToArray()
}

function Assert-ReadOnlySelect {
    # Fails the calling test with the parser's findings unless the text is one read-only SELECT.
    param([string] $Text)
    $problems = Get-SqlStatementProblems $Text
    if ($problems.Count -gt 0) {
        throw ("Not one read-only SELECT ({0}):`n{1}" -f ($problems -join '; '), $Text)
    }
}
