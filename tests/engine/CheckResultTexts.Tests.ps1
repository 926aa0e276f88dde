# The answer's texts as the report prints them: an item's words get a full stop when printed, so
# only sql-here's words end with one of their own, and no text ends in two. The answer of every
# sample clinic, read by the real fact pass, keeps to this and never carries the machine SID.
BeforeDiscovery {
    $root = Split-Path -Parent (Split-Path -Parent $PSScriptRoot)
    $profileCases = @(Get-ChildItem -Path (Join-Path $root 'sim/profiles') -Filter '*.json' | ForEach-Object { @{ profile = $_.BaseName } })
}

BeforeAll {
    $projectRoot = Split-Path -Parent (Split-Path -Parent $PSScriptRoot)
    $script:assets = Join-Path $projectRoot 'assets'
    $script:profiles = Join-Path $projectRoot 'sim/profiles'
    . (Join-Path $PSScriptRoot 'CheckResult.Helpers.ps1')

    function Get-TestTextProblems {
        # Every text of a result that breaks the full-stop rule, as "where: text".
        param($Result)
        $problems = New-Object System.Collections.Generic.List[string]
        foreach ($item in $Result.items) {
            foreach ($text in @($item.what, $item.plain)) {
                $single = $item.id -ceq 'sql-here'
                if ($text.EndsWith('..') -or ($single -ne $text.EndsWith('.'))) { $problems.Add('item ' + $item.id + ': ' + $text) }
            }
        }
        foreach ($text in @($Result.staff) + @($Result.staff_plain) + @($Result.writeback.items)) {
            if ($text.EndsWith('.')) { $problems.Add('step or write-back item: ' + $text) }
        }
        foreach ($note in $Result.plan) {
            if ($note.EndsWith('..') -or -not $note.EndsWith('.')) { $problems.Add('plan: ' + $note) }
        }
        return , $problems.ToArray()
    }
}

Describe 'The full stops of the answer''s texts' {
    BeforeAll {
        Import-Module (Join-Path $script:assets 'Managed.psm1') -Force -DisableNameChecking -Global
        Import-Module (Join-Path $script:assets 'Check.psm1') -Force
        $null = Add-CheckResultStandIns
        Set-CheckResultDoubles
    }

    It 'Should keep sql-here''s own full stop when it follows another red item, and add none elsewhere' {
        $facts = New-CheckTestFacts
        $facts.windows = New-CheckTestRead @{ build = 9600; installation_type = 'Server'; domain_role = 2 }
        $facts.findings.value.instances = @()
        $facts.findings.value.chosen = $null
        $facts.findings.value.choice_reason = 'none'
        $facts.findings.value.signin = 'not_checked'
        $facts.findings.value.zone = $null
        $facts.sql.signin = New-CheckTestUnread 'not_signed_in'
        $facts.disk = New-CheckTestRead @{ drive = 'C:'; free_bytes = [long]5 }
        $facts.bitlocker = New-CheckTestRead @{ drive = 'C:'; protection = 'off' }
        $result = Get-CheckTestResult $facts
        @($result.reds | ForEach-Object { $_.id }) | Should -Be @('windows', 'sql-here')
        $result.reds[1].what | Should -BeExactly "No SQL Server here: run this on AbelDent's database server."
        $result.reds[1].plain | Should -BeExactly "No SQL Server here: run this check on the computer that holds AbelDent's database."
        Get-TestTextProblems $result | Should -BeNullOrEmpty
    }
}

Describe 'The answer for the sample clinic <profile>' -ForEach $profileCases {
    BeforeAll {
        Import-Module (Join-Path $script:assets 'Managed.psm1') -Force -DisableNameChecking -Global
        Import-Module (Join-Path $script:assets 'Check.psm1') -Force -DisableNameChecking
        Import-Module (Join-Path (Split-Path -Parent $script:assets) 'sim/SimProfile.psm1') -Force -DisableNameChecking
        Import-Module (Join-Path (Split-Path -Parent $script:assets) 'sim/Sim.psm1') -Force -DisableNameChecking
        $serverProfile = Import-SimProfile -Path (Join-Path $script:profiles ($profile + '.json'))
        $null = Enable-SimProfile -ServerProfile $serverProfile -Check (Get-Module Check) -Managed (Get-Module Managed) -PackageRoot $script:assets
        # Only what this module does not have yet is stood in for, so the real judgement runs wherever it exists.
        $missing = Add-CheckResultStandIns
        if ($missing.Count -gt 0) { Set-CheckResultDoubles -Names $missing }
        $script:facts = InModuleScope Check -Parameters @{ source = $script:assets } { param($source) Read-CheckFacts -Source $source }
        $script:result = Get-CheckTestResult $script:facts
    }

    It 'Should give a verdict the window and the report accept' {
        @('green', 'amber', 'red') | Should -Contain $result.install
    }

    It 'Should end no text in two full stops, and only sql-here''s words in one' {
        Get-TestTextProblems $result | Should -BeNullOrEmpty
    }

    It 'Should not carry a computer SID of the profile''s local accounts in any text' {
        $json = Get-Content -Raw -Path (Join-Path $script:profiles ($profile + '.json')) | ConvertFrom-Json
        $computers = @(@($json.local_users) | Where-Object { $_ -cmatch '^S-1-5-21-[0-9]+-[0-9]+-[0-9]+-[0-9]+$' } |
                ForEach-Object { $_ -creplace '-[0-9]+$', '' } | Select-Object -Unique)
        $texts = (@($result.items | ForEach-Object { $_.what; $_.plain }) + @($result.staff) + @($result.staff_plain) +
            @($result.plan) + @($result.writeback.items) + @($result.unread | ForEach-Object { $_.item })) -join "`n"
        foreach ($computer in $computers) { $texts.Contains($computer) | Should -BeFalse }
    }
}
