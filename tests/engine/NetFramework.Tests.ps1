# The engine and the package's scripts call only what .NET Framework 4.5 and Windows PowerShell 5.1
# have, read from their reference assemblies (tools/netref, restored by tools/setup).
BeforeAll {
    $projectRoot = Split-Path -Parent (Split-Path -Parent $PSScriptRoot)
    Import-Module (Join-Path $projectRoot 'tools/netref/NetReference.psm1') -Force
    Import-Module (Join-Path $projectRoot 'tools/compat/NetFramework.psm1') -Force
    $script:reference = New-NetReference -Framework net45 -WindowsPowerShell

    function Get-PlantedFindings {
        param([string]$Text)
        return Get-NetFrameworkFindings -Reference $script:reference -Script @([pscustomobject]@{ label = 'planted'; text = $Text })
    }
}

AfterAll {
    Close-NetReference -Reference $script:reference
}

Describe 'Get-NetFrameworkFindings' {
    Context 'When a script uses what .NET Framework 4.5 lacks' {
        It 'Should find <case>' -ForEach @(
            @{ case = 'a static method added later'; text = '$x = [Math]::Clamp(1, 0, 2)'; finding = 'static member [Math]::Clamp' }
            @{ case = 'a type added later'; text = '$h = [System.HashCode]'; finding = 'type [System.HashCode]' }
            @{ case = 'a member of a cast value'; text = '$t = ([System.ServiceProcess.ServiceController]$s).StartType'; finding = 'member StartType is not on [System.ServiceProcess.ServiceController]' }
            @{ case = 'a member of a New-Object value'; text = "`$s = New-Object System.ServiceProcess.ServiceController 'W32Time'`n`$s.get_StartType()"; finding = 'member get_StartType is not on [System.ServiceProcess.ServiceController]' }
            @{ case = 'a member of a typed parameter'; text = 'function f { param([System.ServiceProcess.ServiceController]$Service) $Service.StartType }'; finding = 'member StartType is not on' }
            @{ case = 'a member of a constructed value'; text = "`$b = [System.Text.StringBuilder]::new()`n`$b.GetChunks()"; finding = 'member GetChunks is not on [System.Text.StringBuilder]' }
            @{ case = 'a member of a static method''s result'; text = "`$k = [Microsoft.Win32.RegistryKey]::OpenBaseKey('LocalMachine', 'Registry64')`n`$k.GetValueNamesAsync()"; finding = 'member GetValueNamesAsync is not on [Microsoft.Win32.RegistryKey]' }
            @{ case = 'a member of a function''s declared output'; text = "function Get-S { [OutputType([System.ServiceProcess.ServiceController])] param() }`n`$s = Get-S`n`$s.StartType"; finding = 'member StartType is not on' }
            @{ case = 'a member of a cmdlet''s declared output'; text = "`$s = Get-Service -Name 'W32Time' -ErrorAction Stop`n`$s.get_StartType()"; finding = 'member get_StartType is not on [System.ServiceProcess.ServiceController]' }
            @{ case = 'a type New-Object makes'; text = 'New-Object System.HashCode'; finding = 'type [System.HashCode]' }
            @{ case = 'a type named in quotes for -is'; text = '$v -is ''System.Index'''; finding = 'type [System.Index]' }
            @{ case = 'a static guard added later'; text = '[ArgumentOutOfRangeException]::ThrowIfNegative(1)'; finding = 'static member [ArgumentOutOfRangeException]::ThrowIfNegative' }
            @{ case = 'a member on no type at all'; text = '$o.NoSuchMemberAnywhere'; finding = 'member NoSuchMemberAnywhere is on no type' }
            @{ case = 'two members of a service object'; text = "`$s = Get-Service -Name 'W32Time'`n`$s.Name; `$s.StartType"; finding = 'member StartType is not on [System.ServiceProcess.ServiceController]' }
        ) {
            $found = @(Get-PlantedFindings $text)
            $found.Count | Should -Be 1 -Because ($found -join "`n")
            $found[0] | Should -Match ('^planted:[0-9]+: ' + [regex]::Escape($finding))
        }
    }

    Context 'When a script uses only what .NET Framework 4.5 has' {
        It 'Should accept <case>' -ForEach @(
            @{ case = 'a static method it has'; text = '[Math]::Floor(2.5)' }
            @{ case = 'a member of the type that has it'; text = '([System.ServiceProcess.ServiceInstaller]$s).StartType' }
            @{ case = 'members along a chain of results'; text = "`$k = [Microsoft.Win32.RegistryKey]::OpenBaseKey('LocalMachine', 'Registry64')`n`$k.OpenSubKey('x').GetValueNames()" }
            @{ case = 'a generic list'; text = "`$l = New-Object System.Collections.Generic.List[string]`n`$l.Add('a')`n`$l.ToArray().Length" }
            @{ case = 'a record field of the script''s own'; text = "`$r = [pscustomobject]@{ state = 'read' }`n`$r.state" }
            @{ case = 'a key of a typed dictionary'; text = "[hashtable]`$h = @{}`n`$h.zone_key" }
            @{ case = 'an accelerator and a constructor'; text = "`$u = [uri]::new('https://x')`n`$u.Host" }
            @{ case = 'a type the script compiles itself'; text = '$t = ''KavoriCheck.ConsoleWindow'' -as [type]' }
            @{ case = 'PowerShell''s own members'; text = '$x.PSObject.Properties; $y.ForEach({ 1 })' }
            @{ case = 'a member of the type a base-typed result really is'; text = "`$r = [System.Net.WebRequest]::Create('https://x')`n`$r.KeepAlive = `$false" }
        ) {
            Get-PlantedFindings $text | Should -BeNullOrEmpty
        }
    }
}

Describe 'Members only Windows PowerShell 5.1 has' {
    # Its reference holds what 5.1 and PowerShell 6 share: such a member is named as not checkable,
    # typed or not, and is neither a finding nor passed in silence.
    It 'Should name <case> as not checkable, not as a finding' -ForEach @(
        @{ case = 'a member of a runspace''s evident type'; text = "`$r = [System.Management.Automation.Runspaces.Runspace]`$x`n`$r.ApartmentState = 'STA'" }
        @{ case = 'a member of a value of no evident type'; text = "`$r = [runspacefactory]::CreateRunspace()`n`$r.ApartmentState = 'STA'" }
    ) {
        Get-PlantedFindings $text | Should -BeNullOrEmpty
        @(Get-NetFrameworkUnchecked) | Should -Be @('planted:2: Runspace.ApartmentState')
    }
}

Describe 'The engine and the package''s scripts' {
    It 'Should call only what .NET Framework 4.5 and Windows PowerShell 5.1 have' {
        $found = @(Get-NetFrameworkFindings -Reference $script:reference -Script @(Get-NetFrameworkScripts $projectRoot))
        $found.Count | Should -Be 0 -Because ($found -join "`n")
        # Named, for the reader of the test's output: what the reference cannot confirm.
        @(Get-NetFrameworkUnchecked) | Should -Be @('assets/CheckWindow.ps1:199: Runspace.ApartmentState')
    }
}
