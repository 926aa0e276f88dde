# The write-back part table and the decoders of the writer services' settings. The functions are
# private to the managed module, so each test runs inside it.
BeforeAll {
    $script:root = Split-Path -Parent (Split-Path -Parent $PSScriptRoot)
    Import-Module (Join-Path $script:root 'assets/Managed.psm1') -Force

    # Windows' per-service SID rule, derived here independently of the module's constants.
    function Get-ServiceSidByRule([string] $Name) {
        $sha = [System.Security.Cryptography.SHA1]::Create()
        try { $hash = $sha.ComputeHash([System.Text.Encoding]::Unicode.GetBytes($Name.ToUpperInvariant())) } finally { $sha.Dispose() }
        $words = for ($i = 0; $i -lt 20; $i += 4) { [BitConverter]::ToUInt32($hash, $i) }
        'S-1-5-80-' + ($words -join '-')
    }
}

Describe 'Get-WritebackPartTable' {
    Context 'When the service SIDs are derived again' {
        It 'Should derive the SID Windows documents for TrustedInstaller, so the derivation is right' {
            Get-ServiceSidByRule 'TrustedInstaller' | Should -BeExactly 'S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464'
        }

        It 'Should hold the per-service SID of <name>' -ForEach @(
            @{ name = 'KavoriWriter'; index = 0 }
            @{ name = 'KavoriWriteInstall'; index = 1 }
        ) {
            $service = InModuleScope Managed -Parameters @{ index = $index } { (Get-WritebackPartTable).services[$index] }
            $service.name | Should -BeExactly $name
            $service.account | Should -BeExactly "NT SERVICE\$name"
            $service.sid | Should -BeExactly (Get-ServiceSidByRule $name)
        }
    }

    Context 'When the target descriptors are read' {
        It 'Should read <entry> as owned by Administrators, protected, with full control for SYSTEM and Administrators' -ForEach @(
            @{ entry = 'writer_folder'; full = 0x1F01FF; services = @('KavoriWriter', 'KavoriWriteInstall') }
            @{ entry = 'data_folder'; full = 0x1F01FF; services = @('KavoriWriter') }
            @{ entry = 'runtime_root'; full = 0x1F01FF; services = @('KavoriWriter') }
            @{ entry = 'switch_key'; full = 0xF003F; services = @('KavoriWriter', 'KavoriWriteInstall') }
            @{ entry = 'token'; full = 0x1F01FF; services = @('KavoriWriter') }
        ) {
            $value = InModuleScope Managed -Parameters @{ entry = $entry } { ConvertTo-FolderACLValue (Get-WritebackPartTable).sddl.$entry }
            $value.owner | Should -BeExactly 'S-1-5-32-544'
            $value.protected | Should -BeTrue
            $grants = @($value.aces | ForEach-Object { '{0}:{1}' -f $_[3], $_[2] })
            $grants | Should -Contain "S-1-5-18:$full"
            $grants | Should -Contain "S-1-5-32-544:$full"
            $sids = @($value.aces | ForEach-Object { $_[3] })
            foreach ($service in $services) { $sids | Should -Contain (Get-ServiceSidByRule $service) }
        }
    }

    Context 'When the paths are resolved' {
        It 'Should place <entry> at <expected>' -ForEach @(
            @{ entry = 'writer_folder'; expected = 'PF|Kavori|Writer' }
            @{ entry = 'writer_path'; expected = 'PF|Kavori|Writer|kavori-writer.exe' }
            @{ entry = 'token'; expected = 'PF|Kavori|Writer|enroll.token' }
            @{ entry = 'data_folder'; expected = 'PD|Kavori|Writer' }
            @{ entry = 'credential'; expected = 'PD|Kavori|Writer|credential.dpapi' }
            @{ entry = 'runtime_folder'; expected = 'PF|Kavori|ExecutorRuntime' }
            @{ entry = 'executor_folder'; expected = 'PF|Kavori|Executor' }
            @{ entry = 'agent_enrollment'; expected = 'PD|Kavori|SyncAgent|state|enrollment.json' }
            @{ entry = 'place_status'; expected = 'PF|Kavori|SyncAgent|place-status.json' }
            @{ entry = 'agent_config'; expected = 'PF|Kavori|SyncAgent|config.json' }
            @{ entry = 'marker'; expected = 'PD|KavoriUpdater|writeback-off.json' }
            @{ entry = 'updater_data'; expected = 'PD|KavoriUpdater' }
        ) {
            $path = InModuleScope Managed -Parameters @{ entry = $entry } {
                Resolve-WritebackPath -Template (Get-WritebackPartTable).$entry -ProgramFiles 'PF' -ProgramData 'PD'
            }
            $path | Should -BeExactly ($expected.Replace('|', [string][System.IO.Path]::DirectorySeparatorChar))
        }
    }

    Context 'When the agent lives under Program Files' {
        BeforeAll {
            $script:table = InModuleScope Managed {
                $saved = $script:ProgramFolder
                try {
                    $script:ProgramFolder = 'C:\Program Files\Kavori\SyncAgent'
                    Get-WritebackPartTable
                } finally {
                    $script:ProgramFolder = $saved
                }
            }
        }

        It 'Should give <name> the command line with Program Files'' own path' -ForEach @(
            @{ name = 'KavoriWriter'; index = 0; line = '"C:\Program Files\Kavori\Writer\kavori-writer.exe" service --config "C:\Program Files\Kavori\Writer\writer.json"' }
            @{ name = 'KavoriWriteInstall'; index = 1; line = '"C:\Program Files\Kavori\Writer\kavori-writer.exe" install --config "C:\Program Files\Kavori\Writer\writer.json"' }
        ) {
            $table.services[$index].line | Should -BeExactly $line
        }
    }
}

Describe 'Resolve-WritebackPath' {
    It 'Should join <template> onto its root' -ForEach @(
        @{ template = '{0}'; expected = 'C:\Program Files' }
        @{ template = '{1}\KavoriUpdater'; expected = 'C:\ProgramData|KavoriUpdater' }
        @{ template = '{0}\Kavori\Writer'; expected = 'C:\Program Files|Kavori|Writer' }
    ) {
        $path = InModuleScope Managed -Parameters @{ template = $template } {
            Resolve-WritebackPath -Template $template -ProgramFiles 'C:\Program Files' -ProgramData 'C:\ProgramData'
        }
        $path | Should -BeExactly ($expected.Replace('|', [string][System.IO.Path]::DirectorySeparatorChar))
    }

    It 'Should refuse the template <template>' -ForEach @(
        @{ template = '{2}\Kavori' }
        @{ template = 'C:\Kavori' }
        @{ template = '{0 }\Kavori' }
        @{ template = '\{0}\Kavori' }
        @{ template = '' }
    ) {
        { InModuleScope Managed -Parameters @{ template = $template } { Resolve-WritebackPath -Template $template -ProgramFiles 'P' -ProgramData 'D' } } |
            Should -Throw -ExpectedMessage 'Setup cannot read this write-back path.'
    }
}

Describe 'Assert-WritebackServiceName' {
    It 'Should accept <name>' -ForEach @(@{ name = 'KavoriWriter' }, @{ name = 'KavoriWriteInstall' }) {
        { InModuleScope Managed -Parameters @{ name = $name } { Assert-WritebackServiceName $name } } | Should -Not -Throw
    }

    It 'Should refuse <name>' -ForEach @(
        @{ name = 'kavoriwriter' }
        @{ name = 'KAVORIWRITEINSTALL' }
        @{ name = 'KavoriManagedSync' }
        @{ name = 'KavoriWriter ' }
        @{ name = '' }
    ) {
        { InModuleScope Managed -Parameters @{ name = $name } { Assert-WritebackServiceName $name } } |
            Should -Throw -ExpectedMessage "Setup acts only on Kavori's writer services."
    }
}

Describe 'ConvertTo-ServiceStartName' {
    It 'Should read Start <start> with DelayedAutostart <delayed> as <name>' -ForEach @(
        @{ start = 2; delayed = $null; name = 'auto' }
        @{ start = 2; delayed = 0; name = 'auto' }
        @{ start = 2; delayed = 1; name = 'delayed-auto' }
        @{ start = [long]2; delayed = [uint32]1; name = 'delayed-auto' }
        @{ start = 3; delayed = $null; name = 'demand' }
        @{ start = 3; delayed = 1; name = 'demand' }
        @{ start = 4; delayed = $null; name = 'disabled' }
    ) {
        InModuleScope Managed -Parameters @{ start = $start; delayed = $delayed; name = $name } {
            ConvertTo-ServiceStartName ([pscustomobject]@{ Start = $start; DelayedAutostart = $delayed }) | Should -BeExactly $name
            ConvertTo-ServiceStartName @{ Start = $start; DelayedAutostart = $delayed } | Should -BeExactly $name
        }
    }

    It 'Should read a record without DelayedAutostart' {
        InModuleScope Managed { ConvertTo-ServiceStartName @{ Start = 2 } } | Should -BeExactly 'auto'
    }

    It 'Should refuse Start <start> with DelayedAutostart <delayed>' -ForEach @(
        @{ start = 2; delayed = 2 }
        @{ start = 2; delayed = -1 }
        @{ start = 0; delayed = $null }
        @{ start = 1; delayed = $null }
        @{ start = 5; delayed = $null }
        @{ start = '2'; delayed = $null }
        @{ start = $null; delayed = $null }
        @{ start = 3; delayed = '1' }
        @{ start = 2.0; delayed = $null }
        @{ start = $true; delayed = $null }
    ) {
        { InModuleScope Managed -Parameters @{ start = $start; delayed = $delayed } {
                ConvertTo-ServiceStartName ([pscustomobject]@{ Start = $start; DelayedAutostart = $delayed }) } } |
            Should -Throw -ExpectedMessage 'Setup cannot read the service start setting.'
    }
}

Describe 'ConvertFrom-FailureActions' {
    BeforeAll {
        # SERVICE_FAILURE_ACTIONS as the registry keeps it; $Pad adds bytes after the actions.
        function New-FailureBytes([long] $Reset, [long] $Count, [long[]] $Actions = @(), [int] $Pad = 0) {
            $words = @($Reset, 0, 0, $Count, 0) + $Actions
            $bytes = [System.Collections.Generic.List[byte]]::new()
            foreach ($w in $words) { $bytes.AddRange([BitConverter]::GetBytes([uint32]$w)) }
            for ($i = 0; $i -lt $Pad; $i++) { $bytes.Add(0) }
            , $bytes.ToArray()
        }
    }

    It 'Should read <why>' -ForEach @(
        @{ why = '20 bytes with a count of 0 as no actions'; reset = 0; count = 0; actions = @(); expected = '0|' }
        @{ why = 'three actions in stored order'; reset = 86400; count = 3; actions = @(1, 60000, 2, 120000, 0, 0); expected = '86400|restart,60000;reboot,120000;none,0' }
        @{ why = 'a run action'; reset = 1; count = 1; actions = @(3, 5); expected = '1|run,5' }
        @{ why = 'unsigned words'; reset = 4294967295; count = 1; actions = @(1, 4294967295); expected = '4294967295|restart,4294967295' }
        @{ why = 'eight actions'; reset = 0; count = 8; actions = @(1, 1, 1, 2, 1, 3, 1, 4, 1, 5, 1, 6, 1, 7, 1, 8); expected = '0|restart,1;restart,2;restart,3;restart,4;restart,5;restart,6;restart,7;restart,8' }
    ) {
        $bytes = New-FailureBytes $reset $count $actions
        $read = InModuleScope Managed -Parameters @{ bytes = $bytes } { ConvertFrom-FailureActions $bytes }
        $pairs = @($read.actions | ForEach-Object { $_[0] + ',' + $_[1] }) -join ';'
        ('{0}|{1}' -f $read.reset_seconds, $pairs) | Should -BeExactly $expected
        $read.reset_seconds | Should -BeOfType [long]
        , $read.actions | Should -BeOfType [System.Collections.IList]
    }

    It 'Should refuse <why>' -ForEach @(
        @{ why = '28 bytes with a count of 2'; count = 2; actions = @(1, 0) }
        @{ why = '19 bytes'; count = 0; actions = @(); cut = 1 }
        @{ why = '21 bytes with a count of 0'; count = 0; actions = @(); pad = 1 }
        @{ why = 'a count of 9'; count = 9; actions = @(1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0) }
        @{ why = 'the largest count'; count = 4294967295; actions = @() }
        @{ why = 'an action type of 4'; count = 1; actions = @(4, 0) }
        @{ why = 'an action type with its high byte set'; count = 1; actions = @(0x01000001, 0) }
    ) {
        $bytes = New-FailureBytes 0 $count $actions
        if ($_.ContainsKey('pad')) { $bytes = [byte[]]($bytes + [byte[]]::new($pad)) }
        if ($_.ContainsKey('cut')) { $bytes = [byte[]]$bytes[0..($bytes.Length - 1 - $cut)] }
        { InModuleScope Managed -Parameters @{ bytes = $bytes } { ConvertFrom-FailureActions $bytes } } |
            Should -Throw -ExpectedMessage 'Setup cannot read the service recovery settings.'
    }

    It 'Should refuse <why>' -ForEach @(
        @{ why = 'no value'; value = $null }
        @{ why = 'text'; value = 'x' * 20 }
        @{ why = 'a list of numbers'; value = @(0) * 20 }
    ) {
        { InModuleScope Managed -Parameters @{ value = $value } { ConvertFrom-FailureActions $value } } |
            Should -Throw -ExpectedMessage 'Setup cannot read the service recovery settings.'
    }
}

Describe 'Get-WritebackOptIn' {
    It 'Should read <why> as <expected>' -ForEach @(
        @{ why = 'DWORD 1'; name = 'OptIn'; kind = 'DWord'; data = 1; expected = 1 }
        @{ why = 'DWORD 0'; name = 'OptIn'; kind = 'DWord'; data = 0; expected = 0 }
        @{ why = 'a name in another case, as the registry finds it'; name = 'optin'; kind = 'DWord'; data = 1; expected = 1 }
        @{ why = 'the text "1"'; name = 'OptIn'; kind = 'String'; data = '1'; expected = $null }
        @{ why = 'a kind in another case'; name = 'OptIn'; kind = 'dword'; data = 1; expected = $null }
        @{ why = 'a QWORD 1'; name = 'OptIn'; kind = 'QWord'; data = [long]1; expected = $null }
        @{ why = 'a DWORD holding text'; name = 'OptIn'; kind = 'DWord'; data = '1'; expected = $null }
        @{ why = 'another value only'; name = 'OptOut'; kind = 'DWord'; data = 1; expected = $null }
    ) {
        $switch = [pscustomobject]@{
            sddl = 'O:BAD:P'
            values = [ordered]@{ $name = [pscustomobject]@{ kind = $kind; data = $data } }
        }
        $read = InModuleScope Managed -Parameters @{ switch = $switch } { Get-WritebackOptIn $switch }
        if ($null -eq $expected) {
            $read | Should -BeNullOrEmpty
        } else {
            $read | Should -BeOfType [long]
            $read | Should -Be $expected
        }
    }

    It 'Should read no switch as empty' {
        InModuleScope Managed { Get-WritebackOptIn $null } | Should -BeNullOrEmpty
    }
}

Describe 'Test-WritebackPartsPresent' {
    BeforeAll {
        # A registry of fake keys behind Open-WritebackRegistryView; each value is @(kind, data).
        function New-FakeKey([System.Collections.IDictionary] $Values, [string] $Sddl) {
            $key = [pscustomobject]@{ Values = $Values; Sddl = $Sddl }
            $key | Add-Member ScriptMethod GetValueNames { @($this.Values.Keys) }
            $key | Add-Member ScriptMethod GetValueKind { param($n) [Microsoft.Win32.RegistryValueKind]$this.Values[$n][0] }
            $key | Add-Member ScriptMethod GetValue { param($n, $d, $o) if ($this.Values.Contains($n)) { , $this.Values[$n][1] } else { $d } }
            $key | Add-Member ScriptMethod GetAccessControl {
                param($s)
                $descriptor = [pscustomobject]@{ Sddl = $this.Sddl }
                $descriptor | Add-Member ScriptMethod GetSecurityDescriptorSddlForm { param($x) $this.Sddl }
                $descriptor
            }
            $key | Add-Member ScriptMethod Close { $script:closed++ }
            $key
        }

        function New-ServiceKey([int] $Start, [object] $Delayed = $null) {
            $values = [ordered]@{ Start = @('DWord', $Start); ImagePath = @('ExpandString', '"%ProgramFiles%\Kavori\Writer\kavori-writer.exe" service') }
            if ($null -ne $Delayed) { $values.DelayedAutostart = @('DWord', $Delayed) }
            New-FakeKey $values ''
        }

        $script:writerSid = Get-ServiceSidByRule 'KavoriWriter'
        $script:installSid = Get-ServiceSidByRule 'KavoriWriteInstall'
        # The target as Windows prints it: with AI, a group, and the entries in another order.
        $script:printedTarget = "O:BAG:SYD:PAI(A;CI;KR;;;$installSid)(A;CI;KR;;;BU)(A;CI;KA;;;BA)(A;CI;KR;;;$writerSid)(A;CI;KA;;;SY)"
        $script:switchPath = 'SOFTWARE\Kavori\Writeback'
        $script:writerPath = 'SYSTEM\CurrentControlSet\Services\KavoriWriter'
        $script:installPath = 'SYSTEM\CurrentControlSet\Services\KavoriWriteInstall'

        $script:savedFolders = InModuleScope Managed {
            $saved = @($script:ProgramFolder, $script:DataFolder)
            $script:ProgramFolder = 'C:\Program Files\Kavori\SyncAgent'
            $script:DataFolder = 'C:\ProgramData\Kavori\SyncAgent'
            , $saved
        }
        $s = [string][System.IO.Path]::DirectorySeparatorChar
        $script:folderPaths = @{
            writer = "C:\Program Files${s}Kavori${s}Writer"
            data = "C:\ProgramData${s}Kavori${s}Writer"
            runtime = "C:\Program Files${s}Kavori${s}ExecutorRuntime"
            executor = "C:\Program Files${s}Kavori${s}Executor"
        }

        Mock Open-WritebackRegistryView -ModuleName Managed {
            $view = [pscustomobject]@{ Keys = $script:keys }
            $view | Add-Member ScriptMethod OpenSubKey { param($p, $w) if ($this.Keys.Contains($p)) { $this.Keys[$p] } else { $null } }
            $view | Add-Member ScriptMethod Close { $script:closed++ }
            $view
        }
        Mock Get-RepairServiceState -ModuleName Managed {
            if ($script:states.Contains($Name)) { return $script:states[$Name] }
            'missing'
        }
        Mock Get-FreshPathAttributes -ModuleName Managed {
            if ($script:folders -ccontains $Path) { return [System.IO.FileAttributes]::Directory }
            $null
        }
    }

    AfterAll {
        InModuleScope Managed -Parameters @{ saved = $savedFolders } {
            $script:ProgramFolder, $script:DataFolder = $saved
        }
    }

    BeforeEach {
        $script:keys = @{}
        $script:states = @{}
        $script:folders = @()
        $script:closed = 0
    }

    Context 'When nothing of write-back is on the server' {
        It 'Should find the rule state absent and the parts not present' {
            InModuleScope Managed { (Get-WritebackRuleState).state } | Should -BeExactly 'absent'
            InModuleScope Managed { Test-WritebackPartsPresent } | Should -BeFalse
        }
    }

    Context 'When only a folder is there' {
        It 'Should find the parts <present> with only the <folder> folder' -ForEach @(
            @{ folder = 'writer'; present = $true }
            @{ folder = 'data'; present = $true }
            @{ folder = 'runtime'; present = $true }
            @{ folder = 'executor'; present = $false }
        ) {
            $script:folders = @($folderPaths[$folder])
            InModuleScope Managed { (Get-WritebackRuleState).state } | Should -BeExactly 'absent'
            InModuleScope Managed { Test-WritebackPartsPresent } | Should -Be $present
        }
    }

    Context 'When the switch key and the writer are there' {
        It 'Should find the rule state <state> for <why>' -ForEach @(
            @{ why = 'OptIn as the text "1"'; kind = 'String'; optIn = '1'; sddl = 'printed'; start = 2; state = 'off'; target = $true }
            @{ why = 'OptIn DWORD 0'; kind = 'DWord'; optIn = 0; sddl = 'printed'; start = 2; state = 'off'; target = $true }
            @{ why = 'the target printed by Windows and the writer auto'; kind = 'DWord'; optIn = 1; sddl = 'printed'; start = 2; state = 'on'; target = $true }
            @{ why = 'the writer on demand'; kind = 'DWord'; optIn = 1; sddl = 'printed'; start = 3; state = 'on'; target = $true }
            @{ why = 'the writer disabled'; kind = 'DWord'; optIn = 1; sddl = 'printed'; start = 4; state = 'mixed'; target = $true }
            @{ why = 'the writer''s start unreadable'; kind = 'DWord'; optIn = 1; sddl = 'printed'; start = 1; state = 'mixed'; target = $true }
            @{ why = 'Users allowed to write the key'; kind = 'DWord'; optIn = 1; sddl = 'writable'; start = 2; state = 'mixed'; target = $false }
            @{ why = 'a descriptor Setup cannot read'; kind = 'DWord'; optIn = 1; sddl = 'O:BAD:p'; start = 2; state = 'mixed'; target = $false }
        ) {
            $text = $sddl
            if ($sddl -ceq 'printed') { $text = $printedTarget }
            if ($sddl -ceq 'writable') { $text = $printedTarget.Replace('(A;CI;KR;;;BU)', '(A;CI;KA;;;BU)') }
            $script:keys[$switchPath] = New-FakeKey ([ordered]@{ OptIn = @($kind, $optIn) }) $text
            $script:keys[$writerPath] = New-ServiceKey $start
            $script:states['KavoriWriter'] = 'Running'
            $rule = InModuleScope Managed { Get-WritebackRuleState }
            $rule.state | Should -BeExactly $state
            $rule.key_as_target | Should -Be $target
            InModuleScope Managed -Parameters @{ rule = $rule } { Test-WritebackPartsPresent $rule } | Should -BeTrue
        }

        It 'Should find the rule state mixed when the writer service is not there' {
            $script:keys[$switchPath] = New-FakeKey ([ordered]@{ OptIn = @('DWord', 1) }) $printedTarget
            InModuleScope Managed { (Get-WritebackRuleState).state } | Should -BeExactly 'mixed'
        }

        It 'Should close every key and the views it opened' {
            $script:keys[$switchPath] = New-FakeKey ([ordered]@{ OptIn = @('DWord', 1) }) $printedTarget
            $script:keys[$writerPath] = New-ServiceKey 2
            $script:keys[$installPath] = New-ServiceKey 3
            InModuleScope Managed { [void](Get-WritebackRuleState) }
            # Three views and three keys.
            $script:closed | Should -Be 6
        }
    }

    Context 'When a service key is there but the service control manager does not know it' {
        It 'Should read the service as missing and the parts as present' {
            $script:keys[$installPath] = New-ServiceKey 3
            $rule = InModuleScope Managed { Get-WritebackRuleState }
            $rule.install.state | Should -BeExactly 'missing'
            $rule.state | Should -BeExactly 'off'
            InModuleScope Managed { Test-WritebackPartsPresent } | Should -BeTrue
        }
    }

    Context 'When a read fails' {
        It 'Should fail the presence test when the service control manager fails' {
            $script:keys[$writerPath] = New-ServiceKey 2
            Mock Get-RepairServiceState -ModuleName Managed { throw [System.InvalidOperationException]::new('access denied') }
            { InModuleScope Managed { Test-WritebackPartsPresent } } | Should -Throw -ExceptionType ([System.InvalidOperationException])
        }
    }
}

Describe 'Read-WritebackService' {
    BeforeAll {
        Mock Get-RepairServiceState -ModuleName Managed { 'Stopped' }
    }

    It 'Should refuse a service that is not one of Kavori''s writers before reading anything' {
        Mock Open-WritebackRegistryView -ModuleName Managed { throw 'not expected' }
        { InModuleScope Managed { Read-WritebackService -Name 'KavoriManagedSync' } } |
            Should -Throw -ExpectedMessage "Setup acts only on Kavori's writer services."
        Should -Invoke Open-WritebackRegistryView -ModuleName Managed -Exactly 0
    }

    It 'Should record <why> as unreadable without failing the read' -ForEach @(
        @{ why = 'Start 2 with DelayedAutostart 2'; field = 'start'; values = @{ Start = 2; DelayedAutostart = 2 } }
        @{ why = 'recovery settings of 28 bytes with a count of 2'; field = 'failure_actions'; values = @{ Start = 2; FailureActions = [byte[]](@(0) * 12 + @(2, 0, 0, 0) + @(0) * 12) } }
    ) {
        $script:serviceValues = $values
        Mock Open-WritebackRegistryView -ModuleName Managed {
            $key = [pscustomobject]@{ Values = $script:serviceValues }
            $key | Add-Member ScriptMethod GetValue { param($n, $d, $o) if ($this.Values.Contains($n)) { , $this.Values[$n] } else { $d } }
            $key | Add-Member ScriptMethod Close { }
            $view = [pscustomobject]@{ Key = $key }
            $view | Add-Member ScriptMethod OpenSubKey { param($p, $w) $this.Key }
            $view | Add-Member ScriptMethod Close { }
            $view
        }
        $service = InModuleScope Managed { Read-WritebackService -Name 'KavoriWriter' }
        $service.$field | Should -BeExactly 'unreadable'
        $service.state | Should -BeExactly 'Stopped'
    }

    It 'Should keep the lists and the stored values as they are' {
        $script:serviceValues = @{
            Start = 2; DelayedAutostart = 1; ObjectName = 'NT SERVICE\KavoriWriter'; ServiceSidType = 1
            RequiredPrivileges = [string[]]@('SeChangeNotifyPrivilege'); DependOnService = [string[]]@('KavoriWriteInstall', 'Tcpip')
            FailureActions = [byte[]](@(60, 0, 0, 0) + @(0) * 8 + @(1, 0, 0, 0) + @(0) * 4 + @(1, 0, 0, 0, 0x60, 0xEA, 0, 0))
        }
        Mock Open-WritebackRegistryView -ModuleName Managed {
            $key = [pscustomobject]@{ Values = $script:serviceValues }
            $key | Add-Member ScriptMethod GetValue { param($n, $d, $o) if ($this.Values.Contains($n)) { , $this.Values[$n] } else { $d } }
            $key | Add-Member ScriptMethod Close { }
            $view = [pscustomobject]@{ Key = $key }
            $view | Add-Member ScriptMethod OpenSubKey { param($p, $w) $this.Key }
            $view | Add-Member ScriptMethod Close { }
            $view
        }
        $service = InModuleScope Managed { Read-WritebackService -Name 'KavoriWriter' }
        $service.start | Should -BeExactly 'delayed-auto'
        , $service.privileges | Should -BeOfType [string[]]
        $service.privileges | Should -Be @('SeChangeNotifyPrivilege')
        $service.depends_on | Should -Be @('KavoriWriteInstall', 'Tcpip')
        $service.failure_actions.reset_seconds | Should -Be 60
        $service.failure_actions.actions[0] | Should -Be @('restart', 60000)
        $service.image_path | Should -BeNullOrEmpty
    }
}
