# The package, install and Windows facts of the sample clinic servers, read by the real fact pass
# against each simulated server.
BeforeDiscovery {
    $sid = 'S-1-5-21-3623811015-3361044348-30300820'
    $profileCases = @(
        @{ profile = 'typical-clinic'; sid = $sid
            windows = 'Windows Server 2019 Standard|17763|6893|Server|3|2|False'
            powershell = '5.1.17763.6893||'; disk = 'C:|228170137600'
            security = 'on|'; bitlocker = 'C:|not_installed' }
        @{ profile = 'clinic-needs-help'; sid = $sid
            windows = 'Windows Server 2012 R2 Standard|9600|21563|Server|3|3|True'
            powershell = '5.1.14409.1029|script block logging,transcription|MachinePolicy RemoteSigned'; disk = 'C:|228170137600'
            security = 'not found|ESET'; bitlocker = 'C:|not_installed' }
        @{ profile = 'clinic-needs-another-plan'; sid = $sid
            windows = 'Windows Server 2016 Standard|14393|7785|Server Core|3|2|False'
            powershell = '5.1.17763.6893||'; disk = 'C:|228170137600'
            security = 'on|Microsoft Defender for Endpoint'; bitlocker = 'C:|on' }
    )
}

BeforeAll {
    $projectRoot = Split-Path -Parent (Split-Path -Parent $PSScriptRoot)
    $script:assets = Join-Path $projectRoot 'assets'
    $script:profiles = Join-Path $projectRoot 'sim/profiles'
    Import-Module (Join-Path $projectRoot 'sim/SimProfile.psm1') -Force -DisableNameChecking
    Import-Module (Join-Path $projectRoot 'sim/Sim.psm1') -Force -DisableNameChecking
}

Describe 'The package, install and Windows facts of <profile>' -ForEach $profileCases {
    BeforeAll {
        Import-Module (Join-Path $script:assets 'Managed.psm1') -Force -DisableNameChecking
        Import-Module (Join-Path $script:assets 'Check.psm1') -Force -DisableNameChecking
        $serverProfile = Import-SimProfile -Path (Join-Path $script:profiles ($profile + '.json'))
        $null = Enable-SimProfile -ServerProfile $serverProfile -Check (Get-Module Check) -Managed (Get-Module Managed) -PackageRoot $script:assets
        $script:facts = InModuleScope Check -Parameters @{ source = $script:assets } { param($source) Read-CheckFacts -Source $source }
    }

    It 'Should read <name>' -ForEach @(
        @{ name = 'installed' }, @{ name = 'windows' }, @{ name = 'dotnet' }, @{ name = 'machine' },
        @{ name = 'powershell' }, @{ name = 'disk' }, @{ name = 'security' }, @{ name = 'bitlocker' }
    ) {
        $fact = $script:facts.$name
        $fact.state | Should -BeExactly 'read' -Because "$name was $($fact | ConvertTo-Json -Compress)"
    }

    It 'Should find no Kavori install' {
        $script:facts.installed.present | Should -BeFalse
        $script:facts.installed.version | Should -BeExactly ''
    }

    It 'Should read Windows, .NET and the computer SID' {
        $w = $script:facts.windows
        (@($w.product, $w.build, $w.ubr, $w.installation_type, $w.product_type, $w.domain_role, $w.part_of_domain) -join '|') | Should -BeExactly $windows
        $script:facts.dotnet.release | Should -Be 528049
        $script:facts.machine.sid | Should -BeExactly $sid
    }

    It 'Should read PowerShell, the disk, security software and BitLocker' {
        $p = $script:facts.powershell
        (@($p.version, ($p.logging -join ','), ($p.policy -join ',')) -join '|') | Should -BeExactly $powershell
        (@($script:facts.disk.drive, $script:facts.disk.free_bytes) -join '|') | Should -BeExactly $disk
        (@($script:facts.security.defender, ($script:facts.security.products -join ',')) -join '|') | Should -BeExactly $security
        (@($script:facts.bitlocker.drive, $script:facts.bitlocker.protection) -join '|') | Should -BeExactly $bitlocker
    }
}
