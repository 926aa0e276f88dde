#Requires -Version 7.0
# What an old .NET Framework offers, read as metadata from its reference assemblies.
#
# A check on scripts that ship for Windows PowerShell 5.1 asks this module whether a .NET type or
# member it uses exists on .NET Framework 4.5 (or 4.6.2) and in PowerShell 5.1's own assemblies.
# Nothing is loaded for execution: the assemblies are opened by a MetadataLoadContext over the
# NuGet reference packages that tools/setup restores into .tools/nuget. See README.md beside this
# file for the functions and an example.

Set-StrictMode -Version Latest

$script:NuGetRoot = Join-Path $PSScriptRoot '../../.tools/nuget'
$script:FrameworkFolders = @{
    net45  = 'microsoft.netframework.referenceassemblies.net45/1.0.2/build/.NETFramework/v4.5'
    net462 = 'microsoft.netframework.referenceassemblies.net462/1.0.3/build/.NETFramework/v4.6.2'
}
$script:PowerShellAssembly = 'powershellstandard.library/5.1.1/lib/net452/System.Management.Automation.dll'
$script:LoaderAssembly = 'system.reflection.metadataloadcontext/10.0.12/lib/net10.0/System.Reflection.MetadataLoadContext.dll'

# Windows PowerShell 5.1 accelerators that PowerShell 7 no longer has (or has on Windows only);
# the rest come from the running PowerShell's own accelerator table, mapped by full name, so an
# accelerator whose type is newer (say [semver]) resolves to a name the old assemblies lack.
$script:ExtraAccelerators = @{
    wmi          = 'System.Management.ManagementObject'
    wmiclass     = 'System.Management.ManagementClass'
    wmisearcher  = 'System.Management.ManagementObjectSearcher'
    adsi         = 'System.DirectoryServices.DirectoryEntry'
    adsisearcher = 'System.DirectoryServices.DirectorySearcher'
}

$script:PublicAll = [System.Reflection.BindingFlags]'Public, Instance, Static, IgnoreCase'

function Get-NetReferencePath {
    <#
    .SYNOPSIS
    The path of a restored reference: a framework's assembly folder (net45, net462) or
    PowerShell 5.1's System.Management.Automation.dll (WindowsPowerShell).
    #>
    [CmdletBinding()]
    [OutputType([string])]
    param(
        [Parameter(Mandatory)] [ValidateSet('net45', 'net462', 'WindowsPowerShell')] [string] $Name
    )
    $relative = if ($Name -ceq 'WindowsPowerShell') { $script:PowerShellAssembly } else { $script:FrameworkFolders[$Name] }
    $path = Join-Path $script:NuGetRoot $relative
    if (-not (Test-Path -LiteralPath $path)) {
        throw "Reference '$Name' is not restored at '$path'; run tools/setup."
    }
    (Resolve-Path -LiteralPath $path).ProviderPath
}

function New-NetReference {
    <#
    .SYNOPSIS
    Opens a framework's reference assemblies (and any extra assemblies) as metadata.
    .PARAMETER Framework
    net45 or net462.
    .PARAMETER AssemblyPath
    Further assemblies to read with the framework, such as PowerShell 5.1's
    System.Management.Automation.dll (Get-NetReferencePath -Name WindowsPowerShell).
    .PARAMETER WindowsPowerShell
    Adds PowerShell 5.1's System.Management.Automation.dll.
    .OUTPUTS
    A reference object for the other functions; close it with Close-NetReference.
    #>
    [CmdletBinding()]
    param(
        [Parameter(Mandatory)] [ValidateSet('net45', 'net462')] [string] $Framework,
        [string[]] $AssemblyPath = @(),
        [switch] $WindowsPowerShell
    )
    Add-Type -LiteralPath (Join-Path $script:NuGetRoot $script:LoaderAssembly)

    $folder = Get-NetReferencePath -Name $Framework
    $paths = [System.Collections.Generic.List[string]]::new()
    foreach ($dir in @($folder, (Join-Path $folder 'Facades'))) {
        if (Test-Path -LiteralPath $dir) {
            foreach ($f in Get-ChildItem -LiteralPath $dir -Filter '*.dll' -File) { $paths.Add($f.FullName) }
        }
    }
    $extra = [System.Collections.Generic.List[string]]::new()
    foreach ($p in $AssemblyPath) { $extra.Add((Resolve-Path -LiteralPath $p).ProviderPath) }
    if ($WindowsPowerShell) { $extra.Add((Get-NetReferencePath -Name WindowsPowerShell)) }
    # An extra assembly wins over a framework one of the same simple name.
    $names = [System.Collections.Generic.HashSet[string]]::new([StringComparer]::OrdinalIgnoreCase)
    foreach ($p in $extra) { [void]$names.Add([IO.Path]::GetFileNameWithoutExtension($p)) }
    $all = [System.Collections.Generic.List[string]]::new($extra)
    foreach ($p in $paths) { if (-not $names.Contains([IO.Path]::GetFileNameWithoutExtension($p))) { $all.Add($p) } }

    $resolver = [System.Reflection.PathAssemblyResolver]::new([string[]]$all)
    $context = [System.Reflection.MetadataLoadContext]::new($resolver, 'mscorlib')

    # Every public type by full name, without regard to case (PowerShell's own rule for names).
    $types = [System.Collections.Generic.Dictionary[string, object]]::new([StringComparer]::OrdinalIgnoreCase)
    foreach ($p in $all) {
        try { $asm = $context.LoadFromAssemblyPath($p) } catch { continue }
        try { $exported = $asm.GetExportedTypes() } catch { continue }
        foreach ($t in $exported) {
            if (-not $types.ContainsKey($t.FullName)) { $types[$t.FullName] = $t }
        }
    }

    $accelerators = [System.Collections.Generic.Dictionary[string, string]]::new([StringComparer]::OrdinalIgnoreCase)
    $table = [psobject].Assembly.GetType('System.Management.Automation.TypeAccelerators')::Get
    foreach ($k in $table.Keys) { $accelerators[$k] = $table[$k].FullName }
    foreach ($k in $script:ExtraAccelerators.Keys) { $accelerators[$k] = $script:ExtraAccelerators[$k] }

    [pscustomobject]@{
        PSTypeName   = 'NetReference'
        Framework    = $Framework
        Paths        = $all.ToArray()
        Context      = $context
        Types        = $types
        Accelerators = $accelerators
        MemberOwners = $null   # built on first Find-NetReferenceMemberOwner
    }
}

function Close-NetReference {
    <# .SYNOPSIS Releases the files a reference holds open. #>
    [CmdletBinding()]
    param([Parameter(Mandatory)] [psobject] $Reference)
    $Reference.Context.Dispose()
}

function Resolve-NetReferenceTypeName {
    param($Reference, [System.Management.Automation.Language.ITypeName] $TypeName, [string[]] $Namespace)
    if ($TypeName -is [System.Management.Automation.Language.ArrayTypeName]) {
        $element = Resolve-NetReferenceTypeName $Reference $TypeName.ElementType $Namespace
        if ($null -eq $element) { return $null }
        if ($TypeName.Rank -eq 1) { return $element.MakeArrayType() }
        return $element.MakeArrayType($TypeName.Rank)
    }
    if ($TypeName -is [System.Management.Automation.Language.GenericTypeName]) {
        $arguments = foreach ($a in $TypeName.GenericArguments) {
            $r = Resolve-NetReferenceTypeName $Reference $a $Namespace
            if ($null -eq $r) { return $null }
            $r
        }
        $definition = Resolve-NetReferenceSimpleName $Reference ($TypeName.TypeName.Name + '`' + @($arguments).Count) $Namespace
        if ($null -eq $definition) { return $null }
        return $definition.MakeGenericType([type[]]@($arguments))
    }
    Resolve-NetReferenceSimpleName $Reference $TypeName.Name $Namespace
}

function Resolve-NetReferenceSimpleName {
    param($Reference, [string] $Name, [string[]] $Namespace)
    # PowerShell's order: an accelerator, the name as written, then System. and any namespace in use.
    $candidates = [System.Collections.Generic.List[string]]::new()
    $plain = $Name -creplace '`\d+$', ''
    if ($Name -ceq $plain -and $Reference.Accelerators.ContainsKey($Name)) { $candidates.Add($Reference.Accelerators[$Name]) }
    $candidates.Add($Name)
    $candidates.Add('System.' + $Name)
    foreach ($ns in $Namespace) { $candidates.Add($ns + '.' + $Name) }
    foreach ($c in $candidates) {
        if ($Reference.Types.ContainsKey($c)) { return $Reference.Types[$c] }
    }
    $null
}

function Resolve-NetReferenceType {
    <#
    .SYNOPSIS
    The reference's type for a name as a script writes it, or $null where it has none.
    .DESCRIPTION
    Takes a full name (System.IO.File), a short name PowerShell completes with "System."
    (Math), an accelerator of Windows PowerShell 5.1 (int, hashtable, wmiclass), arrays
    (string[]) and generics (System.Collections.Generic.List[string]). Letter case is ignored,
    as PowerShell ignores it. -Namespace adds the namespaces of `using namespace` lines.
    #>
    [CmdletBinding()]
    param(
        [Parameter(Mandatory)] [psobject] $Reference,
        [Parameter(Mandatory)] [string] $Name,
        [string[]] $Namespace = @()
    )
    $text = $Name.Trim()
    if ($text.StartsWith('[') -and $text.EndsWith(']')) { $text = $text.Substring(1, $text.Length - 2) }
    $tokens = $null; $errors = $null
    $ast = [System.Management.Automation.Language.Parser]::ParseInput("[$text]", [ref]$tokens, [ref]$errors)
    if ($errors.Count -gt 0) { return $null }
    $expr = $ast.Find({ param($a) $a -is [System.Management.Automation.Language.TypeExpressionAst] }, $true)
    if ($null -eq $expr) { return $null }
    Resolve-NetReferenceTypeName $Reference $expr.TypeName $Namespace
}

function Test-NetReferenceType {
    <# .SYNOPSIS Whether the reference has the type (names as for Resolve-NetReferenceType). #>
    [CmdletBinding()]
    [OutputType([bool])]
    param(
        [Parameter(Mandatory)] [psobject] $Reference,
        [Parameter(Mandatory)] [string] $Name,
        [string[]] $Namespace = @()
    )
    $null -ne (Resolve-NetReferenceType -Reference $Reference -Name $Name -Namespace $Namespace)
}

function Get-NetReferenceTypeOf {
    param($Reference, $Type, [string[]] $Namespace)
    if ($Type -is [string]) { return Resolve-NetReferenceType -Reference $Reference -Name $Type -Namespace $Namespace }
    $Type
}

function Get-NetReferenceMember {
    <#
    .SYNOPSIS
    The public members named Name on a type, its base types and the interfaces it implements.
    .PARAMETER Type
    A name (as for Resolve-NetReferenceType) or a type from this reference.
    .PARAMETER MemberType
    Any of Property, Field, Method, Event, Constructor; all of them when left out. The name
    "new" asks for the public constructors, as PowerShell's ::new does.
    .PARAMETER Static
    Only static members ([T]::Member). -Instance: only instance members ($value.Member).
    #>
    [CmdletBinding()]
    param(
        [Parameter(Mandatory)] [psobject] $Reference,
        [Parameter(Mandatory)] [object] $Type,
        [Parameter(Mandatory)] [string] $Name,
        [ValidateSet('Property', 'Field', 'Method', 'Event', 'Constructor')] [string[]] $MemberType = @(),
        [switch] $Static,
        [switch] $Instance,
        [string[]] $Namespace = @()
    )
    $t = Get-NetReferenceTypeOf $Reference $Type $Namespace
    if ($null -eq $t) { return }
    if ($Name -ieq 'new') {
        if ($MemberType.Count -eq 0 -or $MemberType -contains 'Constructor' -or $MemberType -contains 'Method') {
            if ($t.IsValueType) { return [pscustomobject]@{ MemberType = 'Constructor'; Name = '.ctor'; DeclaringType = $t } }
            $t.GetConstructors()
        }
        return
    }
    $flags = $script:PublicAll
    if ($Static) { $flags = $flags -band -bnot [System.Reflection.BindingFlags]::Instance }
    if ($Instance) { $flags = $flags -band -bnot [System.Reflection.BindingFlags]::Static }
    # Statics of base types too, as PowerShell finds them; interfaces carry no base type chain.
    $flags = $flags -bor [System.Reflection.BindingFlags]::FlattenHierarchy
    $seen = [System.Collections.Generic.List[object]]::new()
    $searched = @($t)
    if ($t.IsInterface -or -not $Static) { $searched += @($t.GetInterfaces()) }
    foreach ($s in $searched) {
        foreach ($m in $s.GetMember($Name, $flags)) {
            if ($MemberType.Count -eq 0 -or $MemberType -contains $m.MemberType.ToString()) { $seen.Add($m) }
        }
    }
    $seen.ToArray()
}

function Test-NetReferenceMember {
    <#
    .SYNOPSIS
    Whether a public member of that name exists on the type, its base types or its interfaces
    (parameters as for Get-NetReferenceMember). False when the type itself is unknown.
    #>
    [CmdletBinding()]
    [OutputType([bool])]
    param(
        [Parameter(Mandatory)] [psobject] $Reference,
        [Parameter(Mandatory)] [object] $Type,
        [Parameter(Mandatory)] [string] $Name,
        [ValidateSet('Property', 'Field', 'Method', 'Event', 'Constructor')] [string[]] $MemberType = @(),
        [switch] $Static,
        [switch] $Instance,
        [string[]] $Namespace = @()
    )
    @(Get-NetReferenceMember @PSBoundParameters).Count -gt 0
}

function Test-NetReferenceAttachedProperty {
    <#
    .SYNOPSIS
    Whether a WPF-style attached property Name exists on the type: a public static GetName or
    SetName method, or a public static NameProperty field (a dependency property's identifier).
    #>
    [CmdletBinding()]
    [OutputType([bool])]
    param(
        [Parameter(Mandatory)] [psobject] $Reference,
        [Parameter(Mandatory)] [object] $Type,
        [Parameter(Mandatory)] [string] $Name,
        [string[]] $Namespace = @()
    )
    $t = Get-NetReferenceTypeOf $Reference $Type $Namespace
    if ($null -eq $t) { return $false }
    foreach ($accessor in @("Get$Name", "Set$Name")) {
        if (Test-NetReferenceMember -Reference $Reference -Type $t -Name $accessor -MemberType Method -Static) { return $true }
    }
    Test-NetReferenceMember -Reference $Reference -Type $t -Name "${Name}Property" -MemberType Field -Static
}

function Find-NetReferenceMemberOwner {
    <#
    .SYNOPSIS
    The full names of the public types that declare a public member of that name (any kind,
    letter case ignored), streamed; none when no type has it. The first call indexes every member
    once, which takes a few seconds.
    #>
    [CmdletBinding()]
    [OutputType([string[]])]
    param(
        [Parameter(Mandatory)] [psobject] $Reference,
        [Parameter(Mandatory)] [string] $Name
    )
    if ($null -eq $Reference.MemberOwners) {
        $index = [System.Collections.Generic.Dictionary[string, System.Collections.Generic.List[string]]]::new([StringComparer]::OrdinalIgnoreCase)
        $declared = [System.Reflection.BindingFlags]'Public, Instance, Static, DeclaredOnly'
        foreach ($t in $Reference.Types.Values) {
            try { $members = $t.GetMembers($declared) } catch { continue }
            foreach ($m in $members) {
                $list = $null
                if (-not $index.TryGetValue($m.Name, [ref]$list)) {
                    $list = [System.Collections.Generic.List[string]]::new()
                    $index[$m.Name] = $list
                }
                if ($list.Count -eq 0 -or $list[$list.Count - 1] -cne $t.FullName) { $list.Add($t.FullName) }
            }
        }
        $Reference.MemberOwners = $index
    }
    # Streamed, as a cmdlet gives a list: take the answer with @(...).
    $owners = $null
    if ($Reference.MemberOwners.TryGetValue($Name, [ref]$owners)) { $owners.ToArray() }
}

Export-ModuleMember -Function Get-NetReferencePath, New-NetReference, Close-NetReference,
    Resolve-NetReferenceType, Test-NetReferenceType, Get-NetReferenceMember, Test-NetReferenceMember,
    Test-NetReferenceAttachedProperty, Find-NetReferenceMemberOwner
