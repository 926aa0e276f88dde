# The sign-in probe of one instance: plain sign-in first, the certificate exception only after it
# failed, and what the probe statement's one row says this account may do.
BeforeAll {
    $projectRoot = Split-Path -Parent (Split-Path -Parent $PSScriptRoot)
    Import-Module (Join-Path $projectRoot 'assets/Managed.psm1') -Force

    function New-ProbeRow {
        param($AbelId = 7, $IsSysadmin = 0, $CanCreateLogin = 0, $CanListDatabases = 1)
        [ordered]@{ abel_id = $AbelId; is_sysadmin = $IsSysadmin; can_create_login = $CanCreateLogin; can_list_databases = $CanListDatabases }
    }
}

Describe 'Invoke-FreshProbe' {
    Context 'When signing in with and without the certificate exception' {
        It 'Should give <state>/<reason> with trust <trust> when plain <plain> and with the exception <excepted>' -ForEach @(
            @{ plain = 'works'; excepted = 'works'; state = 'checked'; reason = ''; trust = $false; calls = 1 }
            @{ plain = 'fails'; excepted = 'works'; state = 'checked'; reason = ''; trust = $true; calls = 2 }
            @{ plain = 'fails'; excepted = 'fails'; state = 'not_checked'; reason = 'signin'; trust = $false; calls = 2 }
            # An answer without the statement's one row learned nothing: never "signed in, cannot list".
            @{ plain = 'answers no row'; excepted = 'works'; state = 'checked'; reason = ''; trust = $true; calls = 2 }
            @{ plain = 'answers no row'; excepted = 'answers no row'; state = 'not_checked'; reason = 'signin'; trust = $false; calls = 2 }
        ) {
            $script:plainWorks = $plain
            $script:exceptedWorks = $excepted
            Mock -ModuleName Managed Invoke-FreshProbeQuery {
                if ($Trust) { $works = $script:exceptedWorks } else { $works = $script:plainWorks }
                if ($works -ceq 'fails') { throw [InvalidOperationException]::new('sign-in refused') }
                if ($works -ceq 'answers no row') { return $null }
                if ($Database -ceq 'master') { return New-ProbeRow -IsSysadmin 1 }
                throw 'the owner question is not asked of a sysadmin'
            }

            $probe = Invoke-FreshProbe -Port 1433 -DatabaseName 'Abel'

            $probe.state | Should -BeExactly $state
            $probe.reason | Should -BeExactly $reason
            $probe.trust | Should -Be $trust
            Should -Invoke -ModuleName Managed Invoke-FreshProbeQuery -Exactly $calls
            Should -Invoke -ModuleName Managed Invoke-FreshProbeQuery -Exactly 1 -ParameterFilter { -not $Trust -and $Port -eq 1433 -and $Database -ceq 'master' }
        }

        It 'Should keep nothing learned from a sign-in that failed both ways' {
            Mock -ModuleName Managed Invoke-FreshProbeQuery { throw [TimeoutException]::new('no answer') }

            $probe = Invoke-FreshProbe -Port 1433 -DatabaseName 'Abel'

            @($probe.abel, $probe.is_sysadmin, $probe.can_create_login, $probe.is_dbo) | Should -Be @($false, 0, 0, 0)
        }

        It 'Should ask the owner question with the certificate exception the sign-in needed' {
            Mock -ModuleName Managed Invoke-FreshProbeQuery { throw [InvalidOperationException]::new('untrusted certificate') } -ParameterFilter { -not $Trust }
            Mock -ModuleName Managed Invoke-FreshProbeQuery { New-ProbeRow -CanCreateLogin 1 } -ParameterFilter { $Trust -and $Database -ceq 'master' }
            Mock -ModuleName Managed Invoke-FreshProbeQuery { [ordered]@{ is_dbo = 1 } } -ParameterFilter { $Trust -and $Database -ceq 'Abel' }

            $probe = Invoke-FreshProbe -Port 1433 -DatabaseName 'Abel'

            @($probe.state, $probe.trust, $probe.is_dbo) | Should -Be @('checked', $true, 1)
            Test-FreshMayGrant $probe | Should -BeTrue
        }
    }

    Context 'When the probe statement answers' {
        It 'Should give <state>/<reason>, abel <abel>, is_dbo <isDbo> for <case>' -ForEach @(
            @{ case = 'a sysadmin with the database'; row = @{ IsSysadmin = 1 }; owner = 1; state = 'checked'; reason = ''; abel = $true; sysadmin = 1; create = 0; isDbo = 0; asked = 0 }
            @{ case = 'the database owner with ALTER ANY LOGIN'; row = @{ CanCreateLogin = 1 }; owner = 1; state = 'checked'; reason = ''; abel = $true; sysadmin = 0; create = 1; isDbo = 1; asked = 1 }
            @{ case = 'a login that is not the owner'; row = @{ CanCreateLogin = 1 }; owner = 0; state = 'checked'; reason = ''; abel = $true; sysadmin = 0; create = 1; isDbo = 0; asked = 1 }
            @{ case = 'an owner question that fails'; row = @{ CanCreateLogin = 1 }; owner = 'fails'; state = 'checked'; reason = ''; abel = $true; sysadmin = 0; create = 1; isDbo = 0; asked = 1 }
            @{ case = 'no database and a login that may list them'; row = @{ AbelId = $null; CanListDatabases = 1 }; owner = 1; state = 'checked'; reason = ''; abel = $false; sysadmin = 0; create = 0; isDbo = 0; asked = 0 }
            @{ case = 'no database seen by a login that may not list them'; row = @{ AbelId = $null; CanListDatabases = 0; CanCreateLogin = 1 }; owner = 1; state = 'not_checked'; reason = 'list'; abel = $false; sysadmin = 0; create = 1; isDbo = 0; asked = 0 }
            @{ case = 'NULL role and permission answers'; row = @{ IsSysadmin = $null; CanCreateLogin = $null }; owner = 0; state = 'checked'; reason = ''; abel = $true; sysadmin = 0; create = 0; isDbo = 0; asked = 1 }
            # Both attempts answered without the statement's one row: nothing was learned.
            @{ case = 'no row at all'; row = $null; owner = 1; state = 'not_checked'; reason = 'signin'; abel = $false; sysadmin = 0; create = 0; isDbo = 0; asked = 0 }
        ) {
            $script:row = $null
            if ($null -ne $row) { $script:row = New-ProbeRow @row }
            $script:owner = $owner
            Mock -ModuleName Managed Invoke-FreshProbeQuery { $script:row } -ParameterFilter { $Database -ceq 'master' }
            Mock -ModuleName Managed Invoke-FreshProbeQuery {
                if ($script:owner -ceq 'fails') { throw [InvalidOperationException]::new('no access to the database') }
                [ordered]@{ is_dbo = $script:owner }
            } -ParameterFilter { $Database -ceq 'Abel' }

            $probe = Invoke-FreshProbe -Port 1433 -DatabaseName 'Abel'

            @($probe.state, $probe.reason, $probe.abel, $probe.is_sysadmin, $probe.can_create_login, $probe.is_dbo) |
                Should -Be @($state, $reason, $abel, $sysadmin, $create, $isDbo)
            Should -Invoke -ModuleName Managed Invoke-FreshProbeQuery -Exactly $asked -ParameterFilter {
                $Database -ceq 'Abel' -and $Statement -ceq "SELECT CASE WHEN USER_NAME() = N'dbo' THEN 1 ELSE 0 END AS is_dbo;"
            }
        }
    }
}

Describe 'Test-FreshMayGrant' {
    It 'Should give <grants> for <case>' -ForEach @(
        @{ case = 'no probe'; probe = $null; grants = $false }
        @{ case = 'TCP/IP off'; probe = [pscustomobject]@{ state = 'unusable'; reason = 'tcp_off' }; grants = $false }
        @{ case = 'a sysadmin who could not list databases'; probe = [pscustomobject]@{ state = 'not_checked'; reason = 'list'; trust = $false; abel = $false; is_sysadmin = 1; can_create_login = 1; is_dbo = 0 }; grants = $false }
        @{ case = 'a state in other letter case'; probe = [pscustomobject]@{ state = 'Checked'; reason = ''; trust = $false; abel = $true; is_sysadmin = 1; can_create_login = 0; is_dbo = 0 }; grants = $false }
        @{ case = 'a sysadmin'; probe = [pscustomobject]@{ state = 'checked'; reason = ''; trust = $false; abel = $true; is_sysadmin = 1; can_create_login = 0; is_dbo = 0 }; grants = $true }
        @{ case = 'ALTER ANY LOGIN and dbo'; probe = [pscustomobject]@{ state = 'checked'; reason = ''; trust = $false; abel = $true; is_sysadmin = 0; can_create_login = 1; is_dbo = 1 }; grants = $true }
        @{ case = 'ALTER ANY LOGIN without dbo'; probe = [pscustomobject]@{ state = 'checked'; reason = ''; trust = $false; abel = $true; is_sysadmin = 0; can_create_login = 1; is_dbo = 0 }; grants = $false }
        @{ case = 'dbo without ALTER ANY LOGIN'; probe = [pscustomobject]@{ state = 'checked'; reason = ''; trust = $false; abel = $true; is_sysadmin = 0; can_create_login = 0; is_dbo = 1 }; grants = $false }
    ) {
        Test-FreshMayGrant $probe | Should -Be $grants
    }
}
