# Windows' version and role: the registry's version values, then the two CIM classes.

function Read-CheckWindows {
    $key = Get-CheckRegistryKey -Path 'HKLM:\SOFTWARE\Microsoft\Windows NT\CurrentVersion'
    if ($null -eq $key) { throw 'The Windows version key does not exist.' }
    $os = Get-CheckOneInstance -ClassName 'Win32_OperatingSystem' -Property @('ProductType')
    $computer = Get-CheckOneInstance -ClassName 'Win32_ComputerSystem' -Property @('DomainRole', 'PartOfDomain')
    return [pscustomobject][ordered]@{
        state = 'read'
        product = Get-CheckText -Value (Get-CheckRegistryData $key 'ProductName') -Max 64
        build = Get-CheckWholeNumber (Get-CheckRegistryData $key 'CurrentBuild')
        ubr = Get-CheckDecimalText (Get-CheckRegistryData $key 'UBR')
        installation_type = Get-CheckText -Value (Get-CheckRegistryData $key 'InstallationType') -Max 64
        product_type = [int]$os.ProductType
        domain_role = [int]$computer.DomainRole
        part_of_domain = [bool]$computer.PartOfDomain
    }
}

function Get-CheckOneInstance {
    param([string]$ClassName, [string[]]$Property)
    # A class Windows always has exactly one instance of; no instance is a failed read, not zeros.
    $instances = Get-CheckCimInstances -ClassName $ClassName -Property $Property
    if (@($instances).Count -eq 0) { throw "CIM gave no instance of $ClassName." }
    return @($instances)[0]
}

function Get-CheckWholeNumber {
    param($Value)
    # Digits only, in the range of an integer; anything else is 0.
    $number = 0
    $text = [string]$Value
    if ($text -cmatch '^[0-9]+\z' -and [int]::TryParse($text, [Globalization.NumberStyles]::None, [Globalization.CultureInfo]::InvariantCulture, [ref]$number)) {
        return $number
    }
    return 0
}

function Get-CheckDecimalText {
    param($Value)
    if ($null -eq $Value) { return '' }
    if ($null -ne (Get-CheckInt32 $Value) -or $Value -is [long] -or $Value -is [uint64]) {
        return ([Convert]::ToString($Value, [Globalization.CultureInfo]::InvariantCulture))
    }
    return Get-CheckText -Value $Value -Max 64
}
