# Setup's SDDL reader and folder ACL values. The functions are private to the managed module, so each
# test runs inside it.
BeforeAll {
    $script:root = Split-Path -Parent (Split-Path -Parent $PSScriptRoot)
    Import-Module (Join-Path $script:root 'assets/Managed.psm1') -Force
}

Describe 'ConvertFrom-SDDL' {
    Context 'When a descriptor has every section' {
        BeforeAll {
            $script:parsed = InModuleScope Managed {
                ConvertFrom-SDDL 'O:BAG:SYD:PAI(A;OICI;FA;;;SY)(D;CI;0x1200a9;;;S-1-5-80-1-2)S:AI(AU;SA;FA;;;WD)'
            }
        }

        It 'Should read the owner, the group and the access list''s flags' {
            $parsed.owner | Should -BeExactly 'S-1-5-32-544'
            $parsed.group | Should -BeExactly 'S-1-5-18'
            $parsed.dacl_present | Should -BeTrue
            $parsed.dacl_null | Should -BeFalse
            $parsed.dacl_protected | Should -BeTrue
        }

        It 'Should read each entry with its place in the text' {
            $parsed.aces.Count | Should -Be 2
            $first, $second = $parsed.aces
            @($first.type, $first.flags, $first.mask, $first.sid, $first.start, $first.length) |
                Should -Be @(0, 3, 0x1F01FF, 'S-1-5-18', 13, 16)
            @($second.type, $second.flags, $second.mask, $second.sid, $second.start, $second.length) |
                Should -Be @(1, 2, 0x1200A9, 'S-1-5-80-1-2', 29, 30)
            $parsed.dacl_end | Should -Be 59
        }

        It 'Should keep the audit list as its text' {
            $parsed.sacl | Should -BeExactly 'AI(AU;SA;FA;;;WD)'
        }
    }

    Context 'When a descriptor parses' {
        It 'Should read <sddl> as <why>' -ForEach @(
            @{ why = 'no access list'; sddl = 'O:SY'; owner = 'S-1-5-18'; present = $false; isnull = $false; protected = $false; count = 0; end = -1 }
            @{ why = 'a NULL access list'; sddl = 'O:BAD:NO_ACCESS_CONTROL'; owner = 'S-1-5-32-544'; present = $true; isnull = $true; protected = $false; count = 0; end = 23 }
            @{ why = 'list flags in any order'; sddl = 'D:AINO_ACCESS_CONTROLPAR'; owner = $null; present = $true; isnull = $true; protected = $true; count = 0; end = 24 }
            @{ why = 'an empty access list before the owner'; sddl = 'D:PO:BA'; owner = 'S-1-5-32-544'; present = $true; isnull = $false; protected = $true; count = 0; end = 3 }
            @{ why = 'sections in another order'; sddl = 'D:(A;;FA;;;SY)O:S-1-5-21-7-8-9-500'; owner = 'S-1-5-21-7-8-9-500'; present = $true; isnull = $false; protected = $false; count = 1; end = 14 }
            @{ why = 'a full SID owner right before a section'; sddl = 'O:S-1-5-32-544D:'; owner = 'S-1-5-32-544'; present = $true; isnull = $false; protected = $false; count = 0; end = 16 }
            @{ why = 'a domain-relative owner'; sddl = 'O:DAD:P'; owner = '?DA'; present = $true; isnull = $false; protected = $true; count = 0; end = 7 }
        ) {
            $parsed = InModuleScope Managed -Parameters @{ sddl = $sddl } { ConvertFrom-SDDL $sddl }
            $parsed.owner | Should -BeExactly $owner
            $parsed.dacl_present | Should -Be $present
            $parsed.dacl_null | Should -Be $isnull
            $parsed.dacl_protected | Should -Be $protected
            $parsed.aces.Count | Should -Be $count
            $parsed.dacl_end | Should -Be $end
        }

        It 'Should hold an audit list with nested parentheses as text and still read what follows' {
            $parsed = InModuleScope Managed { ConvertFrom-SDDL 'S:(XU;SA;FA;;;WD;(@User.x == 1))D:P(A;;FA;;;SY)' }
            $parsed.sacl | Should -BeExactly '(XU;SA;FA;;;WD;(@User.x == 1))'
            $parsed.dacl_protected | Should -BeTrue
            $parsed.aces[0].sid | Should -BeExactly 'S-1-5-18'
        }

        It 'Should give entry <entry> the type <type>, flags <flags> and mask <mask>' -ForEach @(
            @{ entry = '(A;;;;;SY)'; type = 0; flags = 0; mask = 0 }
            @{ entry = '(D;OICINPIOIDSAFA;GA;;;SY)'; type = 1; flags = 0xDF; mask = 0x10000000 }
            @{ entry = '(AU;;GR;;;SY)'; type = 2; flags = 0; mask = 2147483648 }
            @{ entry = '(SP;;0xFFFFFFFF;;;SY)'; type = 19; flags = 0; mask = 4294967295 }
            @{ entry = '(XD;;0X1f;;;SY)'; type = 10; flags = 0; mask = 31 }
            @{ entry = '(ML;;KAKR;;;SY)'; type = 17; flags = 0; mask = 0xF003F }
            @{ entry = '(A;;GRGWGXGA;;;SY)'; type = 0; flags = 0; mask = 4026531840 }
        ) {
            $ace = InModuleScope Managed -Parameters @{ entry = $entry } { (ConvertFrom-SDDL ('D:' + $entry)).aces[0] }
            $ace.type | Should -Be $type
            $ace.flags | Should -Be $flags
            $ace.mask | Should -BeOfType [long]
            $ace.mask | Should -Be $mask
        }

        It 'Should give the SID token <token> as <sid>' -ForEach @(
            @{ token = 'SY'; sid = 'S-1-5-18' }
            @{ token = 'AC'; sid = 'S-1-15-2-1' }
            @{ token = 'OW'; sid = 'S-1-3-4' }
            @{ token = 'DU'; sid = '?DU' }
            @{ token = 'S-1-5-80-3292423222-846255658-3983672760-3973313007-4088689617'; sid = 'S-1-5-80-3292423222-846255658-3983672760-3973313007-4088689617' }
        ) {
            $ace = InModuleScope Managed -Parameters @{ token = $token } { (ConvertFrom-SDDL "D:(A;;FA;;;$token)").aces[0] }
            $ace.sid | Should -BeExactly $sid
        }
    }

    Context 'When a descriptor breaks a rule' {
        It 'Should refuse <why>: <sddl>' -ForEach @(
            @{ why = 'empty text'; sddl = '' }
            @{ why = 'no text'; sddl = $null }
            @{ why = 'a lower-case list flag'; sddl = 'O:BAD:p(A;;FA;;;SY)' }
            @{ why = 'a lower-case entry flag'; sddl = 'D:(A;ci;FA;;;SY)' }
            @{ why = 'a lower-case entry type'; sddl = 'D:(a;;FA;;;SY)' }
            @{ why = 'a lower-case right'; sddl = 'D:(A;;fa;;;SY)' }
            @{ why = 'a lower-case section letter'; sddl = 'o:BA' }
            @{ why = 'a lower-case abbreviation'; sddl = 'O:ba' }
            @{ why = 'an odd-length rights text'; sddl = 'D:(A;;FAK;;;SY)' }
            @{ why = 'a right not in the list'; sddl = 'D:(A;;ZZ;;;SY)' }
            @{ why = 'a hexadecimal mask without digits'; sddl = 'D:(A;;0x;;;SY)' }
            @{ why = 'a hexadecimal mask of nine digits'; sddl = 'D:(A;;0x1F01FF000;;;SY)' }
            @{ why = 'a mask that is not hexadecimal'; sddl = 'D:(A;;0x1G;;;SY)' }
            @{ why = 'a hexadecimal mask with a line end'; sddl = "D:(A;;0x1F`n;;;SY)" }
            @{ why = 'an entry flag not in the list'; sddl = 'D:(A;XX;FA;;;SY)' }
            @{ why = 'an odd-length entry flag'; sddl = 'D:(A;O;FA;;;SY)' }
            @{ why = 'an entry type not in the list'; sddl = 'D:(Q;;FA;;;SY)' }
            @{ why = 'an entry type of three letters'; sddl = 'D:(AAA;;FA;;;SY)' }
            @{ why = 'an entry with five fields'; sddl = 'D:(A;;FA;;SY)' }
            @{ why = 'an entry with seven fields'; sddl = 'D:(RA;;FA;;;SY;("x",TI,0,1))' }
            @{ why = 'an entry with seven plain fields'; sddl = 'D:(A;;FA;;;SY;x)' }
            @{ why = 'a conditional entry'; sddl = 'D:(XA;;FA;;;WD;(Member_of {SID(BA)}))' }
            @{ why = 'a missing ")"'; sddl = 'D:(A;;FA;;;SY' }
            @{ why = 'a second D section'; sddl = 'D:(A;;FA;;;SY)D:(A;;FA;;;BA)' }
            @{ why = 'a second O section'; sddl = 'O:BAO:SY' }
            @{ why = 'text after the last entry'; sddl = 'D:(A;;FA;;;SY)x' }
            @{ why = 'a space after the last entry'; sddl = 'D:(A;;FA;;;SY) ' }
            @{ why = 'a list flag not in the list'; sddl = 'D:PX(A;;FA;;;SY)' }
            @{ why = 'a cut NO_ACCESS_CONTROL'; sddl = 'D:NO_ACCESS' }
            @{ why = 'a NULL list with an entry'; sddl = 'D:NO_ACCESS_CONTROL(A;;FA;;;SY)' }
            @{ why = 'an audit list with an unclosed "("'; sddl = 'S:(AU;SA;FA;;;WD' }
            @{ why = 'an audit list with a ")" before its "("'; sddl = 'S:)(AU;SA;FA;;;WD' }
            @{ why = 'a section letter that is not one'; sddl = 'X:BA' }
            @{ why = 'text before the first section'; sddl = ' O:BA' }
            @{ why = 'an owner of one character'; sddl = 'O:B' }
            @{ why = 'an owner with nothing'; sddl = 'O:' }
            @{ why = 'text after the owner'; sddl = 'O:BAx' }
            @{ why = 'an owner SID with one group'; sddl = 'O:S-1-5' }
            @{ why = 'an owner SID of another revision'; sddl = 'O:S-2-5-18' }
            @{ why = 'an owner SID with a trailing dash'; sddl = 'O:S-1-5-18-' }
            @{ why = 'an entry SID with one group'; sddl = 'D:(A;;FA;;;S-1-5)' }
            @{ why = 'an entry SID of three letters'; sddl = 'D:(A;;FA;;;SYS)' }
            @{ why = 'an entry SID with a line end'; sddl = "D:(A;;FA;;;SY`n)" }
            @{ why = 'an entry SID in lower case'; sddl = 'D:(A;;FA;;;s-1-5-18)' }
        ) {
            { InModuleScope Managed -Parameters @{ sddl = $sddl } { ConvertFrom-SDDL $sddl } } |
                Should -Throw -ExpectedMessage 'Setup cannot read this security descriptor.'
        }
    }

    Context 'When random and mutated descriptors are read' {
        It 'Should only ever refuse with its own sentence, and finish' {
            $path = Join-Path $script:root 'assets/Managed.psm1'
            $shell = [powershell]::Create()
            [void]$shell.AddScript({
                param($ModulePath)
                $module = Import-Module $ModulePath -Force -PassThru
                & $module {
                    $random = [System.Random]::new(61907)
                    $alphabet = 'OGDS:()-;_0123456789ABCDEFGIKLNOPRSTUWXYZabfx '
                    $seeds = @(
                        'O:BAD:P(A;CI;KA;;;SY)(A;CI;KA;;;BA)(A;CI;KR;;;BU)(A;CI;KR;;;S-1-5-80-1-2-3-4-5)'
                        'O:BAG:SYD:PAI(A;OICI;FA;;;SY)(A;OICI;0x1200a9;;;S-1-5-80-9-8-7-6-5)S:AI(AU;SA;FA;;;WD)'
                        'D:NO_ACCESS_CONTROLS:(XU;SA;FA;;;WD;(@User.x == 1))O:DA'
                    )
                    $bad = [System.Collections.Generic.List[string]]::new()
                    for ($i = 0; $i -lt 3000; $i++) {
                        if ($i % 4 -eq 0) {
                            $chars = for ($n = $random.Next(0, 40); $n -gt 0; $n--) { $alphabet[$random.Next($alphabet.Length)] }
                            $text = -join @($chars)
                        } else {
                            $text = $seeds[$random.Next($seeds.Count)]
                            for ($m = $random.Next(1, 4); $m -gt 0; $m--) {
                                $at = $random.Next(0, $text.Length + 1)
                                $c = [string]$alphabet[$random.Next($alphabet.Length)]
                                switch ($random.Next(4)) {
                                    0 { $text = $text.Insert($at, $c) }
                                    1 { if ($at -lt $text.Length) { $text = $text.Remove($at, 1) } }
                                    2 { if ($at -lt $text.Length) { $text = $text.Remove($at, 1).Insert($at, $c) } }
                                    3 { $text = $text.Substring(0, $at) }
                                }
                            }
                        }
                        try {
                            [void](Get-RepairValueKey (ConvertTo-FolderACLValue $text))
                        } catch {
                            if ($_.Exception.Message -cne 'Setup cannot read this security descriptor.') {
                                $bad.Add($text + ' -> ' + $_.Exception.Message)
                            }
                        }
                    }
                    , $bad.ToArray()
                }
            }).AddArgument($path)
            try {
                $async = $shell.BeginInvoke()
                $finished = $async.AsyncWaitHandle.WaitOne(120000)
                if (-not $finished) { $shell.Stop() }
                $finished | Should -BeTrue -Because 'the reader must not hang on any text'
                $failures = @($shell.EndInvoke($async) | ForEach-Object { $_ })
                $shell.Streams.Error | Should -BeNullOrEmpty
                $failures | Should -BeNullOrEmpty
            } finally {
                $shell.Dispose()
            }
        }
    }
}

Describe 'ConvertFrom-SDDLRights' {
    It 'Should read <rights> as <mask>' -ForEach @(
        @{ rights = ''; mask = 0 }
        @{ rights = 'GR'; mask = 2147483648 }
        @{ rights = 'FA'; mask = 0x1F01FF }
        @{ rights = 'FRFWFX'; mask = 0x1201BF }
        @{ rights = '0x80000000'; mask = 2147483648 }
        @{ rights = '0X1200A9'; mask = 0x1200A9 }
        @{ rights = '0x1200a9'; mask = 0x1200A9 }
    ) {
        $read = InModuleScope Managed -Parameters @{ rights = $rights } { ConvertFrom-SDDLRights $rights }
        $read | Should -BeOfType [long]
        $read | Should -Be $mask
    }
}

Describe 'ConvertTo-FolderACLValue' {
    Context 'When two descriptors hold the same value' {
        It 'Should give the same value and key for <why>' -ForEach @(
            @{ why = 'AI ignored, KA as its mask and SY as its SID'; left = 'O:BAD:PAI(A;CI;KA;;;SY)'; right = 'O:BAD:P(A;CI;0xF003F;;;S-1-5-18)' }
            @{ why = 'the entries in another order'; left = 'O:BAD:P(A;;FA;;;SY)(A;OICI;FA;;;BA)(A;;FR;;;BU)'; right = 'O:BAD:P(A;;FR;;;BU)(A;;FA;;;SY)(A;OICI;FA;;;BA)' }
            @{ why = 'another group'; left = 'O:BAG:SYD:P(A;;FA;;;SY)'; right = 'O:BAG:BUD:P(A;;FA;;;SY)' }
            @{ why = 'a group against none'; left = 'O:BAG:SYD:P(A;;FA;;;SY)'; right = 'O:BAD:P(A;;FA;;;SY)' }
            @{ why = 'the owner as its SID and the sections in another order'; left = 'O:BAD:P(A;;FA;;;SY)'; right = 'D:P(A;;FA;;;SY)O:S-1-5-32-544' }
            @{ why = 'an audit list against none'; left = 'O:BAD:P(A;;FA;;;SY)S:AI(AU;SA;FA;;;WD)'; right = 'O:BAD:P(A;;FA;;;SY)' }
            @{ why = 'AR ignored and the flags in another order'; left = 'O:BAD:ARP(A;OICI;FA;;;SY)'; right = 'O:BAD:P(A;CIOI;FA;;;SY)' }
            @{ why = 'an abbreviated right against its mask'; left = 'O:BAD:P(A;;FR;;;SY)'; right = 'O:BAD:P(A;;0x120089;;;SY)' }
        ) {
            InModuleScope Managed -Parameters @{ left = $left; right = $right } {
                $a = ConvertTo-FolderACLValue $left
                $b = ConvertTo-FolderACLValue $right
                ConvertTo-CanonicalJSON $a | Should -BeExactly (ConvertTo-CanonicalJSON $b)
                Get-RepairValueKey $a | Should -BeExactly (Get-RepairValueKey $b)
            }
        }
    }

    Context 'When two descriptors hold different values' {
        It 'Should give different keys for <why>' -ForEach @(
            @{ why = 'another owner'; left = 'O:BAD:P(A;;FA;;;SY)'; right = 'O:SYD:P(A;;FA;;;SY)' }
            @{ why = 'no owner'; left = 'O:BAD:P(A;;FA;;;SY)'; right = 'D:P(A;;FA;;;SY)' }
            @{ why = 'no P'; left = 'O:BAD:P(A;;FA;;;SY)'; right = 'O:BAD:(A;;FA;;;SY)' }
            @{ why = 'no P but AI'; left = 'O:BAD:PAI(A;;FA;;;SY)'; right = 'O:BAD:AI(A;;FA;;;SY)' }
            @{ why = 'a domain-relative owner against a real SID'; left = 'O:DAD:P(A;;FA;;;SY)'; right = 'O:S-1-5-21-1-2-3-512D:P(A;;FA;;;SY)' }
            @{ why = 'a domain-relative entry SID against a real SID'; left = 'O:BAD:P(A;;FA;;;DA)'; right = 'O:BAD:P(A;;FA;;;S-1-5-21-1-2-3-512)' }
            @{ why = 'a NULL list against an empty one'; left = 'O:BAD:NO_ACCESS_CONTROL'; right = 'O:BAD:' }
            @{ why = 'no list against an empty one'; left = 'O:BA'; right = 'O:BAD:' }
            @{ why = 'another entry flag'; left = 'O:BAD:P(A;CI;FA;;;SY)'; right = 'O:BAD:P(A;OICI;FA;;;SY)' }
            @{ why = 'another mask'; left = 'O:BAD:P(A;;0x1200a9;;;SY)'; right = 'O:BAD:P(A;;0x1300a9;;;SY)' }
            @{ why = 'another entry type'; left = 'O:BAD:P(A;;FA;;;SY)'; right = 'O:BAD:P(D;;FA;;;SY)' }
            @{ why = 'one entry more'; left = 'O:BAD:P(A;;FA;;;SY)'; right = 'O:BAD:P(A;;FA;;;SY)(A;;FA;;;SY)' }
        ) {
            InModuleScope Managed -Parameters @{ left = $left; right = $right } {
                Get-RepairValueKey (ConvertTo-FolderACLValue $left) | Should -Not -Be (Get-RepairValueKey (ConvertTo-FolderACLValue $right))
            }
        }
    }

    Context 'When the value is written out' {
        It 'Should hold exists, owner, protection and the entries in ordinal order of their text' {
            # Ordinal order of the decimal text puts FA (2032127) before KA (983103) and XD (10) before XA (9).
            $json = InModuleScope Managed {
                ConvertTo-CanonicalJSON (ConvertTo-FolderACLValue 'O:BAG:SYD:PAI(XA;;FA;;;SY)(A;CI;KA;;;BU)(XD;;FA;;;SY)(A;CI;FA;;;BU)')
            }
            $json | Should -BeExactly ('{"exists":true,"owner":"S-1-5-32-544","protected":true,"aces":[' +
                '[0,2,2032127,"S-1-5-32-545"],[0,2,983103,"S-1-5-32-545"],[10,0,2032127,"S-1-5-18"],[9,0,2032127,"S-1-5-18"]]}')
        }

        It 'Should give <why> the value that only says it does not exist' -ForEach @(
            @{ why = 'empty text'; sddl = '' }
            @{ why = 'no text'; sddl = $null }
        ) {
            $json = InModuleScope Managed -Parameters @{ sddl = $sddl } { ConvertTo-CanonicalJSON (ConvertTo-FolderACLValue $sddl) }
            $json | Should -BeExactly '{"exists":false}'
        }

        It 'Should refuse a descriptor it cannot read rather than give a value' {
            { InModuleScope Managed { ConvertTo-FolderACLValue 'O:BAD:p' } } |
                Should -Throw -ExpectedMessage 'Setup cannot read this security descriptor.'
        }
    }
}

Describe 'New-FolderACLValue' {
    It 'Should give entries Setup builds the key of the same descriptor as Windows prints it' {
        InModuleScope Managed {
            $built = New-FolderACLValue -Owner 'S-1-5-32-544' -Protected $true -Entries @(
                , @(0, 2, 0x20019, 'S-1-5-32-545')
                , @(0, 2, 0xF003F, 'S-1-5-18')
            )
            $printed = ConvertTo-FolderACLValue 'O:BAG:SYD:PAI(A;CI;KA;;;SY)(A;CI;KR;;;BU)'
            Get-RepairValueKey $built | Should -BeExactly (Get-RepairValueKey $printed)
        }
    }
}
