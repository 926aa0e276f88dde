# Canonical JSON and value keys. The functions are private to the managed module, so each test runs
# inside it.
BeforeAll {
    $script:root = Split-Path -Parent (Split-Path -Parent $PSScriptRoot)
    Import-Module (Join-Path $script:root 'assets/Managed.psm1') -Force
}

Describe 'ConvertTo-CanonicalJSON' {
    Context 'When the value is a plain scalar' {
        It 'Should write <why> as <json>' -ForEach @(
            @{ why = 'empty'; value = $null; json = 'null' }
            @{ why = 'true'; value = $true; json = 'true' }
            @{ why = 'false'; value = $false; json = 'false' }
            @{ why = 'empty text'; value = ''; json = '""' }
            @{ why = 'a signed byte'; value = [sbyte]-128; json = '-128' }
            @{ why = 'a byte'; value = [byte]255; json = '255' }
            @{ why = 'a 16-bit integer'; value = [int16]-32768; json = '-32768' }
            @{ why = 'an unsigned 16-bit integer'; value = [uint16]65535; json = '65535' }
            @{ why = 'a 32-bit integer'; value = -5; json = '-5' }
            @{ why = 'an unsigned 32-bit integer'; value = [uint32]4294967295; json = '4294967295' }
            @{ why = 'a 64-bit integer'; value = [long]::MinValue; json = '-9223372036854775808' }
            @{ why = 'an unsigned 64-bit integer'; value = [uint64]::MaxValue; json = '18446744073709551615' }
        ) {
            InModuleScope Managed -Parameters @{ value = $value } { ConvertTo-CanonicalJSON $value } | Should -BeExactly $json
        }

        It 'Should write a negative number with an ASCII minus whatever the culture' {
            $before = [Globalization.CultureInfo]::CurrentCulture
            try {
                # Swedish formats negative numbers with U+2212 where ICU is in use.
                [Globalization.CultureInfo]::CurrentCulture = [Globalization.CultureInfo]::GetCultureInfo('sv-SE')
                InModuleScope Managed { ConvertTo-CanonicalJSON @(-12, [long]-3) } | Should -BeExactly '[-12,-3]'
            } finally {
                [Globalization.CultureInfo]::CurrentCulture = $before
            }
        }
    }

    Context 'When text needs escapes' {
        It 'Should write <why> as <json>' -ForEach @(
            @{ why = 'printable ASCII'; text = 'Kavori /writer~ 1'; json = '"Kavori /writer~ 1"' }
            @{ why = 'a double quote'; text = 'a"b'; json = '"a\"b"' }
            @{ why = 'a backslash'; text = 'C:\Kavori'; json = '"C:\\Kavori"' }
            @{ why = 'a line feed'; text = "a`nb"; json = '"a\nb"' }
            @{ why = 'a carriage return'; text = "a`rb"; json = '"a\rb"' }
            @{ why = 'a tab'; text = "a`tb"; json = '"a\tb"' }
            @{ why = 'a NUL'; text = [string][char]0; json = '"\u0000"' }
            @{ why = 'a backspace'; text = [string][char]8; json = '"\u0008"' }
            @{ why = 'a form feed'; text = [string][char]12; json = '"\u000c"' }
            @{ why = 'unit separator'; text = [string][char]0x1F; json = '"\u001f"' }
            @{ why = 'DEL'; text = [string][char]0x7F; json = '"\u007f"' }
            @{ why = 'e acute'; text = [string][char]0xE9; json = '"\u00e9"' }
            @{ why = 'a character in lower-case hexadecimal'; text = [string][char]0xABCD; json = '"\uabcd"' }
            @{ why = 'a character outside the BMP'; text = [char]::ConvertFromUtf32(0x1F600); json = '"\ud83d\ude00"' }
            @{ why = 'a lone surrogate'; text = [string][char]0xD800; json = '"\ud800"' }
            @{ why = 'a mix'; text = "é`"\`r`n x"; json = '"\u00e9\"\\\r\n x"' }
        ) {
            InModuleScope Managed -Parameters @{ text = $text } { ConvertTo-CanonicalJSON $text } | Should -BeExactly $json
        }
    }

    Context 'When the value is a list' {
        It 'Should write <why> as <json>' -ForEach @(
            @{ why = 'an empty list'; value = @(); json = '[]' }
            @{ why = 'a list of one element'; value = @(7); json = '[7]' }
            @{ why = 'a list of one empty element'; value = @($null); json = '[null]' }
            @{ why = 'a list inside a list'; value = @(, @('a')); json = '[["a"]]' }
            @{ why = 'a generic list'; value = [System.Collections.Generic.List[object]]@(1, 'b', $false); json = '[1,"b",false]' }
            @{ why = 'bytes'; value = [byte[]]@(0, 255); json = '[0,255]' }
        ) {
            InModuleScope Managed -Parameters @{ value = $value } { ConvertTo-CanonicalJSON -Value $value } | Should -BeExactly $json
        }
    }

    Context 'When the value is a map or a record' {
        It 'Should write <why> as <json>' -ForEach @(
            @{ why = 'a record in field order'; sorted = $false; json = '{"b":1,"a":[2]}'; value = [pscustomobject][ordered]@{ b = 1; a = @(2) } }
            @{ why = 'a record sorted'; sorted = $true; json = '{"a":[2],"b":1}'; value = [pscustomobject][ordered]@{ b = 1; a = @(2) } }
            @{ why = 'a map in its own order'; sorted = $false; json = '{"b":1,"a":2}'; value = [ordered]@{ b = 1; a = 2 } }
            @{ why = 'a map sorted'; sorted = $true; json = '{"a":2,"b":1}'; value = [ordered]@{ b = 1; a = 2 } }
            @{ why = 'keys sorted by ordinal'; sorted = $true; json = '{"B":1,"_":2,"a":3}'; value = [ordered]@{ a = 3; _ = 2; B = 1 } }
            @{ why = 'nested maps sorted'; sorted = $true; json = '{"a":{"x":[{"m":1,"n":2}],"y":null}}'; value = @{ a = [ordered]@{ y = $null; x = @([pscustomobject][ordered]@{ n = 2; m = 1 }) } } }
            @{ why = 'an empty map'; sorted = $true; json = '{}'; value = @{} }
            @{ why = 'an empty record'; sorted = $true; json = '{}'; value = [pscustomobject]@{} }
            @{ why = 'an escaped key'; sorted = $true; json = '{"a\"\u00e9":1}'; value = @{ "a`"é" = 1 } }
        ) {
            InModuleScope Managed -Parameters @{ value = $value; sorted = $sorted } { ConvertTo-CanonicalJSON -Value $value -Sorted:$sorted } |
                Should -BeExactly $json
        }

        It 'Should keep keys that differ only in case apart in an ordinal map' {
            $map = [System.Collections.Generic.Dictionary[string, object]]::new([StringComparer]::Ordinal)
            $map['a'] = 1
            $map['A'] = 2
            InModuleScope Managed -Parameters @{ map = $map } { ConvertTo-CanonicalJSON $map -Sorted } | Should -BeExactly '{"A":2,"a":1}'
        }

        It 'Should write only a record''s own data fields' {
            $record = [pscustomobject]@{ a = 1 }
            $record | Add-Member -MemberType ScriptProperty -Name twice -Value { $this.a * 2 }
            $record | Add-Member -MemberType AliasProperty -Name first -Value a
            InModuleScope Managed -Parameters @{ record = $record } { ConvertTo-CanonicalJSON $record } | Should -BeExactly '{"a":1}'
        }
    }

    Context 'When the value is one Setup does not write' {
        It 'Should refuse <why>' -ForEach @(
            @{ why = 'a double'; value = 1.5; type = 'System.Double' }
            @{ why = 'a whole double'; value = [double]2; type = 'System.Double' }
            @{ why = 'a single'; value = [single]1; type = 'System.Single' }
            @{ why = 'a decimal'; value = [decimal]1; type = 'System.Decimal' }
            @{ why = 'a date'; value = [datetime]::new(2024, 1, 2); type = 'System.DateTime' }
            @{ why = 'a date with offset'; value = [datetimeoffset]::new(2024, 1, 2, 0, 0, 0, [timespan]::Zero); type = 'System.DateTimeOffset' }
            @{ why = 'an arbitrary-size integer'; value = [System.Numerics.BigInteger]::One; type = 'System.Numerics.BigInteger' }
            @{ why = 'a character'; value = [char]'a'; type = 'System.Char' }
            @{ why = 'an enumeration'; value = [System.DayOfWeek]::Monday; type = 'System.DayOfWeek' }
            @{ why = 'a GUID'; value = [guid]::Empty; type = 'System.Guid' }
            @{ why = 'a double inside a list'; value = @(1, 0.5); type = 'System.Double' }
            @{ why = 'a date inside a map'; value = @{ at = [datetime]::new(2024, 1, 2) }; type = 'System.DateTime' }
            @{ why = 'a key that is not text'; value = @{ 1 = 'a' }; type = 'a key that is not text' }
            @{ why = 'a character key'; value = @{ [char]'a' = 1 }; type = 'a key that is not text' }
        ) {
            { InModuleScope Managed -Parameters @{ value = $value } { ConvertTo-CanonicalJSON $value -Sorted } } |
                Should -Throw -ExpectedMessage "Setup refuses a value it does not write: $type."
        }
    }
}

Describe 'Get-RepairValueKey' {
    It 'Should be the SHA-256 of the sorted canonical JSON in lower-case hexadecimal' {
        # SHA-256 of {"a":1}, computed outside PowerShell.
        InModuleScope Managed { Get-RepairValueKey ([ordered]@{ a = [long]1 }) } |
            Should -BeExactly '015abd7f5cc57a2dd94b7590f04ad8084273905ee33ec5cebeae62276a97f862'
    }

    It 'Should give <why> the same key' -ForEach @(
        @{ why = 'maps in another order'; left = [ordered]@{ a = 1; b = 'x' }; right = [ordered]@{ b = 'x'; a = 1 } }
        @{ why = 'a map and a record'; left = @{ a = 1 }; right = [pscustomobject]@{ a = 1 } }
        @{ why = 'integers of another width'; left = @([byte]1, [int]2); right = @([long]1, [uint64]2) }
    ) {
        InModuleScope Managed -Parameters @{ left = $left; right = $right } {
            Get-RepairValueKey $left | Should -BeExactly (Get-RepairValueKey $right)
        }
    }

    It 'Should give <why> different keys' -ForEach @(
        @{ why = 'a value and a list of it'; left = 1; right = @(1) }
        @{ why = 'a number and its text'; left = 1; right = '1' }
        @{ why = 'empty and empty text'; left = $null; right = '' }
        @{ why = 'lists in another order'; left = @(1, 2); right = @(2, 1) }
        @{ why = 'keys that differ in case'; left = @{ a = 1 }; right = @{ A = 1 } }
    ) {
        InModuleScope Managed -Parameters @{ left = $left; right = $right } {
            Get-RepairValueKey -Value $left | Should -Not -Be (Get-RepairValueKey -Value $right)
        }
    }
}

Describe 'Get-TextSHA256' {
    It 'Should hash the UTF-8 bytes of <text> without a byte-order mark' -ForEach @(
        @{ text = ''; hash = 'e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855' }
        @{ text = 'abc'; hash = 'ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad' }
        @{ text = [string][char]0xE9; hash = '4a99557e4033c3539de2eb65472017cad5f9557f7a0625a09f1c3f6e2ba69c4c' }
    ) {
        InModuleScope Managed -Parameters @{ text = $text } { Get-TextSHA256 $text } | Should -BeExactly $hash
    }
}
