# The Windows side of the boundary stage, run under Wine by tools/wine-pwsh/run: imports the built
# modules, makes every call of BoundaryCases.ps1 with the real boundary and writes each answer's
# shape, with the members of the real failure types the simulator stands in for, as JSON to
# $env:KAVORI_TEST_OUT. CIM is never called here: without mi.dll the first call fails and the next
# one in the same process hangs.
$ErrorActionPreference = 'Stop'
Set-StrictMode -Version Latest
$root = $env:KAVORI_TEST_ROOT
. (Join-Path $root 'tests\windows\BoundaryCases.ps1')
Import-Module (Join-Path $root 'assets\Managed.psm1') -DisableNameChecking
Import-Module (Join-Path $root 'assets\Check.psm1') -DisableNameChecking
$check = Get-Module Check
$managed = Get-Module Managed

# The stage's HTTPS server has a certificate of its own: planted among the computer's trusted roots.
$certificate = [System.Security.Cryptography.X509Certificates.X509Certificate2]::new($env:KAVORI_TEST_CA)
$store = [System.Security.Cryptography.X509Certificates.X509Store]::new('Root', 'LocalMachine')
$store.Open([System.Security.Cryptography.X509Certificates.OpenFlags]::ReadWrite)
try { $store.Add($certificate) } finally { $store.Close() }

$answers = [ordered]@{}
foreach ($case in Get-BoundaryCases) {
    $started = [Diagnostics.Stopwatch]::StartNew()
    $answer = Invoke-BoundaryCase $case $check $managed
    if ($case.ContainsKey('read_back') -and $case.read_back -ceq 'clipboard') {
        $answer.read_back = ConvertTo-BoundaryShape ((Get-Clipboard -Raw) -creplace "`r`n$", '')
    }
    $answers[$case.name] = $answer
    Write-Host ('real: {0} ({1} ms)' -f $case.name, $started.ElapsedMilliseconds)
}

# What Windows' own failure types hold, where the simulator raises stand-ins of its own.
$cimCodes = [ordered]@{}
foreach ($name in [Enum]::GetNames([Microsoft.Management.Infrastructure.NativeErrorCode])) {
    $cimCodes[$name] = [int][Enum]::Parse([Microsoft.Management.Infrastructure.NativeErrorCode], $name)
}
$types = [ordered]@{
    cim_exception = [ordered]@{
        name = [Microsoft.Management.Infrastructure.CimException].Name
        code_member = [Microsoft.Management.Infrastructure.CimException].GetProperty('NativeErrorCode').PropertyType.Name
        codes = $cimCodes
    }
    sql_exception = [ordered]@{
        name = [System.Data.SqlClient.SqlException].Name
        number_member = [System.Data.SqlClient.SqlException].GetProperty('Number').PropertyType.FullName
    }
}

$json = ConvertTo-Json -InputObject ([ordered]@{ answers = $answers; types = $types }) -Depth 30
[System.IO.File]::WriteAllText($env:KAVORI_TEST_OUT, $json, [System.Text.UTF8Encoding]::new($false))
