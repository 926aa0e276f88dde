# A simulated clinic server behind the engine's boundary. Enable-SimProfile replaces every function
# the engine's boundary files define, inside the check and managed modules' own scopes, with one that
# answers from a profile; everything above the boundary is the real engine. This module lives outside
# the shipped package: nothing the package carries can load it or switch a run to it.
Set-StrictMode -Version Latest
$ErrorActionPreference = 'Stop'

Import-Module (Join-Path $PSScriptRoot 'SimProfile.psm1') -DisableNameChecking

$script:TypeSource = @'
namespace KavoriSim {
    // The simulated run's one clock: milliseconds since the simulation started; answers advance it.
    public static class Clock {
        public static long Elapsed;
        public static void Advance(long ms) { if (ms > 0) { Elapsed += ms; } }
    }
    // A stopwatch on the simulated clock, for the engine's run clock.
    public class Stopwatch {
        private readonly long started = Clock.Elapsed;
        public long ElapsedMilliseconds { get { return Clock.Elapsed - started; } }
        public System.TimeSpan Elapsed { get { return System.TimeSpan.FromMilliseconds(ElapsedMilliseconds); } }
        public bool IsRunning { get { return true; } }
    }
    // A text no report, console line or clipboard text may ever hold: every simulated SQL failure
    // message carries it, as a real one can quote a patient's value, and tests plant it wherever a
    // profile could hold a value of a practice table.
    public static class Phi {
        public static string Canary = "";
    }
    // The engine names a failure by type name: these carry what the real client errors carry.
    public class SqlException : System.Exception {
        public SqlException(int number) : base("Simulated SQL Server error " + number + " near '" + Phi.Canary + "'") { Number = number; }
        public SqlException(int number, System.Exception inner) : base("Simulated SQL Server error " + number + " near '" + Phi.Canary + "'", inner) { Number = number; }
        public int Number { get; private set; }
    }
    public enum NativeErrorCode {
        Ok = 0, Failed = 1, AccessDenied = 2, InvalidNamespace = 3, InvalidParameter = 4, InvalidClass = 5,
        NotFound = 6, NotSupported = 7, InvalidQuery = 15, InvalidOperationTimeout = 22, ServerLimitsExceeded = 27
    }
    public class CimException : System.Exception {
        public CimException(NativeErrorCode code) : base("Simulated CIM error " + code) { NativeErrorCode = code; }
        public NativeErrorCode NativeErrorCode { get; private set; }
    }
    // A profile that lacks an answer the engine asked for.
    public class MissingAnswerException : System.Exception {
        public MissingAnswerException(string message) : base(message) { }
    }
}
'@

function Import-SimTypes {
    # Compiling C# costs about a second per process, so the assembly is kept in the build folder
    # under a name made of the source's hash and the runtime's version, compiled by the first
    # process that needs it and only loaded by every later one.
    if ('KavoriSim.Clock' -as [type]) { return }
    $key = $script:TypeSource + "`n" + $PSVersionTable.PSVersion + "`n" + [System.Environment]::Version
    $sha = [System.Security.Cryptography.SHA256]::Create()
    try { $hash = [System.BitConverter]::ToString($sha.ComputeHash([System.Text.Encoding]::UTF8.GetBytes($key))).Replace('-', '').Substring(0, 16) }
    finally { $sha.Dispose() }
    $folder = Join-Path (Split-Path -Parent $PSScriptRoot) 'build/sim-types'
    $path = Join-Path $folder "KavoriSim-$hash.dll"
    if (-not [System.IO.File]::Exists($path)) {
        try {
            $null = [System.IO.Directory]::CreateDirectory($folder)
            # Written under a name of its own and then renamed, so a process running alongside
            # never loads a half-written file.
            $partial = Join-Path $folder ("KavoriSim-$hash." + [guid]::NewGuid().ToString('n') + '.partial')
            Add-Type -TypeDefinition $script:TypeSource -OutputAssembly $partial -OutputType Library
            try { [System.IO.File]::Move($partial, $path) } catch { Remove-Item -LiteralPath $partial -Force -ErrorAction SilentlyContinue }
        } catch {
            # A folder that cannot be written: compiled in memory, as before.
            if (-not ('KavoriSim.Clock' -as [type])) { Add-Type -TypeDefinition $script:TypeSource }
            return
        }
    }
    $null = [System.Reflection.Assembly]::LoadFrom($path)
}

Import-SimTypes

# The one canary of the simulation (SimProfile.psm1), carried by every simulated SQL failure.
[KavoriSim.Phi]::Canary = Get-SimCanary

$script:Sim = $null

# What one answer of each kind costs on the run clock (ms) unless the profile says otherwise.
$script:DefaultCosts = @{
    registry = 1; cim = 120; events = 150; service = 15; file = 2; accounts = 80; defender = 300
    policy = 20; dns = 40; http = 180; sql_open = 60; sql_query = 40; probe = 80; zone = 1; host = 0
}

function Add-SimTime {
    # Advances the run clock by an answer's cost: the entry's own "ms", else the profile's cost of its kind.
    param([string]$Kind, $Entry = $null)
    $ms = Get-SimField $Entry 'ms'
    if ($null -eq $ms) { $ms = Get-SimField $script:Sim.profile.costs $Kind }
    if ($null -eq $ms) { $ms = $script:DefaultCosts[$Kind] }
    [KavoriSim.Clock]::Advance([long]$ms)
}

function Get-SimMilliseconds {
    return [KavoriSim.Clock]::Elapsed
}

function Get-SimUtcNow {
    return $script:Sim.profile.start_utc.AddMilliseconds([double][KavoriSim.Clock]::Elapsed)
}

function New-SimError {
    # The exception a profile's "error" entry stands for: {"sql": number}, {"cim": "InvalidNamespace"},
    # {"win32": code} or {"type": "System.UnauthorizedAccessException"}.
    param($Spec)
    $sql = Get-SimField $Spec 'sql'
    if ($null -ne $sql) { return [KavoriSim.SqlException]::new([int]$sql) }
    $cim = Get-SimField $Spec 'cim'
    if ($null -ne $cim) { return [KavoriSim.CimException]::new([KavoriSim.NativeErrorCode][string]$cim) }
    $win32 = Get-SimField $Spec 'win32'
    if ($null -ne $win32) { return [System.ComponentModel.Win32Exception]::new([int]$win32) }
    $type = [string](Get-SimField $Spec 'type' 'System.InvalidOperationException')
    return New-Object $type ('Simulated failure near ' + [KavoriSim.Phi]::Canary)
}

function Assert-SimNoError {
    param($Entry)
    $spec = Get-SimField $Entry 'error'
    if ($null -ne $spec) { throw (New-SimError $spec) }
}

function New-SimMissing {
    param([string]$Message)
    return [KavoriSim.MissingAnswerException]::new($Message)
}

. (Join-Path $PSScriptRoot 'SimAnswers.ps1')

function Get-SimBoundaryFunctions {
    # The functions a built module defines inside the regions of its boundary source files. The
    # build puts each source file between "#region NAME" and "#endregion" lines and every function
    # of a file begins its line with "function NAME", so the lines tell, without parsing the module
    # a second time.
    param([Parameter(Mandatory = $true)][string]$ModulePath)
    $names = [System.Collections.Generic.List[string]]::new()
    $inBoundary = $false
    foreach ($line in [System.IO.File]::ReadAllLines($ModulePath)) {
        if ($line.StartsWith('#region ', [StringComparison]::Ordinal)) {
            $inBoundary = ($line -cmatch '^#region (\S+)') -and ($Matches[1] -like '*boundary*')
        } elseif ($line.StartsWith('#endregion', [StringComparison]::Ordinal)) {
            $inBoundary = $false
        } elseif ($inBoundary -and $line.StartsWith('function ', [StringComparison]::Ordinal) -and $line -cmatch '^function ([A-Za-z0-9-]+)') {
            $names.Add($Matches[1])
        }
    }
    return $names.ToArray()
}

function Set-SimFunction {
    # Replaces one function inside a module's scope by one with the same parameters that asks the
    # simulated server. The module's own callers then reach the replacement; callers elsewhere once
    # its exports are imported again (Enable-SimProfile does).
    param([Parameter(Mandatory = $true)][psmoduleinfo]$Module, [Parameter(Mandatory = $true)][string]$Name)
    $original = & $Module { param($n) Get-Command -Name $n -CommandType Function -ErrorAction SilentlyContinue } $Name
    $paramText = ''
    $arguments = [System.Collections.Generic.List[string]]::new()
    $block = $null
    if ($null -ne $original) {
        # The module's own function, or the replacement an earlier profile put in its place.
        $ast = $original.ScriptBlock.Ast
        if ($ast -is [System.Management.Automation.Language.FunctionDefinitionAst]) { $ast = $ast.Body }
        $block = $ast.ParamBlock
    }
    if ($null -ne $block) {
        $paramText = $block.Extent.Text
        foreach ($attribute in $block.Attributes) { $paramText = $attribute.Extent.Text + "`n" + $paramText }
        foreach ($parameter in $block.Parameters) {
            $variable = $parameter.Name.VariablePath.UserPath
            $arguments.Add("'$variable' = `$$variable")
        }
    }
    $body = $paramText + "`n" +
        "`$__answer = Invoke-SimAnswer -Name '$Name' -Arguments @{ $($arguments -join '; ') }`n" +
        "return `$__answer.value`n"
    & $Module { param($n, $text) Set-Item -Path "function:script:$n" -Value ([scriptblock]::Create($text)) } $Name $body
}

function Invoke-SimAnswer {
    # Called by every replaced function: the simulated server's answer, or a loud failure when the
    # simulation has no answer for that function.
    param([Parameter(Mandatory = $true)][string]$Name, [hashtable]$Arguments = @{})
    if ($null -eq $script:Sim) { throw (New-SimMissing "No simulated server is enabled, but $Name was called.") }
    $answer = $script:Answers[$Name]
    if ($null -eq $answer) { throw (New-SimMissing "The simulated server has no answer for $Name.") }
    $script:Sim.calls.Add([pscustomobject]@{ name = $Name; arguments = $Arguments; at_ms = [KavoriSim.Clock]::Elapsed })
    if ($answer.list) {
        $value = @(& $answer.run $Arguments)
    } else {
        $value = & $answer.run $Arguments
    }
    if ($script:Sim.faults.ContainsKey($Name)) {
        # A fault gives the function's answer in place of the simulated one, or throws.
        $value = & $script:Sim.faults[$Name] ([pscustomobject]@{ name = $Name; value = $value; list = [bool]$answer.list; arguments = $Arguments; call = $script:Sim.calls.Count - 1 })
    }
    return [pscustomobject]@{ list = [bool]$answer.list; value = $value }
}

function Set-SimFault {
    # Puts a fault between one boundary function and its simulated answer, for the enabled profile
    # only. The fault is called after the answer with one record (name, value, list, arguments and
    # the call's place in the calls kept) and returns, as one value (return , $value), what the
    # function gives instead; or it throws. The fault sweep (tools/fault) uses it.
    param([Parameter(Mandatory = $true)][string]$Name, [Parameter(Mandatory = $true)][scriptblock]$Fault)
    if ($null -eq $script:Sim) { throw 'No simulated server is enabled.' }
    $script:Sim.faults[$Name] = $Fault
}

function Enable-SimProfile {
    # Puts a profile in place of the boundary of the loaded check and managed modules, for this process.
    param(
        [Parameter(Mandatory = $true)]$ServerProfile,
        [Parameter(Mandatory = $true)][psmoduleinfo]$Check,
        [Parameter(Mandatory = $true)][psmoduleinfo]$Managed,
        [string]$Desktop = '',
        [string]$PackageRoot = ''
    )
    [KavoriSim.Clock]::Elapsed = 0
    $script:Sim = [pscustomobject]@{
        profile = $ServerProfile
        check = $Check
        managed = $Managed
        desktop = $Desktop
        package_root = $PackageRoot
        calls = [System.Collections.Generic.List[object]]::new()
        connections = [System.Collections.Generic.List[object]]::new()
        statements = [System.Collections.Generic.List[object]]::new()
        clipboard = $null
        sql_set = $null
        sql_set_built = $false
        faults = @{}
    }
    $replaced = [System.Collections.Generic.List[string]]::new()
    foreach ($module in @($Check, $Managed)) {
        $names = @(Get-SimBoundaryFunctions -ModulePath $module.Path) + @($script:ClockFunctions[$module.Name])
        foreach ($name in $names) {
            if (-not $name) { continue }
            Set-SimFunction -Module $module -Name $name
            $replaced.Add($name)
        }
    }
    # A module's exports imported elsewhere are the functions as they were at that import: the check
    # module reaches Setup's functions through the global scope, so import both modules' members
    # there again, now with the replacements (the modules are not loaded a second time).
    foreach ($module in @($Check, $Managed)) { Import-Module -ModuleInfo $module -Global -DisableNameChecking }
    # Setup's module sets its folders when imported; set them again from the simulated known folders.
    & $Managed { if (Get-Command -Name Initialize-FreshFolders -CommandType Function -ErrorAction SilentlyContinue) { Initialize-FreshFolders } }
    foreach ($name in Get-SimFieldNames $ServerProfile.environment) {
        [System.Environment]::SetEnvironmentVariable($name, [string]$ServerProfile.environment.$name)
    }
    return $replaced.ToArray()
}

function New-SimRunSession {
    # The session the check's window opens its background runspace with (KavoriCheckRunSession, read
    # by the window script): its start-up script loads the same modules and puts the same profile in
    # front of their boundary as the foreground has, so a run through the window reads the simulated
    # server too. A start-up failure fails the runspace's opening, which the window hands to the
    # console, rather than letting the run read this machine.
    param(
        [Parameter(Mandatory = $true)][string]$ProfilePath,
        [Parameter(Mandatory = $true)][string]$Desktop,
        [Parameter(Mandatory = $true)][string]$PackageRoot
    )
    $session = [System.Management.Automation.Runspaces.InitialSessionState]::CreateDefault()
    $values = [ordered]@{ KavoriSimProfilePath = $ProfilePath; KavoriSimDesktop = $Desktop; KavoriSimPackageRoot = $PackageRoot }
    foreach ($name in $values.Keys) {
        $session.Variables.Add([System.Management.Automation.Runspaces.SessionStateVariableEntry]::new($name, $values[$name], ''))
    }
    $null = $session.StartupScripts.Add((Join-Path $PSScriptRoot 'Enable-SimRunspace.ps1'))
    $session.ThrowOnRunspaceOpenError = $true
    return $session
}

function Get-SimState {
    # What the simulated run did: the calls answered, the connections opened, the statements sent
    # (by name and database), the clipboard's text.
    return $script:Sim
}

Export-ModuleMember -Function Enable-SimProfile, New-SimRunSession, Set-SimFault, Invoke-SimAnswer, Get-SimState, Get-SimBoundaryFunctions, Get-SimMilliseconds, Get-SimUtcNow, Get-SimAnswerNames
