# Checks of the real window through WPF's automation tree, read in the window's own process: loaded
# before sim/Start-SimCheck.ps1, it registers a handler for every window's Loaded event, waits on
# the window's thread for the result card, and then reads what a screen reader would: each
# control's name, automation id, class, bounds and whether it is on screen, and the live regions'
# settings where the running WPF has them. One "ok" or "not ok" line per check goes to the console
# and to the file $env:KAVORI_WINDOW_TREE.
#
# Each check is then seen to fail: with the card showing, every plant in turn alters the window in
# this process only (a wrong text, no live region on the card sentence, an overlap, a control pushed
# outside the window), the checks run again and the check meant to catch it must say "not ok"; the
# plant is undone before the window goes on. $env:KAVORI_WINDOW_PLANT instead leaves one plant in
# place for the whole run, to look at. The product's file is never touched.
#
# Times, from the window's Loaded event: its first frame (CompositionTarget.Rendering), the end of
# the window's own first-paint handler (which compiles the console declarations on this thread and
# starts the background run) and the result card's showing, written as "@ painted MS", "@ compiled
# MS" and "@ card MS" lines for window.sh.
Add-Type -AssemblyName PresentationFramework, PresentationCore, WindowsBase

$global:KavoriTree = @{
    window = $null; timer = $null; seen = New-Object System.Collections.Generic.HashSet[string]; lines = New-Object System.Collections.Generic.List[string]
    clock = $null; capture = $null; rendering = $null
}

function Write-TreeLine {
    # While the plants are checked, a result goes to the capture (check name -> passed) instead.
    param([bool]$Passed, [string]$Text, [string]$Check = '')
    if ($null -ne $global:KavoriTree.capture) {
        if ($Check) { $global:KavoriTree.capture[$Check] = $Passed }
        return
    }
    $line = 'ok     '
    if (-not $Passed) { $line = 'not ok ' }
    $line += $Text
    $global:KavoriTree.lines.Add($line)
    Write-Host ('tree: ' + $line)
}

function Write-TreeTime {
    param([string]$Event)
    $clock = $global:KavoriTree.clock
    if ($null -eq $clock) { return }
    $global:KavoriTree.lines.Add('@ ' + $Event + ' ' + [long]$clock.ElapsedMilliseconds)
}

function Get-TreeNodes {
    # The automation tree in document order: one record per peer, with its parent's index.
    param([Parameter(Mandatory = $true)]$Window)
    $nodes = New-Object System.Collections.Generic.List[object]
    $root = [System.Windows.Automation.Peers.UIElementAutomationPeer]::CreatePeerForElement($Window)
    $stack = New-Object System.Collections.Generic.Stack[object]
    $stack.Push(@($root, -1, 0))
    while ($stack.Count -gt 0) {
        $entry = $stack.Pop()
        $peer = $entry[0]
        $owner = $null
        if ($peer -is [System.Windows.Automation.Peers.UIElementAutomationPeer]) { $owner = $peer.Owner }
        $live = $null
        $getLive = $peer.GetType().GetMethod('GetLiveSetting')
        if ($null -ne $getLive) { $live = [string]$getLive.Invoke($peer, @()) }
        $index = $nodes.Count
        # What shows of it: a scroll viewer clips its content to its viewport, though the peers of
        # some controls inside (an open expander) give their whole, unclipped rectangle.
        $bounds = $peer.GetBoundingRectangle()
        $at = $entry[1]
        while ($at -ge 0) {
            if ($nodes[$at].class -ceq 'ScrollViewer') { $bounds = [System.Windows.Rect]::Intersect($bounds, $nodes[$at].bounds); break }
            $at = $nodes[$at].parent
        }
        $nodes.Add([pscustomobject]@{
            index = $index; parent = $entry[1]; depth = $entry[2]; peer = $peer; owner = $owner
            name = [string]$peer.GetName(); id = [string]$peer.GetAutomationId(); class = [string]$peer.GetClassName()
            bounds = $bounds; offscreen = [bool]$peer.IsOffscreen(); live = $live
        })
        $children = $peer.GetChildren()
        if ($null -eq $children) { continue }
        for ($i = $children.Count - 1; $i -ge 0; $i--) { $stack.Push(@($children[$i], $index, ($entry[2] + 1))) }
    }
    return $nodes.ToArray()
}

function Test-TreeAncestor {
    param($Nodes, [int]$Ancestor, [int]$Node)
    $at = $Nodes[$Node].parent
    while ($at -ge 0) {
        if ($at -eq $Ancestor) { return $true }
        $at = $Nodes[$at].parent
    }
    return $false
}

function Get-TreeVisible {
    param($Nodes)
    return @($Nodes | Where-Object { $_.index -gt 0 -and -not $_.offscreen -and -not $_.bounds.IsEmpty -and $_.bounds.Width -gt 0 -and $_.bounds.Height -gt 0 })
}

function Get-TreeExpectedTexts {
    # The result area's texts in the layout's order, from the card the window was given.
    param($Card)
    $texts = New-Object System.Collections.Generic.List[string]
    $texts.Add('Check complete')
    $texts.Add('Nothing on this server was changed.')
    $texts.Add([string]$Card.sentence)
    foreach ($step in @($Card.steps)) { $texts.Add([string]$step) }
    if ([string]$Card.pointer -ne '') { $texts.Add([string]$Card.pointer) }
    foreach ($line in @($Card.during)) { $texts.Add([string]$line) }
    $texts.Add([string]$Card.saved)
    $texts.Add([string]$Card.send)
    $texts.Add('Details for Kavori')
    return $texts.ToArray()
}

$global:KavoriTreePlants = [ordered]@{
    # plant name -> the check that must catch it
    'wrong-text'     = 'texts'
    'no-live-region' = 'live CardSentence'
    'overlap'        = 'overlap'
    'outside'        = 'inside'
}

function Invoke-TreePlant {
    # Alters the window and returns a script block that undoes it.
    param([Parameter(Mandatory = $true)]$Window, [string]$Plant)
    switch -CaseSensitive ($Plant) {
        'wrong-text' {
            $send = $Window.FindName('Send'); $text = $send.Text
            $send.Text = 'Send this file to Kavori.'
            return { $send.Text = $text }.GetNewClosure()
        }
        'no-live-region' {
            $field = [System.Windows.Automation.AutomationProperties].GetField('LiveSettingProperty')
            if ($null -eq $field) { return {} }
            $property = $field.GetValue($null); $sentence = $Window.FindName('CardSentence')
            $value = $sentence.ReadLocalValue($property)
            $sentence.ClearValue($property)
            return { $sentence.SetValue($property, $value) }.GetNewClosure()
        }
        'overlap' {
            # Copy report lifted into the scrolled area above it: at every size both are in sight,
            # where a text in the scrolled area may be scrolled out of it.
            $button = $Window.FindName('CopyReport'); $transform = $button.RenderTransform
            $button.RenderTransform = [System.Windows.Media.TranslateTransform]::new(0, -40)
            return { $button.RenderTransform = $transform }.GetNewClosure()
        }
        'outside' {
            # Copy report made wider than the window: its right edge leaves the window.
            $button = $Window.FindName('CopyReport'); $width = $button.ReadLocalValue([System.Windows.FrameworkElement]::WidthProperty)
            $button.Width = $Window.ActualWidth + 400
            return { $button.SetValue([System.Windows.FrameworkElement]::WidthProperty, $width) }.GetNewClosure()
        }
        default { throw ('There is no plant ' + $Plant + '.') }
    }
}

function Test-TreePlants {
    # Each plant in turn: the checks run on the altered window and the one meant to catch the plant
    # must fail; the others are not judged (an overlap may also push a text out of order).
    param([Parameter(Mandatory = $true)]$Window, $Card)
    foreach ($plant in @($global:KavoriTreePlants.Keys)) {
        $check = $global:KavoriTreePlants[$plant]
        $global:KavoriTree.capture = @{}
        $undo = $null
        try {
            $undo = Invoke-TreePlant -Window $Window -Plant $plant
            Invoke-TreeChecks -Window $Window -Card $Card
            $caught = $global:KavoriTree.capture.ContainsKey($check) -and -not $global:KavoriTree.capture[$check]
        } finally {
            $global:KavoriTree.capture = $null
            if ($null -ne $undo) { & $undo }
            $Window.UpdateLayout()
        }
        Write-TreeLine $caught ('planted ' + $plant + ': the "' + $check + '" check fails')
    }
}

function Invoke-TreeChecks {
    param([Parameter(Mandatory = $true)]$Window, $Card)
    $Window.UpdateLayout()
    $nodes = Get-TreeNodes -Window $Window
    $visible = Get-TreeVisible -Nodes $nodes
    # Where window.sh clicks to open Details for Kavori: the middle of the expander's header (once a
    # round; the plants' passes leave it out).
    $header = @($visible | Where-Object { $_.id -ceq 'HeaderSite' }) | Select-Object -First 1
    if ($null -ne $header -and $null -eq $global:KavoriTree.capture) {
        $global:KavoriTree.lines.Add('@ details ' + [int]($header.bounds.X + $header.bounds.Width / 2) + ' ' + [int]($header.bounds.Y + $header.bounds.Height / 2))
    }
    $expected = @()
    if ($null -ne $Card) { $expected = @(Get-TreeExpectedTexts -Card $Card) }

    # The result area's texts, in order: from the heading on, the visible texts and the expander.
    $texts = @($visible | Where-Object { $_.class -ceq 'TextBlock' -or $_.class -ceq 'Expander' } | ForEach-Object { $_.name })
    $start = [array]::IndexOf($texts, 'Check complete')
    $seen = @()
    if ($start -ge 0) { $seen = @($texts[$start..([Math]::Min($texts.Count - 1, $start + $expected.Count - 1))]) }
    $same = ($expected.Count -gt 0) -and ($seen.Count -eq $expected.Count)
    $wrong = ''
    for ($i = 0; $same -and $i -lt $expected.Count; $i++) {
        if ($seen[$i] -cne $expected[$i]) { $same = $false; $wrong = ' (at ' + ($i + 1) + ': "' + $seen[$i] + '", not "' + $expected[$i] + '")' }
    }
    Write-TreeLine $same ('card texts in the layout''s order: ' + $expected.Count + ' texts' + $wrong) 'texts'

    foreach ($pair in @(@('CardSentence', 'Assertive'), @('Notice', 'Polite'))) {
        $element = $Window.FindName($pair[0])
        $peer = [System.Windows.Automation.Peers.UIElementAutomationPeer]::CreatePeerForElement($element)
        $getLive = $peer.GetType().GetMethod('GetLiveSetting')
        if ($null -eq $getLive) {
            Write-TreeLine $true ($pair[0] + ' live region # skip: this WPF has no live regions')
            continue
        }
        $live = [string]$getLive.Invoke($peer, @())
        Write-TreeLine ($live -ceq $pair[1]) ($pair[0] + ' live region: ' + $live + ', expected ' + $pair[1]) ('live ' + $pair[0])
    }

    $area = $nodes[0].bounds
    $outside = @($visible | Where-Object {
            $_.bounds.Left -lt $area.Left - 0.5 -or $_.bounds.Top -lt $area.Top - 0.5 -or
            $_.bounds.Right -gt $area.Right + 0.5 -or $_.bounds.Bottom -gt $area.Bottom + 0.5 })
    $names = ($outside | ForEach-Object { $_.class + ' "' + $_.name + '"' }) -join ', '
    Write-TreeLine ($outside.Count -eq 0) ('every visible control inside the window (' + $visible.Count + ' controls, window ' + [int]$area.Width + 'x' + [int]$area.Height + ')' + $(if ($names) { ': outside ' + $names } else { '' })) 'inside'

    $overlaps = New-Object System.Collections.Generic.List[string]
    for ($i = 0; $i -lt $visible.Count; $i++) {
        for ($j = $i + 1; $j -lt $visible.Count; $j++) {
            $a = $visible[$i]; $b = $visible[$j]
            if ((Test-TreeAncestor $nodes $a.index $b.index) -or (Test-TreeAncestor $nodes $b.index $a.index)) { continue }
            $w = [Math]::Min($a.bounds.Right, $b.bounds.Right) - [Math]::Max($a.bounds.Left, $b.bounds.Left)
            $h = [Math]::Min($a.bounds.Bottom, $b.bounds.Bottom) - [Math]::Max($a.bounds.Top, $b.bounds.Top)
            if ($w -gt 0.5 -and $h -gt 0.5) { $overlaps.Add($a.class + ' "' + $a.name + '" and ' + $b.class + ' "' + $b.name + '"') }
        }
    }
    Write-TreeLine ($overlaps.Count -eq 0) ('no two visible controls overlap' + $(if ($overlaps.Count) { ': ' + ($overlaps -join '; ') } else { '' })) 'overlap'

    if ($env:KAVORI_WINDOW_TREE_DUMP) {
        foreach ($n in $nodes) {
            $b = $n.bounds
            $global:KavoriTree.lines.Add(('# ' + ('  ' * $n.depth) + $n.class + ' id=' + $n.id + ' "' + $n.name + '" ' +
                    [int]$b.X + ',' + [int]$b.Y + ' ' + [int]$b.Width + 'x' + [int]$b.Height + ' offscreen=' + $n.offscreen + ' live=' + $n.live))
        }
    }
}

function Invoke-TreeRound {
    # One round of checks, its lines headed by the window's state; the file is rewritten each time.
    param([Parameter(Mandatory = $true)]$Window, [string]$Title, [string]$Plant, [switch]$SelfTest)
    $tree = $global:KavoriTree
    $tree.lines.Add('-- ' + $Title)
    Write-Host ('tree: -- ' + $Title)
    try {
        $card = $null
        $view = Get-Variable -Name view -ValueOnly -ErrorAction Ignore
        if ($null -ne $view -and $null -ne $view.state['run']) { $card = Get-CheckCard -Run $view.state['run'] }
        if ($Plant) {
            $null = Invoke-TreePlant -Window $Window -Plant $Plant
            Write-Host ('tree: planted ' + $Plant)
        }
        Invoke-TreeChecks -Window $Window -Card $card
        if ($SelfTest) { Test-TreePlants -Window $Window -Card $card }
    } catch {
        Write-TreeLine $false ('the checks ran: ' + $_.Exception.GetType().Name + ': ' + $_.Exception.Message)
    }
    if ($env:KAVORI_WINDOW_TREE) { [IO.File]::WriteAllLines($env:KAVORI_WINDOW_TREE, $tree.lines.ToArray()) }
}

function Step-TreeWatch {
    # On the window's thread, every 200 ms: a round when the card shows (with the plant, if any),
    # one when Copy report's notice shows, one when Details for Kavori opens. The window's own view
    # and run are the caller's variables here: this runs inside Show-CheckWindow's ShowDialog.
    $tree = $global:KavoriTree
    $window = $tree.window
    $result = $window.FindName('Result')
    if ($null -eq $result -or [string]$result.Visibility -cne 'Visible') { return }
    if (-not $tree.seen.Contains('card')) {
        $null = $tree.seen.Add('card')
        Write-TreeTime 'card'
        $plant = [string]$env:KAVORI_WINDOW_PLANT
        Invoke-TreeRound -Window $window -Title 'card' -Plant $plant -SelfTest:($plant -eq '')
        return
    }
    if (-not $tree.seen.Contains('copied') -and [string]$window.FindName('NoticeBox').Visibility -ceq 'Visible') {
        $null = $tree.seen.Add('copied')
        Invoke-TreeRound -Window $window -Title 'after Copy report'
        return
    }
    $details = $window.FindName('Report').Parent
    if (-not $tree.seen.Contains('details') -and $details -is [System.Windows.Controls.Expander] -and $details.IsExpanded) {
        $null = $tree.seen.Add('details')
        Invoke-TreeRound -Window $window -Title 'with Details open'
    }
}

[System.Windows.EventManager]::RegisterClassHandler([System.Windows.Window], [System.Windows.FrameworkElement]::LoadedEvent,
    [System.Windows.RoutedEventHandler] {
        param($sender, $e)
        if ($null -ne $global:KavoriTree.window) { return }
        $global:KavoriTree.window = $sender
        $global:KavoriTree.clock = [System.Diagnostics.Stopwatch]::StartNew()
        # The first frame: WPF raises Rendering just before it draws one.
        $global:KavoriTree.rendering = [System.EventHandler] {
            [System.Windows.Media.CompositionTarget]::remove_Rendering($global:KavoriTree.rendering)
            Write-TreeTime 'painted'
        }
        [System.Windows.Media.CompositionTarget]::add_Rendering($global:KavoriTree.rendering)
        # Added after the window's own handler, this runs once that one (the console declarations'
        # compile and the start of the background run) is done.
        $sender.Add_ContentRendered({ Write-TreeTime 'compiled' })
        $timer = New-Object System.Windows.Threading.DispatcherTimer
        $timer.Interval = [TimeSpan]::FromMilliseconds(200)
        $timer.Add_Tick({ Step-TreeWatch })
        $global:KavoriTree.timer = $timer
        $timer.Start()
    })
