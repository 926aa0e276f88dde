# Finds the .NET types and members a script uses that .NET Framework 4.5 and Windows PowerShell 5.1
# lack, against their reference assemblies read as metadata (tools/netref). Nothing here runs
# Windows PowerShell, so a member only .NET Core or a later Framework has would pass every other test.
#
# What is checked, from PowerShell's own parser:
# - every type named (type literals, casts, typed parameters, attributes, New-Object, -as/-is with a
#   name in quotes) exists;
# - every static member ([T]::Member, [T]::new) exists on that type;
# - where a value's type is evident (a cast, a constructor, New-Object, a typed parameter, the result
#   of a member whose declared type nothing derives from, a function's or cmdlet's declared
#   [OutputType], a variable assigned only from those), every member used on it exists on that type,
#   its base types or its interfaces;
# - any other member used is one of the script's own record fields (a key of a hashtable literal, a
#   member added with Add-Member), one of PowerShell's own members below, or exists on some type.
Set-StrictMode -Version Latest
$ErrorActionPreference = 'Stop'

# Members PowerShell gives every value, whatever its .NET type.
$script:PowerShellMembers = @(
    'PSObject', 'PSTypeNames', 'psbase', 'psadapted', 'psextended', # the adapter's views
    'ForEach', 'Where', 'Count', 'Length'                            # intrinsic on any value or list
)

# Names the scripts read from records that Windows or a file fills, not the scripts themselves.
$script:OutsideFields = @(
    'ProductType', 'DomainRole', 'PartOfDomain'                      # CIM properties (Win32_OperatingSystem, Win32_ComputerSystem)
    'ImagePath', 'ServiceSidType', 'RequiredPrivileges', 'FailureActions',
    'FailureActionsOnNonCrashFailures', 'DependOnService'            # a service key's registry values, stored by their names
    'development', 'pilot', 'manual_updates_only'                    # the package manifest's JSON fields
)

# Windows PowerShell 5.1 cmdlets whose declared output type the scripts rely on (their [OutputType]
# on Windows; PowerShell here lacks some of them).
$script:CmdletOutputTypes = @{
    'Get-Service' = 'System.ServiceProcess.ServiceController'
}

# Members Windows PowerShell 5.1's own type data (types.ps1xml) adds to a .NET type.
$script:ExtendedMembers = @{
    'System.ServiceProcess.ServiceController' = @('Name', 'RequiredServices')   # aliases of ServiceName, ServicesDependedOn
}

# The reference for PowerShell's own assembly is PowerShellStandard.Library 5.1.1: what Windows
# PowerShell 5.1 and PowerShell 6 share of System.Management.Automation, not 5.1's own assembly. A
# member only 5.1 has is missing from it, so it cannot be checked against it: such members are
# named here (type, member) and reported by name as not checkable wherever the scripts use them,
# never passed silently nor failed. An entry the reference does hold is a finding.
$script:WindowsPowerShellOnly = @(
    @{ type = 'System.Management.Automation.Runspaces.Runspace'; member = 'ApartmentState' }   # the window's background runspace
)

# Types the scripts compile themselves; they exist wherever the compile succeeds.
$script:OwnTypes = @(
    'KavoriCheck.ConsoleWindow'   # CheckWindow.ps1 compiles it with Add-Type
)

$script:Lang = 'System.Management.Automation.Language'
$script:LastUnchecked = @()

function Get-NetFrameworkTypeText {
    param($TypeName)
    # An ITypeName as the script writes it, for the reference's resolver.
    return $TypeName.FullName
}

function Resolve-NetFrameworkType {
    param($Context, [string]$Name)
    if ($script:OwnTypes -icontains $Name) { return $null }
    if (-not $Context.Cache.ContainsKey($Name)) {
        $Context.Cache[$Name] = Resolve-NetReferenceType -Reference $Context.Reference -Name $Name -Namespace $Context.Namespaces
    }
    return $Context.Cache[$Name]
}

function Add-NetFrameworkFinding {
    param($Context, $Ast, [string]$Text)
    $Context.Findings.Add(('{0}:{1}: {2}' -f $Context.Label, $Ast.Extent.StartLineNumber, $Text))
}

function Test-NetFrameworkTypeName {
    # A named type: a finding when the reference lacks it. Gives the type, or $null.
    param($Context, $Ast, [string]$Name, [switch]$Attribute)
    if ($script:OwnTypes -icontains $Name) { return $null }
    $type = Resolve-NetFrameworkType $Context $Name
    if ($null -eq $type -and $Attribute) { $type = Resolve-NetFrameworkType $Context ($Name + 'Attribute') }
    if ($null -eq $type -and $Context.ScriptTypes -inotcontains $Name) {
        Add-NetFrameworkFinding $Context $Ast "type [$Name] is not in .NET Framework 4.5 or PowerShell 5.1"
    }
    return $type
}

function Test-NetFrameworkIsObject {
    param($Type)
    if ($null -eq $Type) { return $true }
    return @('System.Object', 'System.Management.Automation.PSObject') -ccontains $Type.FullName
}

function Test-NetFrameworkImplements {
    param($Type, [string]$Interface)
    if ($Type.FullName -ceq $Interface) { return $true }
    foreach ($i in $Type.GetInterfaces()) { if ($i.FullName -ceq $Interface) { return $true } }
    return $false
}

function Get-NetFrameworkMemberType {
    # The one type a member gives (a property's, a field's, a method's result), or $null when its
    # overloads disagree or it gives nothing.
    param($Members)
    $found = $null
    foreach ($m in @($Members)) {
        if ($null -eq $m) { continue }
        $t = $null
        switch -Exact -CaseSensitive ($m.MemberType.ToString()) {
            'Property' { $t = $m.PropertyType }
            'Field' { $t = $m.FieldType }
            'Method' { $t = $m.ReturnType }
            'Constructor' { $t = $m.DeclaringType }
        }
        if ($null -eq $t -or $t.FullName -ceq 'System.Void' -or $t.ContainsGenericParameters) { return $null }
        # A declared result can be any type derived from it (WebRequest.Create gives an HttpWebRequest):
        # only a type nothing derives from says what the value is.
        if (-not ($t.IsSealed -or $t.IsValueType -or $t.IsArray) -and $m.MemberType.ToString() -cne 'Constructor') { return $null }
        if ($null -ne $found -and $found.FullName -cne $t.FullName) { return $null }
        $found = $t
    }
    return $found
}

function Get-NetFrameworkNewObjectType {
    # The type name New-Object is given, when it is written as text.
    param($Command)
    $elements = @($Command.CommandElements)
    for ($i = 1; $i -lt $elements.Count; $i++) {
        $e = $elements[$i]
        if ($e -is [System.Management.Automation.Language.CommandParameterAst]) {
            if ('ComObject'.StartsWith($e.ParameterName, [StringComparison]::OrdinalIgnoreCase)) { return $null }
            if ('TypeName'.StartsWith($e.ParameterName, [StringComparison]::OrdinalIgnoreCase)) {
                $value = $e.Argument
                if ($null -eq $value -and ($i + 1) -lt $elements.Count) { $value = $elements[$i + 1] }
                if ($value -is [System.Management.Automation.Language.StringConstantExpressionAst]) { return $value }
                return $null
            }
            if ($null -eq $e.Argument) { $i++ }
            continue
        }
        if ($e -is [System.Management.Automation.Language.StringConstantExpressionAst]) { return $e }
        return $null
    }
    return $null
}

function Get-NetFrameworkExpressionType {
    # The evident type of an expression, or $null.
    param($Context, $Ast, $Variables)
    if ($Ast -is [System.Management.Automation.Language.ConvertExpressionAst]) {
        return Resolve-NetFrameworkType $Context $Ast.Type.TypeName.FullName
    }
    if ($Ast -is [System.Management.Automation.Language.StringConstantExpressionAst] -or
        $Ast -is [System.Management.Automation.Language.ExpandableStringExpressionAst]) {
        return Resolve-NetFrameworkType $Context 'System.String'
    }
    if ($Ast -is [System.Management.Automation.Language.ParenExpressionAst]) {
        $pipeline = $Ast.Pipeline
        if ($pipeline -is [System.Management.Automation.Language.PipelineAst] -and $pipeline.PipelineElements.Count -eq 1) {
            $only = $pipeline.PipelineElements[0]
            if ($only -is [System.Management.Automation.Language.CommandExpressionAst]) { return Get-NetFrameworkExpressionType $Context $only.Expression $Variables }
            return Get-NetFrameworkExpressionType $Context $only $Variables
        }
        return $null
    }
    if ($Ast -is [System.Management.Automation.Language.CommandAst]) {
        $name = $Ast.GetCommandName()
        if ($name -ieq 'New-Object') {
            $typeAst = Get-NetFrameworkNewObjectType $Ast
            if ($null -ne $typeAst) { return Resolve-NetFrameworkType $Context $typeAst.Value }
            return $null
        }
        if ($name -and $Context.OutputTypes.ContainsKey($name)) { return Resolve-NetFrameworkType $Context $Context.OutputTypes[$name] }
        if ($name -and $script:CmdletOutputTypes.ContainsKey($name)) { return Resolve-NetFrameworkType $Context $script:CmdletOutputTypes[$name] }
        return $null
    }
    if ($Ast -is [System.Management.Automation.Language.VariableExpressionAst]) {
        $key = $Ast.VariablePath.UserPath
        if ($Variables.ContainsKey($key)) { return $Variables[$key] }
        return $null
    }
    if ($Ast -is [System.Management.Automation.Language.MemberExpressionAst]) {
        if ($Ast.Member -isnot [System.Management.Automation.Language.StringConstantExpressionAst]) { return $null }
        $name = $Ast.Member.Value
        if ($Ast.Static) {
            if ($Ast.Expression -isnot [System.Management.Automation.Language.TypeExpressionAst]) { return $null }
            $type = Resolve-NetFrameworkType $Context $Ast.Expression.TypeName.FullName
            if ($null -eq $type) { return $null }
            if ($name -ieq 'new') { return $type }
            return Get-NetFrameworkMemberType (Get-NetReferenceMember -Reference $Context.Reference -Type $type -Name $name -Static)
        }
        $owner = Get-NetFrameworkExpressionType $Context $Ast.Expression $Variables
        if (Test-NetFrameworkIsObject $owner) { return $null }
        return Get-NetFrameworkMemberType (Get-NetReferenceMember -Reference $Context.Reference -Type $owner -Name $name -Instance)
    }
    return $null
}

function Get-NetFrameworkScopeVariables {
    # The variables of one function (or the script outside functions) whose type is evident: a typed
    # parameter, or every assignment giving the same evident type. A variable also set some other way
    # (a loop, [ref], +=, several targets) has no evident type.
    param($Context, $Body)
    $inScope = {
        param($node)
        # Nested functions are scopes of their own.
        for ($p = $node.Parent; $null -ne $p -and $p -ne $Body; $p = $p.Parent) {
            if ($p -is [System.Management.Automation.Language.FunctionDefinitionAst]) { return $false }
        }
        return $true
    }.GetNewClosure()
    $typed = @{}
    $blocked = @{}
    foreach ($p in $Body.FindAll({ param($a) $a -is [System.Management.Automation.Language.ParameterAst] }, $true)) {
        if (-not (& $inScope $p)) { continue }
        foreach ($attribute in $p.Attributes) {
            if ($attribute -is [System.Management.Automation.Language.TypeConstraintAst]) {
                $t = Resolve-NetFrameworkType $Context $attribute.TypeName.FullName
                if (-not (Test-NetFrameworkIsObject $t)) { $typed[$p.Name.VariablePath.UserPath] = $t }
            }
        }
    }
    $assignments = @($Body.FindAll({ param($a) $a -is [System.Management.Automation.Language.AssignmentStatementAst] }, $true) | Where-Object { & $inScope $_ })
    foreach ($f in $Body.FindAll({ param($a) $a -is [System.Management.Automation.Language.ForEachStatementAst] }, $true)) {
        $blocked[$f.Variable.VariablePath.UserPath] = $true
    }
    foreach ($c in $Body.FindAll({ param($a) $a -is [System.Management.Automation.Language.ConvertExpressionAst] -and $a.Type.TypeName.Name -ieq 'ref' }, $true)) {
        if ($c.Child -is [System.Management.Automation.Language.VariableExpressionAst]) { $blocked[$c.Child.VariablePath.UserPath] = $true }
    }
    $variables = @{}
    # Assignments may build on one another ($a = [T]::new(); $b = $a.Member): settle in a few rounds.
    for ($round = 0; $round -lt 3; $round++) {
        $seen = @{}
        foreach ($a in $assignments) {
            $left = $a.Left
            $declared = $null
            if ($left -is [System.Management.Automation.Language.ConvertExpressionAst] -and $left.Child -is [System.Management.Automation.Language.VariableExpressionAst]) {
                $declared = Resolve-NetFrameworkType $Context $left.Type.TypeName.FullName
                $left = $left.Child
            }
            # A member or an element set ($r.field = ..., $list[0] = ...) leaves the variable as it was.
            if ($left -is [System.Management.Automation.Language.MemberExpressionAst] -or $left -is [System.Management.Automation.Language.IndexExpressionAst]) { continue }
            if ($left -isnot [System.Management.Automation.Language.VariableExpressionAst]) {
                foreach ($v in $left.FindAll({ param($x) $x -is [System.Management.Automation.Language.VariableExpressionAst] }, $true)) { $blocked[$v.VariablePath.UserPath] = $true }
                continue
            }
            $key = $left.VariablePath.UserPath
            if ($null -ne $declared) { $typed[$key] = $declared; continue }
            if ($a.Operator -ne [System.Management.Automation.Language.TokenKind]::Equals) { $blocked[$key] = $true; continue }
            $right = $a.Right
            if ($right -is [System.Management.Automation.Language.CommandExpressionAst]) {
                $right = $right.Expression
                if ($right -is [System.Management.Automation.Language.VariableExpressionAst] -and $right.VariablePath.UserPath -ieq 'null') { continue }
            } elseif ($right -is [System.Management.Automation.Language.PipelineAst] -and $right.PipelineElements.Count -eq 1) {
                $right = $right.PipelineElements[0]
                if ($right -is [System.Management.Automation.Language.CommandExpressionAst]) { $right = $right.Expression }
            } else {
                $right = $null
            }
            $t = $null
            if ($null -ne $right) { $t = Get-NetFrameworkExpressionType $Context $right $variables }
            if (Test-NetFrameworkIsObject $t) { $blocked[$key] = $true; continue }
            if ($seen.ContainsKey($key) -and $seen[$key].FullName -cne $t.FullName) { $blocked[$key] = $true; continue }
            $seen[$key] = $t
        }
        $variables = @{}
        foreach ($k in $seen.Keys) { if (-not $blocked.ContainsKey($k)) { $variables[$k] = $seen[$k] } }
        # A declared type holds whatever is assigned later: PowerShell converts to it.
        foreach ($k in $typed.Keys) { $variables[$k] = $typed[$k] }
    }
    return $variables
}

function Test-NetFrameworkAnyMember {
    param($Context, [string]$Name)
    if ($script:PowerShellMembers -icontains $Name) { return $true }
    if ($script:OutsideFields -icontains $Name) { return $true }
    if ($Context.RecordFields.Contains($Name)) { return $true }
    $key = '*.' + $Name
    if (-not $Context.Members.ContainsKey($key)) {
        $Context.Members[$key] = @(Find-NetReferenceMemberOwner -Reference $Context.Reference -Name $Name).Count -gt 0
    }
    return $Context.Members[$key]
}

function Test-NetFrameworkMember {
    param($Context, $Type, [string]$Name, [switch]$Static)
    $key = $Type.FullName + '|' + $Static.IsPresent + '|' + $Name.ToLowerInvariant()
    if (-not $Context.Members.ContainsKey($key)) {
        if ($Static) { $found = Test-NetReferenceMember -Reference $Context.Reference -Type $Type -Name $Name -Static }
        else { $found = Test-NetReferenceMember -Reference $Context.Reference -Type $Type -Name $Name -Instance }
        $Context.Members[$key] = $found
    }
    return $Context.Members[$key]
}

function Test-NetFrameworkTypedMember {
    # Whether PowerShell finds the member on a value of the type: on the type itself, on a
    # dictionary's keys, or on the elements of a list (member enumeration).
    param($Context, $Type, [string]$Name)
    if ($script:PowerShellMembers -icontains $Name) { return $true }
    if ($script:ExtendedMembers.ContainsKey($Type.FullName) -and $script:ExtendedMembers[$Type.FullName] -icontains $Name) { return $true }
    if (Test-NetFrameworkMember $Context $Type $Name) { return $true }
    if (Test-NetFrameworkImplements $Type 'System.Collections.IDictionary') { return $true }
    if ($Type.FullName -cne 'System.String' -and (Test-NetFrameworkImplements $Type 'System.Collections.IEnumerable')) {
        $element = $null
        if ($Type.IsArray) { $element = $Type.GetElementType() }
        elseif ($Type.IsGenericType -and $Type.GetGenericArguments().Count -eq 1) { $element = $Type.GetGenericArguments()[0] }
        if (Test-NetFrameworkIsObject $element) { return Test-NetFrameworkAnyMember $Context $Name }
        return Test-NetFrameworkTypedMember $Context $element $Name
    }
    # XML nodes take their child elements' names as members.
    for ($t = $Type; $null -ne $t; $t = $t.BaseType) { if ($t.FullName -ceq 'System.Xml.XmlNode') { return $true } }
    return $false
}

function Get-NetFrameworkRecordFields {
    # The field names a script gives its own records: hashtable keys, Add-Member names and members it
    # sets ($record.field = ...).
    param($Asts)
    $fields = New-Object 'System.Collections.Generic.HashSet[string]' ([StringComparer]::OrdinalIgnoreCase)
    foreach ($ast in $Asts) {
        foreach ($h in $ast.FindAll({ param($a) $a -is [System.Management.Automation.Language.HashtableAst] }, $true)) {
            foreach ($pair in $h.KeyValuePairs) {
                if ($pair.Item1 -is [System.Management.Automation.Language.StringConstantExpressionAst]) { [void]$fields.Add($pair.Item1.Value) }
            }
        }
        foreach ($a in $ast.FindAll({ param($x) $x -is [System.Management.Automation.Language.AssignmentStatementAst] -and $x.Left -is [System.Management.Automation.Language.MemberExpressionAst] }, $true)) {
            if ($a.Left.Member -is [System.Management.Automation.Language.StringConstantExpressionAst]) { [void]$fields.Add($a.Left.Member.Value) }
        }
        foreach ($c in $ast.FindAll({ param($a) $a -is [System.Management.Automation.Language.CommandAst] -and $a.GetCommandName() -ieq 'Add-Member' }, $true)) {
            foreach ($e in @($c.CommandElements | Select-Object -Skip 1)) {
                if ($e -is [System.Management.Automation.Language.StringConstantExpressionAst]) { [void]$fields.Add($e.Value) }
            }
        }
    }
    return , $fields
}

function Get-NetFrameworkOutputTypes {
    # Function name to the one type its [OutputType] declares.
    param($Asts)
    $map = @{}
    foreach ($ast in $Asts) {
        foreach ($f in $ast.FindAll({ param($a) $a -is [System.Management.Automation.Language.FunctionDefinitionAst] }, $true)) {
            $block = $f.Body.ParamBlock
            if ($null -eq $block) { continue }
            foreach ($attribute in $block.Attributes) {
                if ($attribute.TypeName.Name -ine 'OutputType' -or $attribute.PositionalArguments.Count -ne 1) { continue }
                $argument = $attribute.PositionalArguments[0]
                if ($argument -is [System.Management.Automation.Language.TypeExpressionAst]) { $map[$f.Name] = $argument.TypeName.FullName }
                elseif ($argument -is [System.Management.Automation.Language.StringConstantExpressionAst]) { $map[$f.Name] = $argument.Value }
            }
        }
    }
    return $map
}

function Get-NetFrameworkScriptFindings {
    param($Context, $Ast)
    $Context.Namespaces = @(foreach ($u in $Ast.FindAll({ param($a) $a -is [System.Management.Automation.Language.UsingStatementAst] }, $true)) {
            if ($u.UsingStatementKind -eq 'Namespace') { $u.Name.Value }
        })
    $Context.ScriptTypes = @(foreach ($t in $Ast.FindAll({ param($a) $a -is [System.Management.Automation.Language.TypeDefinitionAst] }, $true)) { $t.Name })

    # Every type named.
    foreach ($node in $Ast.FindAll({ param($a) $a -is [System.Management.Automation.Language.TypeExpressionAst] -or $a -is [System.Management.Automation.Language.TypeConstraintAst] }, $true)) {
        [void](Test-NetFrameworkTypeName $Context $node $node.TypeName.FullName)
    }
    foreach ($node in $Ast.FindAll({ param($a) $a -is [System.Management.Automation.Language.AttributeAst] }, $true)) {
        [void](Test-NetFrameworkTypeName $Context $node $node.TypeName.FullName -Attribute)
    }
    foreach ($node in $Ast.FindAll({ param($a) $a -is [System.Management.Automation.Language.CommandAst] -and $a.GetCommandName() -ieq 'New-Object' }, $true)) {
        $typeAst = Get-NetFrameworkNewObjectType $node
        if ($null -ne $typeAst) { [void](Test-NetFrameworkTypeName $Context $node $typeAst.Value) }
    }
    foreach ($node in $Ast.FindAll({ param($a) $a -is [System.Management.Automation.Language.BinaryExpressionAst] }, $true)) {
        $op = $node.Operator.ToString()
        if (@('As', 'Is', 'IsNot') -ccontains $op) {
            if ($node.Right -is [System.Management.Automation.Language.StringConstantExpressionAst]) { [void](Test-NetFrameworkTypeName $Context $node $node.Right.Value) }
            if ($op -ceq 'As' -and $node.Left -is [System.Management.Automation.Language.StringConstantExpressionAst] -and
                $node.Right -is [System.Management.Automation.Language.TypeExpressionAst] -and $node.Right.TypeName.Name -ieq 'type') {
                [void](Test-NetFrameworkTypeName $Context $node $node.Left.Value)
            }
        }
    }

    # Every member used, scope by scope.
    $scopes = @($Ast) + @($Ast.FindAll({ param($a) $a -is [System.Management.Automation.Language.FunctionDefinitionAst] }, $true) | ForEach-Object { $_.Body })
    foreach ($scope in $scopes) {
        $variables = Get-NetFrameworkScopeVariables $Context $scope
        $members = $scope.FindAll({ param($a) $a -is [System.Management.Automation.Language.MemberExpressionAst] }, $true)
        foreach ($m in $members) {
            # Each member belongs to its innermost function.
            $owner = $null
            for ($p = $m.Parent; $null -ne $p; $p = $p.Parent) {
                if ($p -is [System.Management.Automation.Language.FunctionDefinitionAst]) { $owner = $p.Body; break }
            }
            if ($null -eq $owner) { $owner = $Ast }
            if ($owner -ne $scope) { continue }
            if ($m.Member -isnot [System.Management.Automation.Language.StringConstantExpressionAst]) { continue }
            $name = $m.Member.Value
            $only = Get-NetFrameworkWindowsPowerShellOnly $name
            if ($null -ne $only) {
                $Context.Unchecked.Add(('{0}:{1}: {2}.{3}' -f $Context.Label, $m.Extent.StartLineNumber, ($only.type -split '\.')[-1], $only.member))
                continue
            }
            if ($m.Static) {
                if ($m.Expression -isnot [System.Management.Automation.Language.TypeExpressionAst]) { continue }
                $typeName = $m.Expression.TypeName.FullName
                $type = Resolve-NetFrameworkType $Context $typeName
                if ($null -eq $type) { continue }   # already a finding, or the script's own type
                if (-not (Test-NetFrameworkMember $Context $type $name -Static)) {
                    Add-NetFrameworkFinding $Context $m "static member [$typeName]::$name is not in .NET Framework 4.5 or PowerShell 5.1"
                }
                continue
            }
            $type = Get-NetFrameworkExpressionType $Context $m.Expression $variables
            if (-not (Test-NetFrameworkIsObject $type)) {
                if (-not (Test-NetFrameworkTypedMember $Context $type $name)) {
                    Add-NetFrameworkFinding $Context $m "member $name is not on [$($type.FullName)] in .NET Framework 4.5 or PowerShell 5.1"
                }
                continue
            }
            if (-not (Test-NetFrameworkAnyMember $Context $name)) {
                Add-NetFrameworkFinding $Context $m "member $name is on no type of .NET Framework 4.5 or PowerShell 5.1, nor a record field of the scripts"
            }
        }
    }
}

function Get-NetFrameworkWindowsPowerShellOnly {
    param([string]$Name)
    foreach ($entry in $script:WindowsPowerShellOnly) { if ($entry.member -ieq $Name) { return $entry } }
    return $null
}

function Get-NetFrameworkUnchecked {
    <#
    .SYNOPSIS
    The uses of members only Windows PowerShell 5.1 has, which its reference (PowerShellStandard.Library,
    what 5.1 and 6 share) cannot confirm: one line each ("label:line: Type.Member"), from the last
    Get-NetFrameworkFindings. A listed member the reference does hold is among that run's findings.
    #>
    return $script:LastUnchecked
}

function Get-NetFrameworkFindings {
    <#
    .SYNOPSIS
    The findings for script texts, one line each ("label:line: what"), streamed; none when all is there.
    .PARAMETER Reference
    A reference from New-NetReference (net45 with -WindowsPowerShell).
    .PARAMETER Script
    Records with `label` and `text`. Record fields and [OutputType] declarations are gathered
    over all of them, as the scripts share them.
    #>
    param(
        [Parameter(Mandatory = $true)]$Reference,
        [Parameter(Mandatory = $true)][object[]]$Script
    )
    $asts = New-Object System.Collections.Generic.List[object]
    $findings = New-Object System.Collections.Generic.List[string]
    foreach ($s in $Script) {
        $tokens = $null
        $errors = $null
        $ast = [System.Management.Automation.Language.Parser]::ParseInput($s.text, [ref]$tokens, [ref]$errors)
        foreach ($e in $errors) { $findings.Add(('{0}:{1}: parse error' -f $s.label, $e.Extent.StartLineNumber)) }
        $asts.Add($ast)
    }
    $context = [pscustomobject]@{
        Reference = $Reference
        Cache = @{}
        Members = @{}
        Findings = $findings
        Label = ''
        Namespaces = @()
        ScriptTypes = @()
        RecordFields = (Get-NetFrameworkRecordFields $asts)
        OutputTypes = (Get-NetFrameworkOutputTypes $asts)
        Unchecked = New-Object System.Collections.Generic.List[string]
    }
    foreach ($entry in $script:WindowsPowerShellOnly) {
        if (Test-NetReferenceMember -Reference $Reference -Type $entry.type -Name $entry.member) {
            $findings.Add(('tools/compat/NetFramework.psm1: {0}.{1} is in the reference after all: check it there' -f $entry.type, $entry.member))
        }
    }
    for ($i = 0; $i -lt $asts.Count; $i++) {
        $context.Label = $Script[$i].label
        Get-NetFrameworkScriptFindings $context $asts[$i]
    }
    $script:LastUnchecked = $context.Unchecked.ToArray()
    # Streamed: take them with @(...).
    return $findings.ToArray()
}

function Get-NetFrameworkScripts {
    # The scripts that run on Windows PowerShell 5.1: the engine's sources and the package's scripts.
    param([Parameter(Mandatory = $true)][string]$Root)
    $files = @(Get-ChildItem -LiteralPath (Join-Path $Root 'engine') -Recurse -Filter '*.ps1' | Sort-Object FullName) +
        @(Get-ChildItem -LiteralPath (Join-Path $Root 'assets') -Filter '*.ps1' | Sort-Object FullName)
    foreach ($f in $files) {
        [pscustomobject]@{ label = $f.FullName.Substring($Root.Length + 1); text = [System.IO.File]::ReadAllText($f.FullName) }
    }
}

Export-ModuleMember -Function Get-NetFrameworkFindings, Get-NetFrameworkUnchecked, Get-NetFrameworkScripts
