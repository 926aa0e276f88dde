# The sync agent's read-only guard as the check judges it: group rows through every kind, with the
# words of each fix and each confirmation.
BeforeAll {
    $projectRoot = Split-Path -Parent (Split-Path -Parent $PSScriptRoot)
    Import-Module (Join-Path $projectRoot 'assets/Managed.psm1') -Force -DisableNameChecking
    Import-Module (Join-Path $projectRoot 'assets/Check.psm1') -Force
    $script:machine = 'S-1-5-21-1000-2000-3000'

    function ConvertTo-TestSidBytes {
        # A SID's bytes from its text, the form SQL Server's catalog gives.
        param([string]$Text)
        $parts = $Text.Split('-')
        $subs = @($parts[3..($parts.Length - 1)])
        $bytes = New-Object System.Collections.Generic.List[byte]
        $bytes.Add([byte]$parts[1]); $bytes.Add([byte]$subs.Count)
        $authority = [long]$parts[2]
        for ($i = 5; $i -ge 0; $i--) { $bytes.Add([byte](($authority -shr (8 * $i)) -band 0xFF)) }
        foreach ($sub in $subs) { $bytes.AddRange([BitConverter]::GetBytes([uint32]$sub)) }
        return , $bytes.ToArray()
    }

    function New-TestRow {
        param([string]$Kind, [string]$What, [string]$Sid, [int]$Id = 300, [string]$Type = 'G', [string]$Name = '', [int]$Self = 0, [int]$Disabled = 0)
        $sidBytes = $null
        if ($Sid) { $sidBytes = ConvertTo-TestSidBytes $Sid }
        return [pscustomobject][ordered]@{ kind = $Kind; what = $What; sid = $sidBytes; principal_id = $Id; principal_type = $Type; group_name = $Name; is_disabled = $Disabled; is_self = $Self }
    }

    function Get-TestServer {
        param([object[]]$Rows, [string]$Machine = $script:machine)
        $read = [pscustomobject]@{ state = 'read'; rows = $Rows }
        return InModuleScope Check -Parameters @{ read = $read; m = $Machine } { param($read, $m) Get-CheckServerFindings $read $m }
    }

    function Get-TestDatabase {
        param([object[]]$Rows, [string]$Machine = $script:machine)
        $read = [pscustomobject]@{ state = 'read'; rows = $Rows }
        return InModuleScope Check -Parameters @{ read = $read; m = $Machine } { param($read, $m) Get-CheckDatabaseFindings $read $m }
    }

    function Get-TestWords {
        param($Finding, [string]$Which)
        return InModuleScope Check -Parameters @{ f = $Finding; w = $Which } {
            param($f, $w)
            if ($w -ceq 'fix') { Get-CheckBroadFix $f } else { Get-CheckConfirmText $f }
        }
    }
}

Describe 'Get-CheckGuardNames' {
    It 'Should keep Setup''s denials the guarded part of its grant script''s' {
        $guard = InModuleScope Check { Get-CheckGuardNames }
        # Setup's grant script denies these at database scope; REFERENCES and TAKE OWNERSHIP are not guarded.
        $scriptDenies = @('INSERT', 'UPDATE', 'DELETE', 'EXECUTE', 'ALTER', 'REFERENCES', 'TAKE OWNERSHIP')
        $guarded = @($scriptDenies | Where-Object { $guard.database_permissions -ccontains $_ -or $guard.schema_permissions -ccontains $_ })
        @($guard.setup_denied | Sort-Object) | Should -Be @($guarded | Sort-Object)
        @($guard.setup_alter_covers | Where-Object { $guard.database_permissions -cnotcontains $_ }) | Should -BeNullOrEmpty
        @($guard.setup_denied_schemas) | Should -Be @('BUILTIN\Users', 'db_datareader', 'db_datawriter')
        $guard.not_judged_kinds | Should -Be @('object_permission')
    }
}

Describe 'ConvertTo-CheckSidText' {
    It 'Should give <expected> for <case>' -ForEach @(
        @{ case = 'BUILTIN\Users'; bytes = '01 02 00 00 00 00 00 05 20 00 00 00 21 02 00 00'; expected = 'S-1-5-32-545' }
        @{ case = 'Everyone'; bytes = '01 01 00 00 00 00 00 01 00 00 00 00'; expected = 'S-1-1-0' }
        @{ case = 'a domain account with sub-authorities above 2^31'; bytes = '01 05 00 00 00 00 00 05 15 00 00 00 C7 AD 05 D7 7C B3 B5 C8 14 F4 CE 0D F4 01 00 00'; expected = 'S-1-5-21-3607473607-3367351164-231666708-500' }
        @{ case = 'sa''s one byte'; bytes = '01'; expected = '' }
        @{ case = 'a length that does not match the count'; bytes = '01 02 00 00 00 00 00 05 20 00 00 00'; expected = '' }
    ) {
        $value = [byte[]]@($bytes.Split(' ') | ForEach-Object { [Convert]::ToByte($_, 16) })
        InModuleScope Check -Parameters @{ v = $value } { param($v) ConvertTo-CheckSidText $v } | Should -BeExactly $expected
    }

    It 'Should give empty text for a value that is not bytes' {
        InModuleScope Check { ConvertTo-CheckSidText 'S-1-1-0' } | Should -BeExactly ''
    }
}

Describe 'Get-CheckServerFindings' {
    It 'Should judge <case>' -ForEach @(
        @{ case = 'public holding CONTROL SERVER'; row = @{ Kind = 'permission'; What = 'CONTROL SERVER'; Sid = 'S-1-5-32-1'; Id = 2; Type = 'R' }; list = 'broad'; group = 'public'; words = 'take the server permission CONTROL SERVER away from public' }
        @{ case = 'BUILTIN\Users in sysadmin'; row = @{ Kind = 'member'; What = 'sysadmin'; Sid = 'S-1-5-32-545' }; list = 'broad'; group = 'BUILTIN\Users'; words = "remove BUILTIN\Users from SQL Server's sysadmin role" }
        @{ case = 'Everyone in a server role holding ALTER ANY LOGIN'; row = @{ Kind = 'member'; What = 'ALTER ANY LOGIN'; Sid = 'S-1-1-0' }; list = 'broad'; group = 'Everyone'; words = 'take Everyone out of the server role that holds ALTER ANY LOGIN' }
        @{ case = 'this computer''s None group in sysadmin'; row = @{ Kind = 'member'; What = 'sysadmin'; Sid = 'S-1-5-21-1000-2000-3000-513' }; list = 'broad'; group = "this computer's None group"; words = "remove this computer's None group from SQL Server's sysadmin role" }
        @{ case = 'Domain Users in sysadmin'; row = @{ Kind = 'member'; What = 'sysadmin'; Sid = 'S-1-5-21-7-8-9-513' }; list = 'confirm'; group = 'Domain Users'; words = "Domain Users in SQL Server's sysadmin role" }
        @{ case = 'NETWORK holding a server permission'; row = @{ Kind = 'permission'; What = 'IMPERSONATE ANY LOGIN'; Sid = 'S-1-5-2' }; list = 'confirm'; group = 'NT AUTHORITY\NETWORK'; words = 'NT AUTHORITY\NETWORK holding the server permission IMPERSONATE ANY LOGIN' }
        @{ case = 'Domain Computers in a role holding CONTROL SERVER'; row = @{ Kind = 'member'; What = 'CONTROL SERVER'; Sid = 'S-1-5-21-7-8-9-515' }; list = 'confirm'; group = 'Domain Computers'; words = 'Domain Computers in a server role that holds CONTROL SERVER' }
    ) {
        $findings = Get-TestServer @(New-TestRow @row)
        $found = @($findings.$list)
        $found.Count | Should -Be 1
        $found[0].group | Should -BeExactly $group
        $found[0].scope | Should -BeExactly 'server'
        $which = 'fix'
        if ($list -ceq 'confirm') { $which = 'confirm' }
        Get-TestWords $found[0] $which | Should -BeExactly $words
        foreach ($other in @('broad', 'confirm', 'unsure') | Where-Object { $_ -cne $list }) { @($findings.$other) | Should -BeNullOrEmpty }
    }

    It 'Should make a RID 513 group an unsure entry, named nowhere, while this computer''s SID is unknown' {
        $findings = Get-TestServer @(New-TestRow 'member' 'sysadmin' 'S-1-5-21-7-8-9-513' -Name 'CLINIC\Domain Users') ''
        @($findings.broad) + @($findings.confirm) | Should -BeNullOrEmpty
        @($findings.unsure).Count | Should -Be 1
        "$($findings.unsure[0].scope) $($findings.unsure[0].kind) $($findings.unsure[0].what)" | Should -BeExactly 'server member sysadmin'
        @($findings.unsure[0].PSObject.Properties.Name) | Should -Be @('scope', 'kind', 'what')
        @($findings.others) | Should -BeNullOrEmpty
    }

    It 'Should ask about another Windows group in sysadmin, but not BUILTIN\Administrators' {
        $findings = Get-TestServer @(
            (New-TestRow 'member' 'sysadmin' 'S-1-5-32-544' -Id 10 -Name 'BUILTIN\Administrators')
            (New-TestRow 'member' 'sysadmin' 'S-1-5-21-7-8-9-1105' -Id 11 -Name 'CLINIC\Front desk')
            (New-TestRow 'member' 'sysadmin' 'S-1-5-21-7-8-9-512' -Id 12 -Name 'CLINIC\Domain Admins')
            (New-TestRow 'member' 'sysadmin' 'S-1-5-21-7-8-9-1106' -Id 13 -Name '   ')
            (New-TestRow 'member' 'sysadmin' 'S-1-5-21-7-8-9-1107' -Id 14 -Name ("Caf" + [char]0x00E9))
            (New-TestRow 'member' 'sysadmin' 'S-1-5-21-7-8-9-1108' -Id 15 -Type 'U' -Name 'CLINIC\drsmith')
            (New-TestRow 'member' 'sysadmin' '' -Id 1 -Type 'S')
        )
        @($findings.others) | Should -Be @('CLINIC\Front desk', 'Domain Admins', 'a Windows group', 'Caf?')
        @($findings.broad) + @($findings.confirm) + @($findings.unsure) | Should -BeNullOrEmpty
        @($findings.members | ForEach-Object { "$($_.id):$($_.type):$($_.name)" }) | Should -Be @(
            '10:G:BUILTIN\Administrators', '11:G:CLINIC\Front desk', '12:G:Domain Admins', '13:G:a Windows group', '14:G:Caf?', '15:U:', '1:S:')
        $findings.members[0].sid | Should -BeExactly 'S-1-5-32-544'
    }

    It 'Should record this sign-in''s ways into sysadmin: <case>' -ForEach @(
        @{ case = 'only through BUILTIN\Users'; rows = { @(New-TestRow 'path' 'sysadmin' 'S-1-5-32-545' -Id 0 -Type 'WINDOWS GROUP') }; paths = @('BUILTIN\Users'); broad = @('BUILTIN\Users') }
        @{ case = 'also by its own login'; rows = { @((New-TestRow 'path' 'sysadmin' 'S-1-5-21-7-8-9-500' -Id 259 -Type 'WINDOWS LOGIN' -Self 1), (New-TestRow 'path' 'sysadmin' 'S-1-5-32-545' -Id 0 -Type 'WINDOWS GROUP')) }; paths = @('own', 'BUILTIN\Users'); broad = @('BUILTIN\Users') }
        @{ case = 'through a server role and another group'; rows = { @((New-TestRow 'path' 'sysadmin' 'S-1-5-21-7-8-9-1400' -Id 270 -Type 'SERVER ROLE'), (New-TestRow 'path' 'sysadmin' 'S-1-5-21-7-8-9-1105' -Id 271 -Type 'WINDOWS GROUP' -Name 'CLINIC\IT')) }; paths = @('a server role', 'CLINIC\IT'); broad = @() }
    ) {
        $findings = Get-TestServer (& $rows)
        @($findings.paths) | Should -Be $paths
        @($findings.broad_paths) | Should -Be $broad
        @($findings.broad) | Should -BeNullOrEmpty -Because 'a path row makes no finding'
    }

    It 'Should give one finding per kind and right for a group reached through several nested roles' {
        $findings = Get-TestServer @(
            (New-TestRow 'member' 'sysadmin' 'S-1-5-32-545' -Id 265)
            (New-TestRow 'member' 'sysadmin' 'S-1-5-32-545' -Id 265)
            (New-TestRow 'member' 'securityadmin' 'S-1-5-32-545' -Id 265)
        )
        @($findings.broad | ForEach-Object { $_.what }) | Should -Be @('sysadmin', 'securityadmin')
    }

    It 'Should ignore a row whose right is not guarded, or guarded in another case' {
        $findings = Get-TestServer @((New-TestRow 'member' 'serveradmin' 'S-1-5-32-545'), (New-TestRow 'member' 'SysAdmin' 'S-1-5-32-545'))
        @($findings.broad) + @($findings.members) | Should -BeNullOrEmpty
    }
}

Describe 'Get-CheckDatabaseFindings' {
    It 'Should judge <case>' -ForEach @(
        @{ case = 'INSERT granted to BUILTIN\Users: covered by Setup''s DENY'; row = @{ Kind = 'permission'; What = 'INSERT'; Sid = 'S-1-5-32-545' }; list = 'covered'; words = '' }
        @{ case = 'CREATE TABLE granted to public: covered by the DENY ALTER'; row = @{ Kind = 'permission'; What = 'CREATE TABLE'; Sid = ''; Id = 0; Type = 'R' }; list = 'covered'; words = '' }
        @{ case = 'UPDATE on a schema through a role: covered'; row = @{ Kind = 'member'; What = 'UPDATE on a schema'; Sid = 'S-1-1-0' }; list = 'covered'; words = '' }
        @{ case = 'CONTROL on a schema granted to Everyone'; row = @{ Kind = 'schema'; What = 'CONTROL'; Sid = 'S-1-1-0' }; list = 'broad'; words = 'take the schema permission CONTROL away from Everyone' }
        @{ case = 'Authenticated Users in db_owner'; row = @{ Kind = 'member'; What = 'db_owner'; Sid = 'S-1-5-11' }; list = 'broad'; words = "remove NT AUTHORITY\Authenticated Users from the AbelDent database's db_owner role" }
        @{ case = 'Users in a role owning a schema'; row = @{ Kind = 'member'; What = 'owner of a schema'; Sid = 'S-1-5-32-545' }; list = 'broad'; words = "take BUILTIN\Users out of the database role that owns a schema in AbelDent's database" }
        @{ case = 'public owning a schema'; row = @{ Kind = 'owner'; What = 'owner of a schema'; Sid = ''; Id = 0; Type = 'R' }; list = 'broad'; words = "give the schemas public owns in AbelDent's database another owner" }
        @{ case = 'SERVICE in a role holding CONTROL'; row = @{ Kind = 'member'; What = 'CONTROL'; Sid = 'S-1-5-6' }; list = 'broad'; words = 'take NT AUTHORITY\SERVICE out of the database role that holds CONTROL' }
        @{ case = 'LOCAL holding IMPERSONATE ANY USER'; row = @{ Kind = 'permission'; What = 'IMPERSONATE ANY USER'; Sid = 'S-1-2-0' }; list = 'broad'; words = 'take the database permission IMPERSONATE ANY USER away from LOCAL' }
        @{ case = 'Domain Users holding CONTROL'; row = @{ Kind = 'permission'; What = 'CONTROL'; Sid = 'S-1-5-21-7-8-9-513' }; list = 'confirm'; words = 'Domain Users holding the database permission CONTROL' }
        @{ case = 'BATCH owning a schema'; row = @{ Kind = 'owner'; What = 'owner of a schema'; Sid = 'S-1-5-3' }; list = 'confirm'; words = "NT AUTHORITY\BATCH owning a schema in AbelDent's database" }
        @{ case = 'INTERACTIVE in db_securityadmin'; row = @{ Kind = 'member'; What = 'db_securityadmin'; Sid = 'S-1-5-4' }; list = 'confirm'; words = "NT AUTHORITY\INTERACTIVE in the AbelDent database's db_securityadmin role" }
    ) {
        $findings = Get-TestDatabase @(New-TestRow @row)
        $found = @($findings.$list)
        $found.Count | Should -Be 1
        $found[0].scope | Should -BeExactly 'database'
        foreach ($other in @('broad', 'confirm', 'covered', 'unsure') | Where-Object { $_ -cne $list }) { @($findings.$other) | Should -BeNullOrEmpty }
        if ($words) {
            $which = 'fix'
            if ($list -ceq 'confirm') { $which = 'confirm' }
            Get-TestWords $found[0] $which | Should -BeExactly $words
        }
    }

    It 'Should make an unknown computer''s RID 513 group unsure only where Setup''s DENY does not cover the right' {
        $findings = Get-TestDatabase @(
            (New-TestRow 'permission' 'CONTROL' 'S-1-5-21-7-8-9-513')
            (New-TestRow 'permission' 'DELETE' 'S-1-5-21-7-8-9-513')
        ) ''
        @($findings.unsure | ForEach-Object { $_.what }) | Should -Be @('CONTROL')
        @($findings.broad) + @($findings.confirm) + @($findings.covered) | Should -BeNullOrEmpty
    }

    It 'Should drop a repeat of the same kind, right and group' {
        $findings = Get-TestDatabase @(
            (New-TestRow 'member' 'db_owner' 'S-1-1-0' -Id 5)
            (New-TestRow 'member' 'db_owner' 'S-1-1-0' -Id 6)
            (New-TestRow 'permission' 'CONTROL' 'S-1-1-0' -Id 5)
        )
        @($findings.broad | ForEach-Object { "$($_.kind) $($_.what)" }) | Should -Be @('member db_owner', 'permission CONTROL')
    }
}

Describe 'Test-CheckGuarded and Get-CheckMachineSidText' {
    It 'Should judge <what> as <guarded>' -ForEach @(
        @{ what = 'sysadmin'; guarded = $true }
        @{ what = 'CONTROL on a schema'; guarded = $true }
        @{ what = 'owner of a schema'; guarded = $true }
        @{ what = 'CREATE TABLE on a schema'; guarded = $false }
        @{ what = 'control'; guarded = $false }
        @{ what = 'db_datareader'; guarded = $false }
    ) {
        InModuleScope Check -Parameters @{ w = $what } { param($w) Test-CheckGuarded $w } | Should -Be $guarded
    }

    It 'Should take the machine SID only from a read machine fact' {
        InModuleScope Check { Get-CheckMachineSidText ([pscustomobject]@{ machine = [pscustomobject]@{ state = 'read'; sid = 'S-1-5-21-1-2-3' } }) } | Should -BeExactly 'S-1-5-21-1-2-3'
        InModuleScope Check { Get-CheckMachineSidText ([pscustomobject]@{ machine = [pscustomobject]@{ state = 'unread'; code = 'time' } }) } | Should -BeExactly ''
    }
}
