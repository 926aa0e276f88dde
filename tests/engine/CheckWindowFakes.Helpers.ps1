# Stand-ins for the WPF objects the check's window drives: controls, the window and the poll's
# timer. A control has only the properties the window's code sets (setting any other one fails,
# as it would on the real control); the markup tests prove the real controls have them.
# Events reach their handlers through .NET delegates made from the script blocks, as WPF calls
# them: a handler sees what the function that showed the window holds, or it fails here too.
# The window's ShowDialog plays a scenario, a list of what happens while it is shown:
#   render  the content-rendered event
#   wait    the timer's ticks, every 20 ms, until the window has an ending (at most 60 s)
#   close   the person clicks Close
#   copy    the person clicks Copy report
#   fail    WPF fails while the window is shown
#   keep    writes the ending and every control's text, visibility and items to window.json in the
#           view's source folder, for a test that watches the window from another process

function New-TestWindowControl {
    $control = [pscustomobject]@{
        Text = $null; Foreground = $null; Background = $null; BorderBrush = $null; Visibility = $null
        ItemsSource = $null; Width = $null; focused = $false; live = $null; clicks = @()
    }
    $control | Add-Member -MemberType ScriptMethod -Name Focus -Value { $this.focused = $true; $true }
    $control | Add-Member -MemberType ScriptMethod -Name SetValue -Value { param($property, $value) $this.live = @($property, $value) }
    $control | Add-Member -MemberType ScriptMethod -Name Add_Click -Value { param($handler) $this.clicks += [EventHandler]$handler }
    $control | Add-Member -MemberType ScriptMethod -Name Click -Value { foreach ($handler in $this.clicks) { $handler.Invoke($this, [EventArgs]::Empty) } }
    return $control
}

function New-TestWindowControls {
    param([string[]]$Names)
    $controls = @{}
    foreach ($name in $Names) { $controls[$name] = New-TestWindowControl }
    return $controls
}

function New-TestWindowTimer {
    $timer = [pscustomobject]@{ IsEnabled = $false; Interval = $null; ticks = @(); starts = 0 }
    $timer | Add-Member -MemberType ScriptMethod -Name Start -Value { $this.IsEnabled = $true; $this.starts++ }
    $timer | Add-Member -MemberType ScriptMethod -Name Stop -Value { $this.IsEnabled = $false }
    $timer | Add-Member -MemberType ScriptMethod -Name Add_Tick -Value { param($handler) $this.ticks += [EventHandler]$handler }
    $timer | Add-Member -MemberType ScriptMethod -Name Tick -Value {
        if (-not $this.IsEnabled) { return }
        foreach ($handler in $this.ticks) { $handler.Invoke($this, [EventArgs]::Empty) }
    }
    return $timer
}

function New-TestWindow {
    param([string[]]$Scenario = @())
    $window = [pscustomobject]@{
        Width = 900; Height = 720; Icon = 'default'; closed = $false; activated = 0
        rendered = @(); closing = @(); scenario = $Scenario; view = $null
    }
    $window | Add-Member -MemberType ScriptMethod -Name Add_ContentRendered -Value { param($handler) $this.rendered += [EventHandler]$handler }
    $window | Add-Member -MemberType ScriptMethod -Name Add_Closing -Value { param($handler) $this.closing += [System.ComponentModel.CancelEventHandler]$handler }
    $window | Add-Member -MemberType ScriptMethod -Name Activate -Value { $this.activated++; $true }
    $window | Add-Member -MemberType ScriptMethod -Name Close -Value {
        if ($this.closed) { return }
        foreach ($handler in $this.closing) { $handler.Invoke($this, [System.ComponentModel.CancelEventArgs]::new()) }
        $this.closed = $true
    }
    $window | Add-Member -MemberType ScriptMethod -Name ShowDialog -Value {
        foreach ($step in $this.scenario) {
            if ($this.closed) { break }
            switch -CaseSensitive ($step) {
                'render' { foreach ($handler in $this.rendered) { $handler.Invoke($this, [EventArgs]::Empty) } }
                'wait' {
                    $until = [DateTime]::UtcNow.AddSeconds(60)
                    while (-not $this.closed -and [string]$this.view.state['ending'] -ceq '' -and [DateTime]::UtcNow -lt $until) {
                        $this.view.timer.Tick()
                        Start-Sleep -Milliseconds 20
                    }
                }
                'close' { $this.view.controls['Close'].Click() }
                'copy' { $this.view.controls['CopyReport'].Click() }
                'fail' { throw [InvalidOperationException]::new('The window failed.') }
                'keep' {
                    $kept = [ordered]@{ ending = [string]$this.view.state['ending']; controls = [ordered]@{} }
                    foreach ($name in @($this.view.controls.Keys | Sort-Object)) {
                        $control = $this.view.controls[$name]
                        $kept.controls[$name] = [ordered]@{ text = $control.Text; visibility = $control.Visibility; items = @($control.ItemsSource) }
                    }
                    [IO.File]::WriteAllText((Join-Path $this.view.source 'window.json'), ($kept | ConvertTo-Json -Depth 5))
                }
                default { throw "Unknown scenario step $step" }
            }
        }
        return $false
    }
    return $window
}

function New-TestWindowView {
    # A view as New-CheckWindowView gives it, over stand-ins, with the layout's own names.
    param($State, [string]$Source = '', [string[]]$Scenario = @(), [string[]]$Names)
    $window = New-TestWindow -Scenario $Scenario
    $view = [pscustomobject]@{
        window = $window
        controls = (New-TestWindowControls -Names $Names)
        timer = (New-TestWindowTimer)
        state = $State
        source = $Source
    }
    $window.view = $view
    return $view
}
