# The check's promises to a clinic, tested on one run (tools/fault/FaultRun.psm1): it ends normally,
# saves its report and copies the same text, a fact a fault touched is not read with a code (never a
# made-up value), the verdict is never green while a fact green depends on is unread, no read starts
# at or after 110 000 ms of the run clock, the run ends within the worst case that budget allows,
# no printed line is one the check did not write (FaultLines.psm1), and no piece of the simulator's
# canary is printed.
Set-StrictMode -Version Latest
$ErrorActionPreference = 'Stop'
Import-Module (Join-Path $PSScriptRoot 'FaultLines.psm1') -DisableNameChecking

$script:Budget = 110000
# The latest a run may end on the run clock: no read starts at or after the budget, and the longest a
# read started just before it may take is the updates read's worst case (three CIM reads of 10 s),
# the largest reserve the check keeps; everything after the reads (the report, the clipboard) costs
# the server nothing. Answers are counted at most at their own time limit (FaultKinds' 5 s and 10 s),
# since on Windows the boundary gives up there however long the simulated server would take.
$script:RunEnd = 140000
# The time limit of one answer, as the sweep's time-limit fault gives it.
$script:ShortLimit = '^(Open-ProvisionConnection|Invoke-FreshProbeQuery)$'

# Calls that are the run's own (its clocks, Desktop, folders, clipboard, identity), not reads of
# the server, and closing a connection.
$script:HostCalls = '^(Get-CheckUtcNow|Get-CheckLocalNow|Get-FreshUtcNow|Get-CheckTimeZone|Get-CheckDesktopFolder|Set-CheckClipboardText|Get-CheckProgramFilesFolder|Get-CheckProgramDataFolder|Get-FreshProgramFilesFolder|Get-FreshProgramDataFolder|Get-FreshIdentityName|Test-FreshAdministratorRole|Test-FreshProcess64Bit|New-CheckRunClock|Close-CheckConnection)$'

# Where the check's own rules say in so many words that a failure does not become "not read": the
# function whose fault it is, the fact it touches ("(run)": the run ends with the stop line), the
# rule's owner and its words.
$script:Allowances = @(
    [pscustomobject]@{ functions = '^(Get-CheckUtcNow|Get-CheckLocalNow|Get-FreshIdentityName)$'; fact = '(run)'; rule = 'the run frame'
        words = 'The unwrapped steps (account, session, the port map''s keys, Read-CheckSql, the result and the report''s texts) are not expected to fail; a failure there ends Invoke-ServerCheck with that error, which its caller reports by the error''s type name' }
    [pscustomobject]@{ functions = '^Get-CheckCimInstances$'; fact = 'security'; rule = 'the security reader'
        words = 'If the question fails in any way (no Defender, the cmdlet missing), "not found"; this never fails the read.' }
    [pscustomobject]@{ functions = '^(Get-RepairServiceState|Test-FreshScheduledTask)$'; fact = 'findings'; rule = "Setup's findings"
        words = 'A service or task that cannot be looked up counts as absent.' }
)

# Text that only an error's message or stack would put in the output.
$script:ErrorText = '(The check stopped|Injected fault|Simulated |At line:|at <ScriptBlock>|FullyQualifiedErrorId|CategoryInfo|Exception:|Exception calling|\.ps1:[0-9]+|\.psm1:[0-9]+)'

function Get-FaultField {
    param($Object, [string]$Name)
    if ($null -eq $Object) { return $null }
    if ($Object -is [System.Collections.IDictionary]) { if ($Object.Contains($Name)) { return $Object[$Name] }; return $null }
    $property = $Object.PSObject.Properties[$Name]
    if ($null -eq $property) { return $null }
    return $property.Value
}

function Test-FaultCode {
    # An unread code as the read wrapper names them: a lower-case word, a SQL error number or a type name.
    param($Code)
    return ($Code -is [string]) -and ($Code -cmatch '^([a-z_]+|sql_error=-?[0-9]+|error=[A-Za-z0-9_.`]+)\z')
}

function Test-FaultUnread {
    # Not read with a code: a read state, or a port kind record, that says so.
    param($Value)
    $state = Get-FaultField $Value 'state'
    $kind = Get-FaultField $Value 'kind'
    $unread = (($state -is [string]) -and $state -ceq 'unread') -or (($kind -is [string]) -and $kind -ceq 'unread')
    return $unread -and (Test-FaultCode (Get-FaultField $Value 'code'))
}

function Test-FaultRead {
    param($Value)
    $state = Get-FaultField $Value 'state'
    return ($state -is [string]) -and ($state -ceq 'read')
}

function Get-FaultAllowance {
    # The rules' allowance for a fault of this function touching this fact, or none.
    param([string]$Function, [string]$Fact)
    foreach ($allowance in $script:Allowances) {
        if ($Function -cmatch $allowance.functions -and $allowance.fact -ceq $Fact) { return $allowance }
    }
    return $null
}

function Get-FaultAllowances {
    return $script:Allowances
}

# A read that keeps a failure as a part of its own, read: the form it keeps (where in the record,
# what value), and the rule whose words let the read stay read. A kept form no rule names is a
# violation.
$script:KeptRules = @(
    [pscustomobject]@{ form = 'part not read'; where = '.'; rule = 'the read wrapper'
        words = 'If the read fails in any way, return unread with Get-CheckErrorCode of the failure.' }
    [pscustomobject]@{ form = 'own code'; where = '^(network|api)$'; rule = 'the network reader'
        words = 'The network reader turns name-resolution failures and transport failures into a read route record with a code' }
    [pscustomobject]@{ form = 'not_checked'; where = '^findings\.(value\.)?(instances\[[0-9]+\]\.)?(probe\.)?(state|signin)$'; rule = "Setup's sign-in probe"
        words = 'A probe never fails: a sign-in that fails twice becomes "not_checked"/"signin" with nothing learned' }
    [pscustomobject]@{ form = 'unreadable'; where = '\.(start|failure_actions)$'; rule = 'the write-back parts'
        words = 'A start type or recovery setting that does not decode is recorded as "unreadable" and does not fail the read.' }
    [pscustomobject]@{ form = 'unknown'; where = '^findings\..*(zone_reason|reason)$'; rule = "Setup's time zone"
        words = 'A failed read of Windows'' zone or an unresolvable zone id leaves the zone unproposed ("unknown"); the person chooses.' }
)

function Add-FaultKeptFailures {
    # Where a read record keeps a failure inside it: a nested record not read with a code, a value
    # marked so (Setup's probe "not_checked", a setting "unreadable", a zone "unknown"), or the
    # reader's own code field (a route that was not reached); each as its form and path.
    param($Value, [string]$Path, [System.Collections.Generic.List[object]]$Found, [int]$Depth = 0)
    if ($null -eq $Value -or $Depth -gt 6) { return }
    if ($Value -is [string]) {
        if ($Value -cmatch '^(unreadable|unknown|not_checked)\z') { $Found.Add([pscustomobject]@{ form = $Value; path = $Path }) }
        return
    }
    if ($Depth -eq 0 -and (Test-FaultRead $Value)) {
        $own = Get-FaultField $Value 'code'
        if ($own -is [string] -and $own -cne '') { $Found.Add([pscustomobject]@{ form = 'own code'; path = $Path }) }
    }
    if ($Depth -gt 0 -and (Test-FaultUnread $Value)) { $Found.Add([pscustomobject]@{ form = 'part not read'; path = $Path }); return }
    if ($Value -is [System.Collections.IDictionary]) {
        foreach ($key in @($Value.Keys)) { Add-FaultKeptFailures $Value[$key] "$Path.$key" $Found ($Depth + 1) }
        return
    }
    if ($Value -is [System.Collections.IEnumerable]) {
        $i = 0
        foreach ($item in $Value) { Add-FaultKeptFailures $item "$Path[$i]" $Found ($Depth + 1); $i++ }
        return
    }
    if ($Value -is [System.Management.Automation.PSCustomObject]) {
        foreach ($property in $Value.PSObject.Properties) { Add-FaultKeptFailures $property.Value "$Path.$($property.Name)" $Found ($Depth + 1) }
    }
}

function Get-FaultKeptFailure {
    # The failure a read keeps that a rule allows, with that rule; else the first it keeps, with no
    # rule; none when it keeps none.
    param($Value, [string]$Path)
    $found = [System.Collections.Generic.List[object]]::new()
    Add-FaultKeptFailures $Value $Path $found
    if ($found.Count -eq 0) { return $null }
    foreach ($kept in $found) {
        foreach ($rule in $script:KeptRules) {
            if ($rule.form -ceq $kept.form -and $kept.path -cmatch $rule.where) { return [pscustomobject]@{ form = $kept.form; path = $kept.path; rule = $rule } }
        }
    }
    return [pscustomobject]@{ form = $found[0].form; path = $found[0].path; rule = $null }
}

function Test-FaultCarriesFailure {
    param($Value)
    return $null -ne (Get-FaultKeptFailure $Value '')
}

function Get-FaultKeptRules {
    return $script:KeptRules
}

function Get-FaultFactName {
    # The fact record's field (or the SQL reading record's entry) that holds this very read.
    param($Run, $Answer)
    if ($null -eq $Answer -or $null -eq $Run.facts) { return '' }
    foreach ($property in $Run.facts.PSObject.Properties) {
        if ([object]::ReferenceEquals($property.Value, $Answer)) { return $property.Name }
    }
    $sql = Get-FaultField $Run.facts 'sql'
    if ($null -ne $sql) {
        foreach ($property in $sql.PSObject.Properties) {
            if ([object]::ReferenceEquals($property.Value, $Answer)) { return 'sql.' + $property.Name }
        }
    }
    return ''
}

function Get-FaultReadName {
    param($Run, $Read)
    $name = Get-FaultFactName $Run $Read.answer
    if ($name) { return $name }
    if ($Read.last -gt $Read.first) { return 'the read calling ' + $Run.calls[$Read.first].name }
    return 'a read'
}

function Get-FaultGreenNeeds {
    # The facts a green answer rests on: each must be read for green to be true.
    param($Facts)
    $needs = [ordered]@{}
    foreach ($name in 'windows', 'installed', 'network', 'api', 'findings') { $needs[$name] = Get-FaultField $Facts $name }
    $sql = Get-FaultField $Facts 'sql'
    if ($null -eq $sql) { $needs['sql'] = $null; return $needs }
    foreach ($name in 'signin', 'server', 'server_groups') { $needs['sql.' + $name] = Get-FaultField $sql $name }
    $target = Get-FaultField $sql 'target'
    if ($null -ne $target -and (Get-FaultField $target 'abel') -eq $true) {
        foreach ($name in 'database', 'database_groups', 'columns') { $needs['sql.' + $name] = Get-FaultField $sql $name }
    }
    return $needs
}

function Test-FaultEnding {
    # The run ends normally, with no error's text anywhere; where a rule lets the run stop, with the
    # entry script's own stop line and no other error text.
    param($Run, [bool]$MayStop)
    $found = [System.Collections.Generic.List[string]]::new()
    if ($MayStop) {
        $stops = @($Run.console | Where-Object { $_ -cmatch '^The check stopped \([A-Za-z0-9_.`]+\)\. Send Kavori a photo of this window\.$' })
        if ($stops.Count -eq 1) { $Run = [pscustomobject]@{ stopped = $Run.stopped; errors = $Run.errors; console = @($Run.console | Where-Object { $_ -cne $stops[0] }); report = $Run.report; clipboard = $Run.clipboard } }
    }
    if ($Run.stopped) { $found.Add('the entry script failed: ' + $Run.stopped) }
    foreach ($line in $Run.errors) { $found.Add('error output: ' + $line); break }
    $places = [ordered]@{ console = ($Run.console -join "`n"); report = $Run.report; clipboard = [string]$Run.clipboard }
    foreach ($place in $places.Keys) {
        $match = [regex]::Match($places[$place], $script:ErrorText)
        if ($match.Success) {
            $line = ($places[$place].Substring($match.Index) -split "`r?`n")[0]
            $found.Add("error text in the $place" + ': ' + $line)
        }
    }
    return , $found.ToArray()
}

function Test-FaultSaved {
    # The report is saved and the clipboard holds the same text; where the clipboard refused, the
    # console says the report was saved and nothing else.
    param($Run, [bool]$ClipboardRefused)
    $found = [System.Collections.Generic.List[string]]::new()
    $saved = @($Run.console | Where-Object { $_ -cmatch '^Saved .+\.$' })
    if ($saved.Count -ne 1 -or $Run.reports -ne 1) {
        $found.Add("no report saved ($($Run.reports) files, $($saved.Count) saved lines)")
        return , $found.ToArray()
    }
    if ($ClipboardRefused) {
        if ($saved[0].EndsWith('(also on the clipboard).', [StringComparison]::Ordinal)) { $found.Add('the console says copied, but the clipboard refused') }
        return , $found.ToArray()
    }
    if ($null -eq $Run.clipboard) { $found.Add('nothing on the clipboard'); return , $found.ToArray() }
    $ascii = ([string]$Run.clipboard -creplace '[^\x00-\x7F]', '?') + "`r`n"
    if ($ascii -cne $Run.report) { $found.Add('the clipboard and the saved report differ') }
    if (-not $saved[0].EndsWith('(also on the clipboard).', [StringComparison]::Ordinal)) { $found.Add('the console does not say the report is on the clipboard') }
    return , $found.ToArray()
}

function Test-FaultNotAdmin {
    # The two lines a run gives when the account is not an administrator: no report.
    param($Run)
    return ($Run.console -ccontains 'The check must run as a Windows administrator: open it again and click Yes at the Windows prompt.') -and $Run.reports -eq 0
}

function Test-FaultTouched {
    # Every read the fault changed a call of is not read with a code; after a failure it is never
    # read unless it keeps the failure as a part of its own not read.
    param($Run, $Injection, [System.Collections.Generic.List[string]]$Allowed)
    $found = [System.Collections.Generic.List[string]]::new()
    $failure = $Injection.kind -ceq 'exception' -or $Injection.kind -ceq 'statement-fails'
    foreach ($read in $Run.reads) {
        $hit = $false
        foreach ($call in $Injection.applied) { if ($call -ge $read.first -and $call -lt $read.last) { $hit = $true; break } }
        if (-not $hit) { continue }
        $name = Get-FaultReadName $Run $read
        $answer = $read.answer
        $state = Get-FaultField $answer 'state'
        if ($null -ne $state -and -not (($state -is [string]) -and ($state -ceq 'read' -or $state -ceq 'unread'))) {
            $found.Add("$name has the state '$state'")
        } elseif (($state -is [string]) -and $state -ceq 'unread' -and -not (Test-FaultUnread $answer)) {
            $found.Add("$name is not read without a code ('$(Get-FaultField $answer 'code')')")
        } elseif ($Injection.kind -ceq 'statement-over-cap' -and -not ((Test-FaultUnread $answer) -and (Get-FaultField $answer 'code') -ceq 'incomplete')) {
            $found.Add("$name is not 'incomplete' after more rows than the cap")
        } elseif ($failure -and -not (Test-FaultUnread $answer)) {
            $kept = Get-FaultKeptFailure $answer $name
            $allowance = Get-FaultAllowance $Injection.function $name
            if ($null -ne $kept) {
                $rule = $kept.rule
                if ($null -ne $rule) { $Allowed.Add("allowed by $($rule.rule): $name read after a failure of $($Injection.function), kept as $($rule.form)") }
                else { $found.Add("$name is read after its failure, kept only as '$($kept.form)' at $($kept.path), which no rule allows") }
            } elseif ($null -ne $allowance) { $Allowed.Add("allowed by $($allowance.rule): $name read after a failure of $($Injection.function)") }
            else { $found.Add("$name is read after its failure, with no trace of it") }
        }
    }
    return , $found.ToArray()
}

function Test-FaultSignIn {
    # A sign-in read means a connection: no statement may then say there was no sign-in. The search
    # for AbelDent's tables elsewhere runs only from master, so it keeps its starting code otherwise.
    param($Run)
    $sql = Get-FaultField $Run.facts 'sql'
    if (-not (Test-FaultRead (Get-FaultField $sql 'signin'))) { return @() }
    foreach ($property in $sql.PSObject.Properties) {
        if ($property.Name -ceq 'signin' -or $property.Name -ceq 'abel_elsewhere') { continue }
        if ((Test-FaultUnread $property.Value) -and (Get-FaultField $property.Value 'code') -ceq 'not_signed_in') {
            return , @("sql.signin is read, but sql.$($property.Name) says not_signed_in")
        }
    }
    return @()
}

function Test-FaultFacts {
    # The fact record's shape: every read field a read state, read or not read with a
    # code; the SQL reading record one record, every statement entry a read state too.
    param($Run)
    $found = [System.Collections.Generic.List[string]]::new()
    foreach ($property in $Run.facts.PSObject.Properties) {
        if ($property.Name -cmatch '^(ran_at_utc|ran_at_local|compile|account|session|ports|sql)$') { continue }
        if (-not ((Test-FaultRead $property.Value) -or (Test-FaultUnread $property.Value))) { $found.Add("$($property.Name) is neither read nor not read with a code") }
    }
    $sql = Get-FaultField $Run.facts 'sql'
    if ($sql -isnot [System.Management.Automation.PSCustomObject] -or $null -eq $sql.PSObject.Properties['signin']) {
        $found.Add('sql is not one SQL reading record')
        return , $found.ToArray()
    }
    foreach ($property in $sql.PSObject.Properties) {
        if ($property.Name -cmatch '^(target|stopped)$') { continue }
        if (-not ((Test-FaultRead $property.Value) -or (Test-FaultUnread $property.Value))) { $found.Add("sql.$($property.Name) is neither read nor not read with a code") }
    }
    return , $found.ToArray()
}

function Test-FaultGreen {
    param($Run)
    $install = Get-FaultField $Run.result 'install'
    if (-not (($install -is [string]) -and $install -ceq 'green')) { return @() }
    $found = [System.Collections.Generic.List[string]]::new()
    $needs = Get-FaultGreenNeeds $Run.facts
    foreach ($name in $needs.Keys) {
        if (-not (Test-FaultRead $needs[$name])) { $found.Add("green while $name is not read ($(Get-FaultField $needs[$name] 'code'))") }
    }
    return , $found.ToArray()
}

function Get-FaultReadStarts {
    # When each read of the run started on the run clock: the fact and SQL reads (the read wrapper's
    # runs that called the boundary), and every server call made outside them.
    param($Run)
    $starts = [System.Collections.Generic.List[object]]::new()
    if ($null -eq $Run.clock_start) { return , $starts.ToArray() }
    $inside = [System.Collections.Generic.HashSet[int]]::new()
    foreach ($read in $Run.reads) {
        if ($read.last -le $read.first) { continue }
        for ($i = $read.first; $i -lt $read.last; $i++) { [void]$inside.Add($i) }
        $starts.Add([pscustomobject]@{ ms = [long]$read.start - $Run.clock_start; name = Get-FaultReadName $Run $read })
    }
    for ($i = 0; $i -lt $Run.calls.Count; $i++) {
        $call = $Run.calls[$i]
        if ($inside.Contains($i) -or $call.at_ms -lt $Run.clock_start -or $call.name -cmatch $script:HostCalls) { continue }
        $starts.Add([pscustomobject]@{ ms = [long]$call.at_ms - $Run.clock_start; name = $call.name })
    }
    return , $starts.ToArray()
}

function Get-FaultRunEnd {
    # When the run ended on the run clock, each answer counted at most at its time limit.
    param($Run)
    if ($null -eq $Run.clock_start) { return [long]$Run.sim_ms }
    $over = [long]0
    for ($i = 0; $i -lt $Run.calls.Count; $i++) {
        $call = $Run.calls[$i]
        $next = [long]$Run.sim_ms
        if ($i + 1 -lt $Run.calls.Count) { $next = [long]$Run.calls[$i + 1].at_ms }
        $limit = [long]10000
        if ($call.name -cmatch $script:ShortLimit) { $limit = 5000 }
        $took = $next - [long]$call.at_ms
        if ($took -gt $limit) { $over += $took - $limit }
    }
    return [long]$Run.sim_ms - $over - [long]$Run.clock_start
}

function Test-FaultTime {
    param($Run)
    $found = [System.Collections.Generic.List[string]]::new()
    $starts = Get-FaultReadStarts $Run
    $late = @($starts | Where-Object { $_.ms -ge $script:Budget })
    if ($late.Count -gt 0) { $found.Add("$($late.Count) reads started at or after $script:Budget ms (first: $($late[0].name) at $($late[0].ms) ms)") }
    $end = Get-FaultRunEnd $Run
    if ($null -ne $Run.clock_start -and $end -gt $script:RunEnd) {
        $found.Add("the run ended at $end ms of the run clock, past the $script:RunEnd ms the budget allows (latest read start $(Get-FaultLatestRead $Run) ms)")
    }
    return , $found.ToArray()
}

function Get-FaultCanaryPieces {
    # Every 8-character piece of each canary text (the simulator's canary and the sweep's injected
    # failure that carries it) and of the form the report would print it in (control characters as
    # "?"): a leak the 64-character limit cut short still holds one.
    $pieces = [System.Collections.Generic.HashSet[string]]::new([StringComparer]::Ordinal)
    $canary = Get-SimCanary
    foreach ($text in @($canary, ('Injected fault near ' + $canary))) {
        foreach ($form in @($text, ($text -creplace '[^\x20-\x7E]', '?'))) {
            if ($form.Length -le 8) { [void]$pieces.Add($form); continue }
            for ($i = 0; $i + 8 -le $form.Length; $i++) { [void]$pieces.Add($form.Substring($i, 8)) }
        }
    }
    return , @($pieces)
}

function Test-FaultCanary {
    param($Run)
    $pieces = Get-FaultCanaryPieces
    $found = [System.Collections.Generic.List[string]]::new()
    foreach ($place in @(@('console', ($Run.console -join "`n")), @('report', $Run.report), @('clipboard', [string]$Run.clipboard))) {
        foreach ($piece in $pieces) {
            if ($place[1].Contains($piece)) { $found.Add("the canary reached the $($place[0]) ('$piece')"); break }
        }
    }
    return , $found.ToArray()
}

function Test-FaultRun {
    # Every violation of one run, each a short text, and what a rule's own words allowed; no
    # violation for a run that kept every promise. Injection: the fault (none for a soak clinic);
    # NotAdmin and ClipboardRefused: what the profile or the fault makes the run's right answer.
    param([Parameter(Mandatory = $true)]$Run, $Injection = $null, [bool]$NotAdmin = $false, [bool]$ClipboardRefused = $false)
    $found = [System.Collections.Generic.List[string]]::new()
    $allowed = [System.Collections.Generic.List[string]]::new()
    $outcome = [pscustomobject]@{ violations = $found; allowed = $allowed }
    $stop = $null
    if ($null -ne $Injection -and $Injection.applied.Count -gt 0) { $stop = Get-FaultAllowance $Injection.function '(run)' }
    foreach ($text in (Test-FaultEnding $Run ($null -ne $stop))) { $found.Add($text) }
    $canary = Test-FaultCanary $Run
    foreach ($text in $canary) { $found.Add($text) }
    if ($NotAdmin -and (Test-FaultNotAdmin $Run)) { return $outcome }
    $stopLine = @($Run.console | Where-Object { $_ -cmatch '^The check stopped \(' }).Count -eq 1
    if ($null -ne $stop -and $stopLine -and $Run.reports -eq 0) {
        $allowed.Add("allowed by $($stop.rule): the run stopped after a failure of $($Injection.function)")
        return $outcome
    }
    foreach ($text in (Test-FaultSaved $Run $ClipboardRefused)) { $found.Add($text) }
    if ($null -ne $Injection) { foreach ($text in (Test-FaultTouched $Run $Injection $allowed)) { $found.Add($text) } }
    if ($null -ne $Run.facts) {
        foreach ($text in (Test-FaultFacts $Run)) { $found.Add($text) }
        foreach ($text in (Test-FaultSignIn $Run)) { $found.Add($text) }
        foreach ($text in (Test-FaultGreen $Run)) { $found.Add($text) }
        foreach ($text in (Test-FaultFactLines $Run)) { $found.Add($text) }
    }
    foreach ($text in (Test-FaultLines $Run)) { $found.Add($text) }
    foreach ($text in (Test-FaultTime $Run)) { $found.Add($text) }
    return $outcome
}

function Get-FaultLatestRead {
    # The latest moment a read started on the run clock, in ms (-1 when none did).
    param($Run)
    $latest = -1
    foreach ($start in (Get-FaultReadStarts $Run)) { if ($start.ms -gt $latest) { $latest = $start.ms } }
    return $latest
}

Export-ModuleMember -Function Get-FaultAllowances, Get-FaultKeptRules, Test-FaultRun, Get-FaultLatestRead, Get-FaultRunEnd, Get-FaultGreenNeeds, Test-FaultCarriesFailure, Test-FaultUnread
