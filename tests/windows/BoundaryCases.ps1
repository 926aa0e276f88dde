# The boundary calls the Windows stage makes twice: with the real boundary under Wine
# (Invoke-RealBoundary.ps1) and with the simulated clinic server answering from boundary.json, the
# profile of the same planted data (Compare-SimBoundary.ps1). Dot-sourced by both sides, so each
# call is written once.
#
# A case: its function, its module, a call made in that module's scope, and optionally
#   loose     fields (paths in the shape, such as "value") whose type must agree but whose value
#             cannot (a clock, free space, a server's Date header), each with the format its value
#             must have on both sides (BoundaryCompare.ps1);
#   read_back what to read after the call: "clipboard";
#   unordered the order of a record's entries is not compared: Wine lists a key's values by name,
#             Windows in the order they were written, and the profile in its own order.
# Ports and names come from environment variables the stage sets on both sides.

function Get-BoundaryCases {
    $regPath = 'HKLM:\SOFTWARE\KavoriWineTest'
    $folder = 'C:\kavori-wine-test'
    return @(
        # The registry: every value kind, both path forms, HKCU, a key only the 32-bit view has.
        @{ name = 'registry key, every kind'; function = 'Get-CheckRegistryKey'; module = 'Check'; unordered = $true; call = { Get-CheckRegistryKey -Path 'HKLM:\SOFTWARE\KavoriWineTest' } }
        @{ name = 'registry key by hive'; function = 'Get-CheckRegistryKey'; module = 'Check'; call = { Get-CheckRegistryKey -Hive 'HKLM' -Path 'SOFTWARE\KavoriWineTest\Beta' } }
        @{ name = 'registry key in HKCU'; function = 'Get-CheckRegistryKey'; module = 'Check'; call = { Get-CheckRegistryKey -Path 'HKCU:\Software\KavoriWineTest' } }
        @{ name = 'registry key absent'; function = 'Get-CheckRegistryKey'; module = 'Check'; call = { Get-CheckRegistryKey -Path 'HKLM:\SOFTWARE\KavoriWineTest\Absent' } }
        @{ name = 'registry key only in the 32-bit view'; function = 'Get-CheckRegistryKey'; module = 'Check'; call = { Get-CheckRegistryKey -Path 'HKLM:\SOFTWARE\KavoriWineTest32' } }
        @{ name = 'registry value, name in other case'; function = 'Get-CheckRegistryValue'; module = 'Check'; call = { Get-CheckRegistryValue -Path 'HKLM:\SOFTWARE\KavoriWineTest' -Name 'dword' } }
        @{ name = 'registry value, one-item list'; function = 'Get-CheckRegistryValue'; module = 'Check'; call = { Get-CheckRegistryValue -Hive 'HKLM' -Path 'SOFTWARE\KavoriWineTest' -Name 'MultiOne' } }
        @{ name = 'registry value absent'; function = 'Get-CheckRegistryValue'; module = 'Check'; call = { Get-CheckRegistryValue -Path 'HKLM:\SOFTWARE\KavoriWineTest' -Name 'Absent' } }
        @{ name = 'Setup registry key'; function = 'Get-FreshRegistryKey'; module = 'Managed'; unordered = $true; call = { Get-FreshRegistryKey -Path 'SOFTWARE\KavoriWineTest' } }
        @{ name = 'Setup registry key absent'; function = 'Get-FreshRegistryKey'; module = 'Managed'; call = { Get-FreshRegistryKey -Path 'SOFTWARE\KavoriWineTest\Absent' } }
        @{ name = 'registry view, key object'; function = 'Open-WritebackRegistryView'; module = 'Managed'; unordered = $true; call = {
            # The members Setup's readers use on the key objects the view opens.
            $view = Open-WritebackRegistryView
            try {
                $key = $view.OpenSubKey('SOFTWARE\KavoriWineTest', $false)
                $values = [ordered]@{}
                foreach ($name in $key.GetValueNames()) {
                    $values[$name] = [pscustomobject]@{
                        kind = $key.GetValueKind($name)
                        value = $key.GetValue($name, $null, [Microsoft.Win32.RegistryValueOptions]::DoNotExpandEnvironmentNames)
                    }
                }
                [pscustomobject]@{
                    subkeys = $key.GetSubKeyNames()
                    values = $values
                    absent_value = $key.GetValue('Absent', $null)
                    absent_key = $view.OpenSubKey('SOFTWARE\KavoriWineTest\Absent', $false)
                }
                $key.Close()
            } finally { $view.Close() }
        } }
        # Files: with and without a byte-order mark, a version block, folders, free space.
        @{ name = 'file exists'; function = 'Test-CheckFile'; module = 'Check'; call = { Test-CheckFile -Path 'C:\kavori-wine-test\plain.txt' } }
        @{ name = 'file test on a folder'; function = 'Test-CheckFile'; module = 'Check'; call = { Test-CheckFile -Path 'C:\kavori-wine-test\folder' } }
        @{ name = 'file absent'; function = 'Test-CheckFile'; module = 'Check'; call = { Test-CheckFile -Path 'C:\kavori-wine-test\absent.txt' } }
        @{ name = 'file text without a byte-order mark'; function = 'Read-CheckFileText'; module = 'Check'; call = { Read-CheckFileText -Path 'C:\kavori-wine-test\plain.txt' } }
        @{ name = 'file text with a byte-order mark'; function = 'Read-CheckFileText'; module = 'Check'; call = { Read-CheckFileText -Path 'C:\kavori-wine-test\bom.txt' } }
        @{ name = 'file text absent'; function = 'Read-CheckFileText'; module = 'Check'; call = { Read-CheckFileText -Path 'C:\kavori-wine-test\absent.txt' } }
        @{ name = 'Setup file text with a byte-order mark'; function = 'Read-FreshFileText'; module = 'Managed'; call = { Read-FreshFileText -Path 'C:\kavori-wine-test\bom.txt' } }
        @{ name = 'Setup file text absent'; function = 'Read-FreshFileText'; module = 'Managed'; call = { Read-FreshFileText -Path 'C:\kavori-wine-test\absent.txt' } }
        @{ name = 'file version block'; function = 'Get-CheckFileVersion'; module = 'Check'; call = { Get-CheckFileVersion -Path 'C:\kavori-wine-test\versioned.dll' } }
        @{ name = 'file version of a text file'; function = 'Get-CheckFileVersion'; module = 'Check'; call = { Get-CheckFileVersion -Path 'C:\kavori-wine-test\plain.txt' } }
        @{ name = 'file version absent'; function = 'Get-CheckFileVersion'; module = 'Check'; call = { Get-CheckFileVersion -Path 'C:\kavori-wine-test\absent.dll' } }
        @{ name = 'path attributes of a file'; function = 'Get-FreshPathAttributes'; module = 'Managed'; call = { Get-FreshPathAttributes -Path 'C:\kavori-wine-test\plain.txt' } }
        @{ name = 'path attributes of a folder'; function = 'Get-FreshPathAttributes'; module = 'Managed'; call = { Get-FreshPathAttributes -Path 'C:\kavori-wine-test\folder' } }
        @{ name = 'path attributes absent'; function = 'Get-FreshPathAttributes'; module = 'Managed'; call = { Get-FreshPathAttributes -Path 'C:\kavori-wine-test\absent.txt' } }
        @{ name = 'free space'; function = 'Get-CheckFreeBytes'; module = 'Check'; loose = @{ value = 'bytes' }; call = { Get-CheckFreeBytes -Root 'C:\' } }
        @{ name = 'free space, no such drive'; function = 'Get-CheckFreeBytes'; module = 'Check'; call = { Get-CheckFreeBytes -Root 'Q:\' } }
        # Services, through both modules' calls.
        @{ name = 'service present'; function = 'Test-CheckService'; module = 'Check'; call = { Test-CheckService -Name 'KavoriWineTest' } }
        @{ name = 'service absent'; function = 'Test-CheckService'; module = 'Check'; call = { Test-CheckService -Name 'KavoriWineAbsent' } }
        @{ name = 'service status, name in other case'; function = 'Get-CheckService'; module = 'Check'; call = { Get-CheckService -Name 'kavoriwinetest' } }
        @{ name = 'service status absent'; function = 'Get-CheckService'; module = 'Check'; call = { Get-CheckService -Name 'KavoriWineAbsent' } }
        @{ name = 'Setup service state'; function = 'Get-RepairServiceState'; module = 'Managed'; call = { Get-RepairServiceState -Name 'KavoriWineTest' } }
        @{ name = 'Setup service state absent'; function = 'Get-RepairServiceState'; module = 'Managed'; call = { Get-RepairServiceState -Name 'KavoriWineAbsent' } }
        # The clipboard, read back after the copy.
        @{ name = 'clipboard'; function = 'Set-CheckClipboardText'; module = 'Check'; read_back = 'clipboard'; call = { Set-CheckClipboardText -Text "Kavori report`r`nline two" } }
        # Name resolution and the HTTPS request, against the stage's own server on loopback.
        @{ name = 'name that resolves'; function = 'Get-CheckHostAddresses'; module = 'Check'; call = { Get-CheckHostAddresses -Name 'localhost' } }
        @{ name = 'name that does not resolve'; function = 'Get-CheckHostAddresses'; module = 'Check'; call = { Get-CheckHostAddresses -Name 'kavori-wine-test.invalid' } }
        @{ name = 'HTTPS 200'; function = 'Send-CheckHeadRequest'; module = 'Check'; loose = @{ 'value.date' = 'rfc1123' }; call = { Send-CheckHeadRequest -Uri ('https://localhost:' + $env:KAVORI_TEST_PORT_OK + '/') } }
        @{ name = 'HTTPS 404'; function = 'Send-CheckHeadRequest'; module = 'Check'; loose = @{ 'value.date' = 'rfc1123' }; call = { Send-CheckHeadRequest -Uri ('https://localhost:' + $env:KAVORI_TEST_PORT_MISSING + '/') } }
        @{ name = 'HTTPS redirect'; function = 'Send-CheckHeadRequest'; module = 'Check'; loose = @{ 'value.date' = 'rfc1123' }; call = { Send-CheckHeadRequest -Uri ('https://localhost:' + $env:KAVORI_TEST_PORT_MOVED + '/') } }
        @{ name = 'HTTPS slow answer'; function = 'Send-CheckHeadRequest'; module = 'Check'; call = { Send-CheckHeadRequest -Uri ('https://localhost:' + $env:KAVORI_TEST_PORT_SLOW + '/') } }
        # SQL Server's client up to its TCP connect, on a closed port.
        @{ name = 'SQL connection string'; function = 'New-ProvisionConnectionString'; module = 'Managed'; call = { New-ProvisionConnectionString -Server 'localhost' -Port 1433 -DatabaseName 'Abel;Live' -TrustServerCertificate $true } }
        @{ name = 'SQL sign-in, closed port'; function = 'Open-ProvisionConnection'; module = 'Managed'; call = { Open-ProvisionConnection -Server 'localhost' -Port ([int]$env:KAVORI_TEST_PORT_CLOSED) -Database 'master' } }
        @{ name = 'SQL probe, closed port'; function = 'Invoke-FreshProbeQuery'; module = 'Managed'; call = { Invoke-FreshProbeQuery -Port ([int]$env:KAVORI_TEST_PORT_CLOSED) -Database 'master' -Statement 'SELECT 1 AS one' } }
        @{ name = 'SQL connection released'; function = 'Close-CheckConnection'; module = 'Check'; call = { Close-CheckConnection -Connection $null } }
        # Time zones and clocks.
        @{ name = 'time zone of this computer'; function = 'Get-CheckTimeZone'; module = 'Check'; call = { Get-CheckTimeZone } }
        @{ name = 'time zone by id'; function = 'Get-WindowsTimeZone'; module = 'Managed'; call = { Get-WindowsTimeZone -Id 'Pacific Standard Time' } }
        @{ name = 'time zone unknown'; function = 'Get-WindowsTimeZone'; module = 'Managed'; call = { Get-WindowsTimeZone -Id 'Kavori Standard Time' } }
        @{ name = 'clock, UTC'; function = 'Get-CheckUtcNow'; module = 'Check'; loose = @{ value = 'utc-clock' }; call = { Get-CheckUtcNow } }
        # Windows' local time is of kind Local; the simulator's is Unspecified, since it keeps the
        # profile's zone, not the host's, which .NET would convert a Local time with. The engine reads
        # only a local time's clock fields.
        @{ name = 'clock, local'; function = 'Get-CheckLocalNow'; module = 'Check'; loose = @{ value = 'local-clock'; 'value.kind' = 'local-kind' }; call = { Get-CheckLocalNow } }
        @{ name = 'Setup clock, UTC'; function = 'Get-FreshUtcNow'; module = 'Managed'; loose = @{ value = 'utc-clock' }; call = { Get-FreshUtcNow } }
        # Known folders, the account and the script host.
        @{ name = 'Desktop'; function = 'Get-CheckDesktopFolder'; module = 'Check'; call = { Get-CheckDesktopFolder } }
        @{ name = 'Program Files'; function = 'Get-CheckProgramFilesFolder'; module = 'Check'; call = { Get-CheckProgramFilesFolder } }
        @{ name = 'ProgramData'; function = 'Get-CheckProgramDataFolder'; module = 'Check'; call = { Get-CheckProgramDataFolder } }
        @{ name = 'Setup Program Files'; function = 'Get-FreshProgramFilesFolder'; module = 'Managed'; call = { Get-FreshProgramFilesFolder } }
        @{ name = 'Setup ProgramData'; function = 'Get-FreshProgramDataFolder'; module = 'Managed'; call = { Get-FreshProgramDataFolder } }
        @{ name = 'account name'; function = 'Get-FreshIdentityName'; module = 'Managed'; call = { Get-FreshIdentityName } }
        @{ name = 'Administrators role'; function = 'Test-FreshAdministratorRole'; module = 'Managed'; call = { Test-FreshAdministratorRole } }
        @{ name = '64-bit process'; function = 'Test-FreshProcess64Bit'; module = 'Managed'; call = { Test-FreshProcess64Bit } }
        @{ name = 'PowerShell version'; function = 'Get-CheckPowerShellVersion'; module = 'Check'; call = { Get-CheckPowerShellVersion } }
        @{ name = 'execution policies'; function = 'Get-CheckExecutionPolicies'; module = 'Check'; call = { @(Get-CheckExecutionPolicies) } }
    )
}

function Get-BoundaryUncompared {
    # The boundary functions with no case: why the stage cannot call them under Wine, and what it
    # compares instead. Compare-SimBoundary.ps1 holds this list and the cases to the modules' own.
    return @(
        @{ function = 'Get-CheckCimInstances'; reason = 'Wine has no mi.dll: every CIM call fails with a type-initialisation error, and the next call in the same process hangs'
            instead = "the simulator's CimException against the real type (its name, NativeErrorCode's type, every code's value); the end-to-end run's Windows fact not read with DllNotFoundException" }
        @{ function = 'Test-FreshScheduledTask'; reason = 'it asks CIM (MSFT_ScheduledTask), which Wine cannot answer'
            instead = "as for Get-CheckCimInstances: the CimException stand-in against the real type" }
        @{ function = 'Get-CheckEvents'; reason = "Wine's wevtapi is a stub"
            instead = "nothing under Wine; the engine's boundary tests take Get-WinEvent's no-match error as an empty answer" }
        @{ function = 'Get-CheckLocalUserSids'; reason = 'PowerShell 7 for Windows has no Get-LocalUser of its own (CommandNotFoundException under Wine)'
            instead = 'nothing under Wine: the simulator answers the SIDs as text, the type the function gives' }
        @{ function = 'Invoke-CheckQuery'; reason = 'no SQL Server runs here'
            instead = "the simulator's SqlException against the real type (its name, Number's type); SQL Server's client up to its TCP connect (the sign-in and probe cases on a closed port)" }
    )
}

function ConvertTo-BoundaryShape {
    # What the engine can see of a value: its .NET type and its content, recursively, as plain maps
    # that JSON keeps. Records give their fields in order; .NET objects the members the engine reads.
    param($Value, [int]$Depth = 0)
    if ($null -eq $Value) { return [ordered]@{ type = 'null' } }
    if ($Depth -gt 6) { return [ordered]@{ type = $Value.GetType().FullName; text = 'too deep' } }
    $type = $Value.GetType()
    $shape = [ordered]@{ type = $type.FullName }
    $invariant = [Globalization.CultureInfo]::InvariantCulture
    if ($Value -is [string] -or $type.IsPrimitive -or $Value -is [decimal]) {
        $shape.value = [Convert]::ToString($Value, $invariant)
    } elseif ($type.IsEnum) {
        $shape.value = $Value.ToString()
    } elseif ($Value -is [datetime]) {
        $shape.kind = $Value.Kind.ToString()
        $shape.value = $Value.ToString('o', $invariant)
    } elseif ($Value -is [TimeSpan]) {
        $shape.value = $Value.ToString('c', $invariant)
    } elseif ($Value -is [System.TimeZoneInfo]) {
        $shape.id = $Value.Id
        $shape.base_offset = $Value.BaseUtcOffset.ToString('c', $invariant)
        $shape.daylight = [string]$Value.SupportsDaylightSavingTime
        # The rules, seen where the engine uses them: the offset at a winter and a summer instant.
        $shape.offset_january = $Value.GetUtcOffset([datetime]::new(2025, 1, 15, 12, 0, 0, [DateTimeKind]::Utc)).ToString('c', $invariant)
        $shape.offset_july = $Value.GetUtcOffset([datetime]::new(2025, 7, 15, 12, 0, 0, [DateTimeKind]::Utc)).ToString('c', $invariant)
    } elseif ($Value -is [System.Net.IPAddress]) {
        $shape.family = $Value.AddressFamily.ToString()
        $shape.value = $Value.ToString()
    } elseif ($Value -is [System.Collections.IDictionary]) {
        $entries = [ordered]@{}
        foreach ($key in $Value.Keys) { $entries[[string]$key] = ConvertTo-BoundaryShape $Value[$key] ($Depth + 1) }
        $shape.entries = $entries
        # Whether a name in other case finds the entry, as the registry's names do.
        $shape.ignores_case = 'n/a'
        foreach ($key in $Value.Keys) {
            $other = ([string]$key).ToUpperInvariant()
            if ($other -cne [string]$key) { $shape.ignores_case = [string]$Value.Contains($other); break }
        }
    } elseif ($Value -is [System.Array]) {
        $items = @()
        foreach ($item in $Value) { $items += , (ConvertTo-BoundaryShape $item ($Depth + 1)) }
        $shape.items = $items
    } elseif ($Value -is [System.Management.Automation.PSCustomObject]) {
        $fields = [ordered]@{}
        foreach ($property in $Value.PSObject.Properties) { $fields[$property.Name] = ConvertTo-BoundaryShape $property.Value ($Depth + 1) }
        $shape.fields = $fields
    } else {
        $shape.text = 'unlisted type'
    }
    return $shape
}

function ConvertTo-BoundaryFailure {
    # A failure as the engine sees it: the code it would print, and the innermost exception's type
    # with the member the engine reads for its kind.
    param($ErrorRecord, [psmoduleinfo]$Check)
    $chain = @()
    for ($e = $ErrorRecord.Exception; $null -ne $e; $e = $e.InnerException) { $chain += , $e }
    $innermost = $chain[$chain.Count - 1]
    $failure = [ordered]@{
        type = 'failure'
        code = & $Check { param($r) Get-CheckErrorCode $r } $ErrorRecord
        innermost = $innermost.GetType().Name
    }
    # Windows' own error number; a socket's by its portable name, since .NET on Linux, where the
    # simulator runs, keeps the host's number as the native one.
    if ($innermost -is [System.Net.Sockets.SocketException]) {
        $failure.native = [string][int]$innermost.SocketErrorCode
    } elseif ($null -ne $innermost.PSObject.Properties['NativeErrorCode']) {
        $failure.native = [string]$innermost.NativeErrorCode
    }
    return $failure
}

function Invoke-BoundaryCase {
    # One case in its module's scope: the answer's shape (a stream of several values as a list), or
    # the failure's.
    param([hashtable]$Case, [psmoduleinfo]$Check, [psmoduleinfo]$Managed)
    $module = $Check
    if ($Case.module -ceq 'Managed') { $module = $Managed }
    $bound = $module.NewBoundScriptBlock($Case.call)
    try {
        $out = @(& $bound)
        $value = $null
        if ($out.Count -eq 1) { $value = $out[0] } elseif ($out.Count -gt 1) { $value = $out }
        return [ordered]@{ type = 'answer'; value = (ConvertTo-BoundaryShape $value) }
    } catch {
        return ConvertTo-BoundaryFailure $_ $Check
    }
}
