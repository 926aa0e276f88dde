# The Windows implementations of the boundary functions, with the Windows commands and client
# objects they call faked: the time-outs they pass, and the platform answers they turn into values.
BeforeAll {
    $projectRoot = Split-Path -Parent (Split-Path -Parent $PSScriptRoot)
    Import-Module (Join-Path $PSScriptRoot 'Stubs/WindowsStubs.psm1') -Force
    Import-Module (Join-Path $projectRoot 'assets/Managed.psm1') -Force -DisableNameChecking
    Import-Module (Join-Path $projectRoot 'assets/Check.psm1') -Force

    function New-TestErrorRecord {
        param([string]$Id, [System.Exception]$Exception = [System.Exception]::new('Windows says no'))
        return [System.Management.Automation.ErrorRecord]::new($Exception, $Id, 'ObjectNotFound', $null)
    }

    function New-TestSqlConnection {
        # A connection whose one command answers with the given rows (maps of column to value).
        param([object[]]$Rows)
        $reader = [pscustomobject]@{ Rows = $Rows; At = -1; Disposed = $false; Names = @($Rows[0].Keys) }
        $reader | Add-Member ScriptProperty FieldCount { $this.Names.Count }
        $reader | Add-Member ScriptMethod Read { $this.At++; return $this.At -lt $this.Rows.Count }
        $reader | Add-Member ScriptMethod GetName { param($i) $this.Names[$i] }
        $reader | Add-Member ScriptMethod IsDBNull { param($i) $this.Rows[$this.At][$this.Names[$i]] -is [System.DBNull] }
        $reader | Add-Member ScriptMethod GetValue { param($i) $this.Rows[$this.At][$this.Names[$i]] }
        $reader | Add-Member ScriptMethod Dispose { $this.Disposed = $true }
        $command = [pscustomobject]@{ CommandText = ''; CommandTimeout = 30; Reader = $reader; Cancelled = $false; Disposed = $false }
        $command | Add-Member ScriptMethod ExecuteReader { $this.Reader }
        $command | Add-Member ScriptMethod Cancel { $this.Cancelled = $true }
        $command | Add-Member ScriptMethod Dispose { $this.Disposed = $true }
        $connection = [pscustomobject]@{ Command = $command }
        $connection | Add-Member ScriptMethod CreateCommand { $this.Command }
        return $connection
    }
}

Describe 'Get-CheckCimInstances' {
    It 'Should ask CIM with the 10-second operation time-out and the namespace, filter and properties given' {
        # Get-CimInstance runs on a runspace of its own (tests/engine/BoundaryWait.Tests.ps1), where no
        # mock reaches: the command, its module and its parameters are what is handed there.
        Mock -ModuleName Check Invoke-FreshCommandWithin { [pscustomobject]@{ DriveLetter = 'C:'; ProtectionStatus = 1 } }
        $found = & (Get-Module Check) {
            @(Get-CheckCimInstances -Namespace 'root\cimv2\Security\MicrosoftVolumeEncryption' -ClassName 'Win32_EncryptableVolume' `
                -Filter "DriveLetter = 'C:'" -Property @('DriveLetter', 'ProtectionStatus'))
        }
        $found.Count | Should -Be 1
        Should -Invoke -ModuleName Check Invoke-FreshCommandWithin -Exactly 1 -ParameterFilter {
            $Command -ceq 'Get-CimInstance' -and $Module -ceq 'CimCmdlets' -and $Milliseconds -le 15000 -and $Parameters.ErrorAction -ceq 'Stop' -and
            $Parameters.OperationTimeoutSec -eq 10 -and $Parameters.Namespace -ceq 'root\cimv2\Security\MicrosoftVolumeEncryption' -and
            $Parameters.Filter -ceq "DriveLetter = 'C:'" -and ($Parameters.Property -join ',') -ceq 'DriveLetter,ProtectionStatus'
        }
    }
}

Describe 'Get-CheckEvents' {
    It 'Should give no event when the log holds no matching event' {
        Mock -ModuleName Check Get-WinEvent { throw (New-TestErrorRecord 'NoMatchingEventsFound,Microsoft.PowerShell.Commands.GetWinEventCommand') }
        @(& (Get-Module Check) { Get-CheckEvents -LogName 'System' -Id @(35, 37) -MaxEvents 1 }).Count | Should -Be 0
    }

    It 'Should fail when the log itself cannot be read' {
        Mock -ModuleName Check Get-WinEvent { throw (New-TestErrorRecord 'NoMatchingLogsFound,Microsoft.PowerShell.Commands.GetWinEventCommand') }
        { & (Get-Module Check) { Get-CheckEvents -LogName 'Microsoft-Windows-Backup' -MaxEvents 200 } } | Should -Throw
    }

    It 'Should give each event''s id and UTC time only, asking for at most MaxEvents' {
        Mock -ModuleName Check Get-WinEvent {
            [pscustomobject]@{ Id = 4; TimeCreated = [datetime]::SpecifyKind([datetime]'2025-03-10 04:20:00', 'Utc'); Message = 'C:\ to E:\' }
        }
        $events = @(& (Get-Module Check) { Get-CheckEvents -LogName 'Microsoft-Windows-Backup' -Id @(1, 4) -MaxEvents 200 })
        @($events[0].PSObject.Properties.Name) | Should -Be @('id', 'time_utc')
        $events[0].time_utc.Kind | Should -Be 'Utc'
        Should -Invoke -ModuleName Check Get-WinEvent -Exactly 1 -ParameterFilter { $MaxEvents -eq 200 -and $FilterHashtable.LogName -ceq 'Microsoft-Windows-Backup' }
    }

    It 'Should give an event without a creation time an empty time instead of failing the read' {
        Mock -ModuleName Check Get-WinEvent {
            [pscustomobject]@{ Id = 1; TimeCreated = $null }
            [pscustomobject]@{ Id = 4; TimeCreated = [datetime]::SpecifyKind([datetime]'2025-03-10 04:20:00', 'Utc') }
        }
        $events = @(& (Get-Module Check) { Get-CheckEvents -LogName 'Microsoft-Windows-Backup' -Id @(1, 4) -MaxEvents 200 })
        $events.Count | Should -Be 2
        $events[0].time_utc | Should -BeNullOrEmpty
        $events[1].time_utc.Hour | Should -Be 4
    }

    It 'Should pass the provider, the ids and the earliest time on to the log''s filter' {
        Mock -ModuleName Check Get-WinEvent { }
        $since = [datetime]'2025-02-25 14:00:00'
        $null = & (Get-Module Check) { param($s) Get-CheckEvents -LogName 'System' -ProviderName 'Microsoft-Windows-Time-Service' -Id @(35, 37) -Since $s -MaxEvents 1 } $since
        Should -Invoke -ModuleName Check Get-WinEvent -Exactly 1 -ParameterFilter {
            $FilterHashtable.ProviderName -ceq 'Microsoft-Windows-Time-Service' -and (@($FilterHashtable.Id) -join ',') -ceq '35,37' -and
            $FilterHashtable.StartTime -eq $since -and $MaxEvents -eq 1
        }
    }
}

Describe 'Get-CheckService' {
    It 'Should give empty for a service name the manager does not know, and fail on any other failure' {
        Mock -ModuleName Check Get-Service { throw (New-TestErrorRecord 'NoServiceFoundForGivenName,Microsoft.PowerShell.Commands.GetServiceCommand') } -ParameterFilter { $Name -ceq 'CbDefense' }
        Mock -ModuleName Check Get-Service { throw (New-TestErrorRecord 'CouldNotGetServiceInfo,Microsoft.PowerShell.Commands.GetServiceCommand') } -ParameterFilter { $Name -ceq 'W32Time' }
        & (Get-Module Check) { Get-CheckService -Name 'CbDefense' } | Should -BeNullOrEmpty
        { & (Get-Module Check) { Get-CheckService -Name 'W32Time' } } | Should -Throw
    }

    It 'Should give the name and status of a service object as .NET Framework 4.5 has it, without a start type' {
        Mock -ModuleName Check Get-Service {
            $service = [pscustomobject]@{ Name = 'W32Time' }
            $service | Add-Member ScriptMethod get_Status { [System.ServiceProcess.ServiceControllerStatus]::Stopped }
            return $service
        }
        $service = & (Get-Module Check) { Get-CheckService -Name 'w32time' }
        $service.name | Should -BeExactly 'W32Time'
        $service.status | Should -BeExactly 'Stopped'
    }

    It 'Should fail when the status cannot be read, not read it as empty' {
        Mock -ModuleName Check Get-Service {
            $service = [pscustomobject]@{ Name = 'W32Time' }
            $service | Add-Member ScriptMethod get_Status { throw (New-Object System.ComponentModel.Win32Exception 5) }
            return $service
        }
        { & (Get-Module Check) { Get-CheckService -Name 'W32Time' } } | Should -Throw
    }
}

Describe 'Test-CheckService' {
    It 'Should give <expected> when Get-Service <case>' -ForEach @(
        @{ case = 'finds the service'; id = ''; expected = $true }
        @{ case = 'knows no such service'; id = 'NoServiceFoundForGivenName,Microsoft.PowerShell.Commands.GetServiceCommand'; expected = $false }
    ) {
        Mock -ModuleName Check Get-Service {
            if ($id) { throw (New-TestErrorRecord $id) }
            # Only the name: nothing else of the service is read.
            [pscustomobject]@{ Name = $Name }
        }
        & (Get-Module Check) { Test-CheckService -Name 'Sense' } | Should -Be $expected
    }

    It 'Should fail when the service control manager fails' {
        Mock -ModuleName Check Get-Service { throw (New-TestErrorRecord 'CouldNotGetServiceInfo,Microsoft.PowerShell.Commands.GetServiceCommand') }
        { & (Get-Module Check) { Test-CheckService -Name 'Sense' } } | Should -Throw
    }
}

Describe 'Get-CheckServiceStartType' {
    It 'Should give <expected> for a Start value <case>' -ForEach @(
        @{ case = 'of 2'; kind = 'DWord'; value = 2; expected = 'Automatic' }
        @{ case = 'of 3'; kind = 'DWord'; value = 3; expected = 'Manual' }
        @{ case = 'of 4'; kind = 'DWord'; value = 4; expected = 'Disabled' }
        @{ case = 'of 0'; kind = 'DWord'; value = 0; expected = 'Boot' }
    ) {
        Mock -ModuleName Check Get-CheckRegistryValue { [pscustomobject]@{ kind = $kind; value = $value } } -ParameterFilter {
            $Hive -ceq 'HKLM' -and $Path -ceq 'SYSTEM\CurrentControlSet\Services\W32Time' -and $Name -ceq 'Start'
        }
        & (Get-Module Check) { Get-CheckServiceStartType -Name 'W32Time' } | Should -BeExactly $expected
    }

    It 'Should fail alone for a Start value <case>' -ForEach @(
        @{ case = 'that is missing'; answer = $null }
        @{ case = 'of 5'; answer = [pscustomobject]@{ kind = 'DWord'; value = 5 } }
        @{ case = 'of -1'; answer = [pscustomobject]@{ kind = 'DWord'; value = -1 } }
        @{ case = 'stored as text'; answer = [pscustomobject]@{ kind = 'String'; value = '2' } }
    ) {
        Mock -ModuleName Check Get-CheckRegistryValue { $answer }
        { & (Get-Module Check) { Get-CheckServiceStartType -Name 'W32Time' } } | Should -Throw -ExceptionType ([System.IO.InvalidDataException])
    }
}

Describe 'Get-RepairServiceState' {
    It 'Should read <expected> when the status read fails with <case>' -ForEach @(
        @{ case = 'an invalid operation from "service does not exist" (1060)'; win32 = 1060; expected = 'missing' }
        @{ case = 'an invalid operation without a Windows error'; win32 = 0; expected = 'a failure' }
        @{ case = 'an invalid operation from "access denied" (5)'; win32 = 5; expected = 'a failure' }
    ) {
        $script:win32 = $win32
        Mock -ModuleName Managed New-Object {
            $inner = $null
            if ($script:win32 -ne 0) { $inner = [System.ComponentModel.Win32Exception]::new($script:win32) }
            $service = [pscustomobject]@{ Inner = $inner }
            $service | Add-Member ScriptMethod get_Status { throw [System.InvalidOperationException]::new('Cannot open the service', $this.Inner) }
            $service | Add-Member ScriptMethod Dispose { }
            $service
        } -ParameterFilter { $TypeName -ceq 'System.ServiceProcess.ServiceController' }
        if ($expected -ceq 'a failure') {
            { & (Get-Module Managed) { Get-RepairServiceState -Name 'KavoriWriter' } } | Should -Throw
        } else {
            & (Get-Module Managed) { Get-RepairServiceState -Name 'KavoriWriter' } | Should -BeExactly $expected
        }
    }
}

Describe 'Invoke-CheckQuery' {
    It 'Should send the statement behind the options with 10 s, take at most 2001 rows, cancel the rest and release reader and command' {
        $rows = @(1..2500 | ForEach-Object { [ordered]@{ n = $_; note = [System.DBNull]::Value } })
        $connection = New-TestSqlConnection $rows
        $taken = @(& (Get-Module Check) { param($c) Invoke-CheckQuery -Connection $c -Statement 'SELECT 1 AS n;' } $connection)
        $taken.Count | Should -Be 2001
        $taken[0].n | Should -Be 1
        $null -eq $taken[0].note | Should -BeTrue -Because 'a NULL comes back as empty, not as DBNull'
        $connection.Command.CommandTimeout | Should -Be 10
        $connection.Command.CommandText | Should -BeExactly 'SET NOCOUNT ON;SET LOCK_TIMEOUT 2000;SET DEADLOCK_PRIORITY LOW;SET TRANSACTION ISOLATION LEVEL READ COMMITTED;SELECT 1 AS n;'
        $connection.Command.Cancelled | Should -BeTrue
        $connection.Command.Reader.Disposed | Should -BeTrue
        $connection.Command.Disposed | Should -BeTrue
    }

    It 'Should give a whole answer of exactly 2000 rows without cancelling' {
        $connection = New-TestSqlConnection @(1..2000 | ForEach-Object { [ordered]@{ n = $_ } })
        @(& (Get-Module Check) { param($c) Invoke-CheckQuery -Connection $c -Statement 'SELECT 1 AS n;' } $connection).Count | Should -Be 2000
        $connection.Command.Cancelled | Should -BeFalse
    }
}

Describe 'Open-ProvisionConnection' {
    It 'Should release the connection and pass the client''s failure on unchanged when opening fails' {
        $script:opened = [pscustomobject]@{ Disposed = $false }
        $script:opened | Add-Member ScriptMethod Open { throw [System.TimeoutException]::new('no answer in 5 s') }
        $script:opened | Add-Member ScriptMethod Dispose { $this.Disposed = $true }
        Mock -ModuleName Managed New-Object { $script:opened } -ParameterFilter { $TypeName -ceq 'System.Data.SqlClient.SqlConnection' }
        $failure = $null
        try { & (Get-Module Managed) { Open-ProvisionConnection -Server 'localhost' -Port 1433 -Database 'Abel' } } catch { $failure = $_ }
        $failure.Exception.GetBaseException() | Should -BeOfType ([System.TimeoutException])
        $script:opened.Disposed | Should -BeTrue
    }
}

Describe 'Get-CheckFreeBytes' {
    It 'Should fail, not read 0 bytes free, when the drive cannot answer' {
        Mock -ModuleName Check New-Object {
            $drive = [pscustomobject]@{}
            $drive | Add-Member ScriptProperty AvailableFreeSpace { throw [System.IO.IOException]::new('The device is not ready.') }
            $drive | Add-Member ScriptMethod get_AvailableFreeSpace { throw [System.IO.IOException]::new('The device is not ready.') }
            $drive
        } -ParameterFilter { $TypeName -ceq 'System.IO.DriveInfo' }
        { & (Get-Module Check) { Get-CheckFreeBytes -Root 'C:\' } } | Should -Throw
    }
}

Describe 'Send-CheckHeadRequest' {
    BeforeAll {
        if (-not ('BoundaryTests.FakeRequest' -as [type])) {
            # A web request class registered for one test host, so the function's own body runs against
            # it: it records the settings it was given and answers as the test says.
            Add-Type -TypeDefinition @'
// .NET 5 and later mark the web request classes obsolete; Windows PowerShell 5.1's .NET does not.
#pragma warning disable SYSLIB0014
namespace BoundaryTests {
    using System;
    using System.Net;

    public class FakeResponse : WebResponse {
        private readonly WebHeaderCollection headers = new WebHeaderCollection();
        public int Code;
        public bool Closed;
        public HttpStatusCode StatusCode { get { return (HttpStatusCode)Code; } }
        public override WebHeaderCollection Headers { get { return headers; } }
        public override void Close() { Closed = true; }
    }

    public class FakeRequest : WebRequest {
        public static FakeRequest Last;
        public static string Answer = "200";
        public FakeResponse Response;
        public FakeRequest() {
            Method = "GET"; Timeout = 100000; ReadWriteTimeout = 300000; KeepAlive = true; AllowAutoRedirect = true;
            Proxy = new WebProxy("http://proxy.clinic.test:8080");
        }
        public override string Method { get; set; }
        public override IWebProxy Proxy { get; set; }
        public override int Timeout { get; set; }
        public int ReadWriteTimeout { get; set; }
        public bool KeepAlive { get; set; }
        public bool AllowAutoRedirect { get; set; }
        public override WebResponse GetResponse() {
            int code;
            if (!int.TryParse(Answer, out code)) {
                WebExceptionStatus status;
                if (!Enum.TryParse(Answer, out status)) { throw new InvalidOperationException("not a web failure"); }
                throw new WebException("no answer", status);
            }
            // A redirect followed would end at the other address's answer.
            if (code >= 300 && code < 400 && AllowAutoRedirect) { code = 200; }
            Response = new FakeResponse { Code = code };
            Response.Headers["Date"] = "Tue, 15 Dec 2026 21:00:00 GMT";
            if (code >= 400) { throw new WebException("error status", null, WebExceptionStatus.ProtocolError, Response); }
            return Response;
        }
    }

    public class FakeCreator : IWebRequestCreate {
        public WebRequest Create(Uri uri) { FakeRequest.Last = new FakeRequest(); return FakeRequest.Last; }
    }
}
'@
            [void][System.Net.WebRequest]::RegisterPrefix('https://kavori-boundary.test/', [BoundaryTests.FakeCreator]::new())
        }
    }

    BeforeEach {
        [BoundaryTests.FakeRequest]::Last = $null
        [System.Net.ServicePointManager]::SecurityProtocol = [System.Net.SecurityProtocolType]::Tls11
    }

    It 'Should give <answer> as <expected>, and close the answer' -ForEach @(
        @{ answer = '200'; expected = 'answered 200' }
        @{ answer = '503'; expected = 'answered 503' }
        @{ answer = '404'; expected = 'answered 404' }
        @{ answer = '301'; expected = 'answered 301' }
    ) {
        [BoundaryTests.FakeRequest]::Answer = $answer
        $result = & (Get-Module Check) { Send-CheckHeadRequest -Uri 'https://kavori-boundary.test/' }
        "answered $($result.status)" | Should -BeExactly $expected
        $result.answered | Should -BeTrue
        $result.failure | Should -BeExactly ''
        $result.date | Should -BeExactly 'Tue, 15 Dec 2026 21:00:00 GMT'
        [BoundaryTests.FakeRequest]::Last.Response.Closed | Should -BeTrue
    }

    It 'Should give a transport failure without an HTTP answer as its status name: <answer>' -ForEach @(
        @{ answer = 'Timeout' }
        @{ answer = 'NameResolutionFailure' }
        @{ answer = 'TrustFailure' }
        @{ answer = 'ConnectFailure' }
    ) {
        [BoundaryTests.FakeRequest]::Answer = $answer
        $result = & (Get-Module Check) { Send-CheckHeadRequest -Uri 'https://kavori-boundary.test/' }
        $result.answered | Should -BeFalse
        $result.failure | Should -BeExactly $answer
        $result.status | Should -Be 0
    }

    It 'Should fail on any other failure' {
        [BoundaryTests.FakeRequest]::Answer = 'not a status'
        { & (Get-Module Check) { Send-CheckHeadRequest -Uri 'https://kavori-boundary.test/' } } | Should -Throw
    }

    It 'Should send one HEAD over TLS 1.2, without a proxy, following no redirect, with 10-second limits and no keep-alive' {
        [BoundaryTests.FakeRequest]::Answer = '200'
        $null = & (Get-Module Check) { Send-CheckHeadRequest -Uri 'https://kavori-boundary.test/' }
        $sent = [BoundaryTests.FakeRequest]::Last
        $sent.Method | Should -BeExactly 'HEAD'
        $sent.Proxy | Should -BeNullOrEmpty
        $sent.AllowAutoRedirect | Should -BeFalse
        $sent.Timeout | Should -Be 10000
        $sent.ReadWriteTimeout | Should -Be 10000
        $sent.KeepAlive | Should -BeFalse
        [System.Net.ServicePointManager]::SecurityProtocol | Should -Be ([System.Net.SecurityProtocolType]::Tls12)
    }
}
