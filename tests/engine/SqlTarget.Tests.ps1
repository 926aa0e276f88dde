# The instance and database the check's SQL reads use, and the query runner's edges.
BeforeAll {
    $projectRoot = Split-Path -Parent (Split-Path -Parent $PSScriptRoot)
    Import-Module (Join-Path $projectRoot 'assets/Managed.psm1') -Force -DisableNameChecking
    Import-Module (Join-Path $projectRoot 'assets/Check.psm1') -Force

    function New-TestInstance {
        param([string]$Name, [int]$Port, [string]$Tcp = 'on', [string]$State = 'checked', [bool]$Abel = $false)
        $probe = [pscustomobject]@{ state = $State; reason = ''; abel = $Abel }
        if ($State -ceq 'unusable') { $probe = [pscustomobject]@{ state = 'unusable'; reason = 'tcp_off' } }
        return [pscustomobject][ordered]@{ name = $Name; id = "MSSQL.$Name"; port = $Port; tcp = $Tcp; probe = $probe }
    }

    function Get-TestTarget {
        param($Findings)
        return InModuleScope Check -Parameters @{ findings = $Findings } { param($findings) Get-CheckTarget $findings }
    }
}

Describe 'Get-CheckTarget' {
    It 'Should give none without findings' {
        Get-TestTarget $null | Should -BeNullOrEmpty
    }

    It 'Should take Setup''s chosen instance, whatever the other instances hold' {
        $findings = [pscustomobject]@{
            instances = @((New-TestInstance 'A' 1433 -Abel $true), (New-TestInstance 'B' 1500 -Abel $true))
            chosen = [pscustomobject]@{ name = 'B'; port = 1500; database = 'Abel'; probe = $null }
        }
        $target = Get-TestTarget $findings
        @($target.PSObject.Properties.Name) | Should -Be @('name', 'port', 'database', 'abel')
        "$($target.name) $($target.port) $($target.database) $($target.abel)" | Should -BeExactly 'B 1500 Abel True'
    }

    It 'Should choose <expected> when <case>' -ForEach @(
        @{ case = 'one signed-in instance holds Abel'; instances = { @((New-TestInstance 'A' 1433), (New-TestInstance 'B' 1500 -Abel $true)) }; expected = 'B 1500 Abel True' }
        @{ case = 'two instances hold Abel and none was chosen'; instances = { @((New-TestInstance 'A' 1433 -Abel $true), (New-TestInstance 'B' 1500 -Abel $true)) }; expected = 'none' }
        @{ case = 'no instance holds Abel: the first with TCP/IP on, even with a failed sign-in'; instances = { @((New-TestInstance 'OFF' 0 -Tcp 'off' -State 'unusable'), (New-TestInstance 'A' 1433 -State 'not_checked'), (New-TestInstance 'B' 1500)) }; expected = 'A 1433 master False' }
        @{ case = 'an instance holds Abel only by a probe that did not finish'; instances = { @((New-TestInstance 'A' 1433 -State 'not_checked' -Abel $true)) }; expected = 'A 1433 master False' }
        @{ case = 'no instance has TCP/IP on'; instances = { @((New-TestInstance 'OFF' 0 -Tcp 'off' -State 'unusable')) }; expected = 'none' }
        @{ case = 'the TCP state differs in case'; instances = { @((New-TestInstance 'A' 1433 -Tcp 'ON' -State 'not_checked')) }; expected = 'none' }
        @{ case = 'there is no instance'; instances = { @() }; expected = 'none' }
    ) {
        $target = Get-TestTarget ([pscustomobject]@{ instances = (& $instances); chosen = $null })
        $shown = 'none'
        if ($null -ne $target) { $shown = "$($target.name) $($target.port) $($target.database) $($target.abel)" }
        $shown | Should -BeExactly $expected
    }

    It 'Should make an instance name printable: a line break and a non-ASCII letter each become "?"' {
        $name = "CLINIC`nSQL" + [char]0x00C9
        $target = Get-TestTarget ([pscustomobject]@{ instances = @(New-TestInstance $name 1433 -Abel $true); chosen = $null })
        $target.name | Should -BeExactly 'CLINIC?SQL?'
    }
}

Describe 'Get-CheckAbelInstances' {
    It 'Should list, in order, only the instances signed in to that hold Abel' {
        $findings = [pscustomobject]@{ instances = @(
                (New-TestInstance 'A' 1 -Abel $true), (New-TestInstance 'B' 2), (New-TestInstance 'C' 3 -State 'not_checked' -Abel $true),
                (New-TestInstance 'D' 4 -Abel $true), (New-TestInstance 'E' 5 -State 'Checked' -Abel $true)) }
        $names = InModuleScope Check -Parameters @{ findings = $findings } { param($findings) @(Get-CheckAbelInstances $findings) | ForEach-Object { $_.name } }
        @($names) | Should -Be @('A', 'D')
    }
}

Describe 'The query runner' {
    BeforeAll {
        function New-TestRunnerConnection {
            # A connection whose commands answer with the given rows, or fail with the given exception,
            # and remember every text they were sent.
            param([object[]]$Rows, $Failure = $null)
            $connection = [pscustomobject]@{ Rows = $Rows; Failure = $Failure; Sent = (New-Object System.Collections.Generic.List[string]); Commands = (New-Object System.Collections.Generic.List[object]) }
            $connection | Add-Member ScriptMethod CreateCommand {
                $reader = [pscustomobject]@{ Rows = $this.Rows; At = -1; Disposed = $false; Names = @('n', 'note') }
                $reader | Add-Member ScriptProperty FieldCount { $this.Names.Count }
                $reader | Add-Member ScriptMethod Read { $this.At++; return $this.At -lt $this.Rows.Count }
                $reader | Add-Member ScriptMethod GetName { param($i) $this.Names[$i] }
                $reader | Add-Member ScriptMethod IsDBNull { param($i) $this.Rows[$this.At][$this.Names[$i]] -is [System.DBNull] }
                $reader | Add-Member ScriptMethod GetValue { param($i) $this.Rows[$this.At][$this.Names[$i]] }
                $reader | Add-Member ScriptMethod Dispose { $this.Disposed = $true }
                $command = [pscustomobject]@{ CommandText = ''; CommandTimeout = 30; Reader = $reader; Disposed = $false; Connection = $this }
                $command | Add-Member ScriptMethod ExecuteReader {
                    $this.Connection.Sent.Add($this.CommandText)
                    if ($null -ne $this.Connection.Failure) { throw $this.Connection.Failure }
                    $this.Reader
                }
                $command | Add-Member ScriptMethod Cancel { }
                $command | Add-Member ScriptMethod Dispose { $this.Disposed = $true }
                $this.Commands.Add($command)
                return $command
            }
            return $connection
        }
        if (-not ('KavoriTest.SqlException' -as [type])) {
            Add-Type -TypeDefinition 'namespace KavoriTest { public class SqlException : System.Exception { public SqlException(string m, int n) : base(m) { Number = n; } public int Number { get; private set; } } }'
        }
    }

    It 'Should send the statement options ahead of each statement, with 10 s each' {
        $connection = New-TestRunnerConnection @([ordered]@{ n = 1; note = 'x' })
        InModuleScope Check -Parameters @{ c = $connection } {
            param($c)
            $null = Invoke-CheckQuery -Connection $c -Statement 'SELECT 1 AS n;'
            $null = Invoke-CheckQuery -Connection $c -Statement 'SELECT 2 AS n;'
        }
        @($connection.Sent) | Should -Be @(
            'SET NOCOUNT ON;SET LOCK_TIMEOUT 2000;SET DEADLOCK_PRIORITY LOW;SET TRANSACTION ISOLATION LEVEL READ COMMITTED;SELECT 1 AS n;'
            'SET NOCOUNT ON;SET LOCK_TIMEOUT 2000;SET DEADLOCK_PRIORITY LOW;SET TRANSACTION ISOLATION LEVEL READ COMMITTED;SELECT 2 AS n;')
        @($connection.Commands | ForEach-Object { $_.CommandTimeout }) | Should -Be @(10, 10)
    }

    It 'Should take <count> rows of an answer of <rows>' -ForEach @(
        @{ rows = 1999; count = 1999 }
        @{ rows = 2000; count = 2000 }
        @{ rows = 2001; count = 2001 }
        @{ rows = 5000; count = 2001 }
    ) {
        $connection = New-TestRunnerConnection @(1..$rows | ForEach-Object { [ordered]@{ n = $_; note = [System.DBNull]::Value } })
        $taken = InModuleScope Check -Parameters @{ c = $connection } { param($c) @(Invoke-CheckQuery -Connection $c -Statement 'SELECT 1 AS n;') }
        $taken.Count | Should -Be $count
        $null -eq $taken[0].note | Should -BeTrue -Because 'a NULL comes back as none, not as empty text or 0'
    }

    It 'Should name a failed statement by SQL Server''s number, never its message, and release the command' {
        $failure = New-Object KavoriTest.SqlException 'Conversion failed for the value Smith', 1222
        $connection = New-TestRunnerConnection @([ordered]@{ n = 1; note = 'x' }) $failure
        $read = InModuleScope Check -Parameters @{ c = $connection } {
            param($c)
            Invoke-CheckRead { [pscustomobject]@{ state = 'read'; rows = @(Invoke-CheckQuery -Connection $c -Statement 'SELECT 1 AS n;') } }
        }
        $read.state | Should -BeExactly 'unread'
        $read.code | Should -BeExactly 'sql_error=1222'
        ($read | ConvertTo-Json -Compress) | Should -Not -BeLike '*Smith*'
        $connection.Commands[0].Disposed | Should -BeTrue
    }
}
