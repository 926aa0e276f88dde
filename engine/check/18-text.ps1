# Small pure helpers every part of the engine uses: a field of a record, server text made safe
# for the report, a failure named without its message, and counted words.

function Get-CheckValue {
    param($Object, [string]$Name)
    if ($null -eq $Object -or '' -eq $Object) { return $null }
    $value = $null
    if ($Object -is [System.Collections.IDictionary]) {
        if (-not $Object.Contains($Name)) { return $null }
        $value = $Object[$Name]
    } else {
        $property = $Object.PSObject.Properties[$Name]
        if ($null -eq $property) { return $null }
        $value = $property.Value
    }
    if ($null -eq $value) { return $null }
    # A list is the field's value as a whole: a SID in byte form stays one value.
    return , $value
}

function Get-CheckText {
    param($Value, [int]$Max = 64)
    if ($null -eq $Value) { return '' }
    $text = [string]$Value
    if ($text.Length -eq 0) { return '' }
    # Per UTF-16 code unit, so a character beyond the Basic Multilingual Plane gives two.
    $text = ($text -creplace '[^\x20-\x7E]', '?').Trim(' ')
    if ($text.Length -gt $Max) { $text = $text.Substring(0, $Max) }
    return $text
}

function Get-CheckExceptionChain {
    param($Failure)
    $exception = $Failure
    if ($Failure -is [System.Management.Automation.ErrorRecord]) { $exception = $Failure.Exception }
    $chain = [System.Collections.Generic.List[System.Exception]]::new()
    while ($exception -is [System.Exception]) {
        $chain.Add($exception)
        $exception = $exception.InnerException
    }
    return , $chain
}

function Get-CheckErrorCode {
    param($Failure)
    # Named by SQL Server's number or the innermost type, never by the message, which can quote data.
    $chain = Get-CheckExceptionChain $Failure
    if ($chain.Count -eq 0) { return 'error=unknown' }
    foreach ($exception in $chain) {
        if ($exception.GetType().Name -ceq 'SqlException') {
            $number = Get-CheckValue $exception 'Number'
            if ($null -ne $number) {
                return 'sql_error=' + ([long]$number).ToString([Globalization.CultureInfo]::InvariantCulture)
            }
        }
    }
    return 'error=' + $chain[$chain.Count - 1].GetType().Name
}

function Get-CheckCimCode {
    param($Failure)
    foreach ($exception in (Get-CheckExceptionChain $Failure)) {
        if ($exception.GetType().Name -cne 'CimException') { continue }
        $code = Get-CheckValue $exception 'NativeErrorCode'
        if ($null -ne $code) { return [string]$code }
    }
    return ''
}

function Get-CheckCodeWords {
    param([string]$Code)
    switch -Exact -CaseSensitive ($Code) {
        'not_sysadmin' { return 'this account is not a SQL Server administrator' }
        'busy' { return 'SQL Server answered slowly, so the check stopped its SQL reads; run it again after hours' }
        'backup_window' { return "the database's backup usually runs now, so the check stopped its SQL reads; run it again later" }
        'time' { return 'the check ran out of time' }
        'not_signed_in' { return 'no sign-in to SQL Server' }
        'no_database' { return "AbelDent's database was not found" }
        'not_all_signed_in' { return 'this account could not sign in to every SQL Server instance with TCP/IP on' }
        'other_instances' { return 'the check looks for it under other names on one SQL Server instance only' }
        'incomplete' { return 'the answer was longer than the check reads, so it is incomplete' }
        'several_instances' { return 'more than one SQL Server instance holds a database named Abel' }
        'no_api_origin' { return "this check was built without Kavori's API address, so only the release host was tested" }
        'feature_unknown' { return "Windows' feature list does not say whether it is installed" }
    }
    return $Code
}

function Format-CheckCount {
    param([long]$Count, [string]$Noun)
    if ($Count -eq 1) { return '1 ' + $Noun }
    return $Count.ToString([Globalization.CultureInfo]::InvariantCulture) + ' ' + $Noun + 's'
}

function Get-CheckWhole {
    # A whole number a read handed over, as a 64-bit integer, or empty for anything else: NaN, an
    # infinity, a fraction, a number past the 64-bit range, text that is not a whole number. The
    # steps after the reads judge and print numbers "as returned"; they must not stop on one.
    param($Value)
    if ($null -eq $Value) { return $null }
    if ($Value -is [string]) {
        $parsed = [long]0
        if ([long]::TryParse($Value.Trim(), [Globalization.NumberStyles]::AllowLeadingSign, [Globalization.CultureInfo]::InvariantCulture, [ref]$parsed)) { return $parsed }
        return $null
    }
    if ($Value -is [int] -or $Value -is [long] -or $Value -is [int16] -or $Value -is [byte] -or $Value -is [uint16] -or $Value -is [uint32] -or $Value -is [sbyte]) { return [long]$Value }
    if ($Value -is [uint64]) {
        if ($Value -gt [uint64][long]::MaxValue) { return $null }
        return [long]$Value
    }
    if ($Value -is [decimal]) {
        if ($Value -ne [decimal]::Truncate($Value) -or $Value -gt [decimal][long]::MaxValue -or $Value -lt [decimal][long]::MinValue) { return $null }
        return [long]$Value
    }
    if ($Value -is [double] -or $Value -is [single]) {
        $number = [double]$Value
        # 2^63 is the first double past the 64-bit range; every double below it in size converts.
        if ([double]::IsNaN($number) -or [double]::IsInfinity($number) -or $number -ne [Math]::Floor($number)) { return $null }
        if ($number -ge 9223372036854775808.0 -or $number -lt -9223372036854775808.0) { return $null }
        return [long]$number
    }
    return $null
}
