# Test helper: walks a statement's T-SQL parse tree (Microsoft's ScriptDom) for proofs that no SQL
# Server here can give. The privacy walk: what a statement returns of the practice database (every
# table outside sys, INFORMATION_SCHEMA and msdb) is only counts, weeks and weekdays from the
# calendar, literals, status codes and the version log's own columns, and every read of dbo.apt and
# dbo.tdi is bounded by its date. The grammar and catalog walks: the statement parses with the oldest
# SQL Server's grammar, and every catalog view, column, function and SERVERPROPERTY name is one the
# reference pages list for that version.
# Dot-source it after SqlStatement.Helpers.ps1.

$script:SqlNs = 'Microsoft.SqlServer.TransactSql.ScriptDom'

function Get-SqlTreeRoot {
    # The parse tree under one SQL Server version's grammar: TSql160Parser (SQL Server 2022) unless
    # told, TSql100Parser for SQL Server 2008.
    param([string]$Text, [string]$Grammar = 'TSql160Parser')
    Import-SqlStatementParser
    $parser = New-Object "$script:SqlNs.$Grammar" $true
    $errors = $null
    $root = $parser.Parse((New-Object IO.StringReader $Text), [ref]$errors)
    if (@($errors).Count -gt 0) { throw "The statement does not parse: $(@($errors)[0].Message)" }
    return $root
}

function Get-SqlOldestGrammar {
    # The parser of the oldest SQL Server the reference data names: 10.0 is TSql100Parser.
    param($Catalog)
    $oldest = [version]$Catalog.oldest.version
    $name = 'TSql' + $oldest.Major + '0Parser'
    Import-SqlStatementParser
    if ($null -eq ("$script:SqlNs.$name" -as [type])) { throw "No T-SQL grammar for SQL Server $oldest" }
    return $name
}

function Get-SqlGrammarProblems {
    # One line per error of the oldest SQL Server's grammar: the later parser takes syntax (IIF,
    # TRY_CAST, AT TIME ZONE, OFFSET/FETCH, window frames) that an older server refuses as a whole.
    param([string]$Text, $Catalog)
    $grammar = Get-SqlOldestGrammar $Catalog
    $parser = New-Object "$script:SqlNs.$grammar" $true
    $errors = $null
    [void]$parser.Parse((New-Object IO.StringReader $Text), [ref]$errors)
    $problems = New-Object System.Collections.Generic.List[string]
    foreach ($e in @($errors)) {
        $problems.Add("does not parse as $($Catalog.oldest.name) ($grammar) at line $($e.Line), column $($e.Column): $($e.Message)")
    }
    return , $problems.ToArray()
}

function Get-SqlTreeNodes {
    # Every node with the chain of its ancestors, nearest last.
    param($Root)
    $list = New-Object System.Collections.Generic.List[object]
    $pending = New-Object System.Collections.Generic.Stack[object]
    $pending.Push([pscustomobject]@{ node = $Root; parents = @() })
    while ($pending.Count -gt 0) {
        $item = $pending.Pop()
        $list.Add($item)
        $parents = @($item.parents) + @($item.node)
        foreach ($child in @(Get-SqlFragmentChildren $item.node)) {
            $pending.Push([pscustomobject]@{ node = $child; parents = $parents })
        }
    }
    return , $list.ToArray()
}

function Test-SqlNodeIs {
    param($Node, [string]$TypeName)
    $type = "$script:SqlNs.$TypeName" -as [type]
    return ($null -ne $Node) -and ($null -ne $type) -and $type.IsInstanceOfType($Node)
}

function Test-SqlSelectBlock {
    # One SELECT block of a query: the query expression that carries a select list.
    param($Node)
    return (Test-SqlNodeIs $Node 'QueryExpression') -and ($null -ne $Node.PSObject.Properties['SelectElements'])
}

function Get-SqlFragmentText {
    param($Fragment)
    $tokens = $Fragment.ScriptTokenStream
    $text = New-Object System.Text.StringBuilder
    for ($i = $Fragment.FirstTokenIndex; $i -le $Fragment.LastTokenIndex; $i++) { [void]$text.Append($tokens[$i].Text) }
    return $text.ToString()
}

function Get-SqlFunctionName {
    param($Node)
    if (-not (Test-SqlNodeIs $Node 'FunctionCall')) { return '' }
    return $Node.FunctionName.Value.ToUpperInvariant()
}

function Test-SqlDatePartArgument {
    # DATEADD(day, ...) and its kin: the parser reads the date part as a column name.
    param($Item)
    $parent = $Item.parents[-1]
    $name = Get-SqlFunctionName $parent
    return (@('DATEADD', 'DATEDIFF', 'DATEPART') -ccontains $name) -and [object]::ReferenceEquals($parent.Parameters[0], $Item.node)
}

function Get-SqlObjectKey {
    # "sys.databases", "msdb.dbo.backupset", "dbo.apt": the name as written, lower case, with a
    # linked server's name when it has one.
    param($SchemaObject)
    $parts = New-Object System.Collections.Generic.List[string]
    foreach ($identifier in @($SchemaObject.ServerIdentifier, $SchemaObject.DatabaseIdentifier, $SchemaObject.SchemaIdentifier, $SchemaObject.BaseIdentifier)) {
        if ($null -ne $identifier) { $parts.Add($identifier.Value.ToLowerInvariant()) }
    }
    return ($parts.ToArray() -join '.')
}

function Get-SqlFromAliases {
    # A query's own tables by alias (lower case): the named tables and table functions of its FROM
    # clause, not those of queries nested inside it. A derived table or VALUES list is "(derived)"
    # (its own SELECT blocks are walked in their turn); any other kind of source is "(its kind)",
    # under an alias of its own when it has none, so no source goes unseen.
    param($Query)
    $aliases = @{}
    if ($null -eq $Query.FromClause) { return $aliases }
    $pending = New-Object System.Collections.Generic.Stack[object]
    foreach ($reference in $Query.FromClause.TableReferences) { $pending.Push($reference) }
    $unnamed = 0
    while ($pending.Count -gt 0) {
        $node = $pending.Pop()
        if ((Test-SqlNodeIs $node 'NamedTableReference') -or (Test-SqlNodeIs $node 'SchemaObjectFunctionTableReference')) {
            $alias = $node.SchemaObject.BaseIdentifier.Value
            if ($null -ne $node.Alias) { $alias = $node.Alias.Value }
            $aliases[$alias.ToLowerInvariant()] = Get-SqlObjectKey $node.SchemaObject
            continue
        }
        if (Test-SqlNodeIs $node 'JoinTableReference') {
            $pending.Push($node.FirstTableReference)
            $pending.Push($node.SecondTableReference)
            continue
        }
        if (Test-SqlNodeIs $node 'JoinParenthesisTableReference') { $pending.Push($node.Join); continue }
        $key = '(derived)'
        if (-not ((Test-SqlNodeIs $node 'QueryDerivedTable') -or (Test-SqlNodeIs $node 'InlineDerivedTable'))) { $key = '(' + $node.GetType().Name + ')' }
        $alias = $null
        if ($null -ne ($node.PSObject.Properties['Alias']) -and $null -ne $node.Alias) { $alias = $node.Alias.Value.ToLowerInvariant() }
        if ($null -eq $alias) { $unnamed++; $alias = '(unnamed ' + $unnamed + ')' }
        $aliases[$alias] = $key
    }
    return $aliases
}

function Get-SqlCteNames {
    # The names of a statement's common table expressions, lower case.
    param($Nodes)
    return , @($Nodes | Where-Object { Test-SqlNodeIs $_.node 'CommonTableExpression' } | ForEach-Object { $_.node.ExpressionName.Value.ToLowerInvariant() })
}

function Get-SqlPracticeTable {
    # The practice database's table a FROM source reads, as "schema.name" (dbo when the name has no
    # schema), or empty for a catalog view (schema sys or INFORMATION_SCHEMA), msdb's tables, a common
    # table expression and a derived table or VALUES list. Deny by default: every other source counts,
    # whatever database or linked server its name points at.
    param([string]$Key, [string[]]$Ctes)
    if ($Key -ceq '(derived)') { return '' }
    if ($Key.StartsWith('(')) { return $Key }
    $parts = @($Key.Split('.'))
    if ($parts.Count -eq 1 -and $Ctes -ccontains $Key) { return '' }
    $schema = 'dbo'
    if ($parts.Count -ge 2 -and $parts[-2]) { $schema = $parts[-2] }
    if ($parts.Count -le 3 -and @('sys', 'information_schema') -ccontains $schema) { return '' }
    if ($parts.Count -eq 3 -and $parts[0] -ceq 'msdb') { return '' }
    return $schema + '.' + $parts[-1]
}

function Resolve-SqlColumn {
    # The table a column reference reads: its qualifier looked up in the nearest query, then outward.
    param($Item)
    $identifiers = @($Item.node.MultiPartIdentifier.Identifiers)
    $column = $identifiers[-1].Value
    $qualifier = ''
    if ($identifiers.Count -ge 2) { $qualifier = $identifiers[-2].Value.ToLowerInvariant() }
    $queries = @($Item.parents | Where-Object { Test-SqlSelectBlock $_ })
    [array]::Reverse($queries)
    foreach ($query in $queries) {
        $aliases = Get-SqlFromAliases $query
        if ($qualifier -and $aliases.ContainsKey($qualifier)) {
            return [pscustomobject]@{ table = $aliases[$qualifier]; column = $column; query = $query; qualified = $true }
        }
        if (-not $qualifier) {
            return [pscustomobject]@{ table = ''; column = $column; query = $query; qualified = $false; tables = @($aliases.Values) }
        }
    }
    return [pscustomobject]@{ table = ''; column = $column; query = $null; qualified = [bool]$qualifier }
}

function Get-SqlColumnItems {
    # The column references of a tree, without date parts and the star of COUNT(*).
    param($Nodes)
    return , @($Nodes | Where-Object {
            (Test-SqlNodeIs $_.node 'ColumnReferenceExpression') -and
            $null -ne $_.node.MultiPartIdentifier -and
            -not (Test-SqlDatePartArgument $_)
        })
}

# AbelDent's version log: its update versions, dates and states are no one's data and come back as
# they are, ten rows at most. Every other column of the practice database leaves only as a count.
$script:SqlVersionLog = 'dbo.updatelog'
$script:SqlVersionLogColumns = @('updateversion', 'updatedatetime', 'updatestate')
$script:SqlVersionLogRows = 10
$script:SqlDateBounds = @{ 'dbo.apt' = 'adate'; 'dbo.tdi' = 'idate' }
$script:SqlAggregates = @('COUNT', 'COUNT_BIG', 'SUM', 'MIN', 'MAX', 'AVG', 'STDEV', 'STDEVP', 'VAR', 'VARP', 'CHECKSUM_AGG', 'GROUPING', 'GROUPING_ID')

function Test-SqlWeekOrWeekday {
    # DATEDIFF(day, 0, column) / 7 or % 7: the week or the weekday of a date, never the date.
    param($Item)
    $call = $Item.parents[-1]
    if ((Get-SqlFunctionName $call) -cne 'DATEDIFF' -or $call.Parameters.Count -ne 3) { return $false }
    if (-not [object]::ReferenceEquals($call.Parameters[2], $Item.node)) { return $false }
    if ((Get-SqlFragmentText $call.Parameters[0]) -ine 'day') { return $false }
    if (-not (Test-SqlNodeIs $call.Parameters[1] 'IntegerLiteral') -or $call.Parameters[1].Value -cne '0') { return $false }
    $outer = $Item.parents[-2]
    if (-not (Test-SqlNodeIs $outer 'BinaryExpression')) { return $false }
    if (@('Divide', 'Modulo') -cnotcontains [string]$outer.BinaryExpressionType) { return $false }
    return [object]::ReferenceEquals($outer.FirstExpression, $call) -and
        (Test-SqlNodeIs $outer.SecondExpression 'IntegerLiteral') -and $outer.SecondExpression.Value -ceq '7'
}

function Test-SqlShortCodeBranch {
    # A CASE branch that returns a status only when it is one or two ASCII letters or digits, tested
    # under the code-point collation: the status class, never free text.
    param($Item)
    $clause = $null
    $inResult = $false
    for ($i = $Item.parents.Count - 1; $i -ge 0; $i--) {
        $parent = $Item.parents[$i]
        if (Test-SqlNodeIs $parent 'SearchedWhenClause') {
            $clause = $parent
            $child = $Item.node
            if ($i + 1 -lt $Item.parents.Count) { $child = $Item.parents[$i + 1] }
            $inResult = [object]::ReferenceEquals($parent.ThenExpression, $child)
            break
        }
    }
    if ($null -eq $clause -or -not $inResult -or $Item.node.MultiPartIdentifier.Identifiers[-1].Value -cne 'astatus') { return $false }
    $tests = New-Object System.Collections.Generic.List[object]
    $pending = New-Object System.Collections.Generic.Stack[object]
    $pending.Push($clause.WhenExpression)
    while ($pending.Count -gt 0) {
        $node = $pending.Pop()
        if ((Test-SqlNodeIs $node 'BooleanBinaryExpression') -and [string]$node.BinaryExpressionType -ceq 'Or') {
            $pending.Push($node.FirstExpression); $pending.Push($node.SecondExpression); continue
        }
        if ((Test-SqlNodeIs $node 'BooleanParenthesisExpression')) { $pending.Push($node.Expression); continue }
        $tests.Add($node)
    }
    foreach ($test in $tests) {
        if (-not (Test-SqlNodeIs $test 'LikePredicate') -or $test.NotDefined) { return $false }
        $collation = $null
        if ($null -ne $test.FirstExpression.PSObject.Properties['Collation'] -and $null -ne $test.FirstExpression.Collation) { $collation = $test.FirstExpression.Collation.Value }
        if ($collation -cne 'Latin1_General_BIN2') { return $false }
        if (-not (Test-SqlNodeIs $test.SecondExpression 'StringLiteral') -or $test.SecondExpression.Value -cnotmatch '^(\[A-Za-z0-9\]){1,2}$') { return $false }
    }
    return $tests.Count -gt 0
}

function Test-SqlInsideCount {
    param($Item, $Stop)
    foreach ($parent in $Item.parents) {
        if (@('COUNT', 'COUNT_BIG') -ccontains (Get-SqlFunctionName $parent)) { return $true }
    }
    return $false
}

function Test-SqlInsideCondition {
    # Inside a CASE's WHEN test: the test decides which literal comes back, the column does not.
    param($Item)
    for ($i = $Item.parents.Count - 1; $i -ge 0; $i--) {
        $parent = $Item.parents[$i]
        if (Test-SqlNodeIs $parent 'SearchedWhenClause') {
            $child = $Item.node
            if ($i + 1 -lt $Item.parents.Count) { $child = $Item.parents[$i + 1] }
            return [object]::ReferenceEquals($parent.WhenExpression, $child)
        }
    }
    return $false
}

function Test-SqlAggregatedBlock {
    # A SELECT block that gives one row per group, not per row read: it groups, or its select list
    # holds an aggregate outside any OVER clause and outside any query nested in it.
    param($Query)
    if ($null -ne $Query.GroupByClause) { return $true }
    foreach ($element in $Query.SelectElements) {
        foreach ($item in (Get-SqlTreeNodes $element)) {
            if ($script:SqlAggregates -cnotcontains (Get-SqlFunctionName $item.node)) { continue }
            if ($null -ne $item.node.OverClause) { continue }
            if (@($item.parents | Where-Object { Test-SqlNodeIs $_ 'QueryExpression' }).Count -gt 0) { continue }
            return $true
        }
    }
    return $false
}

function Test-SqlTopAtMost {
    # TOP (n) with a literal n no larger than the limit.
    param($Query, [int]$Limit)
    $top = $Query.TopRowFilter
    if ($null -eq $top -or $top.Percent -or $top.WithTies) { return $false }
    $expression = $top.Expression
    while (Test-SqlNodeIs $expression 'ParenthesisExpression') { $expression = $expression.Expression }
    if (-not (Test-SqlNodeIs $expression 'IntegerLiteral')) { return $false }
    return [int64]$expression.Value -le $Limit
}

function Get-SqlPrivacyProblems {
    # One line per way a statement could let a value of the practice database out, or read it
    # unbounded. Deny by default: every table outside sys, INFORMATION_SCHEMA and msdb is the
    # practice's, and its columns leave only inside a count, or, in a block that groups, as a week or
    # weekday of the calendar, a CASE test choosing a literal, or a status's short code; only the
    # version log's own columns come back as they are.
    param([string]$Text)
    $root = Get-SqlTreeRoot $Text
    $problems = New-Object System.Collections.Generic.List[string]
    $reads = New-Object System.Collections.Generic.List[string]
    $nodes = Get-SqlTreeNodes $root
    $ctes = Get-SqlCteNames $nodes
    foreach ($item in $nodes) {
        if (-not (Test-SqlSelectBlock $item.node)) { continue }
        $query = $item.node
        $aliases = Get-SqlFromAliases $query
        $practice = @{}
        foreach ($alias in $aliases.Keys) {
            $table = Get-SqlPracticeTable $aliases[$alias] $ctes
            if ($table) { $practice[$alias] = $table; $reads.Add($table) }
        }
        if ($practice.Count -eq 0) { continue }
        $grouped = Test-SqlAggregatedBlock $query
        foreach ($element in $query.SelectElements) {
            if (-not (Test-SqlNodeIs $element 'SelectScalarExpression')) {
                $problems.Add("a $($element.GetType().Name) in a query reading the practice database")
                continue
            }
            $parents = @($item.parents) + @($query, $element)
            $elementNodes = New-Object System.Collections.Generic.List[object]
            foreach ($inner in (Get-SqlTreeNodes $element.Expression)) {
                $elementNodes.Add([pscustomobject]@{ node = $inner.node; parents = @($parents) + @($inner.parents) })
            }
            foreach ($column in (Get-SqlColumnItems $elementNodes)) {
                $resolved = Resolve-SqlColumn $column
                if (-not $resolved.qualified) { $problems.Add("an unqualified column $($resolved.column) in a query reading the practice database"); continue }
                $table = Get-SqlPracticeTable $resolved.table $ctes
                if (-not $table) { continue }
                $key = ($table + '.' + $resolved.column).ToLowerInvariant()
                if ($table -ceq $script:SqlVersionLog -and $script:SqlVersionLogColumns -ccontains $resolved.column.ToLowerInvariant()) { continue }
                if (Test-SqlInsideCount $column) { continue }
                $shaped = (Test-SqlWeekOrWeekday $column) -or (Test-SqlInsideCondition $column) -or (Test-SqlShortCodeBranch $column)
                if ($shaped -and $grouped) { continue }
                if ($shaped) { $problems.Add("a per-row value of the column $key reaches the output"); continue }
                $problems.Add("the column $key reaches the output")
            }
        }
        foreach ($alias in $practice.Keys) {
            $table = $practice[$alias]
            if ($table -ceq $script:SqlVersionLog -and -not $grouped -and -not (Test-SqlTopAtMost $query $script:SqlVersionLogRows)) {
                $problems.Add("a read of $table without TOP ($script:SqlVersionLogRows) or less")
            }
            if (-not $script:SqlDateBounds.ContainsKey($table)) { continue }
            $bounds = Get-SqlDateBounds $query $alias $script:SqlDateBounds[$table]
            if (-not ($bounds.lower -and $bounds.upper)) { $problems.Add("a read of $table without both bounds on $($script:SqlDateBounds[$table])") }
        }
    }
    return [pscustomobject]@{ problems = $problems.ToArray(); reads = @($reads | Sort-Object -Unique) }
}

function Get-SqlDateBounds {
    # Comparisons of alias.column with a value computed without any column, in the query's WHERE and
    # join conditions: a lower and an upper bound.
    param($Query, [string]$Alias, [string]$Column)
    $conditions = New-Object System.Collections.Generic.List[object]
    if ($null -ne $Query.WhereClause) { $conditions.Add($Query.WhereClause.SearchCondition) }
    foreach ($item in (Get-SqlTreeNodes $Query.FromClause)) {
        if ((Test-SqlNodeIs $item.node 'QualifiedJoin') -and $null -ne $item.node.SearchCondition) { $conditions.Add($item.node.SearchCondition) }
    }
    $lower = $false
    $upper = $false
    foreach ($condition in $conditions) {
        foreach ($item in (Get-SqlTreeNodes $condition)) {
            $node = $item.node
            if (-not (Test-SqlNodeIs $node 'BooleanComparisonExpression')) { continue }
            # Only comparisons joined by AND bound the read.
            if (@($item.parents | Where-Object { (Test-SqlNodeIs $_ 'BooleanBinaryExpression') -and [string]$_.BinaryExpressionType -cne 'And' }).Count -gt 0) { continue }
            if (@($item.parents | Where-Object { Test-SqlNodeIs $_ 'BooleanNotExpression' }).Count -gt 0) { continue }
            $type = [string]$node.ComparisonType
            foreach ($side in @(@{ column = $node.FirstExpression; other = $node.SecondExpression; flip = $false }, @{ column = $node.SecondExpression; other = $node.FirstExpression; flip = $true })) {
                if (-not (Test-SqlNodeIs $side.column 'ColumnReferenceExpression')) { continue }
                $ids = @($side.column.MultiPartIdentifier.Identifiers)
                if ($ids.Count -ne 2 -or $ids[0].Value -ine $Alias -or $ids[1].Value -ine $Column) { continue }
                $otherColumns = Get-SqlColumnItems (Get-SqlTreeNodes $side.other)
                if ($otherColumns.Count -gt 0) { continue }
                $isLower = @('GreaterThan', 'GreaterThanOrEqualTo') -ccontains $type
                $isUpper = @('LessThan', 'LessThanOrEqualTo') -ccontains $type
                if ($side.flip) { $swap = $isLower; $isLower = $isUpper; $isUpper = $swap }
                if ($isLower) { $lower = $true }
                if ($isUpper) { $upper = $true }
            }
        }
    }
    return [pscustomobject]@{ lower = $lower; upper = $upper }
}

function Get-SqlCatalogProblems {
    # One line per error of the oldest SQL Server's grammar; then, on that grammar's parse tree, one
    # line per catalog object, column, function or server property the reference data does not list,
    # or lists as newer than the oldest SQL Server the check reads. The older grammar reads a later
    # built-in such as TRY_CONVERT or CONCAT as an ordinary function call, so its name is judged here.
    param([string]$Text, $Catalog)
    $grammarProblems = Get-SqlGrammarProblems $Text $Catalog
    if ($grammarProblems.Count -gt 0) { return , $grammarProblems }
    $oldest = [version]$Catalog.oldest.version
    $objects = @{}
    foreach ($p in $Catalog.objects.PSObject.Properties) { $objects[$p.Name.ToLowerInvariant()] = $p.Value }
    $problems = New-Object System.Collections.Generic.List[string]
    $nodes = Get-SqlTreeNodes (Get-SqlTreeRoot $Text (Get-SqlOldestGrammar $Catalog))
    foreach ($item in $nodes) {
        $node = $item.node
        if ((Test-SqlNodeIs $node 'NamedTableReference') -or (Test-SqlNodeIs $node 'SchemaObjectFunctionTableReference')) {
            $key = Get-SqlObjectKey $node.SchemaObject
            if ((Test-SqlNodeIs $node 'SchemaObjectFunctionTableReference') -and $null -eq $node.SchemaObject.SchemaIdentifier) {
                # A built-in table function such as STRING_SPLIT: judged as a function.
                $name = $node.SchemaObject.BaseIdentifier.Value.ToUpperInvariant()
                $entry = $Catalog.functions.PSObject.Properties[$name]
                if ($null -eq $entry) { $problems.Add("function $name is not in the reference data"); continue }
                if ([version]$entry.Value.since -gt $oldest) { $problems.Add("function $name is newer than SQL Server $oldest") }
                continue
            }
            if ($key -notmatch '^(sys|information_schema)\.|^(msdb|master|model|tempdb)\.') { continue }
            if (-not $objects.ContainsKey($key)) { $problems.Add("catalog object $key is not in the reference data"); continue }
            if ([version]$objects[$key].since -gt $oldest) { $problems.Add("catalog object $key is newer than SQL Server $oldest") }
            continue
        }
        if (Test-SqlNodeIs $node 'FunctionCall') {
            $name = Get-SqlFunctionName $node
            $entry = $Catalog.functions.PSObject.Properties[$name]
            if ($null -eq $entry) { $problems.Add("function $name is not in the reference data"); continue }
            if ([version]$entry.Value.since -gt $oldest) { $problems.Add("function $name is newer than SQL Server $oldest") }
            if ($null -ne $node.OverClause -and $null -ne $node.OverClause.OrderByClause) {
                # SQL Server 2008 orders the window of a ranking function only; the older grammar
                # takes ORDER BY in any OVER clause.
                $ordered = $entry.Value.PSObject.Properties['ordered_window_since']
                if ($null -eq $ordered -or [version]$ordered.Value -gt $oldest) { $problems.Add("function $name with ORDER BY in its OVER clause is newer than SQL Server $oldest") }
            }
            if ($name -ceq 'SERVERPROPERTY') {
                $argument = $node.Parameters[0]
                if (-not (Test-SqlNodeIs $argument 'StringLiteral')) { $problems.Add('SERVERPROPERTY of something other than a literal name'); continue }
                $property = $null
                foreach ($p in $Catalog.server_properties.PSObject.Properties) { if ($p.Name -ceq $argument.Value) { $property = $p.Value } }
                if ($null -eq $property) { $problems.Add("server property $($argument.Value) is not in the reference data"); continue }
                $nullBefore = ($null -ne $property.PSObject.Properties['null_before']) -and [bool]$property.null_before
                if ([version]$property.since -gt $oldest -and -not $nullBefore) { $problems.Add("server property $($argument.Value) is newer than SQL Server $oldest") }
            }
        }
    }
    foreach ($column in (Get-SqlColumnItems $nodes)) {
        if ($column.node.ColumnType -ne 'Regular') { continue }
        $resolved = Resolve-SqlColumn $column
        if (-not $resolved.qualified) {
            $catalogTables = @($resolved.tables | Where-Object { $objects.ContainsKey($_) })
            if ($catalogTables.Count -gt 0) { $problems.Add("unqualified column $($resolved.column) in a query reading the catalog") }
            continue
        }
        if (-not $objects.ContainsKey($resolved.table)) { continue }
        $columns = $objects[$resolved.table].columns
        $entry = $null
        foreach ($p in $columns.PSObject.Properties) { if ($p.Name -ceq $resolved.column) { $entry = $p } }
        if ($null -eq $entry) { $problems.Add("column $($resolved.table).$($resolved.column) is not in the reference data"); continue }
        if ([version]$entry.Value -gt $oldest) { $problems.Add("column $($resolved.table).$($resolved.column) is newer than SQL Server $oldest") }
    }
    return , $problems.ToArray()
}
