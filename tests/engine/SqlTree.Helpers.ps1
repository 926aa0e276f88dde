# Test helper: walks a statement's T-SQL parse tree (Microsoft's ScriptDom) for proofs that no SQL
# Server here can give: the tree itself, the sources a query block reads and what each name stands
# for, and the grammar and catalog walks (the statement parses with the oldest SQL Server's grammar,
# and every catalog view, column, function, type, collation and SERVERPROPERTY name is one the
# reference pages list for that version). The privacy walk is in SqlPrivacy.Helpers.ps1.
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
    $problems = [System.Collections.Generic.List[string]]::new()
    foreach ($e in @($errors)) {
        $problems.Add("does not parse as $($Catalog.oldest.name) ($grammar) at line $($e.Line), column $($e.Column): $($e.Message)")
    }
    return , $problems.ToArray()
}

function Get-SqlTreeNodes {
    # Every node with the chain of its ancestors, nearest last.
    param($Root)
    $list = [System.Collections.Generic.List[object]]::new()
    $pending = [System.Collections.Generic.Stack[object]]::new()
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

$script:SqlNodeTypes = @{}

function Test-SqlNodeIs {
    param($Node, [string]$TypeName)
    if ($null -eq $Node) { return $false }
    $type = $script:SqlNodeTypes[$TypeName]
    if ($null -eq $type) {
        $type = "$script:SqlNs.$TypeName" -as [type]
        if ($null -eq $type) { throw "No ScriptDom node type $TypeName" }
        $script:SqlNodeTypes[$TypeName] = $type
    }
    return $type.IsInstanceOfType($Node)
}

function Get-SqlFragmentText {
    param($Fragment)
    $tokens = $Fragment.ScriptTokenStream
    $text = [System.Text.StringBuilder]::new()
    for ($i = $Fragment.FirstTokenIndex; $i -le $Fragment.LastTokenIndex; $i++) { [void]$text.Append($tokens[$i].Text) }
    return $text.ToString()
}

function Get-SqlCanonicalText {
    # The fragment's tokens one space apart, without spaces and comments of their own, names and
    # keywords in lower case and brackets taken off names; string literals stay as written. Two
    # fragments with the same canonical text are the same expression.
    param($Fragment)
    $tokens = $Fragment.ScriptTokenStream
    $text = [System.Text.StringBuilder]::new()
    for ($i = $Fragment.FirstTokenIndex; $i -le $Fragment.LastTokenIndex; $i++) {
        $token = $tokens[$i]
        $kind = [string]$token.TokenType
        if (@('WhiteSpace', 'SingleLineComment', 'MultilineComment') -ccontains $kind) { continue }
        if (@('AsciiStringLiteral', 'UnicodeStringLiteral') -ccontains $kind) { [void]$text.Append($token.Text).Append(' '); continue }
        $word = $token.Text
        if ($kind -ceq 'QuotedIdentifier') { $word = $word.Substring(1, $word.Length - 2) }
        [void]$text.Append($word.ToLowerInvariant()).Append(' ')
    }
    return $text.ToString().TrimEnd()
}

$script:SqlExpressionTexts = @{}

function Get-SqlExpressionText {
    # The canonical text of an expression written as SQL text, parsed once.
    param([string]$Text)
    if (-not $script:SqlExpressionTexts.ContainsKey($Text)) {
        $root = Get-SqlTreeRoot ('SELECT ' + $Text + ';')
        $script:SqlExpressionTexts[$Text] = Get-SqlCanonicalText $root.Batches[0].Statements[0].QueryExpression.SelectElements[0].Expression
    }
    return $script:SqlExpressionTexts[$Text]
}

function Get-SqlFunctionName {
    # The name of a built-in function call in upper case; empty for anything else, and for a call
    # through a schema or an object ("dbo.ISNULL(...)"), which is a user function or a method.
    param($Node)
    if (-not (Test-SqlNodeIs $Node 'FunctionCall') -or $null -ne $Node.CallTarget) { return '' }
    return $Node.FunctionName.Value.ToUpperInvariant()
}

function New-SqlWalk {
    # One statement's tree read once: each node's parent and children, its query blocks and its
    # common table expressions by name (lower case).
    param($Root)
    $walk = [pscustomobject]@{
        parents = [System.Collections.Generic.Dictionary[object,object]]::new()
        blocks = [System.Collections.Generic.List[object]]::new()
        ctes = @{}
        sources = [System.Collections.Generic.Dictionary[object,object]]::new()
        busy = [System.Collections.Generic.HashSet[string]]::new()
        cutoffs = 0
        recursive = [System.Collections.Generic.HashSet[string]]::new()
        flows = @{}
        named = [System.Collections.Generic.Dictionary[object,object]]::new()
        children = [System.Collections.Generic.Dictionary[object,object]]::new()
        nodes = $null
    }
    $nodes = [System.Collections.Generic.List[object]]::new()
    $pending = [System.Collections.Generic.Stack[object]]::new()
    $pending.Push($Root)
    $block = [Microsoft.SqlServer.TransactSql.ScriptDom.QuerySpecification]
    $cte = [Microsoft.SqlServer.TransactSql.ScriptDom.CommonTableExpression]
    while ($pending.Count -gt 0) {
        $node = $pending.Pop()
        $nodes.Add($node)
        $children = [System.Collections.Generic.List[object]]::new()
        foreach ($child in @(Get-SqlFragmentChildren $node)) {
            $children.Add($child)
            $walk.parents[$child] = $node
            $pending.Push($child)
        }
        $walk.children[$node] = $children
        if ($block.IsInstanceOfType($node)) { $walk.blocks.Add($node) }
        if ($cte.IsInstanceOfType($node)) { $walk.ctes[$node.ExpressionName.Value.ToLowerInvariant()] = $node }
    }
    $walk.nodes = $nodes.ToArray()
    return $walk
}

function Get-SqlQueryBlocks {
    # The SELECT blocks a query expression joins with UNION, EXCEPT or INTERSECT.
    param($Query)
    $list = [System.Collections.Generic.List[object]]::new()
    $pending = [System.Collections.Generic.Stack[object]]::new()
    $pending.Push($Query)
    while ($pending.Count -gt 0) {
        $node = $pending.Pop()
        if (Test-SqlNodeIs $node 'BinaryQueryExpression') { $pending.Push($node.SecondQueryExpression); $pending.Push($node.FirstQueryExpression); continue }
        if (Test-SqlNodeIs $node 'QueryParenthesisExpression') { $pending.Push($node.QueryExpression); continue }
        $list.Add($node)
    }
    return , $list.ToArray()
}

function Get-SqlBlockSources {
    # A block's own FROM sources by alias (lower case), not those of queries nested inside them: a
    # named table or function under its alias or its name, any other source under its alias, or
    # "(unnamed n)" when it has none, so no source goes unseen.
    param($Walk, $Block)
    if ($Walk.sources.ContainsKey($Block)) { return $Walk.sources[$Block] }
    $map = [ordered]@{}
    if ($null -ne $Block.FromClause) {
        $pending = [System.Collections.Generic.Stack[object]]::new()
        foreach ($reference in $Block.FromClause.TableReferences) { $pending.Push($reference) }
        $unnamed = 0
        while ($pending.Count -gt 0) {
            $node = $pending.Pop()
            if (Test-SqlNodeIs $node 'JoinTableReference') { $pending.Push($node.SecondTableReference); $pending.Push($node.FirstTableReference); continue }
            if (Test-SqlNodeIs $node 'JoinParenthesisTableReference') { $pending.Push($node.Join); continue }
            $alias = $null
            if ($null -ne $node.PSObject.Properties['Alias'] -and $null -ne $node.Alias) { $alias = $node.Alias.Value }
            elseif ((Test-SqlNodeIs $node 'NamedTableReference') -or (Test-SqlNodeIs $node 'SchemaObjectFunctionTableReference')) { $alias = $node.SchemaObject.BaseIdentifier.Value }
            if ($null -eq $alias) { $unnamed++; $alias = '(unnamed ' + $unnamed + ')' }
            $map[$alias.ToLowerInvariant()] = $node
        }
    }
    $Walk.sources[$Block] = $map
    return $map
}

# The only tables of another database that the statements may name: msdb's backup history.
$script:SqlElsewhereTables = @('msdb.dbo.backupset')

function Get-SqlNamedSource {
    # What a named source stands for, judged by its schema and object whatever database, server or
    # synonym stands in front: a common table expression, a catalog view or function (schema sys or
    # INFORMATION_SCHEMA), one of the tables of another database the statements may name, or else
    # a table of the practice database ("schema.name", dbo when the name has no schema): deny by
    # default. A linked server, another database's table and a table function outside sys each
    # come with the problem they are.
    param($Walk, $Reference)
    if ($Walk.named.ContainsKey($Reference)) { return $Walk.named[$Reference] }
    $result = Get-SqlNamedSourceOnce $Walk $Reference
    $Walk.named[$Reference] = $result
    return $result
}

function Get-SqlNamedSourceOnce {
    param($Walk, $Reference)
    $name = $Reference.SchemaObject
    $parts = @{}
    foreach ($field in @('ServerIdentifier', 'DatabaseIdentifier', 'SchemaIdentifier', 'BaseIdentifier')) {
        $parts[$field] = ''
        if ($null -ne $name.$field) { $parts[$field] = $name.$field.Value.ToLowerInvariant() }
    }
    $written = (@($parts.ServerIdentifier, $parts.DatabaseIdentifier, $parts.SchemaIdentifier, $parts.BaseIdentifier) | Where-Object { $_ }) -join '.'
    $function = Test-SqlNodeIs $Reference 'SchemaObjectFunctionTableReference'
    $result = [pscustomobject]@{ kind = 'practice'; key = ''; cte = $null; written = $written; problems = [System.Collections.Generic.List[string]]::new() }
    if (-not $function -and $written -ceq $parts.BaseIdentifier -and $Walk.ctes.ContainsKey($written)) {
        $result.kind = 'cte'; $result.key = $written; $result.cte = $Walk.ctes[$written]
        return $result
    }
    $schema = $parts.SchemaIdentifier
    if (-not $schema) { $schema = 'dbo' }
    $result.key = $schema + '.' + $parts.BaseIdentifier
    if ($parts.ServerIdentifier) { $result.problems.Add("a linked server's object $written") }
    if (@('sys', 'information_schema') -ccontains $schema) {
        $result.kind = 'catalog'
        return $result
    }
    if ($parts.DatabaseIdentifier) {
        $full = $parts.DatabaseIdentifier + '.' + $schema + '.' + $parts.BaseIdentifier
        if ($script:SqlElsewhereTables -ccontains $full -and -not $parts.ServerIdentifier) {
            $result.kind = 'catalog'; $result.key = $full
            return $result
        }
        $result.problems.Add("another database's table $written")
    }
    if ($function) { $result.problems.Add("a table function outside sys, $written, whose reads the statement does not show") }
    return $result
}

function Find-SqlColumnSource {
    # The source a column reference reads: its qualifier looked up among the FROM sources of the
    # nearest enclosing block, then outward.
    param($Walk, $Column)
    $ids = @($Column.MultiPartIdentifier.Identifiers)
    $found = [pscustomobject]@{ name = $ids[-1].Value.ToLowerInvariant(); qualifier = ''; source = $null; block = $null; nearest = $null }
    if ($ids.Count -ge 2) { $found.qualifier = $ids[-2].Value.ToLowerInvariant() }
    $node = $Column
    $block = [Microsoft.SqlServer.TransactSql.ScriptDom.QuerySpecification]
    while ($Walk.parents.ContainsKey($node)) {
        $node = $Walk.parents[$node]
        if (-not $block.IsInstanceOfType($node)) { continue }
        if ($null -eq $found.nearest) { $found.nearest = $node }
        if (-not $found.qualifier) { break }
        $sources = Get-SqlBlockSources $Walk $node
        if ($sources.Contains($found.qualifier)) {
            $found.source = $sources[$found.qualifier]
            $found.block = $node
            break
        }
    }
    return $found
}

function Test-SqlDatePartArgument {
    # DATEADD(day, ...) and its kin: the parser reads the date part as a column name.
    param($Walk, $Column)
    if (-not $Walk.parents.ContainsKey($Column)) { return $false }
    $parent = $Walk.parents[$Column]
    return (@('DATEADD', 'DATEDIFF', 'DATEPART', 'DATENAME') -ccontains (Get-SqlFunctionName $parent)) -and [object]::ReferenceEquals($parent.Parameters[0], $Column)
}

function Get-SqlColumnReferences {
    # The column references of a walk that name a column: without date parts, the star of
    # COUNT(*) and the $IDENTITY kind of pseudo column, which has no name.
    param($Walk)
    $list = [System.Collections.Generic.List[object]]::new()
    foreach ($node in $Walk.nodes) {
        if ($node -is [Microsoft.SqlServer.TransactSql.ScriptDom.ColumnReferenceExpression] -and $null -ne $node.MultiPartIdentifier -and
            [string]$node.ColumnType -ceq 'Regular' -and -not (Test-SqlDatePartArgument $Walk $node)) { $list.Add($node) }
    }
    return , $list.ToArray()
}

function Test-SqlCatalogSince {
    # Whether the reference data lists a name (case-insensitively) as present in the oldest version.
    param($Section, [string]$Name, [string]$What, $Catalog, $Problems)
    $entry = $null
    foreach ($p in $Section.PSObject.Properties) { if ($p.Name -ieq $Name) { $entry = $p.Value } }
    if ($null -eq $entry) { $Problems.Add("$What $Name is not in the reference data"); return }
    if ([version]$entry.since -gt [version]$Catalog.oldest.version) { $Problems.Add("$What $Name is newer than SQL Server $($Catalog.oldest.version)") }
}

function Get-SqlCatalogProblems {
    # One line per error of the oldest SQL Server's grammar; then, on that grammar's parse tree, one
    # line per catalog object, column, function, type, collation or server property the reference
    # data does not list, or lists as newer than the oldest SQL Server the check reads. Names are
    # judged by schema and object whatever stands in front; a function called through a schema is a
    # user function and is refused. The older grammar reads a later built-in such as TRY_CONVERT as
    # an ordinary function call, so its name is judged here.
    param([string]$Text, $Catalog)
    $grammarProblems = Get-SqlGrammarProblems $Text $Catalog
    if ($grammarProblems.Count -gt 0) { return , $grammarProblems }
    $oldest = [version]$Catalog.oldest.version
    $objects = @{}
    foreach ($p in $Catalog.objects.PSObject.Properties) { $objects[$p.Name.ToLowerInvariant()] = $p.Value }
    $problems = [System.Collections.Generic.List[string]]::new()
    $walk = New-SqlWalk (Get-SqlTreeRoot $Text (Get-SqlOldestGrammar $Catalog))
    $collated = @{}
    foreach ($node in $walk.nodes) {
        $type = $node.GetType()
        if (-not $collated.ContainsKey($type)) { $collated[$type] = $null -ne $type.GetProperty('Collation') }
        if ($node -is [Microsoft.SqlServer.TransactSql.ScriptDom.NamedTableReference] -or $node -is [Microsoft.SqlServer.TransactSql.ScriptDom.SchemaObjectFunctionTableReference]) {
            if ($node -is [Microsoft.SqlServer.TransactSql.ScriptDom.SchemaObjectFunctionTableReference] -and $null -eq $node.SchemaObject.SchemaIdentifier) {
                # A built-in table function such as STRING_SPLIT: judged as a function.
                Test-SqlCatalogSince $Catalog.functions $node.SchemaObject.BaseIdentifier.Value.ToUpperInvariant() 'function' $Catalog $problems
                continue
            }
            $source = Get-SqlNamedSource $walk $node
            foreach ($problem in $source.problems) { $problems.Add($problem) }
            if ($source.kind -cne 'catalog') { continue }
            if (-not $objects.ContainsKey($source.key)) { $problems.Add("catalog object $($source.key) is not in the reference data"); continue }
            if ([version]$objects[$source.key].since -gt $oldest) { $problems.Add("catalog object $($source.key) is newer than SQL Server $oldest") }
            continue
        }
        if ($node -is [Microsoft.SqlServer.TransactSql.ScriptDom.FunctionCall] -and $null -ne $node.CallTarget) {
            $problems.Add("a user function or method $(Get-SqlFragmentText $node.CallTarget).$($node.FunctionName.Value)")
            continue
        }
        if ($node -is [Microsoft.SqlServer.TransactSql.ScriptDom.FunctionCall]) {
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
            continue
        }
        if ($node -is [Microsoft.SqlServer.TransactSql.ScriptDom.DataTypeReference]) {
            # CAST, CONVERT and their kin: a type of another schema is a user type.
            if ($null -ne $node.Name.SchemaIdentifier) { $problems.Add("a user type $(Get-SqlFragmentText $node.Name)"); continue }
            Test-SqlCatalogSince $Catalog.types $node.Name.BaseIdentifier.Value 'type' $Catalog $problems
            continue
        }
        if ($collated[$type] -and $node.Collation -is [Microsoft.SqlServer.TransactSql.ScriptDom.Identifier]) {
            Test-SqlCatalogSince $Catalog.collations $node.Collation.Value 'collation' $Catalog $problems
        }
    }
    foreach ($column in (Get-SqlColumnReferences $walk)) {
        $found = Find-SqlColumnSource $walk $column
        if (-not $found.qualifier) {
            if ($null -eq $found.nearest) { continue }
            $catalogSources = @((Get-SqlBlockSources $walk $found.nearest).Values | Where-Object {
                    ((Test-SqlNodeIs $_ 'NamedTableReference') -or (Test-SqlNodeIs $_ 'SchemaObjectFunctionTableReference')) -and (Get-SqlNamedSource $walk $_).kind -ceq 'catalog' })
            if ($catalogSources.Count -gt 0) { $problems.Add("unqualified column $($found.name) in a query reading the catalog") }
            continue
        }
        if ($null -eq $found.source -or -not ((Test-SqlNodeIs $found.source 'NamedTableReference') -or (Test-SqlNodeIs $found.source 'SchemaObjectFunctionTableReference'))) { continue }
        $source = Get-SqlNamedSource $walk $found.source
        if ($source.kind -cne 'catalog' -or -not $objects.ContainsKey($source.key)) { continue }
        $entry = $null
        foreach ($p in $objects[$source.key].columns.PSObject.Properties) { if ($p.Name -ceq $column.MultiPartIdentifier.Identifiers[-1].Value) { $entry = $p } }
        $label = "$($source.key).$($column.MultiPartIdentifier.Identifiers[-1].Value)"
        if ($null -eq $entry) { $problems.Add("column $label is not in the reference data"); continue }
        if ([version]$entry.Value -gt $oldest) { $problems.Add("column $label is newer than SQL Server $oldest") }
    }
    return , $problems.ToArray()
}
