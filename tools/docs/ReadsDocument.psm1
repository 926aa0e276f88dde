# Finds what the check reads in its own source, through PowerShell's parser: every call of a boundary
# function with the arguments it passes, the registry keys Setup's module opens and the values it
# takes from them. An argument the code builds from constants is shown as built; a part that comes
# from what the server answers is shown as {its name in the code}.

Set-StrictMode -Version 2.0

# The boundary functions by family: which argument names the thing read.
$script:BoundaryCalls = [ordered]@{
    'Get-CheckRegistryKey'   = @{ family = 'registry'; args = @('Hive', 'Path') }
    'Get-CheckRegistryValue' = @{ family = 'registry'; args = @('Hive', 'Path', 'Name') }
    'Get-FreshRegistryKey'   = @{ family = 'registry'; args = @('Path') }
    'Get-CheckCimInstances'  = @{ family = 'cim'; args = @('Namespace', 'ClassName', 'Property', 'Filter') }
    'Get-CheckEvents'        = @{ family = 'events'; args = @('LogName', 'ProviderName', 'Id', 'MaxEvents') }
    'Get-CheckService'       = @{ family = 'services'; args = @('Name') }
    'Get-RepairServiceState' = @{ family = 'services'; args = @('Name') }
    'Test-FreshScheduledTask' = @{ family = 'tasks'; args = @('Name') }
    'Test-CheckFile'         = @{ family = 'files'; args = @('Path') }
    'Read-CheckFileText'     = @{ family = 'files'; args = @('Path') }
    'Get-CheckFileVersion'   = @{ family = 'files'; args = @('Path') }
    'Get-CheckFreeBytes'     = @{ family = 'files'; args = @('Root') }
    'Get-FreshPathAttributes' = @{ family = 'files'; args = @('Path') }
    'Read-FreshFileText'     = @{ family = 'files'; args = @('Path') }
    'Get-CheckHostAddresses' = @{ family = 'network'; args = @('Name') }
    'Send-CheckHeadRequest'  = @{ family = 'network'; args = @('Uri') }
    'Invoke-FreshProbeQuery' = @{ family = 'sql'; args = @('Database', 'Statement') }
}

$script:KnownFolders = @{
    'Get-CheckProgramFilesFolder' = '%ProgramFiles%'; 'Get-FreshProgramFilesFolder' = '%ProgramFiles%'
    'Get-CheckProgramDataFolder' = '%ProgramData%'; 'Get-FreshProgramDataFolder' = '%ProgramData%'
    'Get-CheckDesktopFolder' = '%Desktop%'
}

$script:Index = $null

function New-ReadsIndex {
    # Every function of the sources by name, and every call of each.
    param([string[]]$Files)
    $functions = @{}
    $calls = @{}
    $scriptSources = @{}
    foreach ($file in $Files) {
        $tokens = $null; $errors = $null
        $ast = [System.Management.Automation.Language.Parser]::ParseFile($file, [ref]$tokens, [ref]$errors)
        if ($errors.Count -gt 0) { throw "Cannot parse ${file}: $($errors[0].Message)" }
        foreach ($function in $ast.FindAll({ param($a) $a -is [System.Management.Automation.Language.FunctionDefinitionAst] }, $true)) {
            $functions[$function.Name] = $function
        }
        foreach ($command in $ast.FindAll({ param($a) $a -is [System.Management.Automation.Language.CommandAst] }, $true)) {
            $name = $command.GetCommandName()
            if ($null -eq $name) { continue }
            if (-not $calls.ContainsKey($name)) { $calls[$name] = New-Object System.Collections.Generic.List[object] }
            $calls[$name].Add($command)
        }
    }
    $script:Index = @{ functions = $functions; calls = $calls; contexts = @{} }
}

function Get-ReadsEnclosingFunction {
    param($Ast)
    for ($node = $Ast.Parent; $null -ne $node; $node = $node.Parent) {
        if ($node -is [System.Management.Automation.Language.FunctionDefinitionAst]) { return $node }
    }
    return $null
}

function Get-ReadsContext {
    # What a function's variables may hold: each assignment's and each foreach's source expression.
    param($Function)
    if ($null -eq $Function) { return @{ function = $null; sources = @{} } }
    if ($script:Index.contexts.ContainsKey($Function)) { return $script:Index.contexts[$Function] }
    $sources = @{}
    $context = @{ function = $Function; sources = $sources }
    $script:Index.contexts[$Function] = $context
    foreach ($node in $Function.FindAll({ $true }, $true)) {
        $name = $null; $value = $null; $kind = 'value'
        if ($node -is [System.Management.Automation.Language.AssignmentStatementAst] -and
            $node.Left -is [System.Management.Automation.Language.VariableExpressionAst] -and
            $node.Operator -eq [System.Management.Automation.Language.TokenKind]::Equals) {
            $name = $node.Left.VariablePath.UserPath; $value = $node.Right
        } elseif ($node -is [System.Management.Automation.Language.ForEachStatementAst]) {
            $name = $node.Variable.VariablePath.UserPath; $value = $node.Condition; $kind = 'each'
        }
        if ($null -eq $name) { continue }
        if (-not $sources.ContainsKey($name)) { $sources[$name] = New-Object System.Collections.Generic.List[object] }
        $sources[$name].Add(@{ ast = $value; kind = $kind; context = $context })
    }
    return $context
}

function Get-ReadsPlaceholder {
    param([string]$Text)
    $Text = ($Text -creplace '\s+', ' ').Trim()
    if ($Text.Length -gt 48) { $Text = $Text.Substring(0, 45) + '...' }
    return '{' + $Text + '}'
}

function Get-ReadsParameterSources {
    # What a parameter of a function may hold: the argument each caller in the sources passes.
    param($Function, [string]$Name)
    $found = New-Object System.Collections.Generic.List[object]
    if ($null -eq $Function -or $null -eq $Function.Body.ParamBlock -and $null -eq $Function.Parameters) { return , $found }
    $parameters = @()
    if ($null -ne $Function.Parameters) { $parameters = @($Function.Parameters) }
    if ($null -ne $Function.Body.ParamBlock) { $parameters += @($Function.Body.ParamBlock.Parameters) }
    $order = @($parameters | ForEach-Object { $_.Name.VariablePath.UserPath })
    if (-not ($order -icontains $Name)) { return , $found }
    if (-not $script:Index.calls.ContainsKey($Function.Name)) { return , $found }
    foreach ($call in $script:Index.calls[$Function.Name]) {
        $arguments = Get-ReadsCallArguments $call $order
        foreach ($key in $arguments.Keys) {
            if ($key -ieq $Name) {
                $found.Add(@{ ast = $arguments[$key]; kind = 'value'; context = (Get-ReadsContext (Get-ReadsEnclosingFunction $call)) })
            }
        }
    }
    return , $found
}

function Get-ReadsOutputs {
    # The expressions a function of the sources hands back: its top-level output and its returns.
    param($Function)
    $outputs = New-Object System.Collections.Generic.List[object]
    foreach ($statement in $Function.Body.EndBlock.Statements) {
        if ($statement -is [System.Management.Automation.Language.PipelineAst] -and
            $statement.PipelineElements[0] -is [System.Management.Automation.Language.CommandExpressionAst]) {
            $outputs.Add($statement)
        }
    }
    foreach ($return in $Function.Body.FindAll({ param($a) $a -is [System.Management.Automation.Language.ReturnStatementAst] }, $true)) {
        if ($null -ne $return.Pipeline -and (Get-ReadsEnclosingFunction $return) -eq $Function) { $outputs.Add($return.Pipeline) }
    }
    return , $outputs
}

function Get-ReadsMember {
    # A member of a record the sources build as a literal, such as [pscustomobject]@{ key = ... }.
    param($Ast, $Context, [string]$Member, [int]$Depth)
    $asts = New-Object System.Collections.Generic.List[object]
    $node = $Ast
    while ($node -is [System.Management.Automation.Language.ConvertExpressionAst]) { $node = $node.Child }
    if ($node -is [System.Management.Automation.Language.PipelineAst] -and $node.PipelineElements.Count -eq 1) {
        $element = $node.PipelineElements[0]
        if ($element -is [System.Management.Automation.Language.CommandExpressionAst]) { return Get-ReadsMember $element.Expression $Context $Member ($Depth + 1) }
        if ($element -is [System.Management.Automation.Language.CommandAst]) {
            $name = $element.GetCommandName()
            if ($null -ne $name -and $script:Index.functions.ContainsKey($name) -and $Depth -lt 60) {
                $callee = $script:Index.functions[$name]
                foreach ($output in (Get-ReadsOutputs $callee)) {
                    foreach ($found in (Get-ReadsMember $output (Get-ReadsContext $callee) $Member ($Depth + 1))) { $asts.Add($found) }
                }
            }
        }
        return , $asts
    }
    if ($node -is [System.Management.Automation.Language.ParenExpressionAst]) { return Get-ReadsMember $node.Pipeline $Context $Member ($Depth + 1) }
    if ($node -is [System.Management.Automation.Language.HashtableAst]) {
        foreach ($pair in $node.KeyValuePairs) {
            if ($pair.Item1 -is [System.Management.Automation.Language.StringConstantExpressionAst] -and $pair.Item1.Value -ieq $Member) {
                $asts.Add(@{ ast = $pair.Item2; kind = 'value'; context = $Context })
            }
        }
    }
    return , $asts
}

function Format-ReadsValue {
    # A value as text: a list as its items joined by ", ".
    param($Value)
    if ($Value -is [array]) { return (@($Value | ForEach-Object { Format-ReadsValue $_ }) -join ', ') }
    return [string]$Value
}

function Test-ReadsPlaceholder {
    param($Values)
    foreach ($value in $Values) { if ((Format-ReadsValue $value).Replace('{release origin}', '').Contains('{')) { return $true } }
    return $false
}

function Get-ReadsParameterNames {
    param($Function)
    $parameters = @()
    if ($null -ne $Function.Parameters) { $parameters = @($Function.Parameters) }
    if ($null -ne $Function.Body.ParamBlock) { $parameters += @($Function.Body.ParamBlock.Parameters) }
    return , @($parameters | ForEach-Object { $_.Name.VariablePath.UserPath })
}

function Get-ReadsBoundContexts {
    # One context per call of the function in the sources, its parameters bound to that call's
    # arguments, so that what a caller passes stays together; the function's own when none calls it.
    param($Function)
    $base = Get-ReadsContext $Function
    $order = Get-ReadsParameterNames $Function
    if ($order.Count -eq 0 -or -not $script:Index.calls.ContainsKey($Function.Name)) { return , @($base) }
    $contexts = @()
    foreach ($call in $script:Index.calls[$Function.Name]) {
        $callerContext = Get-ReadsContext (Get-ReadsEnclosingFunction $call)
        $arguments = Get-ReadsCallArguments $call $order
        # A call inside a loop is bound once per item of that loop, so each item's arguments stay together.
        $loopVariables = @()
        foreach ($argument in $arguments.Values) {
            foreach ($variable in $argument.FindAll({ param($a) $a -is [System.Management.Automation.Language.VariableExpressionAst] }, $true)) {
                $name = $variable.VariablePath.UserPath
                if ($callerContext.sources.ContainsKey($name) -and @($callerContext.sources[$name] | Where-Object { $_.kind -ceq 'each' }).Count -gt 0 -and $loopVariables -cnotcontains $name) { $loopVariables += $name }
            }
        }
        $items = @($null)
        if ($loopVariables.Count -eq 1) { $items = Resolve-ReadsEntries $callerContext.sources[$loopVariables[0]] 0 }
        foreach ($item in $items) {
            $bindingContext = $callerContext
            if ($null -ne $item) {
                $sources = @{}
                foreach ($key in $callerContext.sources.Keys) { $sources[$key] = $callerContext.sources[$key] }
                $fixed = New-Object System.Collections.Generic.List[object]
                $fixed.Add(@{ ast = $null; kind = 'fixed'; value = $item; context = $callerContext })
                $sources[$loopVariables[0]] = $fixed
                $bindingContext = @{ function = $callerContext.function; sources = $sources }
            }
            $bound = @{}
            foreach ($key in $arguments.Keys) { $bound[$key] = @{ ast = $arguments[$key]; kind = 'value'; context = $bindingContext } }
            $contexts += , @{ function = $Function; sources = $base.sources; bound = $bound }
        }
    }
    return , $contexts
}

function Resolve-ReadsEntries {
    param($Entries, [int]$Depth)
    $all = @()
    foreach ($entry in $Entries) {
        if ($entry.kind -ceq 'fixed') { $all += , $entry.value; continue }
        $values = Resolve-ReadsValue $entry.ast $entry.context ($Depth + 1)
        if ($entry.kind -ceq 'each') {
            # A loop takes each item of a list in turn.
            foreach ($v in $values) {
                if ($v -is [array]) { foreach ($item in $v) { $all += , $item } } else { $all += , $v }
            }
        } else { foreach ($v in $values) { $all += , $v } }
    }
    return , $all
}

function Resolve-ReadsValue {
    # The texts an argument can have, as built from constants; parts that come from the server are
    # placeholders. A list of constants is one value (a property list, a list of ids).
    param($Ast, $Context, [int]$Depth = 0)
    if ($null -eq $Ast) { return , @() }
    if ($Depth -gt 60) { return , @(Get-ReadsPlaceholder $Ast.Extent.Text) }
    if ($Ast -is [System.Management.Automation.Language.PipelineAst] -and $Ast.PipelineElements.Count -eq 1) {
        $element = $Ast.PipelineElements[0]
        if ($element -is [System.Management.Automation.Language.CommandExpressionAst]) { return Resolve-ReadsValue $element.Expression $Context ($Depth + 1) }
        return Resolve-ReadsValue $element $Context ($Depth + 1)
    }
    if ($Ast -is [System.Management.Automation.Language.CommandExpressionAst]) { return Resolve-ReadsValue $Ast.Expression $Context ($Depth + 1) }
    if ($Ast -is [System.Management.Automation.Language.CommandAst]) {
        $name = $Ast.GetCommandName()
        if ($null -ne $name -and $script:KnownFolders.ContainsKey($name)) { return , @($script:KnownFolders[$name]) }
        if ($name -ceq 'New-Object' -and $Ast.CommandElements.Count -eq 3 -and $Ast.CommandElements[1].Extent.Text -ceq 'System.Uri') {
            $first = $Ast.CommandElements[2]
            while ($first -is [System.Management.Automation.Language.ParenExpressionAst]) { $first = $first.Pipeline.PipelineElements[0].Expression }
            if ($first -is [System.Management.Automation.Language.ArrayLiteralAst]) { $first = $first.Elements[0] }
            return Resolve-ReadsValue $first $Context ($Depth + 1)
        }
        if (@('Get-CheckValue', 'Get-FreshRegistryData', 'Get-CheckRegistryData') -ccontains $name -and $Ast.CommandElements.Count -eq 3 -and
            $Ast.CommandElements[2] -is [System.Management.Automation.Language.StringConstantExpressionAst]) {
            # A field of a record the server answered: named by the record and the field.
            $record = $Ast.CommandElements[1].Extent.Text -creplace '\A\$', ''
            return , @('{' + $record + '.' + $Ast.CommandElements[2].Value + '}')
        }
        if ($null -ne $name -and $script:Index.functions.ContainsKey($name)) {
            $callee = $script:Index.functions[$name]
            $order = Get-ReadsParameterNames $callee
            $arguments = Get-ReadsCallArguments $Ast $order
            $bound = @{}
            foreach ($key in $arguments.Keys) { $bound[$key] = @{ ast = $arguments[$key]; kind = 'value'; context = $Context } }
            $calleeContext = @{ function = $callee; sources = (Get-ReadsContext $callee).sources; bound = $bound }
            $values = @()
            foreach ($output in (Get-ReadsOutputs $callee)) {
                foreach ($value in (Resolve-ReadsValue $output $calleeContext ($Depth + 1))) {
                    # Output is unrolled once: "return , $list" hands back the list itself.
                    if ($value -is [array] -and $value.Count -eq 1) { $value = $value[0] }
                    # A guard's empty answer is not what the call gives when it reads.
                    if ((Format-ReadsValue $value) -cne '') { $values += , $value }
                }
            }
            if ($values.Count -gt 0 -and -not (Test-ReadsPlaceholder $values)) { return , $values }
        }
        return , @(Get-ReadsPlaceholder $Ast.Extent.Text)
    }
    if ($Ast -is [System.Management.Automation.Language.StringConstantExpressionAst]) {
        # The release origin is written into the module when the package is built.
        if ($Ast.Value -ceq '@KAVORI_RELEASE_ORIGIN@') { return , @('{release origin}') }
        return , @([string]$Ast.Value)
    }
    if ($Ast -is [System.Management.Automation.Language.ConstantExpressionAst]) { return , @([string]$Ast.Value) }
    if ($Ast -is [System.Management.Automation.Language.ParenExpressionAst]) { return Resolve-ReadsValue $Ast.Pipeline $Context ($Depth + 1) }
    if ($Ast -is [System.Management.Automation.Language.ConvertExpressionAst]) { return Resolve-ReadsValue $Ast.Child $Context ($Depth + 1) }
    if ($Ast -is [System.Management.Automation.Language.UnaryExpressionAst] -and
        $Ast.TokenKind -eq [System.Management.Automation.Language.TokenKind]::Comma) {
        return Resolve-ReadsValue $Ast.Child $Context ($Depth + 1)
    }
    if ($Ast -is [System.Management.Automation.Language.ArrayExpressionAst]) {
        # @(...) is one list: each statement's values, a list among them spread into it.
        $list = @()
        foreach ($statement in $Ast.SubExpression.Statements) {
            foreach ($value in (Resolve-ReadsValue $statement $Context ($Depth + 1))) {
                if ($value -is [array]) { $list += $value } else { $list += , $value }
            }
        }
        return , @(, $list)
    }
    if ($Ast -is [System.Management.Automation.Language.ArrayLiteralAst]) {
        # a, b, c is one list of its elements.
        $list = @()
        foreach ($element in $Ast.Elements) {
            $values = Resolve-ReadsValue $element $Context ($Depth + 1)
            foreach ($value in $values) { $list += , $value }
        }
        return , @(, $list)
    }
    if ($Ast -is [System.Management.Automation.Language.BinaryExpressionAst] -and $Ast.Operator -eq [System.Management.Automation.Language.TokenKind]::Plus) {
        $joined = @()
        foreach ($l in (Resolve-ReadsValue $Ast.Left $Context ($Depth + 1))) {
            foreach ($r in (Resolve-ReadsValue $Ast.Right $Context ($Depth + 1))) { $joined += ((Format-ReadsValue $l) + (Format-ReadsValue $r)) }
        }
        return , $joined
    }
    if ($Ast -is [System.Management.Automation.Language.ExpandableStringExpressionAst]) {
        $texts = @('')
        $at = 0
        $raw = $Ast.Extent.Text
        foreach ($nested in $Ast.NestedExpressions) {
            $start = $nested.Extent.StartOffset - $Ast.Extent.StartOffset - 1
            $prefix = $raw.Substring(1 + $at, [Math]::Max(0, $start - $at))
            $next = @()
            foreach ($t in $texts) { foreach ($p in (Resolve-ReadsValue $nested $Context ($Depth + 1))) { $next += ($t + $prefix + (Format-ReadsValue $p)) } }
            $texts = $next
            $at = $start + $nested.Extent.Text.Length
        }
        $rest = $raw.Substring(1 + $at, $raw.Length - 2 - $at)
        return , @($texts | ForEach-Object { $_ + $rest })
    }
    if ($Ast -is [System.Management.Automation.Language.VariableExpressionAst]) {
        $name = $Ast.VariablePath.UserPath
        $entries = New-Object System.Collections.Generic.List[object]
        if ($name -clike 'script:*') {
            $bare = $name.Substring(7)
            foreach ($function in $script:Index.functions.Values) {
                $context = Get-ReadsContext $function
                foreach ($key in @("script:$bare")) { if ($context.sources.ContainsKey($key)) { $entries.AddRange($context.sources[$key]) } }
            }
        } elseif ($Context.sources.ContainsKey($name)) {
            $entries.AddRange($Context.sources[$name])
        } elseif ($Context.ContainsKey('bound') -and $Context.bound.ContainsKey($name)) {
            $entries.Add($Context.bound[$name])
        } else {
            $entries.AddRange((Get-ReadsParameterSources $Context.function $name))
        }
        if ($entries.Count -gt 0 -and $Depth -lt 60) {
            $all = Resolve-ReadsEntries $entries $Depth
            if ($all.Count -gt 0) { return , $all }
        }
        return , @('{' + ($name -creplace '\Ascript:', '') + '}')
    }
    if ($Ast -is [System.Management.Automation.Language.IndexExpressionAst] -and
        $Ast.Index -is [System.Management.Automation.Language.ConstantExpressionAst] -and $Ast.Index.Value -is [int]) {
        $all = @()
        foreach ($v in (Resolve-ReadsValue $Ast.Target $Context ($Depth + 1))) {
            if ($v -is [array] -and $v.Count -gt $Ast.Index.Value) { $all += , $v[$Ast.Index.Value] }
            else { $all += (Get-ReadsPlaceholder $Ast.Extent.Text) }
        }
        return , $all
    }
    if ($Ast -is [System.Management.Automation.Language.InvokeMemberExpressionAst]) {
        $method = $Ast.Member.Extent.Text
        if (@('TrimEnd', 'Trim', 'ToString') -ccontains $method -and -not $Ast.Static) { return Resolve-ReadsValue $Ast.Expression $Context ($Depth + 1) }
        if ($method -ceq 'Replace' -and -not $Ast.Static -and $Ast.Arguments.Count -eq 2) {
            # A text with one constant replaced by another, as a quoted literal is built.
            $from = @(Resolve-ReadsValue $Ast.Arguments[0] $Context ($Depth + 1))
            $to = @(Resolve-ReadsValue $Ast.Arguments[1] $Context ($Depth + 1))
            $targets = @(Resolve-ReadsValue $Ast.Expression $Context ($Depth + 1))
            if ($from.Count -eq 1 -and $to.Count -eq 1 -and -not (Test-ReadsPlaceholder ($from + $to + $targets))) {
                return , @($targets | ForEach-Object { (Format-ReadsValue $_).Replace((Format-ReadsValue $from[0]), (Format-ReadsValue $to[0])) })
            }
        }
        if ($method -ceq 'Combine' -and $Ast.Static) {
            $texts = @('')
            foreach ($argument in $Ast.Arguments) {
                $next = @()
                foreach ($t in $texts) { foreach ($v in (Resolve-ReadsValue $argument $Context ($Depth + 1))) { $next += ($t + '\' + (Format-ReadsValue $v)) } }
                $texts = $next
            }
            return , @($texts | ForEach-Object { $_.Substring(1) })
        }
        return , @(Get-ReadsPlaceholder $Ast.Extent.Text)
    }
    if ($Ast -is [System.Management.Automation.Language.MemberExpressionAst] -and
        $Ast.Member -is [System.Management.Automation.Language.StringConstantExpressionAst]) {
        $target = $Ast.Expression
        $entries = New-Object System.Collections.Generic.List[object]
        if ($target -is [System.Management.Automation.Language.VariableExpressionAst] -and $Context.sources.ContainsKey($target.VariablePath.UserPath)) {
            foreach ($entry in $Context.sources[$target.VariablePath.UserPath]) {
                foreach ($found in (Get-ReadsMember $entry.ast $entry.context $Ast.Member.Value ($Depth + 1))) { $entries.Add($found) }
            }
        } else {
            foreach ($found in (Get-ReadsMember $target $Context $Ast.Member.Value ($Depth + 1))) { $entries.Add($found) }
        }
        if ($entries.Count -gt 0) {
            $all = Resolve-ReadsEntries $entries $Depth
            if ($all.Count -gt 0) { return , $all }
        }
        if ($target -is [System.Management.Automation.Language.VariableExpressionAst]) {
            return , @('{' + $target.VariablePath.UserPath + '.' + $Ast.Member.Value + '}')
        }
    }
    return , @(Get-ReadsPlaceholder $Ast.Extent.Text)
}

function Get-ReadsCallArguments {
    # A command's arguments by parameter name; positional ones take the given order.
    param($Command, [string[]]$Order)
    $named = [ordered]@{}
    $position = 0
    $elements = $Command.CommandElements
    for ($i = 1; $i -lt $elements.Count; $i++) {
        $element = $elements[$i]
        if ($element -is [System.Management.Automation.Language.CommandParameterAst]) {
            $argument = $element.Argument
            if ($null -eq $argument -and $i + 1 -lt $elements.Count) { $i++; $argument = $elements[$i] }
            $key = $element.ParameterName
            foreach ($name in $Order) { if ($name -ieq $key) { $key = $name } }
            $named[$key] = $argument
        } else {
            if ($position -lt $Order.Count) { $named[$Order[$position]] = $element }
            $position++
        }
    }
    return $named
}

function Get-ReadsValuesUsed {
    # The value names a function takes from a registry key it read into a variable.
    param($Function, [string]$Variable, $Context)
    $names = @()
    foreach ($command in $Function.Body.FindAll({ param($a) $a -is [System.Management.Automation.Language.CommandAst] }, $true)) {
        $name = $command.GetCommandName()
        if (@('Get-CheckRegistryData', 'Get-FreshRegistryData', 'Get-WritebackKeyValue') -cnotcontains $name) { continue }
        $arguments = Get-ReadsCallArguments $command @('Key', 'Name')
        if (-not $arguments.Contains('Key') -or -not $arguments.Contains('Name')) { continue }
        $key = $arguments['Key']
        if ($key -is [System.Management.Automation.Language.VariableExpressionAst] -and $key.VariablePath.UserPath -ieq $Variable) {
            foreach ($value in (Resolve-ReadsValue $arguments['Name'] $Context)) { $names += , (Format-ReadsValue $value) }
        }
    }
    foreach ($index in $Function.Body.FindAll({ param($a) $a -is [System.Management.Automation.Language.IndexExpressionAst] }, $true)) {
        $target = $index.Target
        if ($target -is [System.Management.Automation.Language.MemberExpressionAst] -and $target.Member.Extent.Text -ceq 'values' -and
            $target.Expression -is [System.Management.Automation.Language.VariableExpressionAst] -and $target.Expression.VariablePath.UserPath -ieq $Variable -and
            $index.Index -is [System.Management.Automation.Language.StringConstantExpressionAst]) {
            $names += , $index.Index.Value
        }
    }
    return , @($names | Select-Object -Unique)
}

function Get-ReadsAssignedVariable {
    # The variable a call's answer is assigned to, if any.
    param($Call)
    for ($node = $Call.Parent; $null -ne $node; $node = $node.Parent) {
        if ($node -is [System.Management.Automation.Language.AssignmentStatementAst]) {
            if ($node.Left -is [System.Management.Automation.Language.VariableExpressionAst]) { return $node.Left.VariablePath.UserPath }
            return $null
        }
        if ($node -is [System.Management.Automation.Language.StatementBlockAst] -or $node -is [System.Management.Automation.Language.NamedBlockAst]) { return $null }
    }
    return $null
}

function Find-CheckReads {
    # Every boundary call in the engine's sources outside the boundary files, with its resolved
    # arguments; the keys Setup's module opens through its registry view; the value names taken
    # from each key read. Each distinct read once, in the order of the sources.
    param([Parameter(Mandatory = $true)][string[]]$Files, [string[]]$IndexFiles = @())
    if ($IndexFiles.Count -eq 0) { $IndexFiles = $Files }
    New-ReadsIndex -Files $IndexFiles
    $scanned = @{}
    foreach ($file in $Files) { $scanned[[IO.Path]::GetFullPath($file)] = $true }
    $reads = New-Object System.Collections.Generic.List[object]
    $seen = @{}
    $functions = @($script:Index.functions.Values | Where-Object { $scanned.ContainsKey([IO.Path]::GetFullPath($_.Extent.File)) } |
            Sort-Object -Property @{ Expression = { $_.Extent.File } }, @{ Expression = { $_.Extent.StartOffset } })
    foreach ($function in $functions) {
        $found = @()
        foreach ($command in $function.Body.FindAll({ param($a) $a -is [System.Management.Automation.Language.CommandAst] }, $true)) {
            $name = $command.GetCommandName()
            if ($null -eq $name -or -not $script:BoundaryCalls.Contains($name)) { continue }
            $found += , @{ ast = $command; call = $name; family = $script:BoundaryCalls[$name].family; order = $script:BoundaryCalls[$name].args; kind = 'command' }
        }
        foreach ($member in $function.Body.FindAll({ param($a) $a -is [System.Management.Automation.Language.InvokeMemberExpressionAst] }, $true)) {
            if ([string]$member.Member.Extent.Text -cne 'OpenSubKey' -or $member.Arguments.Count -lt 1) { continue }
            $found += , @{ ast = $member; call = 'OpenSubKey'; family = 'registry'; order = @('Path'); kind = 'member' }
        }
        if ($found.Count -eq 0) { continue }
        foreach ($context in (Get-ReadsBoundContexts $function)) {
            foreach ($item in $found) {
                $arguments = [ordered]@{}
                if ($item.kind -ceq 'member') { $arguments['Path'] = $item.ast.Arguments[0] }
                else { $arguments = Get-ReadsCallArguments $item.ast $item.order }
                $resolved = [ordered]@{}
                foreach ($key in $item.order) {
                    if (-not $arguments.Contains($key)) { continue }
                    $texts = @()
                    foreach ($value in (Resolve-ReadsValue $arguments[$key] $context)) {
                        # A list of paths or names is that many reads; a property or id list is one.
                        if ($value -is [array] -and @('Property', 'Id') -cnotcontains $key) { foreach ($one in $value) { $texts += Format-ReadsValue $one } }
                        else { $texts += Format-ReadsValue $value }
                    }
                    $resolved[$key] = @($texts | Select-Object -Unique)
                }
                $values = @()
                if ($item.family -ceq 'registry') {
                    $variable = Get-ReadsAssignedVariable $item.ast
                    if ($null -ne $variable) { $values = Get-ReadsValuesUsed $function $variable $context }
                }
                $read = [pscustomobject][ordered]@{ family = $item.family; call = $item.call; function = $function.Name; arguments = $resolved; values = $values }
                $identity = $read.family + '|' + $read.call + '|' + $read.function + '|' + (($resolved.Keys | ForEach-Object { $_ + '=' + ($resolved[$_] -join ';') }) -join '|') + '|' + ($values -join ';')
                if ($seen.ContainsKey($identity)) { continue }
                $seen[$identity] = $true
                $reads.Add($read)
            }
        }
    }
    return , $reads.ToArray()
}

function Find-CheckWrites {
    # Every place the sources write: a file cmdlet or .NET file write, and the clipboard.
    param([Parameter(Mandatory = $true)][string[]]$Files)
    $writes = New-Object System.Collections.Generic.List[object]
    $fileCommands = @('Out-File', 'Set-Content', 'Add-Content', 'New-Item', 'Copy-Item', 'Move-Item', 'Remove-Item', 'Export-Csv', 'Set-ItemProperty', 'New-ItemProperty', 'Set-Clipboard')
    foreach ($file in $Files) {
        $tokens = $null; $errors = $null
        $ast = [System.Management.Automation.Language.Parser]::ParseFile($file, [ref]$tokens, [ref]$errors)
        foreach ($command in $ast.FindAll({ param($a) $a -is [System.Management.Automation.Language.CommandAst] }, $true)) {
            $name = $command.GetCommandName()
            if ($fileCommands -inotcontains $name) { continue }
            $function = Get-ReadsEnclosingFunction $command
            $writes.Add([pscustomobject]@{ call = $name; function = $function.Name; text = ($command.Extent.Text -creplace '\s+', ' ') })
        }
        foreach ($member in $ast.FindAll({ param($a) $a -is [System.Management.Automation.Language.InvokeMemberExpressionAst] -and $a.Static }, $true)) {
            if ($member.Expression.Extent.Text -cnotmatch '(File|Directory|Registry|RegistryKey)\]\z' -or
                $member.Member.Extent.Text -cnotmatch '\A(Write|Append|Create|Delete|Move|Copy|Replace|SetValue|CreateSubKey|DeleteSubKey)') { continue }
            $function = Get-ReadsEnclosingFunction $member
            $writes.Add([pscustomobject]@{ call = $member.Expression.Extent.Text + '::' + $member.Member.Extent.Text; function = $function.Name; text = ($member.Extent.Text -creplace '\s+', ' ') })
        }
        foreach ($member in $ast.FindAll({ param($a) $a -is [System.Management.Automation.Language.InvokeMemberExpressionAst] -and -not $a.Static }, $true)) {
            if ($member.Member.Extent.Text -cnotmatch '\A(SetValue|CreateSubKey|DeleteValue|DeleteSubKey|DeleteSubKeyTree|SetAccessControl)\z') { continue }
            $function = Get-ReadsEnclosingFunction $member
            $writes.Add([pscustomobject]@{ call = $member.Member.Extent.Text; function = $function.Name; text = ($member.Extent.Text -creplace '\s+', ' ') })
        }
    }
    return , $writes.ToArray()
}

function Get-ReadsSqlColumns {
    # The names of the columns a SELECT statement returns, from Microsoft's T-SQL parser: each select
    # element's alias, or the column's own name.
    param([string]$Text, [string]$ParserPath)
    if (-not ('Microsoft.SqlServer.TransactSql.ScriptDom.TSql160Parser' -as [type])) { Add-Type -Path $ParserPath }
    $parser = New-Object Microsoft.SqlServer.TransactSql.ScriptDom.TSql160Parser $true
    $errors = $null
    $script = $parser.Parse((New-Object IO.StringReader $Text), [ref]$errors)
    if ($errors.Count -gt 0) { throw "The statement does not parse: $($errors[0].Message)" }
    $query = $script.Batches[0].Statements[0].QueryExpression
    # Down to the first SELECT block: the query expression that carries a select list.
    while ($null -eq $query.PSObject.Properties['SelectElements']) {
        if ($query -is [Microsoft.SqlServer.TransactSql.ScriptDom.BinaryQueryExpression]) { $query = $query.FirstQueryExpression }
        elseif ($query -is [Microsoft.SqlServer.TransactSql.ScriptDom.QueryParenthesisExpression]) { $query = $query.QueryExpression }
        else { return , @('?') }
    }
    $names = @()
    foreach ($element in $query.SelectElements) {
        if ($element -is [Microsoft.SqlServer.TransactSql.ScriptDom.SelectScalarExpression] -and $null -ne $element.ColumnName) { $names += $element.ColumnName.Value }
        elseif ($element -is [Microsoft.SqlServer.TransactSql.ScriptDom.SelectScalarExpression] -and
            $element.Expression -is [Microsoft.SqlServer.TransactSql.ScriptDom.ColumnReferenceExpression]) {
            $names += $element.Expression.MultiPartIdentifier.Identifiers[$element.Expression.MultiPartIdentifier.Identifiers.Count - 1].Value
        } else { $names += ($element.ToString()) }
    }
    return , $names
}

function Format-ReadsCell {
    # Text for a Markdown table cell.
    param([string]$Text)
    return ($Text -creplace '\|', '\|' -creplace '\r?\n', ' ')
}

function Join-ReadsRegistryPath {
    param([string]$Hive, [string]$Path)
    if ($Path -cmatch '\A(HKLM|HKCU):\\(.*)\z') { return $Matches[1] + '\' + $Matches[2] }
    if (-not $Hive) { $Hive = 'HKLM' }
    return $Hive + '\' + $Path
}

function New-CheckReadsDocument {
    # The whole document, as text with LF line ends.
    param(
        [Parameter(Mandatory = $true)][string]$Root,
        [string]$SourceRoot = ''
    )
    if (-not $SourceRoot) { $SourceRoot = $Root }
    $engine = @(Get-ChildItem -Path (Join-Path $SourceRoot 'engine/check'), (Join-Path $SourceRoot 'engine/managed') -Filter '*.ps1' |
            Sort-Object -Property FullName | ForEach-Object { $_.FullName })
    $scanned = @($engine | Where-Object { [IO.Path]::GetFileName($_) -cnotlike '*boundary*' })
    $reads = Find-CheckReads -Files $scanned -IndexFiles $engine
    $writes = Find-CheckWrites -Files $engine
    $lines = New-Object System.Collections.Generic.List[string]
    $add = { param([string]$Line) $lines.Add($Line) }
    & $add '# What the Kavori server check reads'
    & $add ''
    & $add 'Generated from the check''s own code by `tools/docs/new-reads-document`; do not edit by hand. A test'
    & $add 'regenerates it and fails when this copy differs, so it cannot drift from the code.'
    & $add ''
    & $add 'The check reads only through a small set of boundary functions (`engine/*/*-boundary-*.ps1`). This'
    & $add 'document lists every call of them in the rest of the engine, with the arguments the code passes.'
    & $add 'A part in braces, such as `{instance.id}`, is taken from what the server itself answered (an'
    & $add 'instance id from the registry, a host name from the package) or built at run time; `%ProgramFiles%`'
    & $add 'and `%ProgramData%` are the folders Windows names. The check changes nothing: no registry value,'
    & $add 'service, task, file of Setup''s or database is written.'
    $families = @(
        @('registry', 'Registry (read only, 64-bit view)'),
        @('cim', 'CIM (WMI) classes, each read with a 10-second operation time-out'),
        @('events', 'Event logs (each event''s id and time only; never its text)'),
        @('services', 'Services (status and start type, asked by name)'),
        @('tasks', 'Scheduled tasks (asked by name)'),
        @('files', 'Files and folders'),
        @('network', 'Network')
    )
    foreach ($family in $families) {
        $rows = @($reads | Where-Object { $_.family -ceq $family[0] })
        & $add ''
        & $add ('## ' + $family[1])
        & $add ''
        if ($rows.Count -eq 0) { & $add 'None.'; continue }
        switch -CaseSensitive ($family[0]) {
            'registry' {
                & $add '| Key | What is read | Read by |'
                & $add '|---|---|---|'
                foreach ($row in $rows) {
                    $hive = ''
                    if ($row.arguments.Contains('Hive')) { $hive = $row.arguments['Hive'] -join '' }
                    $keys = @($row.arguments['Path'] | ForEach-Object { Join-ReadsRegistryPath $hive $_ })
                    $what = 'every value (name, kind, data) and the subkeys'' names'
                    if ($row.call -ceq 'Get-CheckRegistryValue') { $what = 'the value ' + ($row.arguments['Name'] -join ', ') }
                    elseif ($row.call -ceq 'OpenSubKey') { $what = 'opened read-only' }
                    if ($row.values.Count -gt 0) { $what += '; uses ' + ($row.values -join ', ') }
                    & $add ('| ' + (Format-ReadsCell (($keys | ForEach-Object { '`' + $_ + '`' }) -join '<br>')) + ' | ' + (Format-ReadsCell $what) + ' | `' + $row.function + '` |')
                }
            }
            'cim' {
                & $add '| Namespace | Class | Properties | Filter | Read by |'
                & $add '|---|---|---|---|---|'
                foreach ($row in $rows) {
                    $namespace = 'root/cimv2'
                    if ($row.arguments.Contains('Namespace')) { $namespace = $row.arguments['Namespace'] -join ', ' }
                    $properties = 'all'
                    if ($row.arguments.Contains('Property')) { $properties = $row.arguments['Property'] -join '; ' }
                    $filter = ''
                    if ($row.arguments.Contains('Filter')) { $filter = '`' + ($row.arguments['Filter'] -join '`, `') + '`' }
                    & $add ('| `' + (Format-ReadsCell $namespace) + '` | `' + (Format-ReadsCell ($row.arguments['ClassName'] -join '`, `')) + '` | ' + (Format-ReadsCell $properties) + ' | ' + (Format-ReadsCell $filter) + ' | `' + $row.function + '` |')
                }
            }
            'events' {
                & $add '| Log | Provider | Event ids | At most | Read by |'
                & $add '|---|---|---|---|---|'
                foreach ($row in $rows) {
                    $cells = foreach ($name in @('LogName', 'ProviderName', 'Id', 'MaxEvents')) {
                        if ($row.arguments.Contains($name)) { Format-ReadsCell ($row.arguments[$name] -join '; ') } else { 'any' }
                    }
                    & $add ('| ' + ($cells -join ' | ') + ' | `' + $row.function + '` |')
                }
            }
            'network' {
                & $add '| Request | To | Read by |'
                & $add '|---|---|---|'
                foreach ($row in $rows) {
                    if ($row.call -ceq 'Send-CheckHeadRequest') {
                        $request = 'one HTTPS HEAD request (TLS 1.2, no proxy, no redirect followed, nothing of the server sent)'
                        $to = $row.arguments['Uri'] -join ', '
                    } else {
                        $request = 'name resolution (DNS)'
                        $to = $row.arguments['Name'] -join ', '
                    }
                    & $add ('| ' + $request + ' | `' + (Format-ReadsCell $to) + '` | `' + $row.function + '` |')
                }
            }
            default {
                & $add '| Call | Name or path | Read by |'
                & $add '|---|---|---|'
                foreach ($row in $rows) {
                    $what = @($row.arguments.Values | ForEach-Object { $_ -join ', ' }) -join '; '
                    & $add ('| `' + $row.call + '` | `' + (Format-ReadsCell $what) + '` | `' + $row.function + '` |')
                }
            }
        }
    }
    & $add ''
    & $add '## SQL Server'
    & $add ''
    & $add 'Setup''s sign-in probe comes first: on each registered instance with a TCP port, as this Windows'
    & $add 'account, to SQL Server on this computer (localhost). Each statement is fixed SELECT text without'
    & $add 'FROM, sent bare (without the statement options, as it reads no table) with a 5-second time-out;'
    & $add 'only its first row is read.'
    $parserPath = Join-Path $Root '.tools/nuget/microsoft.sqlserver.transactsql.scriptdom/180.140.0/lib/net8.0/Microsoft.SqlServer.TransactSql.ScriptDom.dll'
    $probes = @($reads | Where-Object { $_.family -ceq 'sql' })
    if ($probes.Count -eq 0) {
        & $add ''
        & $add 'None.'
    }
    foreach ($probe in $probes) {
        foreach ($text in $probe.arguments['Statement']) {
            & $add ''
            & $add ('### Sign-in probe in `' + ($probe.arguments['Database'] -join '`, `') + '`')
            & $add ''
            $columns = @('?')
            if (-not $text.Contains('{')) { $columns = Get-ReadsSqlColumns -Text $text -ParserPath $parserPath }
            & $add ('Sent by `' + $probe.function + '`. Returns: ' + (($columns | ForEach-Object { '`' + $_ + '`' }) -join ', '))
            & $add ''
            & $add '```sql'
            foreach ($line in ($text -csplit "\r?\n")) { & $add $line.TrimEnd() }
            & $add '```'
        }
    }
    & $add ''
    & $add 'Then the check''s own statements. Every one is fixed SELECT text, sent as this Windows account to'
    & $add 'SQL Server on this computer (localhost), behind the statement options, with a 10-second time-out'
    & $add 'and at most 2000 rows kept.'
    & $add ''
    & $add 'The check''s tests prove of every statement here, with Microsoft''s T-SQL parser and no server,'
    & $add 'that it is one SELECT that changes nothing and takes no table hint, and that it names only'
    & $add 'catalog views, columns, functions, types and collations that SQL Server 2008 has. Of the practice'
    & $add 'database (every table outside `sys` and `INFORMATION_SCHEMA`; no other database''s table is read'
    & $add 'but msdb''s backup history, and no linked server), a statement returns only counts, the version'
    & $add 'log''s versions, dates and states (ten rows at most), and the week, weekday and status class of'
    & $add 'appointments, each in one exact form and grouped on its own. The proofs trace every returned'
    & $add 'value through every subquery, derived table, APPLY and join, and refuse catalog values from rows'
    & $add 'that practice data chooses. Every read of `dbo.apt` and `dbo.tdi` is bounded on its date by plain'
    & $add 'comparisons to at most 84 days, from 12 weeks before this week''s Monday to 14 days ahead.'
    $sql = Get-ReadsSqlStatements -Root $Root
    if ($sql.Count -eq 0) {
        & $add ''
        & $add 'None yet: the check sends only Setup''s own sign-in probes.'
    }
    foreach ($name in $sql.Keys) {
        & $add ''
        & $add ('### `' + $name + '`')
        & $add ''
        & $add ('Returns: ' + (($sql[$name].columns | ForEach-Object { '`' + $_ + '`' }) -join ', '))
        & $add ''
        & $add '```sql'
        foreach ($line in ($sql[$name].text -csplit "\r?\n")) { & $add $line.TrimEnd() }
        & $add '```'
    }
    & $add ''
    & $add '## What the check writes'
    & $add ''
    & $add '| Call | Where | Code |'
    & $add '|---|---|---|'
    foreach ($write in $writes) {
        & $add ('| `' + $write.call + '` | `' + $write.function + '` | `' + (Format-ReadsCell $write.text) + '` |')
    }
    return (($lines -join "`n") + "`n")
}

function Get-ReadsSqlStatements {
    # The statement set from the built check module, and the column statement for the packaged
    # requirements, each with the columns it returns.
    param([string]$Root)
    $found = [ordered]@{}
    $module = Import-Module (Join-Path $Root 'assets/Check.psm1') -Force -PassThru -Global
    $parserPath = Join-Path $Root '.tools/nuget/microsoft.sqlserver.transactsql.scriptdom/180.140.0/lib/net8.0/Microsoft.SqlServer.TransactSql.ScriptDom.dll'
    $set = & $module {
        if ($null -eq (Get-Command -Name 'Get-CheckSql' -CommandType Function -ErrorAction SilentlyContinue)) { return $null }
        $statements = Get-CheckSql
        if ($null -ne (Get-Command -Name 'Read-CheckRequirements' -CommandType Function -ErrorAction SilentlyContinue)) {
            $statements = [ordered]@{} + $statements
            $statements['columns'] = Get-CheckSchemaSql (Read-CheckRequirements (Join-Path $args[0] 'assets'))
        }
        return $statements
    } $Root
    if ($null -eq $set) { return $found }
    foreach ($name in $set.Keys) {
        $found[$name] = @{ text = [string]$set[$name]; columns = (Get-ReadsSqlColumns -Text ([string]$set[$name]) -ParserPath $parserPath) }
    }
    return $found
}

Export-ModuleMember -Function Find-CheckReads, Find-CheckWrites, New-CheckReadsDocument
