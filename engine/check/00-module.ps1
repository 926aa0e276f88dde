# The check module at import: strict mode, every error terminating, no run clock and no runspace yet.
# Nothing else runs until Invoke-ServerCheck is called, so the language-mode test comes first.
Set-StrictMode -Version Latest
$ErrorActionPreference = 'Stop'
$script:CheckClock = $null
# The runspace the check's bounded Windows reads run on, made at the first of them.
$script:CheckCommandRunspace = $null
