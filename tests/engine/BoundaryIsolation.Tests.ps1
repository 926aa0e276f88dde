BeforeDiscovery {
    $projectRoot = Split-Path -Parent (Split-Path -Parent $PSScriptRoot)
    # Every engine source outside the boundary files, and the package's own scripts.
    $sources = @(Get-ChildItem -Path (Join-Path $projectRoot 'engine') -Recurse -Filter '*.ps1' |
            Where-Object { $_.Name -notlike '*boundary*' }) +
        @(Get-ChildItem -Path (Join-Path $projectRoot 'assets') -Filter '*.ps1')
    $engineFiles = @($sources | ForEach-Object { @{ path = $_.FullName; name = $_.FullName.Substring($projectRoot.Length + 1) } })
}

BeforeAll {
    Import-Module (Join-Path $PSScriptRoot 'BoundaryScan.psm1') -Force
    # The window's Copy report writes the clipboard itself, with WPF's clipboard from the window's
    # thread; the window script keeps that call in one function, as the engine keeps its calls in
    # its boundary files.
    $script:ownBoundary = @{ 'assets/CheckWindow.ps1' = @('Set-CheckWindowClipboard') }

    function Remove-TestFunctions {
        # The text without the named functions' definitions, line numbers kept.
        param([string]$Text, [string[]]$Names)
        $ast = [System.Management.Automation.Language.Parser]::ParseInput($Text, [ref]$null, [ref]$null)
        $found = @($ast.FindAll({ param($n) $n -is [System.Management.Automation.Language.FunctionDefinitionAst] -and $Names -ccontains $n.Name }, $true))
        $found.Count | Should -Be $Names.Count -Because 'each function exempted still exists'
        foreach ($definition in ($found | Sort-Object { $_.Extent.StartOffset } -Descending)) {
            $extent = $definition.Extent
            $blank = $extent.Text -creplace '[^\r\n]', ' '
            $Text = $Text.Substring(0, $extent.StartOffset) + $blank + $Text.Substring($extent.EndOffset)
        }
        return $Text
    }
}

Describe 'Get-BoundaryScanFindings' {
    It 'Should find the direct call in <line>' -ForEach @(
        @{ line = '$v = Get-ItemProperty -Path HKLM:\SOFTWARE\x' }
        @{ line = 'Get-ChildItem ''HKLM:\SOFTWARE\ODBC''' }
        @{ line = '$k = [Microsoft.Win32.RegistryKey]::OpenBaseKey(2, 256)' }
        @{ line = 'Get-CimInstance -ClassName Win32_Processor' }
        @{ line = 'gwmi Win32_Service | Out-Null; Get-WmiObject Win32_Service' }
        @{ line = 'Get-WinEvent -FilterHashtable @{ LogName = ''System'' }' }
        @{ line = 'Get-Service W32Time' }
        @{ line = '$s = New-Object System.ServiceProcess.ServiceController ''x''' }
        @{ line = '[System.Net.Dns]::GetHostAddresses(''a'')' }
        @{ line = '[Net.WebRequest]::Create(''https://a'')' }
        @{ line = 'Invoke-WebRequest https://a -Method Head' }
        @{ line = '$c = New-Object System.Data.SqlClient.SqlConnection' }
        @{ line = '$command = [Data.SqlClient.SqlCommand]::new()' }
        @{ line = 'Set-Clipboard -Value $t' }
        @{ line = 'Get-LocalUser' }
    ) {
        Get-BoundaryScanFindings $line | Should -Not -BeNullOrEmpty
    }

    It 'Should accept <line>' -ForEach @(
        @{ line = '$key = Get-CheckRegistryKey -Path ''HKLM:\SOFTWARE\ODBC\ODBCINST.INI\ODBC Drivers''' }
        @{ line = 'Get-CheckCimInstances -ClassName Win32_Processor' }
        @{ line = '$text = "Get-Service is named in text only"' }
        @{ line = 'Test-Path -LiteralPath $folder' }
    ) {
        Get-BoundaryScanFindings $line | Should -BeNullOrEmpty
    }
}

Describe 'The engine outside its boundary files' {
    It 'Should reach Windows, the network, SQL Server and the clipboard only through boundary functions: <name>' -ForEach $engineFiles {
        $text = [System.IO.File]::ReadAllText($path)
        $own = $ownBoundary[$name.Replace('\', '/')]
        if ($own) { $text = Remove-TestFunctions -Text $text -Names $own }
        Get-BoundaryScanFindings $text | Should -BeNullOrEmpty
    }
}
