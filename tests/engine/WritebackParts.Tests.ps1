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
