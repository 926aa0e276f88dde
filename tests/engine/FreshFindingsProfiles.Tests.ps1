# Setup's findings for the sample clinic servers, through the real discovery and sign-in probe
# against each simulated server: which instance is chosen, and why.
BeforeDiscovery {
    $profileCases = @(
        @{ profile = 'typical-clinic'; reason = 'one'; chosen = 'MSSQLSERVER'; port = 1433; signin = 'may_grant' }
        @{ profile = 'clinic-two-abel-instances'; reason = 'several'; chosen = $null; port = $null; signin = $null }
    )
}

BeforeAll {
    $projectRoot = Split-Path -Parent (Split-Path -Parent $PSScriptRoot)
    $script:assets = Join-Path $projectRoot 'assets'
    $script:profiles = Join-Path $projectRoot 'sim/profiles'
    $script:package = Join-Path ([System.IO.Path]::GetTempPath()) ('kavori-package-' + [guid]::NewGuid().ToString('N'))
    $null = New-Item -ItemType Directory -Path (Join-Path $script:package 'payload')
    $manifest = '{"version":"0.6.0-pilot","pilot":true,"development":false,"manual_updates_only":false,"check":true,"api_origin":"https://api.kavori.com","files":{}}'
    [System.IO.File]::WriteAllText((Join-Path $script:package 'payload/package.json'), $manifest, (New-Object System.Text.UTF8Encoding $false))
    Import-Module (Join-Path $projectRoot 'sim/SimProfile.psm1') -Force -DisableNameChecking
    Import-Module (Join-Path $projectRoot 'sim/Sim.psm1') -Force -DisableNameChecking
}

AfterAll {
    Remove-Item -LiteralPath $script:package -Recurse -Force
}

Describe 'Get-FreshFindings against <profile>' -ForEach $profileCases {
    BeforeAll {
        Import-Module (Join-Path $script:assets 'Managed.psm1') -Force -DisableNameChecking
        Import-Module (Join-Path $script:assets 'Check.psm1') -Force -DisableNameChecking
        $serverProfile = Import-SimProfile -Path (Join-Path $script:profiles ($profile + '.json'))
        $null = Enable-SimProfile -ServerProfile $serverProfile -Check (Get-Module Check) -Managed (Get-Module Managed) -PackageRoot $script:package
        $script:findings = & (Get-Module Managed) { param($source) Get-FreshFindings $source } $script:package
    }

    It 'Should give the choice <reason>' {
        $script:findings.choice_reason | Should -BeExactly $reason
    }

    It 'Should choose <chosen> on port <port>, or none' {
        if ($null -eq $chosen) {
            $script:findings.chosen | Should -BeNullOrEmpty
        } else {
            $script:findings.chosen.name | Should -BeExactly $chosen
            $script:findings.chosen.port | Should -Be $port
            $script:findings.signin | Should -BeExactly $signin
        }
    }

    It 'Should close every connection it opened' {
        @((Get-SimState).connections | Where-Object { $_.State -cne 'Closed' }) | Should -BeNullOrEmpty
    }
}
