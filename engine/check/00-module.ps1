# The check module at import: strict mode, every error terminating, and no run clock yet.
# Nothing else runs until Invoke-ServerCheck is called, so the language-mode test comes first.
Set-StrictMode -Version Latest
$ErrorActionPreference = 'Stop'
$script:CheckClock = $null
