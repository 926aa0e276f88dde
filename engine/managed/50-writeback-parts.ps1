# The write-back parts: every name and path they use, and the pure decoders of what Windows keeps
# about the writer services. Reads of Windows itself go through the boundary functions.

# Program Files and ProgramData as the agent's folders give them: each is the parent of the parent
# of the agent's program or data folder (Kavori\SyncAgent).
function Get-WritebackRoots {
    $roots = @()
    foreach ($folder in @($script:ProgramFolder, $script:DataFolder)) {
        $root = [string]$folder
        for ($up = 0; $up -lt 2; $up++) {
            $cut = $root.TrimEnd('\').LastIndexOf('\')
            if ($cut -lt 0) { $root = '' } else { $root = $root.Substring(0, $cut) }
        }
        $roots += $root
    }
    [pscustomobject][ordered]@{ program_files = $roots[0]; program_data = $roots[1] }
}

function Get-WritebackPartTable {
    # Per-service SIDs: "S-1-5-80-" and the five little-endian words of the SHA-1 of the upper-case
    # service name in UTF-16LE, as Windows derives them. Fixed here; a test derives them again.
    $writerSid = 'S-1-5-80-3292423222-846255658-3983672760-3973313007-4088689617'
    $installSid = 'S-1-5-80-3706530610-1994765916-3516366752-878807720-3090376057'
    # The command lines carry Program Files' own path as text, backslashes and all, as Windows stores it.
    $writer = (Get-WritebackRoots).program_files + '\Kavori\Writer\'
    $services = @(
        [pscustomobject][ordered]@{
            name = 'KavoriWriter'; account = 'NT SERVICE\KavoriWriter'; display = 'Kavori writer'
            line = '"' + $writer + 'kavori-writer.exe" service --config "' + $writer + 'writer.json"'
            sid = $writerSid
        }
        [pscustomobject][ordered]@{
            name = 'KavoriWriteInstall'; account = 'NT SERVICE\KavoriWriteInstall'; display = 'Kavori writer install'
            line = '"' + $writer + 'kavori-writer.exe" install --config "' + $writer + 'writer.json"'
            sid = $installSid
        }
    )
    $sddl = [pscustomobject][ordered]@{
        writer_folder = "O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;$writerSid)(A;OICI;0x1200a9;;;$installSid)"
        data_folder = "O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1301bf;;;$writerSid)"
        runtime_root = "O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;$writerSid)"
        switch_key = "O:BAD:P(A;CI;KA;;;SY)(A;CI;KA;;;BA)(A;CI;KR;;;BU)(A;CI;KR;;;$writerSid)(A;CI;KR;;;$installSid)"
        token = "O:BAD:P(A;;FA;;;SY)(A;;FA;;;BA)(A;;0x1300a9;;;$writerSid)"
    }
    [pscustomobject][ordered]@{
        writer_folder = '{0}\Kavori\Writer'
        writer_file = 'kavori-writer.exe'
        writer_path = '{0}\Kavori\Writer\kavori-writer.exe'
        placed_record = '{0}\Kavori\Writer\kavori-writer.exe.placed.json'
        writer_record = '{0}\Kavori\Writer\writer.json'
        token = '{0}\Kavori\Writer\enroll.token'
        data_folder = '{1}\Kavori\Writer'
        health = '{1}\Kavori\Writer\health.json'
        enrollment = '{1}\Kavori\Writer\enrollment.json'
        credential = '{1}\Kavori\Writer\credential.dpapi'
        runtime_folder = '{0}\Kavori\ExecutorRuntime'
        kit_record = '{0}\Kavori\ExecutorRuntime\kit.json'
        executor_folder = '{0}\Kavori\Executor'
        agent_enrollment = '{1}\Kavori\SyncAgent\state\enrollment.json'
        place_status = '{0}\Kavori\SyncAgent\place-status.json'
        marker = '{1}\KavoriUpdater\writeback-off.json'
        updater_data = '{1}\KavoriUpdater'
        agent_config = '{0}\Kavori\SyncAgent\config.json'
        run_prefix = 'writeback-'
        switch_key = 'SOFTWARE\Kavori\Writeback'
        mutex = 'Global\KavoriWriteback'
        off_mutex = 'Global\KavoriWritebackOff'
        privilege = 'SeChangeNotifyPrivilege'
        services = $services
        sddl = $sddl
    }
}

function Resolve-WritebackPath {
    param([string] $Template, [string] $ProgramFiles, [string] $ProgramData)
    $segments = ([string]$Template).Split([char]'\')
    if ($segments[0] -ceq '{0}') { $path = $ProgramFiles }
    elseif ($segments[0] -ceq '{1}') { $path = $ProgramData }
    else { throw 'Setup cannot read this write-back path.' }
    $separator = [string][System.IO.Path]::DirectorySeparatorChar
    for ($i = 1; $i -lt $segments.Count; $i++) { $path = $path + $separator + $segments[$i] }
    $path
}

function Assert-WritebackServiceName {
    param([string] $Name)
    if ($Name -cne 'KavoriWriter' -and $Name -cne 'KavoriWriteInstall') {
        throw "Setup acts only on Kavori's writer services."
    }
}

# A field of a record or a map, or empty when it has none.
function Get-WritebackField {
    param([object] $Record, [string] $Name)
    if ($null -eq $Record) { return $null }
    if ($Record -is [System.Collections.IDictionary]) {
        if ($Record.Contains($Name)) { return , $Record[$Name] }
        return $null
    }
    $property = $Record.PSObject.Properties[$Name]
    if ($null -eq $property) { return $null }
    , $property.Value
}

function Test-WritebackInteger {
    param([object] $Value)
    if ($null -eq $Value) { return $false }
    (Get-CanonicalIntegerTypes) -contains $Value.PSObject.BaseObject.GetType()
}

function ConvertTo-ServiceStartName {
    param([object] $Setting)
    $start = Get-WritebackField $Setting 'Start'
    $delayed = Get-WritebackField $Setting 'DelayedAutostart'
    if (-not (Test-WritebackInteger $start) -or ($null -ne $delayed -and -not (Test-WritebackInteger $delayed))) {
        throw 'Setup cannot read the service start setting.'
    }
    switch ([long]$start) {
        2 {
            if ($null -eq $delayed -or [long]$delayed -eq 0) { return 'auto' }
            if ([long]$delayed -eq 1) { return 'delayed-auto' }
        }
        3 { return 'demand' }
        4 { return 'disabled' }
    }
    throw 'Setup cannot read the service start setting.'
}

# The registry keeps SERVICE_FAILURE_ACTIONS with its pointers zeroed: the reset period, two empty
# pointers, the action count and one more empty pointer, then eight bytes (type, delay) per action.
function ConvertFrom-FailureActions {
    param([object] $Bytes)
    $refusal = 'Setup cannot read the service recovery settings.'
    if ($Bytes -isnot [byte[]] -or $Bytes.Length -lt 20) { throw $refusal }
    $count = Read-WritebackUInt32 $Bytes 12
    if ($count -gt 8 -or $Bytes.Length -ne 20 + 8 * $count) { throw $refusal }
    $names = @('none', 'restart', 'reboot', 'run')
    $actions = [System.Collections.Generic.List[object]]::new()
    for ($i = 0; $i -lt $count; $i++) {
        $type = Read-WritebackUInt32 $Bytes (20 + 8 * $i)
        if ($type -gt 3) { throw $refusal }
        $actions.Add(@($names[$type], (Read-WritebackUInt32 $Bytes (24 + 8 * $i))))
    }
    [pscustomobject][ordered]@{ reset_seconds = (Read-WritebackUInt32 $Bytes 0); actions = $actions }
}

function Read-WritebackUInt32 {
    param([byte[]] $Bytes, [int] $Offset)
    [long]$Bytes[$Offset] -bor ([long]$Bytes[$Offset + 1] -shl 8) -bor ([long]$Bytes[$Offset + 2] -shl 16) -bor ([long]$Bytes[$Offset + 3] -shl 24)
}

function Get-WritebackOptIn {
    param([object] $Switch)
    $values = Get-WritebackField $Switch 'values'
    if ($values -isnot [System.Collections.IDictionary]) { return $null }
    foreach ($name in @($values.Keys)) {
        # Windows finds a registry value by its name regardless of case.
        if ($name -ine 'OptIn') { continue }
        $value = $values[$name]
        $kind = Get-WritebackField $value 'kind'
        $data = Get-WritebackField $value 'data'
        # Only a DWORD turns write-back on; a text "1" is not on.
        if ($kind -ceq 'DWord' -and (Test-WritebackInteger $data)) { return [long]$data }
        return $null
    }
    $null
}
