# The window's markup and its code against the WPF that Windows Server 2016 ships (.NET Framework
# 4.6.2), read as metadata from the reference assemblies: WPF does not run here, so this is what
# shows that the markup loads there and that the code finds what it looks up.
BeforeAll {
    $projectRoot = Split-Path -Parent (Split-Path -Parent $PSScriptRoot)
    $script:windowScript = Join-Path $projectRoot 'assets/CheckWindow.ps1'
    . $windowScript
    . (Join-Path $PSScriptRoot 'WpfMarkup.Helpers.ps1')
    Import-Module (Join-Path $projectRoot 'tools/netref/NetReference.psm1') -Force
    $script:net462 = New-NetReference -Framework net462
    $script:net45 = New-NetReference -Framework net45 -WindowsPowerShell
    $script:xaml = Get-CheckWindowXaml
    $script:markup = [xml]$xaml
    $script:xamlNamespace = 'http://schemas.microsoft.com/winfx/2006/xaml'

    function Get-TestNamedElementType {
        # The WPF type of the element the markup names so.
        param([string]$Name)
        foreach ($element in $markup.SelectNodes('//*')) {
            if ($element.GetAttribute('Name', $xamlNamespace) -ceq $Name) {
                return Resolve-WpfMarkupType -Namespaces (Get-WpfMarkupNamespaces -Reference $net462) -Name $element.LocalName
            }
        }
        return $null
    }

    function Get-TestMemberUses {
        # What the window script does with an object: each member it sets, reads or calls on a
        # named control (controls['Name']), on the window or on the poll's timer.
        $ast = [System.Management.Automation.Language.Parser]::ParseFile($windowScript, [ref]$null, [ref]$null)
        $members = $ast.FindAll({ param($node) $node -is [System.Management.Automation.Language.MemberExpressionAst] }, $true)
        foreach ($node in $members) {
            $target = $node.Expression
            $owner = $null
            if ($target -is [System.Management.Automation.Language.IndexExpressionAst] -and
                $target.Target.Extent.Text -cmatch 'controls$' -and
                $target.Index -is [System.Management.Automation.Language.StringConstantExpressionAst]) {
                $owner = 'control ' + $target.Index.Value
            } elseif ($target.Extent.Text -cmatch '^\$(view|View)\.window$|^\$(window|Window)$') {
                $owner = 'window'
            } elseif ($target.Extent.Text -cmatch '^\$(view|View)\.timer$|^\$timer$') {
                $owner = 'timer'
            }
            if ($null -eq $owner) { continue }
            $use = 'get'
            if ($node -is [System.Management.Automation.Language.InvokeMemberExpressionAst]) { $use = 'call' }
            elseif ($node.Parent -is [System.Management.Automation.Language.AssignmentStatementAst] -and $node.Parent.Left -eq $node) { $use = 'set' }
            [pscustomobject]@{ owner = $owner; member = $node.Member.Value; use = $use; line = $node.Extent.StartLineNumber }
        }
    }

    function Get-TestMemberFinding {
        # Null when the type has the member in the way the script uses it.
        param($Type, $Use)
        $name = $Use.member
        $where = "line $($Use.line): $($Use.owner).$name"
        if ($Use.use -ceq 'call' -and $name -clike 'Add_*') {
            if (@(Get-WpfMarkupMember -Type $Type -Name $name.Substring(4) | Where-Object { $_.MemberType -ceq 'Event' }).Count -eq 0) { return "$where is no event" }
            return $null
        }
        $found = @(Get-WpfMarkupMember -Type $Type -Name $name)
        if ($Use.use -ceq 'call') {
            if (@($found | Where-Object { $_.MemberType -ceq 'Method' }).Count -eq 0) { return "$where is no method" }
            return $null
        }
        $properties = @($found | Where-Object { $_.MemberType -ceq 'Property' })
        if ($properties.Count -eq 0) { return "$where is no property" }
        if ($Use.use -ceq 'set' -and @($properties | Where-Object { $null -ne $_.GetSetMethod() }).Count -eq 0) { return "$where cannot be set" }
        return $null
    }
}

AfterAll {
    Close-NetReference -Reference $net462
    Close-NetReference -Reference $net45
}

Describe 'Get-CheckWindowXaml' {
    Context 'When the markup is checked against WPF' {
        It 'Should have nothing the WPF of .NET Framework <framework> would refuse' -ForEach @(
            @{ framework = '4.6.2'; reference = 'net462' }
            @{ framework = '4.5'; reference = 'net45' }
        ) {
            $reference = Get-Variable -Name $reference -ValueOnly
            Get-WpfMarkupFindings -Reference $reference -Xaml $xaml | Should -BeNullOrEmpty
        }

        It 'Should find <case>' -ForEach @(
            @{ case = 'a live-region attribute, which came with .NET Framework 4.7.1'; from = '<TextBlock x:Name="CardSentence"'; to = '<TextBlock x:Name="CardSentence" AutomationProperties.LiveSetting="Assertive"'; finding = '*attached property LiveSetting*' }
            @{ case = 'a misspelled property'; from = 'Foreground="#4A5667" Margin="0,0,0,22"'; to = 'Foregroud="#4A5667" Margin="0,0,0,22"'; finding = '*Foregroud*does not have*' }
            @{ case = 'an unknown element'; from = '<Expander '; to = '<Blink/><Expander '; finding = 'the element Blink is not a public WPF type' }
            @{ case = 'a property in the wrong letter case'; from = 'FontSize="28"'; to = 'fontSize="28"'; finding = '*fontSize*does not have*' }
            @{ case = 'an event, which loaded markup cannot wire'; from = 'Content="Close"'; to = 'Content="Close" Click="Close_Click"'; finding = '*event Click*' }
            @{ case = 'a read-only property'; from = 'x:Name="Intro"'; to = 'x:Name="Intro" ActualWidth="3"'; finding = '*read-only property ActualWidth*' }
            @{ case = 'a value its enumeration lacks'; from = 'Visibility="Collapsed">'; to = 'Visibility="Colapsed">'; finding = "*value 'Colapsed'*" }
            @{ case = 'a style setter for a property its target lacks'; from = 'Property="Cursor"'; to = 'Property="Cusor"'; finding = '*setter names Cusor*' }
            @{ case = 'a class, which loaded markup cannot have'; from = 'Title="Kavori Server Check"'; to = 'x:Class="Kavori.Window" Title="Kavori Server Check"'; finding = '*x:Class*' }
            @{ case = 'a colour that is not one'; from = 'Background="#E3E9F1"'; to = 'Background="#E3E9F"'; finding = "*value '#E3E9F', which Brush*" }
            @{ case = 'a font weight WPF does not name'; from = 'FontSize="27" FontWeight="SemiBold"'; to = 'FontSize="27" FontWeight="Semibolder"'; finding = "*value 'Semibolder', which FontWeight*" }
            @{ case = 'a margin of three numbers'; from = 'Margin="0,2,0,8"'; to = 'Margin="0,2,8"'; finding = "*value '0,2,8', which Thickness*" }
            @{ case = 'a resource that is not defined'; from = '{StaticResource CardLine}" Foreground="#0E172A"'; to = '{StaticResource CardLines}" Foreground="#0E172A"'; finding = '*resource CardLines, which is not defined before it' }
            @{ case = 'a style based on an implicit style not defined before it'; from = '<Style TargetType="{x:Type Button}">'; to = '<Style TargetType="{x:Type ToggleButton}">'; finding = '*resource {x:Type Button}*' }
            @{ case = 'an abstract element'; from = '<Expander '; to = '<Panel/><Expander '; finding = '*Panel is a type markup cannot create' }
        ) {
            $xaml.Contains($from) | Should -BeTrue -Because 'the fault is planted into the real markup'
            $findings = @(Get-WpfMarkupFindings -Reference $net462 -Xaml $xaml.Replace($from, $to))
            $findings | Should -BeLike $finding
        }

        It 'Should set live regions from code only: .NET Framework 4.6.2 has no LiveSetting' {
            Test-NetReferenceAttachedProperty -Reference $net462 -Type 'System.Windows.Automation.AutomationProperties' -Name 'LiveSetting' | Should -BeFalse
            Test-NetReferenceAttachedProperty -Reference $net462 -Type 'System.Windows.Automation.AutomationProperties' -Name 'Name' | Should -BeTrue
            $xaml | Should -Not -Match 'LiveSetting'
            # The window's own lookup finds nothing there, and fails nothing.
            Get-CheckWindowLiveSetting -Automation (Resolve-NetReferenceType -Reference $net462 -Name 'System.Windows.Automation.AutomationProperties') | Should -BeNullOrEmpty
        }
    }

    Context 'When the code looks up the markup''s named elements' {
        It 'Should use every named element, and look up only names the markup has' {
            $named = @(Get-CheckWindowNames -Xaml $xaml)
            $used = @(Get-TestMemberUses | Where-Object { $_.owner -clike 'control *' } | ForEach-Object { $_.owner.Substring(8) } | Sort-Object -Unique -CaseSensitive)
            @($used | Where-Object { $named -cnotcontains $_ }) | Should -BeNullOrEmpty -Because 'the code looks these up'
            @($named | Where-Object { $used -cnotcontains $_ }) | Should -BeNullOrEmpty -Because 'every named element is a control the code uses'
            @($named | Sort-Object -Unique -CaseSensitive).Count | Should -Be $named.Count
        }

        It 'Should set, read and call on each control, the window and the timer only what their WPF types have' {
            $types = @{
                window = Resolve-NetReferenceType -Reference $net462 -Name 'System.Windows.Window'
                timer = Resolve-NetReferenceType -Reference $net462 -Name 'System.Windows.Threading.DispatcherTimer'
            }
            $uses = @(Get-TestMemberUses)
            $uses.Count | Should -BeGreaterThan 30
            $findings = foreach ($use in $uses) {
                $type = $types[$use.owner]
                if ($use.owner -clike 'control *') { $type = Get-TestNamedElementType -Name $use.owner.Substring(8) }
                if ($null -eq $type) { "line $($use.line): $($use.owner) has no WPF type"; continue }
                Get-TestMemberFinding -Type $type -Use $use
            }
            @($findings | Where-Object { $_ }) | Should -BeNullOrEmpty
        }

        It 'Should find a planted use of a property the control lacks' {
            $use = [pscustomobject]@{ owner = 'control CardSteps'; member = 'Text'; use = 'set'; line = 1 }
            Get-TestMemberFinding -Type (Get-TestNamedElementType -Name 'CardSteps') -Use $use | Should -BeLike '*CardSteps.Text is no property'
        }
    }

    Context 'When the window script names .NET types and their static members' {
        It 'Should name only what .NET Framework 4.5 and Windows PowerShell 5.1 have' {
            $ast = [System.Management.Automation.Language.Parser]::ParseFile($windowScript, [ref]$null, [ref]$null)
            $findings = New-Object System.Collections.Generic.List[string]
            foreach ($node in $ast.FindAll({ param($n) $n -is [System.Management.Automation.Language.TypeExpressionAst] -or $n -is [System.Management.Automation.Language.TypeConstraintAst] }, $true)) {
                $name = $node.TypeName.FullName
                if (-not (Test-NetReferenceType -Reference $net45 -Name $name)) { $findings.Add("line $($node.Extent.StartLineNumber): [$name]"); continue }
                $parent = $node.Parent
                if ($parent -is [System.Management.Automation.Language.MemberExpressionAst] -and $parent.Static -and $parent.Expression -eq $node) {
                    if (-not (Test-NetReferenceMember -Reference $net45 -Type $name -Name $parent.Member.Value -Static)) {
                        $findings.Add("line $($node.Extent.StartLineNumber): [$name]::$($parent.Member.Value)")
                    }
                }
            }
            foreach ($node in $ast.FindAll({ param($n) $n -is [System.Management.Automation.Language.CommandAst] -and $n.GetCommandName() -ceq 'New-Object' }, $true)) {
                $name = $node.CommandElements[1].Extent.Text
                if (-not (Test-NetReferenceType -Reference $net45 -Name $name)) { $findings.Add("line $($node.Extent.StartLineNumber): New-Object $name") }
            }
            $findings | Should -BeNullOrEmpty
        }
    }

    Context 'When the markup gives the window''s fixed texts' {
        It 'Should show <text>' -ForEach @(
            @{ xpath = '/*'; attribute = 'Title'; text = 'Kavori Server Check' }
            @{ name = 'Step0'; attribute = 'Text'; text = '1   Read this server' }
            @{ name = 'Step1'; attribute = 'Text'; text = '2   Send the report' }
            @{ name = 'Heading'; attribute = 'Text'; text = 'Checking this server' }
            @{ name = 'Intro'; attribute = 'Text'; text = "Kavori reads this server's settings to see whether Kavori Setup can run here." }
            @{ name = 'Close'; attribute = 'Content'; text = 'Close' }
            @{ name = 'CopyReport'; attribute = 'Content'; text = '_Copy report' }
            @{ xpath = '//*[local-name()="Expander"]'; attribute = 'Header'; text = 'Details for Kavori' }
            @{ xpath = '//*[local-name()="ProgressBar"]'; attribute = 'AutomationProperties.Name'; text = 'Reading this server' }
            @{ name = 'Report'; attribute = 'AutomationProperties.Name'; text = 'Report for Kavori' }
        ) {
            if ($name) { $xpath = "//*[@*[local-name()='Name']='$name']" }
            $markup.SelectSingleNode($xpath).GetAttribute($attribute) | Should -BeExactly $text
        }

        It 'Should show the reading texts and the sidebar''s lines' {
            $texts = @($markup.SelectNodes('//*[local-name()="TextBlock"]') | ForEach-Object { $_.GetAttribute('Text') })
            foreach ($text in 'Kavori', 'Read-only check of your AbelDent server', 'Reading this server. Nothing is changed.',
                'This takes up to 2 minutes. Keep this window open.') {
                $texts | Should -Contain $text
            }
        }
    }
}
