# Test helper: the privacy walk of a statement's parse tree. Deny by default: every table outside
# sys and INFORMATION_SCHEMA, and outside the tables of another database the statements may name,
# is the practice database's. The walk traces every value a query block returns to the columns it
# comes from, through derived tables, common table expressions, APPLY, VALUES lists and subqueries,
# and every condition that chooses a block's rows; a practice column leaves only inside COUNT,
# as the version log's versions, dates and states, or as the week, weekday or status class of an
# appointment in the exact forms the check uses, standing alone in a block grouped by it.
# Dot-source it after SqlTree.Helpers.ps1 and SqlDateWindow.Helpers.ps1.

# AbelDent's version log: its update versions, dates and states are no one's data and come back as
# they are, ten rows at most. Its other columns may order and choose its rows, never leave.
$script:SqlVersionLog = 'dbo.updatelog'
$script:SqlVersionLogColumns = @('updateversion', 'updatedatetime', 'updatestate')
$script:SqlVersionLogRows = 10
$script:SqlDateBounds = @{ 'dbo.apt' = 'adate'; 'dbo.tdi' = 'idate' }
$script:SqlAggregates = @('COUNT', 'COUNT_BIG', 'SUM', 'MIN', 'MAX', 'AVG', 'STDEV', 'STDEVP', 'VAR', 'VARP', 'CHECKSUM_AGG', 'GROUPING', 'GROUPING_ID')

# The forms an appointment's date and status may leave in: its week (that week's Monday), its
# weekday (0 is Monday, as day 0 of SQL Server's calendar was) and its status class (blank, a code of
# one or two ASCII letters or digits, or "other"). {c} is alias.column.
$script:SqlForms = @(
    @{ name = 'week'; column = 'adate'; text = 'DATEADD(day, DATEDIFF(day, 0, {c}) / 7 * 7, 0)' }
    @{ name = 'weekday'; column = 'adate'; text = 'DATEDIFF(day, 0, {c}) % 7' }
    @{ name = 'status class'; column = 'astatus'; text = ("CASE WHEN {s} = N'' THEN N'(blank)' WHEN {s} COLLATE Latin1_General_BIN2 LIKE N'[A-Za-z0-9]' OR {s} COLLATE Latin1_General_BIN2 LIKE N'[A-Za-z0-9][A-Za-z0-9]' THEN {s} ELSE N'other' END").Replace('{s}', "LTRIM(RTRIM(ISNULL({c}, N'')))") }
)

function New-SqlFlow {
    # Where a value comes from: the columns it is made of (value) and the columns that choose the
    # rows it comes from (rows). Each is "kind|name": practice, log (a version log column that may
    # leave), logonly (one that may only order and choose), catalog, or unknown.
    return [pscustomobject]@{
        value = [System.Collections.Generic.HashSet[string]]::new([StringComparer]::Ordinal)
        rows = [System.Collections.Generic.HashSet[string]]::new([StringComparer]::Ordinal)
    }
}

function Add-SqlFlow {
    param($Into, $From, [switch]$AsRows)
    if ($AsRows) { $Into.rows.UnionWith($From.value); $Into.rows.UnionWith($From.rows); return }
    $Into.value.UnionWith($From.value)
    $Into.rows.UnionWith($From.rows)
}

function Get-SqlColumnIndex {
    # The place of a named column among a derived source's columns: its column list when it has
    # one, else the names of its first block's select list.
    param($Query, $Columns, [string]$Name)
    $names = @()
    if ($null -ne $Columns -and $Columns.Count -gt 0) {
        $names = @($Columns | ForEach-Object { $_.Value })
    } elseif ($null -ne $Query) {
        $first = (Get-SqlQueryBlocks $Query)[0]
        $names = @($first.SelectElements | ForEach-Object {
                $element = $_
                if ((Test-SqlNodeIs $element 'SelectScalarExpression') -and $null -ne $element.ColumnName) { $element.ColumnName.Value }
                elseif ((Test-SqlNodeIs $element 'SelectScalarExpression') -and (Test-SqlNodeIs $element.Expression 'ColumnReferenceExpression') -and $null -ne $element.Expression.MultiPartIdentifier) { $element.Expression.MultiPartIdentifier.Identifiers[-1].Value }
                else { '' }
            })
    }
    for ($i = 0; $i -lt $names.Count; $i++) { if ($names[$i] -ieq $Name) { return $i } }
    return -1
}

function Get-SqlQueryFlow {
    # The flow of one output column of a query (-1: of all of them), through every block of its set
    # operation, each with the conditions choosing its rows.
    param($Walk, $Query, [int]$Index)
    $queryKey = [string]$Query.StartOffset + ':' + $Query.FragmentLength
    $key = $queryKey + ':' + $Index
    if ($Walk.flows.ContainsKey($queryKey + ':itself')) { return $Walk.flows[$queryKey + ':itself'] }
    if ($Walk.flows.ContainsKey($key)) { return $Walk.flows[$key] }
    if (-not $Walk.busy.Add($queryKey)) { [void]$Walk.recursive.Add($queryKey); $Walk.cutoffs++; return (New-SqlFlow) }
    $cutoffs = $Walk.cutoffs
    try {
        $flow = Get-SqlQueryFlowOnce $Walk $Query $Index
        if ($Walk.recursive.Contains($queryKey)) {
            # A common table expression that reads itself: each of its columns is given all that
            # any of them holds, values choosing rows too. Over that union, the visit to itself
            # that was cut short adds nothing more.
            if ($Index -ge 0) { $flow = Get-SqlQueryFlowOnce $Walk $Query -1 }
            $flow.rows.UnionWith($flow.value)
            $Walk.flows[$queryKey + ':itself'] = $flow
            return $flow
        }
    } finally {
        [void]$Walk.busy.Remove($queryKey)
    }
    # Kept for the next asker only when no visit was cut short on the way.
    if ($Walk.cutoffs -eq $cutoffs) { $Walk.flows[$key] = $flow }
    return $flow
}

function Get-SqlQueryFlowOnce {
    param($Walk, $Query, [int]$Index)
    $flow = New-SqlFlow
    foreach ($block in (Get-SqlQueryBlocks $Query)) {
        $elements = @($block.SelectElements)
        $picked = $elements
        if ($Index -ge 0) { $picked = @($elements | Select-Object -Skip $Index -First 1) }
        if ($picked.Count -eq 0) { [void]$flow.value.Add('unknown|a column its source does not have') }
        foreach ($element in $picked) {
            if (Test-SqlNodeIs $element 'SelectScalarExpression') { Add-SqlFlow $flow (Get-SqlFragmentFlow $Walk $element.Expression) }
            elseif ($Index -ge 0) { [void]$flow.value.Add('unknown|a column behind a ' + $element.GetType().Name) }
        }
        Add-SqlFlow $flow (Get-SqlBlockRowFlow $Walk $block) -AsRows
    }
    return $flow
}

function Get-SqlColumnFlow {
    # The flow of one column reference: the table column it names, or the flow of the derived
    # column behind it.
    param($Walk, $Column)
    $flow = New-SqlFlow
    $found = Find-SqlColumnSource $Walk $Column
    if (-not $found.qualifier) { [void]$flow.value.Add("unknown|an unqualified column $($found.name)"); return $flow }
    $source = $found.source
    if ($null -eq $source) { [void]$flow.value.Add("unknown|a column of no source in reach, $($found.qualifier).$($found.name)"); return $flow }
    if ((Test-SqlNodeIs $source 'NamedTableReference') -or (Test-SqlNodeIs $source 'SchemaObjectFunctionTableReference')) {
        $named = Get-SqlNamedSource $Walk $source
        if ($named.kind -ceq 'cte') {
            $query = $named.cte.QueryExpression
            $index = Get-SqlColumnIndex $query $named.cte.Columns $found.name
            if ($index -lt 0) { [void]$flow.value.Add("unknown|a column $($found.name) that $($named.key) does not name"); return $flow }
            return Get-SqlQueryFlow $Walk $query $index
        }
        $label = $named.key + '.' + $found.name
        if ($named.kind -ceq 'catalog') { [void]$flow.value.Add("catalog|$label") }
        elseif ($named.key -ceq $script:SqlVersionLog -and $script:SqlVersionLogColumns -ccontains $found.name) { [void]$flow.value.Add("log|$label") }
        elseif ($named.key -ceq $script:SqlVersionLog) { [void]$flow.value.Add("logonly|$label") }
        else { [void]$flow.value.Add("practice|$label") }
        return $flow
    }
    if (Test-SqlNodeIs $source 'QueryDerivedTable') {
        $index = Get-SqlColumnIndex $source.QueryExpression $source.Columns $found.name
        if ($index -lt 0) { [void]$flow.value.Add("unknown|a column $($found.name) that $($found.qualifier) does not name"); return $flow }
        return Get-SqlQueryFlow $Walk $source.QueryExpression $index
    }
    if (Test-SqlNodeIs $source 'InlineDerivedTable') {
        $index = Get-SqlColumnIndex $null $source.Columns $found.name
        if ($index -lt 0) { [void]$flow.value.Add("unknown|a column $($found.name) that $($found.qualifier) does not name"); return $flow }
        foreach ($row in $source.RowValues) { Add-SqlFlow $flow (Get-SqlFragmentFlow $Walk $row.ColumnValues[$index]) }
        return $flow
    }
    [void]$flow.value.Add("unknown|a column of a $($source.GetType().Name)")
    return $flow
}

function Get-SqlFragmentFlow {
    # The flow of any part of a tree, walking every node: a column reference is traced; a count
    # gives a number, whatever it counts; a date part names no column; a scalar subquery gives the
    # flow of its column; any other subquery (EXISTS, IN, a comparison with ANY or ALL, a derived
    # table) and a common table expression read in a FROM clause decide rows only.
    param($Walk, $Fragment)
    $flow = New-SqlFlow
    $pending = [System.Collections.Generic.Stack[object]]::new()
    if ($null -ne $Fragment) { $pending.Push($Fragment) }
    while ($pending.Count -gt 0) {
        $node = $pending.Pop()
        switch -CaseSensitive ($node.GetType().Name) {
            'ColumnReferenceExpression' {
                if ([string]$node.ColumnType -ceq 'Wildcard') { break }
                if ([string]$node.ColumnType -cne 'Regular' -or $null -eq $node.MultiPartIdentifier) { [void]$flow.value.Add("unknown|a $($node.ColumnType) pseudo column"); break }
                Add-SqlFlow $flow (Get-SqlColumnFlow $Walk $node)
                break
            }
            'FunctionCall' {
                $name = Get-SqlFunctionName $node
                if (@('COUNT', 'COUNT_BIG') -ccontains $name) { break }
                if (@('DATEADD', 'DATEDIFF', 'DATEPART', 'DATENAME') -ccontains $name) {
                    for ($i = $node.Parameters.Count - 1; $i -ge 1; $i--) { $pending.Push($node.Parameters[$i]) }
                    break
                }
                foreach ($child in $Walk.children[$node]) { $pending.Push($child) }
                break
            }
            { @('ExistsPredicate', 'SubqueryComparisonPredicate', 'InPredicate') -ccontains $_ -and $null -ne $node.Subquery } {
                Add-SqlFlow $flow (Get-SqlQueryFlow $Walk $node.Subquery.QueryExpression -1) -AsRows
                if ($null -ne $node.PSObject.Properties['Expression'] -and $null -ne $node.Expression) { $pending.Push($node.Expression) }
                break
            }
            'ScalarSubquery' { Add-SqlFlow $flow (Get-SqlQueryFlow $Walk $node.QueryExpression 0); break }
            { @('QuerySpecification', 'BinaryQueryExpression', 'QueryParenthesisExpression') -ccontains $_ } {
                Add-SqlFlow $flow (Get-SqlQueryFlow $Walk $node -1) -AsRows
                break
            }
            'NamedTableReference' {
                $named = Get-SqlNamedSource $Walk $node
                if ($named.kind -ceq 'cte') { Add-SqlFlow $flow (Get-SqlQueryFlow $Walk $named.cte.QueryExpression -1) -AsRows }
                break
            }
            default { foreach ($child in $Walk.children[$node]) { $pending.Push($child) } }
        }
    }
    return $flow
}

function Get-SqlBlockRowFlow {
    # What chooses, groups, orders and limits a block's rows: every part of the block but its select
    # list (FROM with every join condition and derived source, WHERE, GROUP BY, HAVING, ORDER BY,
    # TOP and whatever else a later grammar puts there).
    param($Walk, $Block)
    $key = [string]$Block.StartOffset + ':' + $Block.FragmentLength + ':rows'
    if ($Walk.flows.ContainsKey($key)) { return $Walk.flows[$key] }
    $cutoffs = $Walk.cutoffs
    $flow = New-SqlFlow
    $elements = @($Block.SelectElements)
    foreach ($part in $Walk.children[$Block]) {
        if (@($elements | Where-Object { [object]::ReferenceEquals($_, $part) }).Count -gt 0) { continue }
        Add-SqlFlow $flow (Get-SqlFragmentFlow $Walk $part) -AsRows
    }
    if ($Walk.cutoffs -eq $cutoffs) { $Walk.flows[$key] = $flow }
    return $flow
}

function Get-SqlFlowLeaves {
    # The names of one kind in a set of flow entries.
    param($Set, [string[]]$Kinds)
    $Set | Where-Object { $Kinds -ccontains $_.Split('|')[0] } | ForEach-Object { $_.Substring($_.IndexOf('|') + 1) } | Sort-Object
}

function Get-SqlAllowedForm {
    # The form an output stands in, under CAST, CONVERT and COLLATE only, on a column of dbo.apt
    # this block reads; $null when it stands in none.
    param($Walk, $Block, $Expression)
    $core = $Expression
    while ((Test-SqlNodeIs $core 'CastCall') -or (Test-SqlNodeIs $core 'ConvertCall') -or (Test-SqlNodeIs $core 'ParenthesisExpression')) {
        # A style other than a literal would carry its own value out.
        if ((Test-SqlNodeIs $core 'ConvertCall') -and $null -ne $core.Style -and -not (Test-SqlNodeIs $core.Style 'IntegerLiteral')) { return $null }
        if (Test-SqlNodeIs $core 'ParenthesisExpression') { $core = $core.Expression } else { $core = $core.Parameter }
    }
    $columns = [System.Collections.Generic.List[object]]::new()
    $pending = [System.Collections.Generic.Stack[object]]::new()
    $pending.Push($core)
    while ($pending.Count -gt 0) {
        $node = $pending.Pop()
        if ((Test-SqlNodeIs $node 'ColumnReferenceExpression') -and $null -ne $node.MultiPartIdentifier -and -not (Test-SqlDatePartArgument $Walk $node)) { $columns.Add($node) }
        foreach ($child in $Walk.children[$node]) { $pending.Push($child) }
    }
    if ($columns.Count -eq 0) { return $null }
    $ids = @($columns[0].MultiPartIdentifier.Identifiers)
    if ($ids.Count -ne 2) { return $null }
    $alias = $ids[0].Value.ToLowerInvariant()
    $sources = Get-SqlBlockSources $Walk $Block
    if (-not $sources.Contains($alias) -or -not (Test-SqlNodeIs $sources[$alias] 'NamedTableReference')) { return $null }
    $named = Get-SqlNamedSource $Walk $sources[$alias]
    if ($named.kind -cne 'practice' -or $named.key -cne 'dbo.apt') { return $null }
    $text = Get-SqlCanonicalText $core
    foreach ($form in $script:SqlForms) {
        if ($text -ceq (Get-SqlExpressionText $form.text.Replace('{c}', '[' + $alias + '].' + $form.column))) {
            return [pscustomobject]@{ name = $form.name; text = $text; column = 'dbo.apt.' + $form.column }
        }
    }
    return $null
}

function Test-SqlGroupedAlone {
    # Whether a block groups by exactly one key, with that canonical text, and nothing more.
    param($Block, [string]$Text)
    $group = $Block.GroupByClause
    if ($null -eq $group -or [string]$group.GroupByOption -cne 'None' -or $group.All) { return $false }
    $keys = @($group.GroupingSpecifications)
    return $keys.Count -eq 1 -and (Test-SqlNodeIs $keys[0] 'ExpressionGroupingSpecification') -and (Get-SqlCanonicalText $keys[0].Expression) -ceq $Text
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

function Test-SqlExistsBlock {
    # The block of an EXISTS test, whose select list gives no value.
    param($Walk, $Block)
    if (-not $Walk.parents.ContainsKey($Block)) { return $false }
    $subquery = $Walk.parents[$Block]
    return (Test-SqlNodeIs $subquery 'ScalarSubquery') -and $Walk.parents.ContainsKey($subquery) -and (Test-SqlNodeIs $Walk.parents[$subquery] 'ExistsPredicate')
}

function Get-SqlBlockSourceProblems {
    # The sources of one block: what each name stands for, the practice tables it reads, each dated
    # table's window and the version log's row limit.
    param($Walk, $Block, $Problems, $Reads)
    $sources = Get-SqlBlockSources $Walk $Block
    foreach ($alias in @($sources.Keys)) {
        $source = $sources[$alias]
        if ((Test-SqlNodeIs $source 'QueryDerivedTable') -or (Test-SqlNodeIs $source 'InlineDerivedTable')) { continue }
        if (-not ((Test-SqlNodeIs $source 'NamedTableReference') -or (Test-SqlNodeIs $source 'SchemaObjectFunctionTableReference'))) {
            $Problems.Add("a $($source.GetType().Name) source, which the walk cannot trace")
            continue
        }
        $named = Get-SqlNamedSource $Walk $source
        foreach ($problem in $named.problems) { $Problems.Add($problem) }
        if ($named.kind -cne 'practice') { continue }
        $Reads.Add($named.key)
        if ($named.key -ceq $script:SqlVersionLog -and -not (Test-SqlAggregatedBlock $Block) -and -not (Test-SqlTopAtMost $Block $script:SqlVersionLogRows)) {
            $Problems.Add("a read of $($named.key) without TOP ($script:SqlVersionLogRows) or less")
        }
        if ($script:SqlDateBounds.ContainsKey($named.key)) {
            foreach ($problem in @(Get-SqlDateWindowProblems $Walk $Block $source $alias $named.key $script:SqlDateBounds[$named.key])) { $Problems.Add($problem) }
        }
    }
}

function Get-SqlPrivacyProblems {
    # One line per way a statement could let a value of the practice database out, or read it
    # unbounded. Every block, wherever it stands, is judged: its select list gives no practice
    # value (outside COUNT, the version log's own columns and, in the outermost query, the allowed
    # forms); a block whose rows practice values choose returns no catalog or version log value and
    # compares practice values with none; no * outside COUNT(*) and EXISTS; every read of dbo.apt and
    # dbo.tdi stays within its date window.
    param([string]$Text)
    $root = Get-SqlTreeRoot $Text
    $walk = New-SqlWalk $root
    $problems = [System.Collections.Generic.List[string]]::new()
    $reads = [System.Collections.Generic.List[string]]::new()
    $outermost = @()
    foreach ($node in $walk.nodes) {
        if (Test-SqlNodeIs $node 'SelectStatement') { $outermost = Get-SqlQueryBlocks $node.QueryExpression; break }
    }
    foreach ($block in $walk.blocks) {
        Get-SqlBlockSourceProblems $walk $block $problems $reads
        $exists = Test-SqlExistsBlock $walk $block
        $outer = @($outermost | Where-Object { [object]::ReferenceEquals($_, $block) }).Count -gt 0
        $returned = New-SqlFlow
        foreach ($element in $block.SelectElements) {
            if (Test-SqlNodeIs $element 'SelectStarExpression') {
                if (-not $exists) { $problems.Add('a * in a select list: name the columns') }
                continue
            }
            if (-not (Test-SqlNodeIs $element 'SelectScalarExpression')) { $problems.Add("a $($element.GetType().Name) in a select list"); continue }
            if ($outer) {
                $form = Get-SqlAllowedForm $walk $block $element.Expression
                if ($null -ne $form -and (Test-SqlGroupedAlone $block $form.text)) { continue }
                if ($null -ne $form) { $problems.Add("a per-row value of the column $($form.column) reaches the output"); continue }
            }
            $flow = Get-SqlFragmentFlow $walk $element.Expression
            if ($exists) { continue }
            foreach ($column in (Get-SqlFlowLeaves $flow.value @('practice', 'logonly'))) { $problems.Add("the column $column reaches the output") }
            Add-SqlFlow $returned $flow
        }
        $rows = Get-SqlBlockRowFlow $walk $block
        foreach ($what in (Get-SqlFlowLeaves $rows.rows @('unknown'))) { $problems.Add("$what, which the walk cannot trace") }
        foreach ($what in (Get-SqlFlowLeaves $returned.value @('unknown'))) { $problems.Add("$what, which the walk cannot trace") }
        # Rows chosen by practice values may bring back counts and literals only: a catalog or
        # version log value beside them, or compared with them, would carry the practice values out.
        $choosing = @(Get-SqlFlowLeaves $rows.rows @('practice'))
        $beside = @(Get-SqlFlowLeaves $rows.rows @('catalog', 'log')) + @(Get-SqlFlowLeaves $returned.value @('catalog', 'log')) + @(Get-SqlFlowLeaves $returned.rows @('catalog', 'log'))
        if ($choosing.Count -gt 0 -and $beside.Count -gt 0) {
            $problems.Add("rows chosen by the column $($choosing[0]) return or compare $(@($beside | Sort-Object -Unique)[0])")
        }
    }
    return [pscustomobject]@{ problems = @($problems | Select-Object -Unique); reads = @($reads | Sort-Object -Unique) }
}
