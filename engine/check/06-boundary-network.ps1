function Get-CheckHostAddresses {
    # Every IP address the system's name resolution gives for a host name; fails when it does not resolve.
    param([Parameter(Mandatory = $true)][string]$Name)
    [System.Net.Dns]::GetHostAddresses($Name)
}

function Send-CheckHeadRequest {
    # One HTTPS HEAD request made the way the sync agent connects: TLS 1.2 for the whole process, no
    # proxy (not even the system's), no redirect followed, 10 s to answer and 10 s per read or write,
    # no keep-alive, nothing sent of the check's own. Any HTTP answer, error statuses included, comes
    # back with its status and its Date header as text; a transport failure without an HTTP answer comes
    # back as the name of its status. Any other failure fails. The answer is always closed.
    param([Parameter(Mandatory = $true)][uri]$Uri)
    [System.Net.ServicePointManager]::SecurityProtocol = [System.Net.SecurityProtocolType]::Tls12
    $request = [System.Net.WebRequest]::Create($Uri)
    $request.Method = 'HEAD'
    $request.Proxy = $null
    $request.AllowAutoRedirect = $false
    $request.Timeout = 10000
    $request.ReadWriteTimeout = 10000
    $request.KeepAlive = $false
    $response = $null
    try {
        try {
            $response = $request.GetResponse()
        } catch {
            $web = $_.Exception
            while ($null -ne $web -and $web -isnot [System.Net.WebException]) { $web = $web.InnerException }
            if ($null -eq $web) { throw }
            if ($null -eq $web.Response) {
                return [pscustomobject]@{ answered = $false; failure = $web.Status.ToString(); status = 0; date = '' }
            }
            $response = $web.Response
        }
        return [pscustomobject]@{
            answered = $true
            failure = ''
            status = [int]$response.StatusCode
            date = [string]$response.Headers['Date']
        }
    } finally {
        if ($null -ne $response) { $response.Close() }
    }
}
