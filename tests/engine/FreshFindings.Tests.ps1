# Setup's findings: the instance it would install against, whether this account may grant Kavori's
# access, the zone, leftovers and the package's own facts, with test doubles of Setup's boundary.
BeforeAll {
    $script:projectRoot = Split-Path -Parent (Split-Path -Parent $PSScriptRoot)
    $script:assets = Join-Path $projectRoot 'assets'
    Import-Module (Join-Path $assets 'Managed.psm1') -DisableNameChecking -Force

    function New-Probe {
        param([string] $State = 'checked', [string] $Reason = '', [bool] $Trust = $false, [bool] $Abel = $true,
            [int] $IsSysadmin = 0, [int] $CanCreateLogin = 0, [int] $IsDbo = 0)
        [pscustomobject][ordered]@{ state = $State; reason = $Reason; trust = $Trust; abel = $Abel
            is_sysadmin = $IsSysadmin; can_create_login = $CanCreateLogin; is_dbo = $IsDbo }
    }

    function New-Entry {
        param([string] $Name, [int] $Port, [object] $Probe)
        $tcp = 'on'
        if ($Probe.state -ceq 'unusable') { $tcp = 'off' }
        [pscustomobject][ordered]@{ name = $Name; id = "MSSQL15.$Name"; port = $Port; tcp = $tcp; probe = $Probe }
    }
}

Describe 'Get-FreshFindings' {
    BeforeAll {
        Import-Module (Join-Path $assets 'Managed.psm1') -DisableNameChecking -Force

        function Use-Clinic {
            # A clinic behind Setup's boundary: its registered instances (name, id, port or 0 for TCP/IP
            # off) and, per port, the sign-in ("plain", "trust" or "refused") and the probe's answers.
            param([object[]] $Instances, [hashtable] $Servers, [string] $Zone = 'Eastern Standard Time')
            $keys = @{}
            $names = [ordered]@{}
            foreach ($i in $Instances) {
                $names[$i[0]] = [pscustomobject]@{ kind = 'String'; value = $i[1] }
                $enabled = 1
                if ($i[2] -eq 0) { $enabled = 0 }
                $keys["SOFTWARE\Microsoft\Microsoft SQL Server\$($i[1])\MSSQLServer\SuperSocketNetLib\Tcp"] = [pscustomobject]@{
                    values = [ordered]@{ Enabled = [pscustomobject]@{ kind = 'DWord'; value = $enabled } }; subkeys = @() }
                $keys["SOFTWARE\Microsoft\Microsoft SQL Server\$($i[1])\MSSQLServer\SuperSocketNetLib\Tcp\IPAll"] = [pscustomobject]@{
                    values = [ordered]@{ TcpPort = [pscustomobject]@{ kind = 'String'; value = [string]$i[2] } }; subkeys = @() }
            }
            $keys['SOFTWARE\Microsoft\Microsoft SQL Server\Instance Names\SQL'] = [pscustomobject]@{ values = $names; subkeys = @() }
            $keys['SYSTEM\CurrentControlSet\Control\TimeZoneInformation'] = [pscustomobject]@{
                values = [ordered]@{ TimeZoneKeyName = [pscustomobject]@{ kind = 'String'; value = $Zone } }; subkeys = @() }
            $script:clinicKeys = $keys
            $script:servers = $Servers
            Mock -ModuleName Managed Get-FreshRegistryKey { $script:clinicKeys[$Path] }
            Mock -ModuleName Managed Invoke-FreshProbeQuery {
                $server = $script:servers[$Port]
                if ($server.signin -ceq 'refused' -or ($server.signin -ceq 'trust' -and -not $Trust)) { throw [InvalidOperationException]::new('sign-in failed') }
                if ($Database -ceq 'master') { return [pscustomobject]$server.row }
                [pscustomobject]@{ is_dbo = $server.is_dbo }
            }
            Mock -ModuleName Managed Read-FreshFileText { '{"pilot":true,"development":false,"manual_updates_only":false,"check":true}' }
            # Kavori is installed, so nothing on this server is a leftover of it.
            Mock -ModuleName Managed Get-FreshPathAttributes { [IO.FileAttributes]::Archive } -ParameterFilter { $Path -like '*installation.json' }
            Mock -ModuleName Managed Get-FreshIdentityName { 'DENTALSRV\Administrator' }
        }
    }

    Context 'When the clinic is the typical one' {
        BeforeAll {
            Use-Clinic -Instances @(, @('MSSQLSERVER', 'MSSQL13.MSSQLSERVER', 1433)) -Servers @{
                1433 = @{ signin = 'trust'; row = @{ abel_id = 5; is_sysadmin = 1; can_create_login = 1; can_list_databases = 1 }; is_dbo = 1 }
            }
            $script:findings = Get-FreshFindings -PackageFolder 'C:\Program Files\KavoriSetup-1'
        }

        It 'Should choose its one instance that holds Abel' {
            $findings.choice_reason | Should -BeExactly 'one'
            @($findings.chosen.name, $findings.chosen.port, $findings.chosen.database) | Should -Be @('MSSQLSERVER', 1433, 'Abel')
            $findings.chosen.probe.state | Should -BeExactly 'checked'
        }

        It 'Should say the sign-in needed the certificate exception and may grant' {
            $findings.trust | Should -BeTrue
            $findings.signin | Should -BeExactly 'may_grant'
        }

        It 'Should propose the zone and read the package' {
            @($findings.zone, $findings.windows_zone, $findings.zone_reason) | Should -Be @('America/Toronto', 'Eastern Standard Time', 'table')
            @($findings.mode, $findings.no_read, $findings.leftover, $findings.writeback) | Should -Be @('pilot', $null, $false, $false)
            @($findings.hours.start, $findings.hours.stop) | Should -Be @('00:00', '23:00')
            $findings.user | Should -BeExactly 'DENTALSRV\Administrator'
        }

        It 'Should keep the record''s fields in their order' {
            @($findings.PSObject.Properties.Name) | Should -Be @('instances', 'chosen', 'choice_reason', 'trust', 'user', 'signin',
                'zone', 'windows_zone', 'zone_reason', 'hours', 'no_read', 'mode', 'leftover', 'writeback')
        }
    }

    Context 'When two instances hold Abel' {
        BeforeAll {
            Use-Clinic -Instances @(@('MSSQLSERVER', 'MSSQL13.MSSQLSERVER', 1433), @('SQLEXPRESS', 'MSSQL13.SQLEXPRESS', 50211),
                @('BKUPEXEC', 'MSSQL11.BKUPEXEC', 0)) -Servers @{
                1433 = @{ signin = 'trust'; row = @{ abel_id = 5; is_sysadmin = 1; can_create_login = 1; can_list_databases = 1 }; is_dbo = 1 }
                50211 = @{ signin = 'plain'; row = @{ abel_id = 7; is_sysadmin = 0; can_create_login = 0; can_list_databases = 1 }; is_dbo = 0 }
            }
            $script:findings = Get-FreshFindings -PackageFolder 'C:\Program Files\KavoriSetup-1'
        }

        It 'Should choose no instance' {
            $findings.choice_reason | Should -BeExactly 'several'
            $findings.chosen | Should -BeNullOrEmpty
            $findings.trust | Should -BeFalse
        }

        It 'Should take the grant answer from the first signed-in instance' {
            $findings.signin | Should -BeExactly 'may_grant'
        }

        It 'Should list every instance, the one with TCP/IP off never signed in to' {
            @($findings.instances | ForEach-Object { "$($_.name)|$($_.port)|$($_.tcp)|$($_.probe.state)" }) |
                Should -Be @('MSSQLSERVER|1433|on|checked', 'SQLEXPRESS|50211|on|checked', 'BKUPEXEC|0|off|unusable')
            $findings.instances[2].probe.reason | Should -BeExactly 'tcp_off'
            @($findings.instances[0].probe.trust, $findings.instances[1].probe.trust) | Should -Be @($true, $false)
            Should -Invoke -ModuleName Managed Invoke-FreshProbeQuery -Exactly 0 -ParameterFilter { $Port -eq 0 }
        }
    }
}

Describe 'Get-FreshChoice' {
    It 'Should give <reason> choosing <chosen> for <case>' -ForEach @(
        @{ case = 'no instance'; entries = @(); reason = 'none'; chosen = $null }
        @{ case = 'one instance with Abel'; entries = @(, @('A', 1433, @{})); reason = 'one'; chosen = 'A' }
        @{ case = 'Abel on one instance beside one without'; entries = @(@('A', 1433, @{ Abel = $false }), @('B', 1500, @{})); reason = 'one'; chosen = 'B' }
        @{ case = 'Abel on two instances'; entries = @(@('A', 1433, @{}), @('B', 1500, @{})); reason = 'several'; chosen = $null }
        @{ case = 'a sign-in that could not list databases'; entries = @(, @('A', 1433, @{ State = 'not_checked'; Reason = 'list'; Abel = $false })); reason = 'none'; chosen = $null }
    ) {
        $list = @($entries | ForEach-Object { $spec = $_[2]; New-Entry $_[0] $_[1] (New-Probe @spec) })
        $choice = Get-FreshChoice $list
        $choice.reason | Should -BeExactly $reason
        if ($null -eq $chosen) { $choice.chosen | Should -BeNullOrEmpty }
        else { @($choice.chosen.name, $choice.chosen.database) | Should -Be @($chosen, 'Abel') }
    }
}

Describe 'Get-FreshSigninAnswer' {
    It 'Should give <signin> for <case>' -ForEach @(
        @{ case = 'no instance'; entries = @(); signin = 'not_checked' }
        @{ case = 'TCP/IP off everywhere'; entries = @(, @{ State = 'unusable' }); signin = 'not_checked' }
        @{ case = 'sign-ins that failed'; entries = @(@{ State = 'not_checked'; Reason = 'signin'; Abel = $false }); signin = 'not_checked' }
        @{ case = 'a sign-in that could not list databases'; entries = @(@{ State = 'not_checked'; Reason = 'list'; Abel = $false; IsSysadmin = 0 }); signin = 'cannot_grant' }
        @{ case = 'a failed sign-in before a sysadmin''s'; entries = @(@{ State = 'not_checked'; Reason = 'signin'; Abel = $false }, @{ Abel = $false; IsSysadmin = 1 }); signin = 'may_grant' }
        @{ case = 'two instances with Abel, the first not granting'; entries = @(@{ CanCreateLogin = 1 }, @{ IsSysadmin = 1 }); signin = 'cannot_grant' }
    ) {
        $list = New-Object System.Collections.Generic.List[object]
        foreach ($spec in $entries) {
            if ($spec.Contains('State') -and $spec.State -ceq 'unusable') { $probe = [pscustomobject]@{ state = 'unusable'; reason = 'tcp_off' } }
            else { $probe = New-Probe @spec }
            $list.Add((New-Entry "I$($list.Count)" (1433 + $list.Count) $probe))
        }
        $choice = Get-FreshChoice $list.ToArray()
        Get-FreshSigninAnswer -Chosen $choice.chosen -Instances $list.ToArray() | Should -BeExactly $signin
    }

    It 'Should take the chosen instance''s probe before an earlier signed-in one' {
        $list = @(
            (New-Entry 'OTHER' 1433 (New-Probe -Abel $false -IsSysadmin 1)),
            (New-Entry 'CLINIC' 1500 (New-Probe -CanCreateLogin 1 -IsDbo 0))
        )
        $choice = Get-FreshChoice $list
        Get-FreshSigninAnswer -Chosen $choice.chosen -Instances $list | Should -BeExactly 'cannot_grant'
    }
}
