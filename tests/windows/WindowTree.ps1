# Checks of the real window through WPF's automation tree, read in the window's own process: loaded
# before sim/Start-SimCheck.ps1, it registers a handler for every window's Loaded event and watches,
# on the window's thread, for each state window.sh drives it through: the result card, the notice
# after Copy report, Details for Kavori open. In each it reads what a screen reader would (each
# control's name, automation id, class, bounds and whether it is on screen, and the live regions'
# settings where the running WPF has them) and the window's place on the work area. One "ok" or
# "not ok" line per check goes to the console and to the file $env:KAVORI_WINDOW_TREE.
#
# After each state's checks it writes "@ shown STATE X Y W H COLOUR": the state is in the tree, and
# its picture must show COLOUR over the screen rectangle given (the reading state's progress bar, the
# card, the notice, the report). window.sh waits for that line, within a time limit, before it takes
# the state's screenshot and goes on.
#
# Each check is then seen to fail: in the state where it is judged, every plant in turn alters the
# window in this process only (a wrong text, no live region on the card sentence, an overlap, a
# control pushed outside the window, the window moved or resized, a wrong sidebar, a work area off
# the display, another text on the clipboard, a wrong notice), the checks run again and the check
# meant to catch it must say "not ok"; the plant is undone before the window goes on. $env:KAVORI_WINDOW_PLANT instead leaves
# one plant in place for the rest of the run, to look at. The product's file is never touched.
#
# Times, from the window's Loaded event: its first frame (CompositionTarget.Rendering), the end of
# the window's own first-paint handler (which compiles the console declarations on this thread and
# starts the background run) and each state's showing, written as "@ painted MS", "@ compiled MS"
# and "@ reached STATE MS" lines for window.sh.
Add-Type -AssemblyName PresentationFramework, PresentationCore, WindowsBase

$global:KavoriTree = @{
    window = $null; timer = $null; seen = New-Object System.Collections.Generic.HashSet[string]; lines = New-Object System.Collections.Generic.List[string]
    clock = $null; capture = $null; rendering = $null
}

# What the clipboard holds from the card's round on, so that only Copy report can put the report there.
$global:KavoriTreeClipboardMark = 'Put here by the window checks before Copy report.'

function Save-TreeFile {
    if ($env:KAVORI_WINDOW_TREE) { [IO.File]::WriteAllLines($env:KAVORI_WINDOW_TREE, $global:KavoriTree.lines.ToArray()) }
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

function Get-TreeScreenRect {
    # An element's rectangle in screen pixels, cut to what a scroll viewer (Clip) shows of it.
    param([Parameter(Mandatory = $true)]$Element, $Clip = $null)
    $from = $Element.PointToScreen([System.Windows.Point]::new(0, 0))
    $to = $Element.PointToScreen([System.Windows.Point]::new($Element.ActualWidth, $Element.ActualHeight))
    $rect = [System.Windows.Rect]::new($from, $to)
    if ($null -ne $Clip) { $rect = [System.Windows.Rect]::Intersect($rect, (Get-TreeScreenRect -Element $Clip)) }
    return $rect
}

function Get-TreeScrollViewer {
    # The scroll viewer around the page's content.
    param([Parameter(Mandatory = $true)]$Window)
    $at = $Window.FindName('Heading')
    while ($null -ne $at -and -not ($at -is [System.Windows.Controls.ScrollViewer])) { $at = [System.Windows.Media.VisualTreeHelper]::GetParent($at) }
    return $at
}

function Write-TreeShown {
    # The state is in the tree: window.sh may take its picture, which must show Colour in the
    # element's rectangle on the screen.
    param([Parameter(Mandatory = $true)][string]$State, [Parameter(Mandatory = $true)]$Element, [Parameter(Mandatory = $true)][string]$Colour, $Clip = $null)
    $rect = [System.Windows.Rect]::Empty
    try { $rect = Get-TreeScreenRect -Element $Element -Clip $Clip } catch {
        # An element not on the screen: an empty rectangle, which the picture's check refuses.
        $rect = [System.Windows.Rect]::Empty
    }
    $at = '0 0 0 0'
    if (-not $rect.IsEmpty) { $at = ([string][int][Math]::Round($rect.X) + ' ' + [int][Math]::Round($rect.Y) + ' ' + [int][Math]::Floor($rect.Width) + ' ' + [int][Math]::Floor($rect.Height)) }
    $global:KavoriTree.lines.Add('@ shown ' + $State + ' ' + $at + ' ' + $Colour.TrimStart('#').ToUpperInvariant())
    Save-TreeFile
}

function Write-TreeReached {
    # The state is in the window (its checks follow): "@ reached STATE MS", MS from Loaded.
    param([Parameter(Mandatory = $true)][string]$State)
    Write-TreeTime ('reached ' + $State)
    Save-TreeFile
}

function Get-TreeWindowRule {
    # The layout's rule for a work area: the window 900 by 720 but no larger than the work area (and
    # no smaller than its least size, 640 by 460); the sidebar 150 wide under a window width of 820.
    param([Parameter(Mandatory = $true)]$WorkArea)
    $width = [Math]::Max(640, [Math]::Min(900, $WorkArea.Width))
    $height = [Math]::Max(460, [Math]::Min(720, $WorkArea.Height))
    $sidebar = 210
    if ($width -lt 820) { $sidebar = 150 }
    return [pscustomobject]@{ width = $width; height = $height; sidebar = $sidebar }
}

function Get-TreeReportText {
    # The saved report's text, from the one report file on the Desktop given to the run.
    $files = @(Get-ChildItem -LiteralPath $env:KAVORI_WINDOW_DESKTOP -Filter 'kavori-server-check-*.txt' -File)
    if ($files.Count -ne 1) { throw ('The Desktop holds ' + $files.Count + ' reports, not one.') }
    return [IO.File]::ReadAllText($files[0].FullName)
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
    # plant name -> the check that must catch it, the state in which it is judged and the group of
    # checks it belongs to (the tree's, the window's place, Copy report's)
    'wrong-text'     = @{ check = 'texts'; state = 'card'; group = 'tree' }
    'no-live-region' = @{ check = 'live CardSentence'; state = 'card'; group = 'tree' }
    'overlap'        = @{ check = 'overlap'; state = 'card'; group = 'tree' }
    'outside'        = @{ check = 'inside'; state = 'card'; group = 'tree' }
    'off-screen'     = @{ check = 'on the work area'; state = 'card'; group = 'place' }
    'off-centre'     = @{ check = 'centred'; state = 'card'; group = 'place' }
    'wrong-size'     = @{ check = 'size'; state = 'card'; group = 'place' }
    'wrong-sidebar'  = @{ check = 'sidebar'; state = 'card'; group = 'place' }
    'other-display'  = @{ check = 'display'; state = 'card'; group = 'place' }
    'wrong-notice'   = @{ check = 'notice'; state = 'copied'; group = 'copy' }
    'clipboard-kept' = @{ check = 'clipboard'; state = 'copied'; group = 'copy' }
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
        'off-screen' {
            # The window's left edge 40 pixels left of the work area's, as a window too wide for a
            # small screen and centred on it would be.
            $left = $Window.Left
            $Window.Left = [System.Windows.SystemParameters]::WorkArea.Left - 40
            return { $Window.Left = $left }.GetNewClosure()
        }
        'off-centre' {
            $left = $Window.Left; $top = $Window.Top
            $Window.Left = $left - 6; $Window.Top = $top + 6
            return { $Window.Left = $left; $Window.Top = $top }.GetNewClosure()
        }
        'wrong-size' {
            # 40 pixels narrower, still centred: only the size is wrong.
            $left = $Window.Left; $width = $Window.Width
            $Window.Width = $width - 40; $Window.Left = $left + 20
            return { $Window.Width = $width; $Window.Left = $left }.GetNewClosure()
        }
        'wrong-sidebar' {
            # The other of the two widths.
            $sidebar = $Window.FindName('Sidebar'); $width = $sidebar.Width
            $sidebar.Width = 360 - $width
            return { $sidebar.Width = $width }.GetNewClosure()
        }
        'other-display' {
            # The work area read as if the display were 100 pixels smaller each way, as a session
            # left from a run on a larger display answers.
            $area = [System.Windows.SystemParameters]::WorkArea
            $global:KavoriTreeDisplay = ([string][int]($area.Right - 100) + 'x' + [string][int]($area.Bottom - 100))
            return { $global:KavoriTreeDisplay = $null }
        }
        'wrong-notice' {
            $notice = $Window.FindName('Notice'); $text = $notice.Text
            $notice.Text = 'The report could not be copied or saved: send Kavori a photo of this window.'
            return { $notice.Text = $text }.GetNewClosure()
        }
        'clipboard-kept' {
            # The clipboard as it was before Copy report.
            $text = [System.Windows.Clipboard]::GetText()
            [System.Windows.Clipboard]::SetText($global:KavoriTreeClipboardMark)
            return { [System.Windows.Clipboard]::SetText($text) }.GetNewClosure()
        }
        default { throw ('There is no plant ' + $Plant + '.') }
    }
}

function Test-TreePlants {
    # Each plant of the state in turn: the checks of its group run on the altered window and the one
    # meant to catch the plant must fail; the others are not judged (an overlap may also push a text
    # out of order).
    param([Parameter(Mandatory = $true)]$Window, $Card, [Parameter(Mandatory = $true)][string]$State)
    foreach ($plant in @($global:KavoriTreePlants.Keys)) {
        if ($global:KavoriTreePlants[$plant].state -cne $State) { continue }
        $check = $global:KavoriTreePlants[$plant].check
        $global:KavoriTree.capture = @{}
        $undo = $null
        try {
            $undo = Invoke-TreePlant -Window $Window -Plant $plant
            switch -CaseSensitive ($global:KavoriTreePlants[$plant].group) {
                'tree' { Invoke-TreeChecks -Window $Window -Card $Card }
                'place' { Invoke-TreePlaceChecks -Window $Window }
                'copy' { Invoke-TreeCopyChecks -Window $Window }
            }
            $caught = $global:KavoriTree.capture.ContainsKey($check) -and -not $global:KavoriTree.capture[$check]
        } finally {
            $global:KavoriTree.capture = $null
            if ($null -ne $undo) { & $undo }
            $Window.UpdateLayout()
        }
        Write-TreeLine $caught ('planted ' + $plant + ': the "' + $check + '" check fails')
    }
}

function Get-TreeDisplay {
    # The display's size as window.sh set it up ($env:KAVORI_WINDOW_SCREEN, WxH), or $null.
    $size = $global:KavoriTreeDisplay
    if (-not $size) { $size = [string]$env:KAVORI_WINDOW_SCREEN }
    if ($size -notmatch '^([0-9]+)x([0-9]+)$') { return $null }
    return @{ width = [int]$Matches[1]; height = [int]$Matches[2] }
}

function Invoke-TreePlaceChecks {
    # The window on the screen's work area, as the layout's rule places it. The window's bounds are
    # its automation peer's (Windows' own rectangle of it), not the sizes WPF was asked for.
    param([Parameter(Mandatory = $true)]$Window)
    $Window.UpdateLayout()
    $bounds = [System.Windows.Automation.Peers.UIElementAutomationPeer]::CreatePeerForElement($Window).GetBoundingRectangle()
    $area = [System.Windows.SystemParameters]::WorkArea
    # The work area Windows gives lies on the display the run set up (Xvfb has no taskbar, so it is
    # the whole display): a Wine session left from a run on another display answers that display's.
    $display = Get-TreeDisplay
    if ($null -ne $display) {
        $onDisplay = $area.Left -ge 0 -and $area.Top -ge 0 -and $area.Right -le $display.width -and $area.Bottom -le $display.height
        Write-TreeLine $onDisplay ('the work area ' + [int]$area.Width + 'x' + [int]$area.Height + ' on the display ' + $display.width + 'x' + $display.height) 'display'
    }
    $rule = Get-TreeWindowRule -WorkArea $area
    $at = ' (work area ' + [int]$area.X + ',' + [int]$area.Y + ' ' + [int]$area.Width + 'x' + [int]$area.Height +
        '; window ' + [int]$bounds.X + ',' + [int]$bounds.Y + ' ' + [int]$bounds.Width + 'x' + [int]$bounds.Height + ')'
    $inside = $bounds.Left -ge $area.Left - 0.5 -and $bounds.Top -ge $area.Top - 0.5 -and
        $bounds.Right -le $area.Right + 0.5 -and $bounds.Bottom -le $area.Bottom + 0.5
    Write-TreeLine $inside ('the window inside the work area' + $at) 'on the work area'
    # Centred to the pixel: WPF rounds a half pixel either way.
    $dx = ($bounds.Left + $bounds.Width / 2) - ($area.Left + $area.Width / 2)
    $dy = ($bounds.Top + $bounds.Height / 2) - ($area.Top + $area.Height / 2)
    Write-TreeLine ([Math]::Abs($dx) -le 1 -and [Math]::Abs($dy) -le 1) ('the window centred on the work area (off by ' + $dx + ',' + $dy + ')') 'centred'
    $size = [Math]::Abs($bounds.Width - $rule.width) -le 0.5 -and [Math]::Abs($bounds.Height - $rule.height) -le 0.5
    Write-TreeLine $size ('the window ' + [int]$bounds.Width + 'x' + [int]$bounds.Height + ', the layout''s size for the work area: ' + $rule.width + 'x' + $rule.height) 'size'
    $sidebar = $Window.FindName('Sidebar').ActualWidth
    Write-TreeLine ([Math]::Abs($sidebar - $rule.sidebar) -le 0.5) ('the sidebar ' + $sidebar + ' wide, the layout''s width for a window ' + $rule.width + ' wide: ' + $rule.sidebar) 'sidebar'
}

function Invoke-TreeCopyChecks {
    # After Copy report: its notice, and the saved report's text on the clipboard. The report file
    # is 7-bit ASCII with one CR LF after the last line; the clipboard has the text as it was.
    param([Parameter(Mandatory = $true)]$Window)
    $expected = 'The report is on the clipboard. Paste it into an email to Kavori.'
    $notice = [string]$Window.FindName('Notice').Text
    Write-TreeLine ($notice -ceq $expected) ('the notice after Copy report: "' + $notice + '"') 'notice'
    $saved = Get-TreeReportText
    if ($saved.EndsWith("`r`n")) { $saved = $saved.Substring(0, $saved.Length - 2) }
    $held = [string][System.Windows.Clipboard]::GetText()
    $same = ($held -creplace '[^\x00-\x7F]', '?') -ceq $saved
    $what = 'the saved report''s text (' + $saved.Length + ' characters)'
    if (-not $same) { $what = $held.Length.ToString() + ' characters, not ' + $what }
    Write-TreeLine $same ('the clipboard holds ' + $what) 'clipboard'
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
    # With no plant left in place, the state's plants are each seen to fail their check.
    param([Parameter(Mandatory = $true)]$Window, [Parameter(Mandatory = $true)][string]$State, [Parameter(Mandatory = $true)][string]$Title)
    $tree = $global:KavoriTree
    $tree.lines.Add('-- ' + $Title)
    Write-Host ('tree: -- ' + $Title)
    try {
        $card = $null
        $view = Get-Variable -Name view -ValueOnly -ErrorAction Ignore
        if ($null -ne $view -and $null -ne $view.state['run']) { $card = Get-CheckCard -Run $view.state['run'] }
        $plant = [string]$env:KAVORI_WINDOW_PLANT
        if ($plant -and $global:KavoriTreePlants.Contains($plant) -and $global:KavoriTreePlants[$plant].state -ceq $State) {
            $null = Invoke-TreePlant -Window $Window -Plant $plant
            Write-Host ('tree: planted ' + $plant)
        }
        Invoke-TreeChecks -Window $Window -Card $card
        Invoke-TreePlaceChecks -Window $Window
        if ($State -ceq 'copied') { Invoke-TreeCopyChecks -Window $Window }
        if (-not $plant) { Test-TreePlants -Window $Window -Card $card -State $State }
    } catch {
        Write-TreeLine $false ('the checks ran: ' + $_.Exception.GetType().Name + ': ' + $_.Exception.Message)
    }
    Save-TreeFile
    return $card
}

function Step-TreeWatch {
    # On the window's thread, every 200 ms: a round when the card shows, one when Copy report's
    # notice shows, one when Details for Kavori opens, each ended by its "@ shown" line. The
    # window's own view and run are the caller's variables here: this runs inside
    # Show-CheckWindow's ShowDialog.
    $tree = $global:KavoriTree
    $window = $tree.window
    # The card shows: the result area in sight with the card's sentence in it.
    $result = $window.FindName('Result')
    if ($null -eq $result -or [string]$result.Visibility -cne 'Visible' -or [string]$window.FindName('CardSentence').Text -ceq '') { return }
    $scroll = Get-TreeScrollViewer -Window $window
    if (-not $tree.seen.Contains('card')) {
        $null = $tree.seen.Add('card')
        Write-TreeReached 'card'
        $card = Invoke-TreeRound -Window $window -State 'card' -Title 'card'
        # From here on only Copy report can put the report on the clipboard.
        try { [System.Windows.Clipboard]::SetText($global:KavoriTreeClipboardMark) } catch {
            Write-TreeLine $false ('the clipboard took the checks'' own text: ' + $_.Exception.GetType().Name)
        }
        $colour = '#000000'
        if ($null -ne $card) { $colour = [string]$card.background }
        Write-TreeShown -State 'card' -Element $window.FindName('Card') -Colour $colour -Clip $scroll
        return
    }
    if (-not $tree.seen.Contains('copied') -and [string]$window.FindName('NoticeBox').Visibility -ceq 'Visible') {
        $null = $tree.seen.Add('copied')
        Write-TreeReached 'copied'
        $null = Invoke-TreeRound -Window $window -State 'copied' -Title 'after Copy report'
        # The success notice's background.
        Write-TreeShown -State 'copied' -Element $window.FindName('NoticeBox') -Colour '#E8F5E9'
        return
    }
    $report = $window.FindName('Report')
    $details = $report.Parent
    if (-not $tree.seen.Contains('details') -and $details -is [System.Windows.Controls.Expander] -and $details.IsExpanded) {
        $null = $tree.seen.Add('details')
        Write-TreeReached 'details'
        $null = Invoke-TreeRound -Window $window -State 'details' -Title 'with Details open'
        # The report box's background, scrolled into sight for the picture as a person would scroll
        # to read it: the opened report starts at the foot of the page, on a small screen below it.
        $report.BringIntoView()
        $window.UpdateLayout()
        Write-TreeShown -State 'details' -Element $report -Colour '#FFFFFF' -Clip $scroll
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
            # The reading state, drawn now and on screen while the first-paint handler blocks this
            # thread: its progress bar's track.
            try {
                Write-TreeReached 'reading'
                $bar = $global:KavoriTree.window.FindName('Reading').Children[0]
                Write-TreeShown -State 'reading' -Element $bar -Colour '#E3E9F1'
            } catch {
                Write-TreeLine $false ('the reading state''s place was read: ' + $_.Exception.GetType().Name + ': ' + $_.Exception.Message)
                Save-TreeFile
            }
        }
        [System.Windows.Media.CompositionTarget]::add_Rendering($global:KavoriTree.rendering)
        # Added after the window's own handler, this runs once that one (the console declarations'
        # compile and the start of the background run) is done.
        $sender.Add_ContentRendered({ Write-TreeTime 'compiled' })
        $timer = New-Object System.Windows.Threading.DispatcherTimer
        $timer.Interval = [TimeSpan]::FromMilliseconds(200)
        $timer.Add_Tick({
                # A failure outside a round is written once; the state it stopped is then never
                # shown, which window.sh reports.
                try { Step-TreeWatch } catch {
                    if ($global:KavoriTree.seen.Add('failed')) {
                        Write-TreeLine $false ('the window was watched: ' + $_.Exception.GetType().Name + ': ' + $_.Exception.Message)
                        Save-TreeFile
                    }
                }
            })
        $global:KavoriTree.timer = $timer
        $timer.Start()
    })
