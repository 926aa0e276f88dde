# Two rules on version texts: the TLS 1.2 floor of SQL Server 2012 and 2014, and AbelDent's
# database version as the sync agent reads it.

function Get-CheckTlsFloor {
    param([AllowNull()][string]$Version)
    # 2016 and later always have TLS 1.2, and Setup refuses a version before 2012.
    if ($Version -cnotmatch '^(1[12])\.([0-9]{1,4})\.([0-9]{1,6})(?:\z|\.)') { return '' }
    $major = $Matches[1]
    $minor = [int]::Parse($Matches[2], [Globalization.CultureInfo]::InvariantCulture)
    $build = [int]::Parse($Matches[3], [Globalization.CultureInfo]::InvariantCulture)
    if ($minor -ne 0) { return '' }
    if ($major -ceq '11' -and $build -lt 6020) { return 'SQL Server 2012 Service Pack 3 (11.0.6020) or later' }
    if ($major -ceq '12' -and $build -lt 4439) { return 'SQL Server 2014 Service Pack 1 CU5 (12.0.4439) or later' }
    return ''
}

function Get-CheckDottedVersion {
    param($Value)
    # The column is the clinic's to write, so anything but two to four groups of digits is unknown.
    if ($null -eq $Value -or $Value -is [System.DBNull]) { return 'unknown' }
    $text = ([string]$Value).Trim()
    if ($text.Length -eq 0 -or $text.Length -gt 100) { return 'unknown' }
    if ($text -cnotmatch '^[0-9]+(?:\.[0-9]+){1,3}\z') { return 'unknown' }
    return $text
}
