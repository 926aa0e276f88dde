# Test helper: how wide a read of a dated practice table is. The read is bounded only by plain
# comparisons of alias.column with a date the walk can measure, joined by AND at the top of the
# block's WHERE clause or of the ON clause of a join that cannot keep the table's unmatched rows.
# A date is measured in days from today's midnight on SQL Server's clock: GETDATE() (0 to 1), today
# (DATEADD(day, DATEDIFF(day, 0, GETDATE()), 0), 0) and this week's Monday (DATEADD(day,
# DATEDIFF(day, 0, GETDATE()) / 7 * 7, 0), 6 days back at most), moved by DATEADD of whole days or
# weeks. Dot-source it after SqlTree.Helpers.ps1.

# At most 84 days wide, from 12 weeks before this week's Monday (90 days back at most) to 14 days
# ahead.
$script:SqlDateWindow = @{ widest = 84; earliest = -90; latest = 14 }
$script:SqlDateAnchors = @(
    @{ text = 'GETDATE()'; low = 0; high = 1 }
    @{ text = 'DATEADD(day, DATEDIFF(day, 0, GETDATE()), 0)'; low = 0; high = 0 }
    @{ text = 'DATEADD(day, DATEDIFF(day, 0, GETDATE()) / 7 * 7, 0)'; low = -6; high = 0 }
)

function Get-SqlDateAnchor {
    # The anchor a date expression is, or $null.
    param($Node)
    $text = Get-SqlCanonicalText $Node
    foreach ($anchor in $script:SqlDateAnchors) {
        if ($null -eq $anchor['canonical']) { $anchor['canonical'] = Get-SqlExpressionText $anchor.text }
        if ($text -ceq $anchor['canonical']) { return $anchor }
    }
    return $null
}

function Get-SqlConjuncts {
    # The terms of a search condition joined by AND at its top, through parentheses.
    param($Condition)
    $terms = [System.Collections.Generic.List[object]]::new()
    $pending = [System.Collections.Generic.Stack[object]]::new()
    if ($null -ne $Condition) { $pending.Push($Condition) }
    while ($pending.Count -gt 0) {
        $node = $pending.Pop()
        if ((Test-SqlNodeIs $node 'BooleanBinaryExpression') -and [string]$node.BinaryExpressionType -ceq 'And') {
            $pending.Push($node.SecondExpression); $pending.Push($node.FirstExpression); continue
        }
        if (Test-SqlNodeIs $node 'BooleanParenthesisExpression') { $pending.Push($node.Expression); continue }
        $terms.Add($node)
    }
    return , $terms.ToArray()
}

function Get-SqlIntegerValue {
    # A whole-number literal, negative or not; $null for anything else.
    param($Node)
    while (Test-SqlNodeIs $Node 'ParenthesisExpression') { $Node = $Node.Expression }
    $sign = 1
    if ((Test-SqlNodeIs $Node 'UnaryExpression') -and [string]$Node.UnaryExpressionType -ceq 'Negative') { $sign = -1; $Node = $Node.Expression }
    if (-not (Test-SqlNodeIs $Node 'IntegerLiteral')) { return $null }
    return $sign * [int64]$Node.Value
}

function Measure-SqlDate {
    # A date as an anchor and a shift in days, or $null when the walk cannot measure it.
    param($Node)
    while (Test-SqlNodeIs $Node 'ParenthesisExpression') { $Node = $Node.Expression }
    $anchor = Get-SqlDateAnchor $Node
    if ($null -ne $anchor) { return [pscustomobject]@{ anchor = $anchor; shift = 0 } }
    if ((Get-SqlFunctionName $Node) -cne 'DATEADD' -or $Node.Parameters.Count -ne 3) { return $null }
    $unit = @{ day = 1; week = 7 }[(Get-SqlCanonicalText $Node.Parameters[0])]
    $count = Get-SqlIntegerValue $Node.Parameters[1]
    if ($null -eq $unit -or $null -eq $count) { return $null }
    $inner = Measure-SqlDate $Node.Parameters[2]
    if ($null -eq $inner) { return $null }
    return [pscustomobject]@{ anchor = $inner.anchor; shift = $inner.shift + $unit * $count }
}

function Get-SqlBoundingConditions {
    # The conditions that bound the rows a block reads of one source: its WHERE clause, and the ON
    # clause of every join above the source that drops the source's unmatched rows (an inner join,
    # or the outer join's other side).
    param($Walk, $Block, $Source)
    $conditions = [System.Collections.Generic.List[object]]::new()
    if ($null -ne $Block.WhereClause) { $conditions.Add($Block.WhereClause.SearchCondition) }
    $child = $Source
    while ($Walk.parents.ContainsKey($child)) {
        $node = $Walk.parents[$child]
        if ([object]::ReferenceEquals($node, $Block)) { break }
        if ((Test-SqlNodeIs $node 'QualifiedJoin') -and $null -ne $node.SearchCondition) {
            $kind = [string]$node.QualifiedJoinType
            $first = [object]::ReferenceEquals($node.FirstTableReference, $child)
            $second = [object]::ReferenceEquals($node.SecondTableReference, $child)
            if ($kind -ceq 'Inner' -or ($kind -ceq 'LeftOuter' -and $second) -or ($kind -ceq 'RightOuter' -and $first)) { $conditions.Add($node.SearchCondition) }
        }
        $child = $node
    }
    return , $conditions.ToArray()
}

function Get-SqlDateWindowProblems {
    # Empty when the block's read of the source is bounded on the column, below and above, within the
    # window; otherwise the one problem it has.
    param($Walk, $Block, $Source, [string]$Alias, [string]$Table, [string]$Column)
    $lower = [System.Collections.Generic.List[object]]::new()
    $upper = [System.Collections.Generic.List[object]]::new()
    foreach ($condition in (Get-SqlBoundingConditions $Walk $Block $Source)) {
        foreach ($term in (Get-SqlConjuncts $condition)) {
            if (-not (Test-SqlNodeIs $term 'BooleanComparisonExpression')) { continue }
            $type = [string]$term.ComparisonType
            foreach ($side in @(@{ column = $term.FirstExpression; other = $term.SecondExpression; flip = $false }, @{ column = $term.SecondExpression; other = $term.FirstExpression; flip = $true })) {
                if (-not (Test-SqlNodeIs $side.column 'ColumnReferenceExpression') -or [string]$side.column.ColumnType -cne 'Regular') { continue }
                $ids = @($side.column.MultiPartIdentifier.Identifiers)
                if ($ids.Count -ne 2 -or $ids[0].Value -ine $Alias -or $ids[1].Value -ine $Column) { continue }
                $date = Measure-SqlDate $side.other
                if ($null -eq $date) { continue }
                $isLower = @('GreaterThan', 'GreaterThanOrEqualTo') -ccontains $type
                $isUpper = @('LessThan', 'LessThanOrEqualTo') -ccontains $type
                if ($side.flip) { $swap = $isLower; $isLower = $isUpper; $isUpper = $swap }
                if ($isLower) { $lower.Add($date) }
                if ($isUpper) { $upper.Add($date) }
            }
        }
    }
    if ($lower.Count -eq 0 -or $upper.Count -eq 0) { return @("a read of $Table without both bounds on $Column") }
    foreach ($low in $lower) {
        foreach ($high in $upper) {
            # Two bounds on one anchor are exactly their shifts apart; on two anchors, as far apart
            # as the anchors can be.
            $earliest = $low.anchor.low + $low.shift
            $latest = $high.anchor.high + $high.shift
            $width = $latest - $earliest
            if ([object]::ReferenceEquals($low.anchor, $high.anchor)) { $width = $high.shift - $low.shift }
            if ($width -le $script:SqlDateWindow.widest -and $earliest -ge $script:SqlDateWindow.earliest -and $latest -le $script:SqlDateWindow.latest) { return @() }
        }
    }
    return @("a read of $Table over more than $($script:SqlDateWindow.widest) days of $Column, or outside 12 weeks back to $($script:SqlDateWindow.latest) days ahead")
}
