# Runs one script in the Windows PowerShell under Wine for tools/wine-pwsh/run, and writes the
# marker file it names: "started" first, "exit N" last. Under Wine a pwsh.exe without a terminal can
# exit 0 having run nothing, so a run whose marker lacks its "exit" line has failed, whatever its
# exit code says.
param([Parameter(Mandatory = $true)][string]$Script)
$marker = $env:KAVORI_WINE_MARKER
[System.IO.File]::WriteAllText($marker, "started`r`n")
$code = 0
try {
    $global:LASTEXITCODE = 0
    & $Script
    if ($LASTEXITCODE) { $code = [int]$LASTEXITCODE }
} catch {
    Write-Host ("FAILED: " + $_.Exception.GetType().FullName + ": " + $_.Exception.Message)
    Write-Host $_.ScriptStackTrace
    $code = 1
}
[System.IO.File]::AppendAllText($marker, "exit $code`r`n")
exit $code
