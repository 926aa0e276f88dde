# Headless Chromium (the Debian package) driven over its DevTools protocol, for the fleet page's
# tests: the page is loaded from disk with page scripts off or on, and what a person would see is
# read back from the laid-out page (rendered text of every count, shared item and row, each row's
# text once opened), with the signs of anything that ran. Test-FleetPageView holds the checks,
# each of which returns its own words when it fails, so the tests can plant a fault and see it.

$script:ChromiumFlags = @('--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync', '--hide-scrollbars')

function Start-TestChromium {
    $exe = (Get-Command chromium -ErrorAction SilentlyContinue)
    if ($null -eq $exe) { throw 'Chromium is not installed: run tools/setup' }
    $userData = Join-Path ([IO.Path]::GetTempPath()) ('kavori-chromium-' + [guid]::NewGuid().ToString('N'))
    $null = New-Item -ItemType Directory -Path $userData
    $arguments = @($script:ChromiumFlags) + @("--user-data-dir=$userData", '--remote-debugging-port=0', 'about:blank')
    $process = Start-Process -FilePath $exe.Source -ArgumentList $arguments -PassThru `
        -RedirectStandardError "$userData.err" -RedirectStandardOutput "$userData.out"
    # Chromium writes its port and browser path into the profile once it listens.
    $portFile = Join-Path $userData 'DevToolsActivePort'
    $watch = [Diagnostics.Stopwatch]::StartNew()
    while (-not (Test-Path -LiteralPath $portFile) -or @(Get-Content -LiteralPath $portFile).Count -lt 2) {
        if ($process.HasExited -or $watch.Elapsed.TotalSeconds -gt 60) {
            if (-not $process.HasExited) { $process.Kill() }
            throw ('Chromium did not start: ' + (Get-Content -Raw -LiteralPath "$userData.err" -ErrorAction SilentlyContinue))
        }
        Start-Sleep -Milliseconds 100
    }
    try {
        $port = @(Get-Content -LiteralPath $portFile)
        $socket = New-Object System.Net.WebSockets.ClientWebSocket
        $null = $socket.ConnectAsync([uri]('ws://127.0.0.1:' + $port[0] + $port[1]), [Threading.CancellationToken]::None).GetAwaiter().GetResult()
        $browser = [pscustomobject]@{ process = $process; socket = $socket; profile = $userData; next = 0; session = $null }
        $target = Invoke-TestCdp $browser 'Target.createTarget' @{ url = 'about:blank' } -Browser
        $browser.session = (Invoke-TestCdp $browser 'Target.attachToTarget' @{ targetId = $target.targetId; flatten = $true } -Browser).sessionId
    } catch {
        # A browser that cannot be driven is not left running behind the failed test.
        $process.Kill()
        throw
    }
    return $browser
}

function Invoke-TestCdp {
    # One command and its answer; events that arrive meanwhile are not needed and are passed over.
    param($Chromium, [string]$Method, [hashtable]$Params = @{}, [switch]$Browser, [int]$Seconds = 60)
    $Chromium.next++
    $message = [ordered]@{ id = $Chromium.next; method = $Method; params = $Params }
    if (-not $Browser) { $message.sessionId = $Chromium.session }
    $bytes = [Text.Encoding]::UTF8.GetBytes((ConvertTo-Json -InputObject $message -Depth 10 -Compress))
    $limit = New-Object Threading.CancellationTokenSource ([TimeSpan]::FromSeconds($Seconds))
    try {
        $null = $Chromium.socket.SendAsync((New-Object 'ArraySegment[byte]' (, $bytes)), 'Text', $true, $limit.Token).GetAwaiter().GetResult()
        $buffer = New-Object byte[] 65536
        while ($true) {
            $stream = New-Object IO.MemoryStream
            do {
                $part = $Chromium.socket.ReceiveAsync((New-Object 'ArraySegment[byte]' (, $buffer)), $limit.Token).GetAwaiter().GetResult()
                $stream.Write($buffer, 0, $part.Count)
            } while (-not $part.EndOfMessage)
            $answer = [Text.Encoding]::UTF8.GetString($stream.ToArray()) | ConvertFrom-Json
            if ($null -ne $answer.PSObject.Properties['id'] -and $answer.id -eq $Chromium.next) {
                if ($null -ne $answer.PSObject.Properties['error']) { throw ("$Method failed: " + ($answer.error | ConvertTo-Json -Compress)) }
                return $answer.result
            }
        }
    } finally { $limit.Dispose() }
}

function Stop-TestChromium {
    param($Chromium)
    if ($null -eq $Chromium) { return }
    try { $null = Invoke-TestCdp $Chromium 'Browser.close' -Browser -Seconds 10 }
    catch { $Chromium.process.Kill() }  # a browser that will not close is ended; the test has its answer
    if (-not $Chromium.process.WaitForExit(20000)) { $Chromium.process.Kill() }
    $Chromium.socket.Dispose()
    Remove-Item -LiteralPath $Chromium.profile, "$($Chromium.profile).err", "$($Chromium.profile).out" -Recurse -Force -ErrorAction SilentlyContinue
}

function Invoke-TestPageScript {
    # DevTools' own evaluation, which runs even when the page's scripts are off.
    param($Chromium, [string]$Expression)
    $result = Invoke-TestCdp $Chromium 'Runtime.evaluate' @{ expression = $Expression; returnByValue = $true }
    if ($null -ne $result.PSObject.Properties['exceptionDetails']) { throw ('evaluation failed: ' + ($result.exceptionDetails | ConvertTo-Json -Compress -Depth 5)) }
    return $result.result.value
}

function Open-TestPage {
    # Loads a file from disk with the page's scripts on or off and waits until it has loaded.
    param($Chromium, [string]$Path, [bool]$Scripts)
    $null = Invoke-TestCdp $Chromium 'Emulation.setScriptExecutionDisabled' @{ value = (-not $Scripts) }
    $null = Invoke-TestCdp $Chromium 'Emulation.setDeviceMetricsOverride' @{ width = 1400; height = 900; deviceScaleFactor = 1; mobile = $false }
    $url = (New-Object Uri ([IO.Path]::GetFullPath($Path))).AbsoluteUri
    $null = Invoke-TestCdp $Chromium 'Page.navigate' @{ url = $url }
    $watch = [Diagnostics.Stopwatch]::StartNew()
    while ((Invoke-TestPageScript $Chromium 'location.href + " " + document.readyState') -cne ($url + ' complete')) {
        if ($watch.Elapsed.TotalSeconds -gt 30) { throw "the page $url did not load in 30 s" }
        Start-Sleep -Milliseconds 100
    }
    return $url
}

$script:ViewScript = @'
(() => {
  const text = (root, selector) => { const e = root.querySelector(selector); return e === null ? null : e.innerText; };
  const reports = [...document.querySelectorAll('details.report')];
  for (const d of reports) d.open = true;
  const view = {
    url: location.href,
    title: document.title,
    ran: document.documentElement.getAttribute('data-ran'),
    scripts: document.querySelectorAll('script').length,
    handlers: [...document.querySelectorAll('*')].filter(e => [...e.attributes].some(a => /^on/i.test(a.name))).length,
    counts: Object.fromEntries([...document.querySelectorAll('[data-count]')].map(e => [e.getAttribute('data-count'), e.innerText.trim()])),
    shared: [...document.querySelectorAll('#shared tr[data-code]')].map(r => ({ code: text(r, 'code'), clinics: text(r, '.clinics') })),
    rows: reports.map(d => ({
      file: text(d, 'summary .file'), computer: text(d, 'summary .name'), verdict: text(d, 'summary .verdict'),
      date: text(d, 'summary .date'), items: text(d, 'summary .items'), problem: text(d, 'summary .problem'),
      text: text(d, 'pre.text') })),
    height: document.documentElement.scrollHeight
  };
  for (const d of reports) d.open = false;
  return JSON.stringify(view);
})()
'@

function Get-FleetPageView {
    # What the page shows, read from Chromium; with -Screenshot, a full-page picture too, with the
    # rows of the files in -Open opened.
    param($Chromium, [string]$Page, [bool]$Scripts, [string]$Screenshot = '', [string[]]$Open = @())
    $null = Open-TestPage $Chromium $Page $Scripts
    $view = (Invoke-TestPageScript $Chromium $script:ViewScript) | ConvertFrom-Json
    if ($Screenshot) {
        $names = ConvertTo-Json -InputObject @($Open) -Compress
        $height = Invoke-TestPageScript $Chromium ("(() => { const open = $names; for (const d of document.querySelectorAll('details.report')) " +
            "d.open = open.includes(d.querySelector('summary .file').innerText); return document.documentElement.scrollHeight; })()")
        $null = Invoke-TestCdp $Chromium 'Emulation.setDeviceMetricsOverride' @{ width = 1400; height = [int]$height; deviceScaleFactor = 1; mobile = $false }
        $shot = Invoke-TestCdp $Chromium 'Page.captureScreenshot' @{ format = 'png'; captureBeyondViewport = $true }
        $null = New-Item -ItemType Directory -Force -Path (Split-Path -Parent $Screenshot)
        [IO.File]::WriteAllBytes($Screenshot, [Convert]::FromBase64String($shot.data))
    }
    return $view
}

function Get-FleetCsvShared {
    # Install item codes by the number of CSV rows that hold them, most first, then by code.
    param([object[]]$Csv)
    $counts = New-Object 'System.Collections.Generic.Dictionary[string,int]' ([StringComparer]::Ordinal)
    foreach ($row in $Csv) {
        foreach ($id in @($row.install_ids -split ',' | Where-Object { $_ } | Select-Object -Unique)) {
            if ($counts.ContainsKey($id)) { $counts[$id]++ } else { $counts[$id] = 1 }
        }
    }
    return , @($counts.GetEnumerator() | Sort-Object -Property @{ Expression = { $_.Value }; Descending = $true }, @{ Expression = { $_.Key } } |
            ForEach-Object { [pscustomobject]@{ code = $_.Key; clinics = $_.Value } })
}

function Test-FleetPageView {
    # The page against the CSV of the same folder and the report files themselves: every failed
    # check's words, none when the page is right.
    param($View, [string]$Csv, [string]$Folder, [string]$Page)
    $failures = New-Object System.Collections.Generic.List[string]
    $rows = @(Import-Csv -LiteralPath $Csv)
    # The CSV shields formula-like cells with a leading apostrophe; the page shows the value.
    $plain = { param([string]$v) if ($v.StartsWith("'", [StringComparison]::Ordinal)) { $v.Substring(1) } else { $v } }
    $expectedUrl = (New-Object Uri ([IO.Path]::GetFullPath($Page))).AbsoluteUri
    if ($View.url -cne $expectedUrl) { $failures.Add("the browser shows $($View.url), not the page $expectedUrl") }

    # Nothing ran and nothing could.
    if ($View.scripts -ne 0) { $failures.Add("the page holds $($View.scripts) script element(s)") }
    if ($View.handlers -ne 0) { $failures.Add("the page holds $($View.handlers) element(s) with an event handler") }
    if ($null -ne $View.ran) { $failures.Add('a script in a report ran (it marked the page)') }
    $title = 'Kavori server check reports (' + $rows.Count + ')'
    if ($View.title -cne $title) { $failures.Add("the page's title is '$($View.title)', not '$title'") }

    # The counts equal the CSV's.
    $expected = [ordered]@{
        total = $rows.Count
        red = @($rows | Where-Object { $_.verdict -ceq 'red' }).Count
        amber = @($rows | Where-Object { $_.verdict -ceq 'amber' }).Count
        green = @($rows | Where-Object { $_.verdict -ceq 'green' }).Count
        none = @($rows | Where-Object { @('red', 'amber', 'green') -cnotcontains $_.verdict }).Count
        problem = @($rows | Where-Object { $_.problem }).Count
    }
    foreach ($key in $expected.Keys) {
        $shown = $null
        if ($null -ne $View.counts.PSObject.Properties[$key]) { $shown = $View.counts.$key }
        if ([string]$shown -cne [string]$expected[$key]) { $failures.Add("the page shows $key '$shown', the CSV gives $($expected[$key])") }
    }

    # The most shared install items, with the CSV's numbers, most first.
    $shared = Get-FleetCsvShared $rows
    $want = @($shared | Select-Object -First 10)
    $shownShared = @($View.shared)
    if ($shownShared.Count -ne $want.Count) { $failures.Add("the page lists $($shownShared.Count) shared install item(s), the CSV gives $($want.Count)") }
    for ($i = 0; $i -lt [Math]::Min($shownShared.Count, $want.Count); $i++) {
        if ($shownShared[$i].code -cne $want[$i].code -or [string]$shownShared[$i].clinics -cne [string]$want[$i].clinics) {
            $failures.Add("shared item $($i + 1) on the page is $($shownShared[$i].code) in $($shownShared[$i].clinics) report(s), the CSV gives $($want[$i].code) in $($want[$i].clinics)")
        }
    }

    # A row per report, with the CSV's values and the report's own text.
    $viewRows = @($View.rows)
    foreach ($row in $rows) {
        $matching = @($viewRows | Where-Object { $_.file -ceq $row.file })
        if ($matching.Count -ne 1) { $failures.Add("$($matching.Count) row(s) for $($row.file)"); continue }
        $r = $matching[0]
        $verdict = $row.verdict
        if (@('red', 'amber', 'green') -cnotcontains $verdict) { $verdict = 'no verdict' }
        if ($r.verdict -cne $verdict) { $failures.Add("$($row.file): the page says verdict '$($r.verdict)', the CSV '$verdict'") }
        if ($r.computer -cne (& $plain $row.computer)) { $failures.Add("$($row.file): the page says computer '$($r.computer)', the CSV '$($row.computer)'") }
        if ($r.problem -cne (& $plain $row.problem)) { $failures.Add("$($row.file): the page says problem '$($r.problem)', the CSV '$($row.problem)'") }
        if (($r.items -replace ', ', ',') -cne (& $plain $row.install_ids)) { $failures.Add("$($row.file): the page says items '$($r.items)', the CSV '$($row.install_ids)'") }
        $own = [IO.File]::ReadAllText((Join-Path $Folder $row.file)) -replace "`r`n|`r", "`n"
        if ($null -eq $r.text -or $r.text.TrimEnd("`n") -cne $own.TrimEnd("`n")) { $failures.Add("$($row.file): the opened row does not show the report's own text") }
    }
    foreach ($r in $viewRows) {
        if (@($rows | Where-Object { $_.file -ceq $r.file }).Count -eq 0) { $failures.Add("a row for $($r.file), which the CSV does not hold") }
    }

    # Red, amber, green, no verdict; newest first within each.
    $rank = @{ red = 0; amber = 1; green = 2; 'no verdict' = 3 }
    for ($i = 1; $i -lt $viewRows.Count; $i++) {
        $a = $viewRows[$i - 1]; $b = $viewRows[$i]
        $ra = 4; $rb = 4
        if ($null -ne $a.verdict -and $rank.ContainsKey($a.verdict)) { $ra = $rank[$a.verdict] }
        if ($null -ne $b.verdict -and $rank.ContainsKey($b.verdict)) { $rb = $rank[$b.verdict] }
        if ($ra -gt $rb -or ($ra -eq $rb -and $a.date -and $b.date -and [string]::CompareOrdinal($a.date, $b.date) -lt 0)) {
            $failures.Add("the row for $($b.file) comes after $($a.file), out of order")
        }
    }
    return , $failures.ToArray()
}

# What a script in a report would do if it ran: mark the page.
$script:HostileScript = "document.documentElement.setAttribute('data-ran','1')"

function New-TestHostileReport {
    # The typical clinic's report edited by hand to attack the page: markup, quotes and an
    # ampersand in the computer's name, an install item's code and words, the staff part, and a
    # script line after the detail, which makes the report damaged.
    param([string]$Typical)
    $edits = @(
        , @("`r`n  Computer    DENTALSRV`r`n", "`r`n  Computer    <img src=x onerror=`"$script:HostileScript`">`"FRONT&DESK`"`r`n")
        , @("`r`nSend this file to Kavori.", "`r`n<style>body{display:none}</style>`r`nSend this file to Kavori.")
        , @("install=green `r`nwriteback=not_proven`r`n",
            ("install=amber <b>q</b>`r`nwriteback=not_proven`r`ncheck.<b>q</b>=amber exact Clinic IT: read </pre><script>$script:HostileScript</script> " +
                "and `"quotes`" & 'apostrophes'`r`n"))
    )
    $text = $Typical
    foreach ($edit in $edits) {
        if ($text.IndexOf($edit[0], [StringComparison]::Ordinal) -lt 0) { throw "the typical report holds no '$($edit[0])'" }
        $text = $text.Replace($edit[0], $edit[1])
    }
    return $text.TrimEnd("`r", "`n") + "`r`n<script>$script:HostileScript</script>`r`n"
}
