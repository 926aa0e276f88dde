# CIM: classes by namespace, WQL filters and property lists; Win32_Service and Defender's status
# class follow their own profile sections unless the profile lists them.
# Dot-sourced by SimAnswers.ps1; each answer takes the engine's arguments by parameter name.

function Test-SimCimCondition {
    # One condition of a WQL filter: Property = 'text' | number | TRUE | FALSE, or <> for not equal.
    param($Instance, [string]$Condition)
    # WQL's keywords (TRUE, FALSE) ignore case; its quoted text and escapes are read as written.
    if ($Condition -inotmatch "^\s*(\w+)\s*(=|<>|!=)\s*(?:'((?:[^'\\]|\\.)*)'|(-?\d+)|(TRUE|FALSE))\s*$") {
        throw (New-SimMissing "The simulated CIM cannot evaluate the filter condition: $Condition")
    }
    $property = $Matches[1]
    $equal = $Matches[2] -ceq '='
    $actual = Get-SimField $Instance $property
    $same = $false
    if ($null -ne $Matches[3]) {
        $wanted = $Matches[3] -creplace '\\(.)', '$1'
        $same = ($null -ne $actual) -and ([string]$actual -ieq $wanted)
    } elseif ($null -ne $Matches[4]) {
        $same = ($null -ne $actual) -and ([long]$actual -eq [long]$Matches[4])
    } else {
        $same = ($null -ne $actual) -and ([bool]$actual -eq ($Matches[5] -ieq 'TRUE'))
    }
    if ($equal) { return $same }
    return -not $same
}

function Select-SimCimInstances {
    param($Instances, [string]$Filter, [string[]]$Property, [string]$ClassName, [string]$Namespace)
    $selected = [System.Collections.Generic.List[object]]::new()
    foreach ($instance in @($Instances)) {
        $keep = $true
        if ($Filter) {
            $keep = $false
            foreach ($alternative in [regex]::Split($Filter, '\s+OR\s+', 'IgnoreCase')) {
                $all = $true
                foreach ($condition in [regex]::Split($alternative, '\s+AND\s+', 'IgnoreCase')) {
                    if (-not (Test-SimCimCondition $instance $condition)) { $all = $false }
                }
                if ($all) { $keep = $true }
            }
        }
        if (-not $keep) { continue }
        $copy = [ordered]@{}
        foreach ($name in Get-SimFieldNames $instance) {
            if ($name -ceq '$class') { continue }
            if ($Property.Count -gt 0 -and $Property -inotcontains $name) { continue }
            $copy[$name] = $instance.$name
        }
        $selected.Add((New-SimCimInstance $copy $ClassName $Namespace))
    }
    return $selected.ToArray()
}

function New-SimCimInstance {
    # An instance as CIM gives it: its properties and its class; embedded instances (a task's triggers)
    # name their class with "$class".
    param($Properties, [string]$ClassName, [string]$Namespace)
    $copy = [ordered]@{}
    foreach ($name in @($Properties.Keys)) {
        $value = $Properties[$name]
        if ($value -is [System.Management.Automation.PSCustomObject] -and $null -ne (Get-SimField $value '$class')) {
            $value = New-SimEmbeddedInstance $value $Namespace
        } elseif ($value -is [System.Array]) {
            $items = [System.Collections.Generic.List[object]]::new()
            foreach ($item in $value) {
                if ($item -is [System.Management.Automation.PSCustomObject] -and $null -ne (Get-SimField $item '$class')) {
                    $items.Add((New-SimEmbeddedInstance $item $Namespace))
                } else { $items.Add($item) }
            }
            $value = $items.ToArray()
        }
        $copy[$name] = $value
    }
    $copy.CimClass = [pscustomobject]@{ CimClassName = $ClassName; Namespace = $Namespace }
    $instance = [pscustomobject]$copy
    $instance.PSObject.TypeNames.Insert(0, "Microsoft.Management.Infrastructure.CimInstance#$Namespace/$ClassName")
    return $instance
}

function New-SimEmbeddedInstance {
    param($Value, [string]$Namespace)
    $properties = [ordered]@{}
    foreach ($name in Get-SimFieldNames $Value) {
        if ($name -cne '$class') { $properties[$name] = $Value.$name }
    }
    return New-SimCimInstance $properties ([string]$Value.'$class') $Namespace
}

function Get-SimCimClass {
    param([string]$ClassName, [string]$Namespace)
    $cim = $script:Sim.profile.cim
    $namespaceKey = ConvertTo-SimNamespace $Namespace
    $defender = Get-SimDefenderClass $namespaceKey $ClassName
    if ($null -ne $defender) { return $defender }
    if (-not $cim.namespaces.Contains($namespaceKey)) { throw ([KavoriSim.CimException]::new([KavoriSim.NativeErrorCode]::InvalidNamespace)) }
    $key = "$namespaceKey`:$($ClassName.ToLowerInvariant())"
    if ($cim.classes.ContainsKey($key)) { return $cim.classes[$key] }
    # The service control manager's services are also CIM's Win32_Service, unless the profile lists them.
    if ($namespaceKey -ceq 'root/cimv2' -and $ClassName -ieq 'Win32_Service') {
        $instances = @(foreach ($name in Get-SimFieldNames $script:Sim.profile.services) {
            $service = $script:Sim.profile.services.$name
            # Windows' CIM gives every property it holds, a service's path and description too.
            [pscustomobject]@{
                Name = $name
                State = [string](Get-SimField $service 'status' 'Running')
                StartMode = [string](Get-SimField $service 'start_type' 'Automatic')
                PathName = Get-SimField $service 'path'
                Description = Get-SimField $service 'description'
            }
        })
        return [pscustomobject]@{ class = 'Win32_Service'; instances = $instances; ms = $null; error = $null }
    }
    throw ([KavoriSim.CimException]::new([KavoriSim.NativeErrorCode]::InvalidClass))
}

function Get-SimDefenderClass {
    # Defender's status class follows the profile's "defender" section unless the profile lists the class:
    # no section is no Defender, whose namespace Windows then does not have.
    param([string]$NamespaceKey, [string]$ClassName)
    if ($NamespaceKey -cne 'root/microsoft/windows/defender') { return $null }
    if ($script:Sim.profile.cim.classes.ContainsKey("$NamespaceKey`:$($ClassName.ToLowerInvariant())")) { return $null }
    $defender = $script:Sim.profile.defender
    if ($null -eq $defender) { throw ([KavoriSim.CimException]::new([KavoriSim.NativeErrorCode]::InvalidNamespace)) }
    if ($ClassName -ine 'MSFT_MpComputerStatus') { throw ([KavoriSim.CimException]::new([KavoriSim.NativeErrorCode]::InvalidClass)) }
    $instance = [pscustomobject]@{
        AMServiceEnabled = [bool](Get-SimField $defender 'am_service_enabled' $true)
        RealTimeProtectionEnabled = [bool](Get-SimField $defender 'real_time_enabled' $true)
    }
    $ms = Get-SimField $defender 'ms'
    if ($null -eq $ms) { $ms = Get-SimField $script:Sim.profile.costs 'defender' }
    if ($null -eq $ms) { $ms = $script:DefaultCosts['defender'] }
    return [pscustomobject]@{ class = 'MSFT_MpComputerStatus'; instances = @($instance); ms = $ms; error = Get-SimField $defender 'error' }
}

Add-SimAnswers @{
    'Get-CheckCimInstances' = @{ list = $true; run = {
        param($a)
        $class = $null
        try {
            $class = Get-SimCimClass $a.ClassName $a.Namespace
        } finally {
            Add-SimTime 'cim' $class
        }
        Assert-SimNoError $class
        return Select-SimCimInstances $class.instances $a.Filter @($a.Property) $class.class (ConvertTo-SimNamespace $a.Namespace)
    } }
    'Test-FreshScheduledTask' = @{ list = $false; run = {
        param($a)
        $class = $null
        try {
            $class = Get-SimCimClass 'MSFT_ScheduledTask' 'Root/Microsoft/Windows/TaskScheduler'
        } finally {
            Add-SimTime 'cim' $class
        }
        Assert-SimNoError $class
        return (@($class.instances | Where-Object { [string](Get-SimField $_ 'TaskName') -ieq $a.Name }).Count -gt 0)
    } }
}
