# The run and the fact pass: the one operation the module exports, and the fixed order of reads.

function Invoke-ServerCheck {
    [CmdletBinding()]
    param(
        [Parameter(Mandatory = $true)][string]$Source,
        [string]$Compile = ''
    )
    # Nothing but the report is printed: whatever a reader's commands write as warnings, verbose,
    # debug or information text (Write-Host included), in either module, goes nowhere, on the console
    # and in the window's background run alike.
    return (Invoke-CheckRun -Source $Source -Compile $Compile 3>$null 4>$null 5>$null 6>$null)
}

function Invoke-CheckRun {
    param(
        [Parameter(Mandatory = $true)][string]$Source,
        [string]$Compile = ''
    )
    # Restricted language first: there no module is imported and nothing is read.
    $mode = Get-CheckLanguageMode
    if ($mode -cne 'FullLanguage') {
        $detail = @('DETAIL (for Kavori)', 'kavori-server-check=1', ('language_mode=' + $mode))
        return Complete-CheckReport -Screen (Get-CheckLanguageLines -Mode $mode) -Detail $detail
    }
    Import-CheckManaged -Source $Source
    try {
        Assert-Admin
    } catch {
        # The managed module's own words are Setup's; the check gives its own two lines.
        return Get-CheckNotAdminRecord
    }
    $script:CheckClock = New-CheckRunClock
    $facts = Read-CheckFacts -Source $Source -Compile $Compile
    $result = Get-CheckResult $facts
    return Complete-CheckReport -Screen (ConvertTo-CheckScreen $facts $result) `
        -Detail (ConvertTo-CheckDetail $facts $result) -More (ConvertTo-CheckSetupFacts $facts) `
        -Staff (Get-CheckStaffSummary $facts $result)
}

function Get-CheckNotAdminRecord {
    $lines = @(
        'Kavori server check - read-only, nothing was changed',
        'The check must run as a Windows administrator: open it again and click Yes at the Windows prompt.'
    )
    return [ordered]@{ lines = $lines; text = $null; path = $null; copied = $false; staff = $null }
}

function Read-CheckFacts {
    [CmdletBinding()]
    param(
        [Parameter(Mandatory = $true)][string]$Source,
        [string]$Compile = ''
    )
    $facts = [ordered]@{}
    $facts.ran_at_utc = Get-CheckUtcNow
    $facts.ran_at_local = Get-CheckLocalNow
    $facts.compile = $Compile
    $facts.package = Invoke-CheckRead { Read-CheckPackage -Source $Source }
    $facts.account = Get-CheckText -Value (Get-FreshUserName) -Max 128
    $facts.session = Get-CheckSession
    $facts.installed = Invoke-CheckRead { Read-CheckInstalled }
    $facts.writeback_parts = Invoke-CheckRead { [pscustomobject]@{ state = 'read'; present = [bool](Test-WritebackPartsPresent) } }
    $facts.windows = Invoke-CheckRead { Read-CheckWindows }
    $facts.dotnet = Invoke-CheckRead { Read-CheckDotNet }
    $facts.machine = Invoke-CheckRead { Read-CheckMachineSid }
    $facts.powershell = Invoke-CheckRead { Read-CheckPowerShell }
    $facts.disk = Invoke-CheckRead { Read-CheckDisk }
    $facts.security = Invoke-CheckRead { Read-CheckSecurity }
    $facts.bitlocker = Invoke-CheckRead { Read-CheckBitLocker }
    $facts.odbc = Invoke-CheckRead { Read-CheckOdbc }
    $facts.abel_client = Invoke-CheckRead { Read-CheckAbelClient }
    $facts.proxy = Invoke-CheckRead { Read-CheckProxy }
    $facts.network = Invoke-CheckRead { Read-CheckNetwork -Origin (Get-CheckKavoriOrigin) }
    $facts.api = Read-CheckApiRoute -Package $facts.package
    $facts.findings = Invoke-CheckRead { [pscustomobject]@{ state = 'read'; value = (Get-FreshFindings $Source) } }
    $findings = $null
    if (Test-CheckRead $facts.findings) { $findings = $facts.findings.value }
    $facts.ports = Read-CheckPortMap -Findings $findings
    $facts.sql = Read-CheckSqlFacts -Findings $findings -Source $Source
    # Facts for setting up change no answer: each starts only while its worst case still fits.
    $facts.updates = Invoke-CheckRead -Reserve 30000 { Read-CheckUpdates }
    $facts.time_sync = Invoke-CheckRead -Reserve 20000 { Read-CheckTimeSync }
    $facts.hardware = Invoke-CheckRead -Reserve 20000 { Read-CheckHardware }
    $facts.backup_tasks = Invoke-CheckRead -Reserve 20000 { Read-CheckBackupTasks }
    $facts.backup_software = Invoke-CheckRead -Reserve 20000 { Read-CheckBackupSoftware }
    $facts.server_backup = Invoke-CheckRead -Reserve 20000 { Read-CheckServerBackup }
    $facts.encryption = Invoke-CheckRead -Reserve 20000 { Read-CheckEncryption }
    return [pscustomobject]$facts
}

function Read-CheckInstalled {
    $record = Get-Install
    $present = ($null -ne $record) -and ('' -ne $record)
    $version = ''
    if ($present) { $version = Get-CheckText -Value (Get-CheckValue $record 'version') -Max 40 }
    return [pscustomobject]@{ state = 'read'; present = $present; version = $version }
}

function Read-CheckApiRoute {
    param($Package)
    # An unread package leaves the API unread for the same reason.
    if (-not (Test-CheckRead $Package)) { return $Package }
    $origin = Get-CheckValue $Package 'api_origin'
    if ($null -eq $origin -or '' -eq $origin) { return Get-CheckUnread -Code 'no_api_origin' }
    return Invoke-CheckRead { Read-CheckNetwork -Origin $origin }
}

function Read-CheckPortMap {
    param($Findings)
    # Instance names match without regard to letter case, as SQL Server's do.
    $ports = [System.Collections.Specialized.OrderedDictionary]::new([StringComparer]::OrdinalIgnoreCase)
    if ($null -eq $Findings) { return , $ports }
    $instances = Get-CheckValue $Findings 'instances'
    foreach ($instance in @($instances)) {
        if ($null -eq $instance) { continue }
        $name = Get-CheckText -Value (Get-CheckValue $instance 'name') -Max 64
        $id = [string](Get-CheckValue $instance 'id')
        $keys = Invoke-CheckRead { Read-CheckTcpKeys -Id $id }
        # A same cleaned name keeps its first place and spelling and takes the later value.
        foreach ($known in @($ports.Keys)) {
            if ($known -ieq $name) { $name = $known; break }
        }
        $ports[$name] = Get-CheckPortKind $keys
    }
    return , $ports
}

function Read-CheckSqlFacts {
    param($Findings, [string]$Source)
    # The SQL pass wraps its own reads; without it there is no SQL reading record.
    if ($null -eq (Get-Command -Name 'Read-CheckSql' -CommandType Function -ErrorAction SilentlyContinue)) { return $null }
    return Read-CheckSql $Findings $Source
}
