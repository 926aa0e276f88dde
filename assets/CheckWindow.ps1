# The check's window: whether a window is offered, the window itself with the check running in a
# background runspace of this process, the result card and Copy report, and the hand-over of the
# answer to the console. This file only defines functions; loading it runs nothing. Every failure
# in here leaves the answer to the console.
#
# WPF is touched only by a few small functions (the layout's loading, the work area, the clipboard,
# the icon, the live-region lookup); everything else sets plain values on the controls, so that
# the card, the notices and the window's steps are tested with stand-in controls.

function New-CheckWindowState {
    # A plain map, so that a restricted language mode can build and read it.
    return @{ job = $null; run = $null; ending = ''; hidden = $false; compile = '' }
}

function Test-CheckWindowInteractive {
    return [bool][Environment]::UserInteractive
}

function Test-CheckWindowInputRedirected {
    return [bool][Console]::IsInputRedirected
}

function Test-CheckWindowSta {
    return [Threading.Thread]::CurrentThread.GetApartmentState() -eq [Threading.ApartmentState]::STA
}

function Add-CheckWindowWpf {
    Add-Type -AssemblyName PresentationFramework, PresentationCore, WindowsBase
}

function Read-CheckWindowConditions {
    $conditions = @{
        language = [string]$ExecutionContext.SessionState.LanguageMode
        interactive = $false
        redirected = $true
        sta = $false
        wpf = $false
    }
    if ($conditions.language -cne 'FullLanguage') { return $conditions }
    # Each read on its own: a read that fails counts against the window.
    try { $conditions.interactive = Test-CheckWindowInteractive } catch { $conditions.interactive = $false }
    try { $conditions.redirected = Test-CheckWindowInputRedirected } catch { $conditions.redirected = $true }
    try { $conditions.sta = Test-CheckWindowSta } catch { $conditions.sta = $false }
    # WPF is loaded only when it is the one thing left to decide.
    if ((Get-CheckWindowChoice -Conditions $conditions) -cne 'no_wpf') { return $conditions }
    try {
        Add-CheckWindowWpf
        $conditions.wpf = $true
    } catch {
        $conditions.wpf = $false
    }
    return $conditions
}

function Get-CheckWindowChoice {
    param([Parameter(Mandatory = $true)]$Conditions)
    if ([string]$Conditions['language'] -cne 'FullLanguage') { return 'language' }
    if ($Conditions['interactive'] -ne $true) { return 'not_interactive' }
    if ($Conditions['redirected'] -ne $false) { return 'input_redirected' }
    if ($Conditions['sta'] -ne $true) { return 'not_sta' }
    if ($Conditions['wpf'] -ne $true) { return 'no_wpf' }
    return 'window'
}

function Get-CheckConsoleWindowType {
    return @'
namespace KavoriCheck
{
    public static class ConsoleWindow
    {
        [System.Runtime.InteropServices.DllImport("kernel32.dll")]
        public static extern System.IntPtr GetConsoleWindow();

        [System.Runtime.InteropServices.DllImport("user32.dll")]
        public static extern bool ShowWindow(System.IntPtr hWnd, int nCmdShow);
    }
}
'@
}

function Add-CheckConsoleType {
    try {
        if ($null -eq ('KavoriCheck.ConsoleWindow' -as [type])) {
            Add-Type -TypeDefinition (Get-CheckConsoleWindowType) -Language CSharp
        }
        return 'compiled'
    } catch {
        # The compile can be stopped by security software, policy or TEMP; the report notes it.
        return 'failed'
    }
}

function Set-CheckConsoleVisible {
    param([Parameter(Mandatory = $true)][bool]$Visible)
    $type = 'KavoriCheck.ConsoleWindow' -as [type]
    if ($null -eq $type) { throw 'The console declarations are not compiled.' }
    $handle = $type::GetConsoleWindow()
    if ($handle -eq [IntPtr]::Zero) { return }
    $command = 0
    if ($Visible) { $command = 5 }
    $null = $type::ShowWindow($handle, $command)
}

function New-CheckWindowStopped {
    param([string]$Text)
    return @{ stopped = $Text; lines = @() }
}

function Get-CheckWindowErrorName {
    param($Failure)
    # The type name only: the message can quote data. The innermost error names what stopped
    # the run; the outer ones are PowerShell's wrappers of the call that waited for it.
    try {
        $exception = $Failure
        if ($Failure -is [System.Management.Automation.ErrorRecord]) { $exception = $Failure.Exception }
        while ($null -ne $exception.InnerException) { $exception = $exception.InnerException }
        $name = $exception.GetType().Name
        if ($name) { return [string]$name }
    } catch {
        # Even the type could not be had; the fixed words below stand in.
        $name = $null
    }
    return 'an error'
}

function Receive-CheckWindowRun {
    param(
        [Parameter(Mandatory = $true)]$State,
        [switch]$Wait
    )
    $job = $State['job']
    if ($null -eq $job) { return $State['run'] }
    if (-not $Wait -and -not $job.handle.IsCompleted) { return $null }
    $State['job'] = $null
    $answer = $null
    try {
        foreach ($item in @($job.powershell.EndInvoke($job.handle))) {
            if ($item -is [System.Collections.IDictionary] -and $item.Contains('lines')) { $answer = $item }
        }
    } catch {
        $answer = New-CheckWindowStopped -Text (Get-CheckWindowErrorName $_)
    }
    try { $job.powershell.Dispose() } catch {
        # Ignored: the answer is already taken, and the process ends soon after.
    }
    try { $job.runspace.Dispose() } catch {
        # Ignored, as above.
    }
    if ($null -eq $answer) { $answer = New-CheckWindowStopped -Text 'no answer' }
    $State['run'] = $answer
    return $answer
}

function Get-CheckWindowRunScript {
    # It runs in a runspace of its own, where nothing of this file is defined: it stands alone.
    return @'
param([string]$Source, [string]$Compile)
$ErrorActionPreference = 'Stop'
try {
    Import-Module -Name (Join-Path $Source 'Check.psm1') -DisableNameChecking
    return Invoke-ServerCheck -Source $Source -Compile $Compile
} catch {
    # Only the error's type name: its message can quote server data.
    $name = 'an error'
    try {
        $name = [string]$_.Exception.GetType().Name
    } catch {
        $name = 'an error'
    }
    if (-not $name) { $name = 'an error' }
    return @{ stopped = $name; lines = @() }
}
'@
}

function Get-CheckWindowSessionState {
    # The background run's initial session: PowerShell's default, so the run imports the engine
    # afresh from the package. The simulated clinic server (sim/, never in the package) puts a
    # session of its own in the global variable KavoriCheckRunSession, one that loads the engine
    # with the simulator in front of its boundary; Import-Module then keeps that engine. Only an
    # InitialSessionState object counts, which only code already running in this process can make:
    # no environment variable, file or text turns it on, and the launcher starts PowerShell with
    # -NoProfile, so nothing runs here before the entry script.
    $session = Get-Variable -Name 'KavoriCheckRunSession' -Scope Global -ValueOnly -ErrorAction Ignore
    if ($session -is [System.Management.Automation.Runspaces.InitialSessionState]) { return $session }
    return [System.Management.Automation.Runspaces.InitialSessionState]::CreateDefault()
}

function Start-CheckWindowRun {
    param(
        [Parameter(Mandatory = $true)][string]$Source,
        [string]$Compile = ''
    )
    $runspace = $null
    $shell = $null
    try {
        $runspace = [runspacefactory]::CreateRunspace((Get-CheckWindowSessionState))
        # The window thread's apartment (STA): the engine's clipboard copy needs it.
        $runspace.ApartmentState = [Threading.Thread]::CurrentThread.GetApartmentState()
        $runspace.Open()
        $shell = [powershell]::Create()
        $shell.Runspace = $runspace
        $null = $shell.AddScript((Get-CheckWindowRunScript)).AddParameter('Source', $Source).AddParameter('Compile', $Compile)
        $handle = $shell.BeginInvoke()
        return [pscustomobject]@{ powershell = $shell; runspace = $runspace; handle = $handle }
    } catch {
        if ($null -ne $shell) {
            try { $shell.Dispose() } catch {
                # Ignored: the start's own failure is what the caller needs.
            }
        }
        if ($null -ne $runspace) {
            try { $runspace.Dispose() } catch {
                # Ignored, as above.
            }
        }
        throw
    }
}

function New-CheckWindowView {
    # WPF: the layout loaded into a window, its named controls, and the poll's timer (not started).
    param(
        [Parameter(Mandatory = $true)][string]$Source,
        [Parameter(Mandatory = $true)]$State
    )
    $xaml = Get-CheckWindowXaml
    $window = [System.Windows.Markup.XamlReader]::Parse($xaml)
    $controls = @{}
    foreach ($name in @(Get-CheckWindowNames -Xaml $xaml)) {
        $control = $window.FindName($name)
        if ($null -eq $control) { throw ('The layout has no control named ' + $name + '.') }
        $controls[$name] = $control
    }
    $timer = New-Object System.Windows.Threading.DispatcherTimer
    $timer.Interval = [TimeSpan]::FromMilliseconds(500)
    return [pscustomobject]@{ window = $window; controls = $controls; timer = $timer; state = $State; source = $Source }
}

function Get-CheckWindowWorkArea {
    # WPF: the screen's work area, in the window's own units.
    return [System.Windows.SystemParameters]::WorkArea
}

function Show-CheckWindow {
    param(
        [Parameter(Mandatory = $true)][string]$Source,
        [Parameter(Mandatory = $true)]$State
    )
    $view = New-CheckWindowView -Source $Source -State $State
    Set-CheckWindowSize -View $view -WorkArea (Get-CheckWindowWorkArea)
    Set-CheckWindowLive -View $view
    Set-CheckWindowIcon -Window $view.window -Path $env:KAVORI_CHECK_LAUNCHER

    # The handlers run on this thread while ShowDialog below waits, so they see $view here.
    $view.window.Add_ContentRendered({ Invoke-CheckWindowStep -View $view -Step { Start-CheckWindowShown -View $view } })
    $view.timer.Add_Tick({ Invoke-CheckWindowStep -View $view -Step { Receive-CheckWindowTick -View $view } })
    $view.window.Add_Closing({ if ([string]$view.state['ending'] -ceq '') { $view.state['ending'] = 'closed' } })
    $view.controls['Close'].Add_Click({ $view.window.Close() })
    $view.controls['CopyReport'].Add_Click({ Copy-CheckWindowReport -View $view })

    try {
        $null = $view.window.ShowDialog()
    } catch {
        if ([string]$State['ending'] -cne 'closed') { $State['ending'] = 'console' }
        throw
    } finally {
        try { $view.timer.Stop() } catch {
            # Ignored: the window is gone and the timer with it.
        }
    }
}

function Invoke-CheckWindowStep {
    param(
        [Parameter(Mandatory = $true)]$View,
        [Parameter(Mandatory = $true)][scriptblock]$Step
    )
    try {
        & $Step
    } catch {
        Exit-CheckWindowToConsole -View $View
    }
}

function Exit-CheckWindowToConsole {
    param([Parameter(Mandatory = $true)]$View)
    # Each part on its own: the console must get the answer whatever else fails here.
    try { $View.state['ending'] = 'console' } catch {
        # Nothing more can be done for a state that cannot be written.
    }
    try { $View.timer.Stop() } catch {
        # Ignored: the window closes below.
    }
    try { $View.window.Close() } catch {
        # Ignored: a window that will not close still leaves the answer to the console.
    }
}

function Start-CheckWindowShown {
    param([Parameter(Mandatory = $true)]$View)
    $state = $View.state
    # The check runs once: a second content-rendered event starts nothing.
    if ($null -ne $state['job'] -or $null -ne $state['run']) { return }
    $state['compile'] = Add-CheckConsoleType
    $state['job'] = Start-CheckWindowRun -Source $View.source -Compile $state['compile']
    $View.timer.Start()
    $null = $View.window.Activate()
    # Without the declarations the console cannot be hidden: it stays in sight behind the window.
    if ([string]$state['compile'] -cne 'compiled') { return }
    try {
        Set-CheckConsoleVisible -Visible $false
        $state['hidden'] = $true
    } catch {
        $state['hidden'] = $false
    }
}

function Receive-CheckWindowTick {
    param([Parameter(Mandatory = $true)]$View)
    $state = $View.state
    if ([string]$state['ending'] -cne '' -or $null -eq $state['job']) { return }
    $run = Receive-CheckWindowRun -State $state
    if ($null -eq $run) { return }
    $View.timer.Stop()
    if (-not (Test-CheckWindowAnswer -Run $run)) {
        Exit-CheckWindowToConsole -View $View
        return
    }
    $card = Get-CheckCard -Run $run
    Show-CheckWindowResult -View $View -Card $card -Run $run
    $state['ending'] = 'answered'
}

function Get-CheckWindowXaml {
    # Loaded at run time by WPF's markup reader: no code-behind, so no events in the markup, and
    # nothing newer than the WPF of .NET Framework 4.6.2 (Windows Server 2016's own). The live
    # regions are set from code where the running WPF has them (Set-CheckWindowLive).
    return @'
<Window xmlns="http://schemas.microsoft.com/winfx/2006/xaml/presentation"
        xmlns:x="http://schemas.microsoft.com/winfx/2006/xaml"
        Title="Kavori Server Check" Width="900" Height="720" MinWidth="640" MinHeight="460"
        WindowStartupLocation="CenterScreen" Background="#FBFEFD"
        FontFamily="Segoe UI" FontSize="15" Foreground="#0E172A">
  <Window.Resources>
    <Style TargetType="{x:Type Button}">
      <Setter Property="Padding" Value="18,10"/>
      <Setter Property="Margin" Value="0,0,10,0"/>
      <Setter Property="MinHeight" Value="42"/>
      <Setter Property="Background" Value="#FFFFFF"/>
      <Setter Property="BorderBrush" Value="#C3D0DF"/>
      <Setter Property="Foreground" Value="#0E172A"/>
      <Setter Property="Cursor" Value="Hand"/>
    </Style>
    <Style TargetType="{x:Type TextBlock}">
      <Setter Property="TextWrapping" Value="Wrap"/>
    </Style>
    <Style x:Key="Primary" TargetType="{x:Type Button}" BasedOn="{StaticResource {x:Type Button}}">
      <Setter Property="Background" Value="#0E172A"/>
      <Setter Property="Foreground" Value="#FFFFFF"/>
      <Setter Property="BorderBrush" Value="#0E172A"/>
    </Style>
    <DataTemplate x:Key="CardLine">
      <TextBlock Text="{Binding}" TextWrapping="Wrap" Margin="0,0,0,8"/>
    </DataTemplate>
  </Window.Resources>
  <Grid>
    <Grid.ColumnDefinitions>
      <ColumnDefinition Width="Auto"/>
      <ColumnDefinition Width="*"/>
    </Grid.ColumnDefinitions>
    <Border x:Name="Sidebar" Grid.Column="0" Width="210" Background="#0E172A" Padding="26,34">
      <DockPanel>
        <TextBlock DockPanel.Dock="Top" Text="Kavori" Foreground="#FFFFFF" FontSize="27" FontWeight="SemiBold" Margin="0,0,0,40"/>
        <TextBlock DockPanel.Dock="Bottom" Text="Read-only check of your AbelDent server" Foreground="#C3D0DF" FontSize="13"/>
        <StackPanel>
          <TextBlock x:Name="Step0" Text="1   Read this server" Foreground="#FFFFFF" Margin="0,0,0,24"/>
          <TextBlock x:Name="Step1" Text="2   Send the report" Foreground="#C3D0DF"/>
        </StackPanel>
      </DockPanel>
    </Border>
    <Grid Grid.Column="1" Margin="32,30,32,24">
      <Grid.RowDefinitions>
        <RowDefinition Height="*"/>
        <RowDefinition Height="Auto"/>
        <RowDefinition Height="Auto"/>
      </Grid.RowDefinitions>
      <ScrollViewer Grid.Row="0" VerticalScrollBarVisibility="Auto" HorizontalScrollBarVisibility="Disabled">
        <StackPanel Margin="0,0,18,0">
          <TextBlock x:Name="Heading" Text="Checking this server" FontSize="28" FontWeight="SemiBold" Margin="0,0,0,10"/>
          <TextBlock x:Name="Intro" Text="Kavori reads this server's settings to see whether Kavori Setup can run here." Foreground="#4A5667" Margin="0,0,0,22"/>
          <StackPanel x:Name="Reading" Visibility="Visible">
            <ProgressBar IsIndeterminate="True" Height="6" Foreground="#0E172A" Background="#E3E9F1" BorderThickness="0" Margin="0,0,0,16" AutomationProperties.Name="Reading this server"/>
            <TextBlock Text="Reading this server. Nothing is changed." FontWeight="SemiBold" Margin="0,0,0,4"/>
            <TextBlock Text="This takes up to 2 minutes. Keep this window open." Foreground="#4A5667"/>
          </StackPanel>
          <StackPanel x:Name="Result" Visibility="Collapsed">
            <Border x:Name="Card" BorderThickness="6,0,0,0" CornerRadius="4" Padding="20,18" Margin="0,0,0,18">
              <StackPanel>
                <TextBlock x:Name="CardSentence" FontSize="19" FontWeight="SemiBold" Margin="0,0,0,10"/>
                <ItemsControl x:Name="CardSteps" ItemTemplate="{StaticResource CardLine}" Foreground="#0E172A"/>
                <TextBlock x:Name="CardPointer" Foreground="#313C4F" Margin="0,2,0,8"/>
                <ItemsControl x:Name="CardDuring" ItemTemplate="{StaticResource CardLine}" Foreground="#313C4F"/>
              </StackPanel>
            </Border>
            <TextBlock x:Name="Saved" Foreground="#313C4F" Margin="0,0,0,6"/>
            <TextBlock x:Name="Send" FontWeight="SemiBold" Margin="0,0,0,18"/>
            <Expander Header="Details for Kavori" IsExpanded="False" Margin="0,0,0,8">
              <TextBox x:Name="Report" IsReadOnly="True" FontFamily="Consolas" FontSize="12.5" Height="300"
                       Margin="0,8,0,0" Padding="8" TextWrapping="NoWrap"
                       HorizontalScrollBarVisibility="Auto" VerticalScrollBarVisibility="Auto"
                       BorderBrush="#C3D0DF" Background="#FFFFFF" AutomationProperties.Name="Report for Kavori"/>
            </Expander>
          </StackPanel>
        </StackPanel>
      </ScrollViewer>
      <Border x:Name="NoticeBox" Grid.Row="1" Visibility="Collapsed" Background="#F4F7FB" Padding="12" Margin="0,16,0,12">
        <TextBlock x:Name="Notice" Foreground="#313C4F"/>
      </Border>
      <DockPanel Grid.Row="2" LastChildFill="False" Margin="0,12,0,0">
        <Button x:Name="Close" Content="Close" DockPanel.Dock="Right" Margin="0" IsCancel="True"/>
        <Button x:Name="CopyReport" Content="_Copy report" Style="{StaticResource Primary}" Visibility="Collapsed"/>
      </DockPanel>
    </Grid>
  </Grid>
</Window>
'@
}

function Get-CheckWindowNames {
    # The names the layout gives its elements (x:Name), in document order.
    param([Parameter(Mandatory = $true)][string]$Xaml)
    $document = New-Object System.Xml.XmlDocument
    $document.XmlResolver = $null
    $document.LoadXml($Xaml)
    $names = New-Object System.Collections.Generic.List[string]
    foreach ($element in $document.SelectNodes('//*')) {
        $name = $element.GetAttribute('Name', 'http://schemas.microsoft.com/winfx/2006/xaml')
        if ($name) { $names.Add($name) }
    }
    return $names.ToArray()
}

function Get-CheckWindowField {
    # A field of a record that may be a map or an object; null when it has none.
    param($Record, [Parameter(Mandatory = $true)][string]$Name)
    if ($null -eq $Record) { return $null }
    if ($Record -is [System.Collections.IDictionary]) {
        if ($Record.Contains($Name)) { return $Record[$Name] }
        return $null
    }
    $property = $Record.PSObject.Properties[$Name]
    if ($null -eq $property) { return $null }
    return $property.Value
}

function Test-CheckWindowAnswer {
    # Only a run record with a staff summary makes a card; what stopped the run, or the two-line
    # answer for an account that is not an administrator, is the console's to print.
    param($Run)
    if ($Run -isnot [System.Collections.IDictionary]) { return $false }
    if ([string](Get-CheckWindowField $Run 'stopped') -ne '') { return $false }
    return $null -ne (Get-CheckWindowField $Run 'staff')
}

function Get-CheckCardColours {
    # Setup's notice colours: text and bar, then background. Null for any other state.
    param([string]$State)
    switch -CaseSensitive ($State) {
        'green' { return @('#1B5E20', '#E8F5E9') }
        'amber' { return @('#6F4A00', '#FFF4D6') }
        'red' { return @('#A52329', '#FBEAEA') }
    }
    return $null
}

function Get-CheckCardReportLines {
    # The saved line and the send line, by what became of the report.
    param([string]$Path, [bool]$Copied)
    $send = 'Send this file to Kavori. It holds no patient data.'
    if ($Path -and $Copied) { return @(('Saved: ' + $Path + ' (also on the clipboard).'), $send) }
    if ($Path) { return @(('Saved: ' + $Path + '.'), $send) }
    if ($Copied) {
        return @('The report could not be saved, but it is on the clipboard.',
            'Paste it into an email to Kavori. It holds no patient data.')
    }
    return @('The report could not be saved or copied.',
        'Click Copy report, then paste it into an email to Kavori. It holds no patient data.')
}

function Get-CheckCard {
    param([Parameter(Mandatory = $true)]$Run)
    $staff = Get-CheckWindowField $Run 'staff'
    $state = [string](Get-CheckWindowField $staff 'state')
    $colours = Get-CheckCardColours -State $state
    if ($null -eq $colours) { throw 'The answer has no state.' }

    $steps = New-Object System.Collections.Generic.List[string]
    $numbered = 0
    foreach ($step in @(Get-CheckWindowField $staff 'steps')) {
        if ($null -eq $step) { continue }
        $numbered++
        $steps.Add(([string]$numbered) + '.  ' + [string]$step + '.')
    }
    $more = Get-CheckWindowField $staff 'more'
    if ($null -ne $more -and [long]$more -ne 0) {
        $steps.Add('And ' + ([string][long]$more) + ' more, in Details for Kavori below.')
    }
    foreach ($item in @(Get-CheckWindowField $staff 'also')) {
        if ($null -eq $item) { continue }
        $steps.Add('Also: ' + [string]$item + '.')
    }
    $pointer = ''
    if ($numbered -gt 0) { $pointer = 'The same steps, with the names clinic IT needs, are in Details for Kavori below.' }
    $during = New-Object System.Collections.Generic.List[string]
    foreach ($line in @(Get-CheckWindowField $staff 'during')) {
        if ($null -ne $line) { $during.Add([string]$line) }
    }
    $report = Get-CheckCardReportLines -Path ([string](Get-CheckWindowField $Run 'path')) `
        -Copied ((Get-CheckWindowField $Run 'copied') -eq $true)
    return [pscustomobject]@{
        state = $state
        foreground = $colours[0]
        background = $colours[1]
        sentence = [string](Get-CheckWindowField $staff 'sentence')
        steps = $steps.ToArray()
        pointer = $pointer
        during = $during.ToArray()
        saved = $report[0]
        send = $report[1]
    }
}

function Get-CheckWindowVisibility {
    param([bool]$Shown)
    if ($Shown) { return 'Visible' }
    return 'Collapsed'
}

function Show-CheckWindowResult {
    # In place of the reading state. Colours and visibility are given as text; PowerShell turns
    # them into WPF's brushes and Visibility values as it sets the properties.
    param(
        [Parameter(Mandatory = $true)]$View,
        [Parameter(Mandatory = $true)]$Card,
        [Parameter(Mandatory = $true)]$Run
    )
    $controls = $View.controls
    $controls['Heading'].Text = 'Check complete'
    $controls['Intro'].Text = 'Nothing on this server was changed.'
    $controls['Step0'].Foreground = '#C3D0DF'
    $controls['Step1'].Foreground = '#FFFFFF'
    $controls['Card'].Background = $Card.background
    $controls['Card'].BorderBrush = $Card.foreground
    $controls['CardSentence'].Text = $Card.sentence
    $controls['CardSentence'].Foreground = $Card.foreground
    $controls['CardSteps'].ItemsSource = $Card.steps
    $controls['CardSteps'].Visibility = Get-CheckWindowVisibility (@($Card.steps).Count -gt 0)
    $controls['CardPointer'].Text = $Card.pointer
    $controls['CardPointer'].Visibility = Get-CheckWindowVisibility ([string]$Card.pointer -ne '')
    $controls['CardDuring'].ItemsSource = $Card.during
    $controls['CardDuring'].Visibility = Get-CheckWindowVisibility (@($Card.during).Count -gt 0)
    $controls['Saved'].Text = $Card.saved
    $controls['Send'].Text = $Card.send
    $controls['Report'].Text = [string](Get-CheckWindowField $Run 'text')
    $controls['CopyReport'].Visibility = 'Visible'
    $controls['Reading'].Visibility = 'Collapsed'
    $controls['Result'].Visibility = 'Visible'
    $null = $controls['CopyReport'].Focus()
}

function Set-CheckWindowClipboard {
    # WPF's clipboard, from the window's STA thread; a refusal throws.
    param([Parameter(Mandatory = $true)][AllowEmptyString()][string]$Text)
    [System.Windows.Clipboard]::SetText($Text)
}

function Get-CheckCopyNotice {
    # The notice after Copy report: its text and kind.
    param([bool]$Copied, [string]$Path)
    if ($Copied) { return @('The report is on the clipboard. Paste it into an email to Kavori.', 'success') }
    if ($Path) { return @(('The report could not be copied. It is saved at ' + $Path + ': send that file to Kavori.'), 'failure') }
    return @('The report could not be copied or saved: send Kavori a photo of this window.', 'failure')
}

function Copy-CheckWindowReport {
    param([Parameter(Mandatory = $true)]$View)
    $run = $View.state['run']
    $copied = $false
    try {
        Set-CheckWindowClipboard -Text ([string](Get-CheckWindowField $run 'text'))
        $copied = $true
    } catch {
        # The notice below says the copy failed and where the report is.
        $copied = $false
    }
    $notice = Get-CheckCopyNotice -Copied $copied -Path ([string](Get-CheckWindowField $run 'path'))
    try {
        Show-CheckWindowNotice -View $View -Text $notice[0] -Kind $notice[1]
    } catch {
        # Ignored: the card, the saved report and the Details stay as they were.
    }
}

function Get-CheckNoticeColours {
    # Text, then background; null for any other kind.
    param([string]$Kind)
    switch -CaseSensitive ($Kind) {
        'success' { return @('#1B5E20', '#E8F5E9') }
        'failure' { return @('#A52329', '#F4F7FB') }
    }
    return $null
}

function Show-CheckWindowNotice {
    param(
        [Parameter(Mandatory = $true)]$View,
        [Parameter(Mandatory = $true)][string]$Text,
        [Parameter(Mandatory = $true)][string]$Kind
    )
    $colours = Get-CheckNoticeColours -Kind $Kind
    if ($null -eq $colours) { throw ('There is no notice kind ' + $Kind + '.') }
    $View.controls['Notice'].Text = $Text
    $View.controls['Notice'].Foreground = $colours[0]
    $View.controls['NoticeBox'].Background = $colours[1]
    $View.controls['NoticeBox'].Visibility = 'Visible'
}

function Set-CheckWindowSize {
    # Setup's rule: on a Remote Desktop session smaller than the window the buttons stay on screen.
    param(
        [Parameter(Mandatory = $true)]$View,
        [Parameter(Mandatory = $true)]$WorkArea
    )
    $width = [Math]::Min([double]900, [double]$WorkArea.Width)
    $height = [Math]::Min([double]720, [double]$WorkArea.Height)
    $View.window.Width = $width
    $View.window.Height = $height
    $sidebar = 210
    if ($width -lt 820) { $sidebar = 150 }
    $View.controls['Sidebar'].Width = $sidebar
}

function Test-CheckWindowIconPath {
    # Only the launcher's own program is read: a rooted path to an existing .exe file.
    param([string]$Path)
    if (-not $Path) { return $false }
    if (-not [IO.Path]::IsPathRooted($Path)) { return $false }
    if (-not $Path.EndsWith('.exe', [StringComparison]::OrdinalIgnoreCase)) { return $false }
    return [IO.File]::Exists($Path)
}

function Read-CheckWindowIcon {
    # WPF and the drawing library: the icon Windows shows for the file, as a WPF image. The
    # file is only read, and the icon's handle is released at once.
    param([Parameter(Mandatory = $true)][string]$Path)
    Add-Type -AssemblyName System.Drawing -ErrorAction Stop
    $icon = [System.Drawing.Icon]::ExtractAssociatedIcon($Path)
    if ($null -eq $icon) { throw 'The program has no icon.' }
    try {
        $image = [System.Windows.Interop.Imaging]::CreateBitmapSourceFromHIcon($icon.Handle,
            [System.Windows.Int32Rect]::Empty, [System.Windows.Media.Imaging.BitmapSizeOptions]::FromEmptyOptions())
    } finally {
        $icon.Dispose()
    }
    return $image
}

function Set-CheckWindowIcon {
    # The window belongs to powershell.exe; it shows the launcher's icon instead of PowerShell's.
    param(
        [Parameter(Mandatory = $true)]$Window,
        [string]$Path
    )
    try {
        if (-not (Test-CheckWindowIconPath -Path $Path)) { return }
        $Window.Icon = Read-CheckWindowIcon -Path $Path
    } catch {
        # The default icon stays; an icon never stops the window.
    }
}

function Get-CheckWindowLiveSetting {
    # The LiveSetting automation property came with .NET Framework 4.7.1: looked up by name, so
    # that an older WPF runs without it. Null where the running WPF lacks it.
    param([type]$Automation = ('System.Windows.Automation.AutomationProperties' -as [type]))
    if ($null -eq $Automation) { return $null }
    $field = $Automation.GetField('LiveSettingProperty', [Reflection.BindingFlags]'Public, Static')
    if ($null -eq $field) { return $null }
    $property = $field.GetValue($null)
    $kind = $property.PropertyType
    return [pscustomobject]@{
        property = $property
        assertive = [Enum]::Parse($kind, 'Assertive')
        polite = [Enum]::Parse($kind, 'Polite')
    }
}

function Set-CheckWindowLive {
    # A screen reader announces the answer at once and the notices when it is free.
    param([Parameter(Mandatory = $true)]$View)
    try {
        $live = Get-CheckWindowLiveSetting
        if ($null -eq $live) { return }
        $View.controls['CardSentence'].SetValue($live.property, $live.assertive)
        $View.controls['Notice'].SetValue($live.property, $live.polite)
    } catch {
        # The window opens without live regions; a screen reader still reads it.
    }
}
