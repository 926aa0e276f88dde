# The report while nothing is judged: every read value, cleaned, in the file only; nothing of an unread fact.
BeforeAll {
    $projectRoot = Split-Path -Parent (Split-Path -Parent $PSScriptRoot)
    Import-Module (Join-Path $projectRoot 'assets/Check.psm1') -Force
}

Describe 'ConvertTo-CheckInterimValues' {
    BeforeAll {
        $script:lines = InModuleScope Check {
            $ports = [ordered]@{}
            $ports['MSSQLSERVER'] = [pscustomobject][ordered]@{ kind = 'fixed'; port = 1433 }
            $facts = [pscustomobject][ordered]@{
                ran_at_utc = [DateTime]'2025-03-12T18:00:00'
                account = 'DENTALSRV\Administrator'
                windows = [pscustomobject][ordered]@{ state = 'read'; product = "Windows`tServer"; build = 17763; part_of_domain = $false }
                odbc = [pscustomobject][ordered]@{ state = 'read'; drivers = @('SQL Server', 'ODBC Driver 17 for SQL Server'); none = @() }
                disk = [pscustomobject][ordered]@{ state = 'unread'; code = 'error=IOException' }
                network = [pscustomobject][ordered]@{ state = 'read'; server_utc = [DateTime]'2025-03-12T18:00:01'; ratio = 0.5 }
                machine = [pscustomobject][ordered]@{ state = 'read'; sid = [byte[]](1, 2, 3) }
                ports = $ports
            }
            $culture = [Threading.Thread]::CurrentThread.CurrentCulture
            try {
                [Threading.Thread]::CurrentThread.CurrentCulture = [Globalization.CultureInfo]::GetCultureInfo('fr-CA')
                ConvertTo-CheckInterimValues $facts
            } finally {
                [Threading.Thread]::CurrentThread.CurrentCulture = $culture
            }
        }
    }

    It 'Should write <line>' -ForEach @(
        @{ line = 'FACT VALUES (in this file only, not judged)' }
        @{ line = 'windows.product=Windows?Server' }
        @{ line = 'windows.build=17763' }
        @{ line = 'windows.part_of_domain=false' }
        @{ line = 'odbc.drivers[1]=ODBC Driver 17 for SQL Server' }
        @{ line = 'odbc.none=(none)' }
        @{ line = 'network.server_utc=2025-03-12 18:00:01' }
        @{ line = 'network.ratio=0.5' }
        @{ line = 'machine.sid=3 bytes' }
        @{ line = 'ports.MSSQLSERVER.kind=fixed' }
    ) {
        $script:lines | Should -Contain $line
    }

    It 'Should write nothing of an unread fact, of the run''s own fields or of the state words' {
        @($script:lines | Where-Object { $_ -like 'disk*' -or $_ -like 'account*' -or $_ -like 'ran_at*' -or $_ -like '*.state=*' }) |
            Should -BeNullOrEmpty
    }
}

Describe 'Get-CheckInterimFactLines' {
    It 'Should show <name> as <line>' -ForEach @(
        @{ name = 'ports.A'; value = [pscustomobject]@{ kind = 'fixed'; port = 1433 }; line = '  ports.A: fixed' }
        @{ name = 'ports.B'; value = [pscustomobject]@{ kind = 'off'; port = 0 }; line = '  ports.B: off' }
        @{ name = 'ports.C'; value = [pscustomobject]@{ kind = 'unread'; port = 0; code = 'time' }; line = '  ports.C: not read (the check ran out of time)' }
        @{ name = 'disk'; value = [pscustomobject]@{ state = 'unread'; code = 'error=IOException' }; line = '  disk: not read (error=IOException)' }
        @{ name = 'windows'; value = [pscustomobject]@{ state = 'read'; build = 1 }; line = '  windows: read' }
        @{ name = 'sql'; value = $null; line = '  sql: not read' }
    ) {
        InModuleScope Check -Parameters @{ name = $name; value = $value } {
            param($name, $value)
            Get-CheckInterimFactLines -Name $name -Value $value
        } | Should -BeExactly $line
    }
}
