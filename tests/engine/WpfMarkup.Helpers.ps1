# Checks WPF markup against the WPF of an old .NET Framework, read as metadata by tools/netref:
# whatever WPF's markup reader would refuse when it loads the markup at run time is a finding.
# Names are compared as XAML compares them, with regard to letter case.

$script:WpfPresentationXmlns = 'http://schemas.microsoft.com/winfx/2006/xaml/presentation'
$script:WpfXamlXmlns = 'http://schemas.microsoft.com/winfx/2006/xaml'
$script:WpfAssemblies = @('PresentationFramework', 'PresentationCore', 'WindowsBase')

function Get-WpfMarkupNamespaces {
    # The CLR namespaces the presentation XML namespace maps, as each WPF assembly declares them.
    param([Parameter(Mandatory = $true)]$Reference)
    $pairs = New-Object System.Collections.Generic.List[object]
    foreach ($assembly in $Reference.Context.GetAssemblies()) {
        if ($script:WpfAssemblies -cnotcontains $assembly.GetName().Name) { continue }
        foreach ($data in $assembly.GetCustomAttributesData()) {
            if ($data.AttributeType.FullName -cne 'System.Windows.Markup.XmlnsDefinitionAttribute') { continue }
            if ([string]$data.ConstructorArguments[0].Value -cne $script:WpfPresentationXmlns) { continue }
            $pairs.Add([pscustomobject]@{ assembly = $assembly; namespace = [string]$data.ConstructorArguments[1].Value })
        }
    }
    return $pairs.ToArray()
}

function Resolve-WpfMarkupType {
    # A public WPF type for an element name of the presentation namespace, or null.
    param([Parameter(Mandatory = $true)]$Namespaces, [Parameter(Mandatory = $true)][string]$Name)
    foreach ($pair in $Namespaces) {
        $type = $pair.assembly.GetType($pair.namespace + '.' + $Name, $false, $false)
        if ($null -ne $type -and $type.IsPublic) { return $type }
    }
    return $null
}

function Get-WpfMarkupMember {
    # Public members of that exact name on the type and its base types: instance members, or
    # with Static the static ones.
    param([Parameter(Mandatory = $true)]$Type, [Parameter(Mandatory = $true)][string]$Name, [switch]$Static)
    $flags = [Reflection.BindingFlags]'Public, Instance'
    if ($Static) { $flags = [Reflection.BindingFlags]'Public, Static, FlattenHierarchy' }
    return @($Type.GetMember($Name, $flags))
}

function Test-WpfMarkupAttachable {
    # An attached property set from markup needs its owner's static Set method.
    param([Parameter(Mandatory = $true)]$Owner, [Parameter(Mandatory = $true)][string]$Name)
    foreach ($member in Get-WpfMarkupMember -Type $Owner -Name ('Set' + $Name) -Static) {
        if ($member.MemberType -ceq 'Method') { return $true }
    }
    return $false
}

function Test-WpfMarkupStaticName {
    # Whether a WPF type (Colors, FontWeights, Cursors) has a public static property of that name,
    # as the value converters for brushes, font weights and cursors look them up.
    param($Namespaces, [string]$Type, [string]$Name)
    $owner = Resolve-WpfMarkupType -Namespaces $Namespaces -Name $Type
    foreach ($property in $owner.GetProperties([Reflection.BindingFlags]'Public, Static')) {
        if ($property.Name -ieq $Name) { return $true }
    }
    return $false
}

function Get-WpfMarkupValueFinding {
    # A property's value must be one the markup reader can convert to the property's type;
    # markup extensions ({...}) are resolved at load time and not judged here.
    param($Namespaces, $Property, [string]$Value, [string]$Where)
    if ($Value.StartsWith('{')) { return $null }
    $type = $Property.PropertyType
    $number = '[+-]?(\d+(\.\d*)?|\.\d+)'
    $bad = "$Where has the value '$Value', which $($type.Name) does not take"
    switch -CaseSensitive ($type.FullName) {
        'System.Boolean' { if (@('True', 'False') -inotcontains $Value) { return $bad } }
        'System.Double' { if ($Value -cnotmatch "^\s*($number|Auto|NaN)\s*`$") { return $bad } }
        'System.Windows.Thickness' { if ($Value -cnotmatch "^\s*$number(\s*[, ]\s*$number){0,3}\s*`$" -or @($Value -csplit '[, ]+' | Where-Object { $_ }).Count -eq 3) { return $bad } }
        'System.Windows.GridLength' { if ($Value -cnotmatch "^\s*(Auto|\*|$number\*?)\s*`$") { return $bad } }
        'System.Windows.CornerRadius' { if ($Value -cnotmatch "^\s*$number(\s*,\s*$number){0,3}\s*`$") { return $bad } }
        'System.Windows.Media.Brush' {
            if ($Value -cnotmatch '^#([0-9A-Fa-f]{3,4}|[0-9A-Fa-f]{6}|[0-9A-Fa-f]{8})$' -and
                -not (Test-WpfMarkupStaticName -Namespaces $Namespaces -Type 'Colors' -Name $Value)) { return $bad }
        }
        'System.Windows.FontWeight' { if (-not (Test-WpfMarkupStaticName -Namespaces $Namespaces -Type 'FontWeights' -Name $Value)) { return $bad } }
        'System.Windows.Input.Cursor' { if (-not (Test-WpfMarkupStaticName -Namespaces $Namespaces -Type 'Cursors' -Name $Value)) { return $bad } }
    }
    if ($type.IsEnum) {
        $names = @($type.GetFields([Reflection.BindingFlags]'Public, Static') | ForEach-Object { $_.Name })
        foreach ($part in $Value.Split(',')) {
            if ($names -inotcontains $part.Trim()) { return "$Where has the value '$Value', which $($type.Name) does not have" }
        }
    }
    return $null
}

function Get-WpfMarkupPropertyFinding {
    # A plain attribute: a writable public property of the element's type. Events are refused:
    # markup loaded at run time has no compiled code to wire them to.
    param($Namespaces, $Type, [string]$Name, [string]$Value, [string]$Where)
    $members = @(Get-WpfMarkupMember -Type $Type -Name $Name)
    $properties = @($members | Where-Object { $_.MemberType -ceq 'Property' })
    if ($properties.Count -gt 0) {
        $settable = @($properties | Where-Object { $null -ne $_.GetSetMethod() })
        if ($settable.Count -eq 0) { return "$Where names the read-only property $Name of $($Type.FullName)" }
        return Get-WpfMarkupValueFinding -Namespaces $Namespaces -Property $settable[0] -Value $Value -Where $Where
    }
    if (@($members | Where-Object { $_.MemberType -ceq 'Event' }).Count -gt 0) {
        return "$Where names the event $Name, which markup loaded at run time cannot wire"
    }
    return "$Where names $Name, which $($Type.FullName) does not have"
}

function Get-WpfMarkupStyleFinding {
    # A style's setter names a property of the style's target type.
    param($Namespaces, $Element)
    $style = $Element.ParentNode
    if ($null -eq $style -or $style.LocalName -cne 'Style') { return $null }
    $target = $style.GetAttribute('TargetType') -creplace '^\{x:Type\s+([^}\s]+)\s*\}$', '$1'
    $property = $Element.GetAttribute('Property')
    $type = Resolve-WpfMarkupType -Namespaces $Namespaces -Name $target
    if ($null -eq $type) { return "the style's target type $target is not a WPF type" }
    $found = @(Get-WpfMarkupMember -Type $type -Name $property | Where-Object { $_.MemberType -ceq 'Property' })
    if ($found.Count -eq 0) { return "a setter names $property, which $($type.FullName) does not have" }
    return Get-WpfMarkupValueFinding -Namespaces $Namespaces -Property $found[0] -Value $Element.GetAttribute('Value') -Where "the setter of $target.$property"
}

function Get-WpfMarkupFindings {
    # Every element a public, creatable type of PresentationFramework, PresentationCore or
    # WindowsBase (or a property element of one); every attribute a writable property, or an
    # attached property its owner can set, with a value its type accepts; x:Name and x:Key only.
    param([Parameter(Mandatory = $true)]$Reference, [Parameter(Mandatory = $true)][string]$Xaml)
    $findings = New-Object System.Collections.Generic.List[string]
    $namespaces = Get-WpfMarkupNamespaces -Reference $Reference
    $document = New-Object System.Xml.XmlDocument
    $document.XmlResolver = $null
    $document.LoadXml($Xaml)
    $names = New-Object 'System.Collections.Generic.HashSet[string]' ([StringComparer]::Ordinal)
    # Resource keys defined so far: a static resource must be defined before it is used.
    $keys = New-Object 'System.Collections.Generic.HashSet[string]' ([StringComparer]::Ordinal)
    foreach ($element in $document.SelectNodes('//*')) {
        foreach ($attribute in $element.Attributes) {
            if ($attribute.Value -cmatch '^\{StaticResource\s+(.+?)\s*\}$' -and -not $keys.Contains($Matches[1])) {
                $findings.Add("the attribute $($attribute.Name) of $($element.LocalName) uses the resource $($Matches[1]), which is not defined before it")
            }
        }
        $key = $element.GetAttribute('Key', $script:WpfXamlXmlns)
        if (-not $key -and $element.LocalName -ceq 'Style' -and $element.HasAttribute('TargetType')) {
            # A style without a key is the implicit style of its target type.
            $key = $element.GetAttribute('TargetType')
            if ($key -cnotmatch '^\{x:Type ') { $key = '{x:Type ' + $key + '}' }
        }
        if ($key) { $null = $keys.Add($key) }
        $local = $element.LocalName
        if ($element.NamespaceURI -cne $script:WpfPresentationXmlns) {
            $findings.Add("the element $($element.Name) is not in WPF's presentation namespace")
            continue
        }
        if ($local.Contains('.')) {
            # A property element: Owner.Property.
            $owner, $member = $local.Split('.', 2)
            $type = Resolve-WpfMarkupType -Namespaces $namespaces -Name $owner
            if ($null -eq $type) { $findings.Add("the property element $local names $owner, which is not a WPF type"); continue }
            $has = @(Get-WpfMarkupMember -Type $type -Name $member | Where-Object { $_.MemberType -ceq 'Property' }).Count -gt 0
            if (-not $has -and -not (Test-WpfMarkupAttachable -Owner $type -Name $member)) {
                $findings.Add("the property element $local names $member, which $($type.FullName) does not have")
            }
            continue
        }
        $type = Resolve-WpfMarkupType -Namespaces $namespaces -Name $local
        if ($null -eq $type) { $findings.Add("the element $local is not a public WPF type"); continue }
        if ($type.IsAbstract -or $null -eq $type.GetConstructor([type[]]@())) {
            $findings.Add("the element $local is a type markup cannot create")
        }
        if ($local -ceq 'Setter') {
            $finding = Get-WpfMarkupStyleFinding -Namespaces $namespaces -Element $element
            if ($finding) { $findings.Add($finding) }
        }
        foreach ($attribute in $element.Attributes) {
            $name = $attribute.LocalName
            $where = "the attribute $($attribute.Name) of $local"
            if ($attribute.NamespaceURI -ceq 'http://www.w3.org/2000/xmlns/') { continue }
            if ($attribute.NamespaceURI -ceq $script:WpfXamlXmlns) {
                if (@('Name', 'Key') -cnotcontains $name) { $findings.Add("$where is not one of x:Name and x:Key") }
                if ($name -ceq 'Name' -and -not $names.Add($attribute.Value)) { $findings.Add("$where repeats the name $($attribute.Value)") }
                continue
            }
            if ($attribute.NamespaceURI -cne '') { $findings.Add("$where is in an unknown namespace"); continue }
            if ($name.Contains('.')) {
                $owner, $member = $name.Split('.', 2)
                $ownerType = Resolve-WpfMarkupType -Namespaces $namespaces -Name $owner
                if ($null -eq $ownerType) { $findings.Add("$where names $owner, which is not a WPF type"); continue }
                if (-not (Test-WpfMarkupAttachable -Owner $ownerType -Name $member)) {
                    $findings.Add("$where names the attached property $member, which $($ownerType.FullName) does not have")
                }
                continue
            }
            $finding = Get-WpfMarkupPropertyFinding -Namespaces $namespaces -Type $type -Name $name -Value $attribute.Value -Where $where
            if ($finding) { $findings.Add($finding) }
        }
    }
    return $findings.ToArray()
}
