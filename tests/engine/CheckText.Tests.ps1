# The engine's small pure helpers: fields of records, server text, failure codes and counted words.
BeforeAll {
    $projectRoot = Split-Path -Parent (Split-Path -Parent $PSScriptRoot)
    Import-Module (Join-Path $projectRoot 'assets/Check.psm1') -Force
    if ($null -eq ('KavoriTest.Sql.SqlException' -as [type])) {
        Add-Type -TypeDefinition @'
namespace KavoriTest.Sql {
    public class SqlException : System.Exception {
        public SqlException(int number, string message) : base(message) { Number = number; }
        public int Number { get; private set; }
    }
    public class SqlExceptionWithoutNumber : System.Exception {
        public SqlExceptionWithoutNumber(string message) : base(message) { }
    }
}
namespace KavoriTest.Cim {
    public enum NativeErrorCode { Ok = 0, Failed = 1, AccessDenied = 2, InvalidNamespace = 3 }
    public class CimException : System.Exception {
        public CimException(NativeErrorCode code, string message) : base(message) { NativeErrorCode = code; }
        public CimException(NativeErrorCode code, string message, System.Exception inner) : base(message, inner) { NativeErrorCode = code; }
        public NativeErrorCode NativeErrorCode { get; private set; }
    }
}
namespace KavoriTest.Other {
    public class CimException : System.Exception {
        public CimException(string message) : base(message) { }
    }
}
'@
    }
}

Describe 'Get-CheckValue' {
    It 'Should give <expected> for <case>' -ForEach @(
        @{ case = 'an empty object'; object = $null; name = 'a'; expected = $null }
        @{ case = 'an empty text'; object = ''; name = 'Length'; expected = $null }
        @{ case = 'a map with the key'; object = @{ a = 'x' }; name = 'a'; expected = 'x' }
        @{ case = 'a map key in other letter case'; object = [ordered]@{ Name = 'x' }; name = 'name'; expected = 'x' }
        @{ case = 'a map without the key'; object = @{ a = 'x' }; name = 'b'; expected = $null }
        @{ case = 'an object with the property'; object = [pscustomobject]@{ a = 0 }; name = 'a'; expected = 0 }
        @{ case = 'an object property in other letter case'; object = [pscustomobject]@{ State = 'read' }; name = 'state'; expected = 'read' }
        @{ case = 'an object without the property'; object = [pscustomobject]@{ a = 1 }; name = 'b'; expected = $null }
        @{ case = 'a false value'; object = [pscustomobject]@{ a = $false }; name = 'a'; expected = $false }
    ) {
        $value = InModuleScope Check -Parameters @{ o = $object; n = $name } { param($o, $n) Get-CheckValue $o $n }
        if ($null -eq $expected) { $value | Should -BeNullOrEmpty } else { $value | Should -Be $expected }
        if ($null -ne $expected) { $value.GetType() | Should -Be $expected.GetType() }
    }

    It 'Should give a list field as the list itself, <case>' -ForEach @(
        @{ case = 'from a map'; object = @{ sid = [byte[]](1, 5, 0, 0) } }
        @{ case = 'from an object'; object = [pscustomobject]@{ sid = [byte[]](1, 5, 0, 0) } }
    ) {
        $value = InModuleScope Check -Parameters @{ o = $object } { param($o) Get-CheckValue $o 'sid' }
        , $value | Should -BeOfType [byte[]]
        $value.Count | Should -Be 4
    }

    It 'Should give a one-element list as a list' {
        $value = InModuleScope Check { Get-CheckValue ([pscustomobject]@{ items = @('only') }) 'items' }
        , $value | Should -BeOfType [object[]]
        $value.Count | Should -Be 1
    }
}

Describe 'Get-CheckText' {
    It 'Should give "<expected>" for <case>' -ForEach @(
        @{ case = 'an empty value'; value = $null; max = 64; expected = '' }
        @{ case = 'an empty text'; value = ''; max = 64; expected = '' }
        @{ case = 'a tab inside'; value = "a`tb"; max = 64; expected = 'a?b' }
        @{ case = 'surrounding spaces'; value = '  SQLEXPRESS  '; max = 64; expected = 'SQLEXPRESS' }
        @{ case = 'a line break at the end'; value = "name`r`n"; max = 64; expected = 'name??' }
        @{ case = 'a letter outside ASCII'; value = 'Zoë'; max = 64; expected = 'Zo?' }
        @{ case = 'a character beyond the Basic Multilingual Plane'; value = "a$([char]0xD83D)$([char]0xDE00)b"; max = 64; expected = 'a??b' }
        @{ case = 'a DEL character'; value = "x$([char]0x7F)"; max = 64; expected = 'x?' }
        # Their lower-case forms are ASCII ("k", "i"): a filter that ignores case would let them through.
        @{ case = 'the Kelvin sign'; value = "$([char]0x212A)B"; max = 64; expected = '?B' }
        @{ case = 'a capital I with a dot above'; value = "$([char]0x130)STANBUL"; max = 64; expected = '?STANBUL' }
        @{ case = 'a number'; value = 1433; max = 64; expected = '1433' }
        @{ case = 'zero'; value = 0; max = 64; expected = '0' }
        @{ case = 'false'; value = $false; max = 64; expected = 'False' }
        @{ case = 'an enumeration'; value = [DayOfWeek]::Monday; max = 64; expected = 'Monday' }
        @{ case = 'a decimal number'; value = 1.5; max = 64; expected = '1.5' }
        @{ case = 'a 70-character name'; value = ('n' * 64) + 'TAIL01'; max = 64; expected = 'n' * 64 }
        @{ case = 'a cut after the spaces are gone'; value = '   abcdef'; max = 3; expected = 'abc' }
        @{ case = 'a cut to 40'; value = 'v' * 41; max = 40; expected = 'v' * 40 }
    ) {
        $text = InModuleScope Check -Parameters @{ v = $value; m = $max } { param($v, $m) Get-CheckText -Value $v -Max $m }
        $text | Should -BeExactly $expected
    }

    It 'Should keep decimal points under a comma culture' {
        $before = [Threading.Thread]::CurrentThread.CurrentCulture
        try {
            [Threading.Thread]::CurrentThread.CurrentCulture = [Globalization.CultureInfo]::GetCultureInfo('fr-CA')
            InModuleScope Check { Get-CheckText -Value 2.5 } | Should -BeExactly '2.5'
        } finally {
            [Threading.Thread]::CurrentThread.CurrentCulture = $before
        }
    }
}

Describe 'Get-CheckErrorCode' {
    Context 'When the failure carries a SQL Server error' {
        It 'Should give sql_error=<number> for <case>' -ForEach @(
            @{ case = 'the SQL error itself'; number = 18456; wrap = 0; record = $false }
            @{ case = 'a SQL error inside a method-call error'; number = 229; wrap = 1; record = $false }
            @{ case = 'a SQL error two levels down, in an error record'; number = 4060; wrap = 2; record = $true }
        ) {
            $failure = New-Object KavoriTest.Sql.SqlException -ArgumentList $number, "Login failed for user 'CLINIC\secret'."
            for ($i = 0; $i -lt $wrap; $i++) {
                $failure = New-Object System.Management.Automation.MethodInvocationException -ArgumentList 'Exception calling "Open"', $failure
            }
            if ($record) { $failure = New-Object System.Management.Automation.ErrorRecord -ArgumentList $failure, 'id', 'NotSpecified', $null }
            $code = InModuleScope Check -Parameters @{ f = $failure } { param($f) Get-CheckErrorCode $f }
            $code | Should -BeExactly "sql_error=$number"
        }
    }

    Context 'When the failure carries no SQL Server number' {
        It 'Should give <expected> for <case>' -ForEach @(
            @{ case = 'a thrown text'; make = { try { throw 'The .NET Framework release is not a number.' } catch { $_ } }; expected = 'error=RuntimeException' }
            @{ case = 'a chain of three'; make = { New-Object System.InvalidOperationException -ArgumentList 'outer', (New-Object System.IO.IOException -ArgumentList 'mid', (New-Object System.UnauthorizedAccessException -ArgumentList 'C:\secret')) }; expected = 'error=UnauthorizedAccessException' }
            @{ case = 'a type named SqlException without a number'; make = { New-Object System.Exception -ArgumentList 'x', (New-Object KavoriTest.Sql.SqlExceptionWithoutNumber -ArgumentList 'y') }; expected = 'error=SqlExceptionWithoutNumber' }
            @{ case = 'a missing command'; make = { try { Invoke-KavoriCommandThatDoesNotExist } catch { $_ } }; expected = 'error=CommandNotFoundException' }
            @{ case = 'no failure object'; make = { $null }; expected = 'error=unknown' }
            @{ case = 'a text instead of a failure'; make = { 'just words' }; expected = 'error=unknown' }
        ) {
            $failure = & $make
            $code = InModuleScope Check -Parameters @{ f = $failure } { param($f) Get-CheckErrorCode $f }
            $code | Should -BeExactly $expected
        }
    }

    It 'Should never quote the message' {
        $failure = New-Object System.InvalidOperationException -ArgumentList 'Patient Smith, John'
        InModuleScope Check -Parameters @{ f = $failure } { param($f) Get-CheckErrorCode $f } | Should -Not -Match 'Smith'
    }
}

Describe 'Get-CheckCimCode' {
    It 'Should give "<expected>" for <case>' -ForEach @(
        @{ case = 'a CIM error with its code'; make = { New-Object KavoriTest.Cim.CimException -ArgumentList ([KavoriTest.Cim.NativeErrorCode]::InvalidNamespace), 'x' }; expected = 'InvalidNamespace' }
        @{ case = 'a CIM error inside an error record'; make = { New-Object System.Management.Automation.ErrorRecord -ArgumentList (New-Object System.Exception -ArgumentList 'outer', (New-Object KavoriTest.Cim.CimException -ArgumentList ([KavoriTest.Cim.NativeErrorCode]::AccessDenied), 'x')), 'id', 'NotSpecified', $null }; expected = 'AccessDenied' }
        @{ case = 'the outermost of two CIM errors'; make = { New-Object KavoriTest.Cim.CimException -ArgumentList ([KavoriTest.Cim.NativeErrorCode]::Failed), 'x', (New-Object KavoriTest.Cim.CimException -ArgumentList ([KavoriTest.Cim.NativeErrorCode]::InvalidNamespace), 'y') }; expected = 'Failed' }
        @{ case = 'a CIM-named error without a code'; make = { New-Object KavoriTest.Other.CimException -ArgumentList 'x' }; expected = '' }
        @{ case = 'an error of another type'; make = { New-Object System.TimeoutException -ArgumentList 'x' }; expected = '' }
        @{ case = 'no failure'; make = { $null }; expected = '' }
    ) {
        $failure = & $make
        $code = InModuleScope Check -Parameters @{ f = $failure } { param($f) Get-CheckCimCode $f }
        $code | Should -BeExactly $expected
    }
}

Describe 'Get-CheckCodeWords' {
    It 'Should give the words of <code>' -ForEach @(
        @{ code = 'time'; words = 'the check ran out of time' }
        @{ code = 'not_sysadmin'; words = 'this account is not a SQL Server administrator' }
        @{ code = 'backup_window'; words = "the database's backup usually runs now, so the check stopped its SQL reads; run it again later" }
        @{ code = 'no_api_origin'; words = "this check was built without Kavori's API address, so only the release host was tested" }
        @{ code = 'feature_unknown'; words = "Windows' feature list does not say whether it is installed" }
    ) {
        InModuleScope Check -Parameters @{ c = $code } { param($c) Get-CheckCodeWords -Code $c } | Should -BeExactly $words
    }

    It 'Should give <code> unchanged' -ForEach @(
        @{ code = 'error=CimException' }
        @{ code = 'sql_error=18456' }
        @{ code = 'no_date' }
        @{ code = 'TIME' }
        @{ code = 'Not_Sysadmin' }
    ) {
        InModuleScope Check -Parameters @{ c = $code } { param($c) Get-CheckCodeWords -Code $c } | Should -BeExactly $code
    }
}

Describe 'Format-CheckCount' {
    It 'Should give "<expected>" for <count>' -ForEach @(
        @{ count = 0; expected = '0 instances' }
        @{ count = 1; expected = '1 instance' }
        @{ count = 2; expected = '2 instances' }
        @{ count = 12000; expected = '12000 instances' }
    ) {
        InModuleScope Check -Parameters @{ c = $count } { param($c) Format-CheckCount -Count $c -Noun 'instance' } | Should -BeExactly $expected
    }
}
