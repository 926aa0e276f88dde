# Setup's reader of its install record and its refusal of linked folders. Both read the file system
# only through Get-FreshPathAttributes and Read-FreshFileText, which every test here replaces.
BeforeAll {
    $projectRoot = Split-Path -Parent (Split-Path -Parent $PSScriptRoot)
    Import-Module (Join-Path $projectRoot 'assets/Managed.psm1') -Force -DisableNameChecking
    Import-Module (Join-Path $projectRoot 'assets/Check.psm1') -Force

    function New-TestRecord {
        # The install record as Setup writes it, with any field replaced or removed.
        param([hashtable]$Change = @{}, [string[]]$Remove = @())
        $record = [ordered]@{
            product = 'Kavori.ManagedSync.v1'
            program = 'C:\Program Files\Kavori\SyncAgent'
            data = 'C:\ProgramData\Kavori\SyncAgent'
            service_name = 'KavoriManagedSync'
            version = '0.5.4-pilot'
            installed_utc = '2025-01-07T10:00:00Z'
        }
        foreach ($key in $Change.Keys) { $record[$key] = $Change[$key] }
        foreach ($key in $Remove) { $record.Remove($key) }
        return ($record | ConvertTo-Json -Depth 5)
    }
}

Describe 'Get-Install' {
    BeforeEach {
        Mock -ModuleName Managed Get-FreshProgramFilesFolder { 'C:\Program Files' }
        Mock -ModuleName Managed Get-FreshProgramDataFolder { 'C:\ProgramData' }
        InModuleScope Managed { Initialize-FreshFolders }
        Mock -ModuleName Managed Get-FreshPathAttributes { [System.IO.FileAttributes]::Directory }
        Mock -ModuleName Managed Get-FreshPathAttributes { [System.IO.FileAttributes]::Archive } -ParameterFilter {
            $Path -ceq 'C:\Program Files\Kavori\SyncAgent\installation.json' }
        Mock -ModuleName Managed Read-FreshFileText { New-TestRecord }
    }

    Context 'When there is no install record' {
        It 'Should return empty, and the fact pass reads present false, when <case>' -ForEach @(
            @{ case = 'nothing is at the path'; attributes = $null }
            @{ case = 'a folder has the record''s name'; attributes = [System.IO.FileAttributes]::Directory }
        ) {
            Mock -ModuleName Managed Get-FreshPathAttributes { $attributes } -ParameterFilter { $Path -like '*installation.json' }
            InModuleScope Managed { Get-Install } | Should -BeNullOrEmpty
            Should -Invoke -ModuleName Managed Read-FreshFileText -Exactly 0 -Scope It
            $installed = InModuleScope Check { Read-CheckInstalled }
            $installed.state | Should -BeExactly 'read'
            $installed.present | Should -BeFalse
            $installed.version | Should -BeExactly ''
        }
    }

    Context 'When the record is Setup''s own' {
        It 'Should return the record and keep service name <kept> for <case>' -ForEach @(
            @{ case = 'the managed service'; change = @{}; remove = @(); kept = 'KavoriManagedSync' }
            @{ case = 'the earlier daemon in other letter case'; change = @{ service_name = 'kavorisyncdaemon' }; remove = @(); kept = 'KavoriSyncDaemon' }
            @{ case = 'no service name'; change = @{}; remove = @('service_name'); kept = 'KavoriSyncDaemon' }
            @{ case = 'folders and product in other letter case'; change = @{ product = 'kavori.managedsync.V1'; program = 'c:\PROGRAM FILES\kavori\syncagent'; data = 'C:\programdata\Kavori\SYNCAGENT' }; remove = @(); kept = 'KavoriManagedSync' }
        ) {
            Mock -ModuleName Managed Read-FreshFileText { New-TestRecord -Change $change -Remove $remove }
            $result = InModuleScope Managed { @{ record = (Get-Install); service = $script:ServiceName } }
            Should -Invoke -ModuleName Managed Read-FreshFileText -Exactly 1 -Scope It -ParameterFilter {
                $Path -ceq 'C:\Program Files\Kavori\SyncAgent\installation.json' }
            $result.record.version | Should -BeExactly '0.5.4-pilot'
            $result.service | Should -BeExactly $kept
        }

        It 'Should give the fact pass present true and the version cut to 40 printable characters' {
            Mock -ModuleName Managed Read-FreshFileText { New-TestRecord -Change @{ version = "1.0`t" + ('x' * 50) } }
            $installed = InModuleScope Check { Read-CheckInstalled }
            $installed.state | Should -BeExactly 'read'
            $installed.present | Should -BeTrue
            $installed.version | Should -BeExactly ('1.0?' + ('x' * 36))
        }
    }

    Context 'When the record cannot be verified' {
        It 'Should refuse with "<message>" for <case>' -ForEach @(
            @{ case = 'another product'; change = @{ product = 'Kavori.ManagedSync.v2' }; remove = @(); message = 'Installation ownership could not be verified.' }
            @{ case = 'no product'; change = @{}; remove = @('product'); message = 'Installation ownership could not be verified.' }
            @{ case = 'a program folder elsewhere'; change = @{ program = 'D:\Kavori\SyncAgent' }; remove = @(); message = 'Installation ownership could not be verified.' }
            @{ case = 'a program folder with a trailing backslash'; change = @{ program = 'C:\Program Files\Kavori\SyncAgent\' }; remove = @(); message = 'Installation ownership could not be verified.' }
            @{ case = 'a data folder elsewhere'; change = @{ data = 'C:\ProgramData\Kavori\Other' }; remove = @(); message = 'Installation ownership could not be verified.' }
            @{ case = 'the product as a list holding it'; change = @{ product = @('Kavori.ManagedSync.v1', 'x') }; remove = @(); message = 'Installation ownership could not be verified.' }
            @{ case = 'another service'; change = @{ service_name = 'Spooler' }; remove = @(); message = 'Managed service identity is invalid.' }
            @{ case = 'an empty service name'; change = @{ service_name = '' }; remove = @(); message = 'Managed service identity is invalid.' }
            @{ case = 'a null service name'; change = @{ service_name = $null }; remove = @(); message = 'Managed service identity is invalid.' }
            @{ case = 'a service name as a list'; change = @{ service_name = @('KavoriManagedSync') }; remove = @(); message = 'Managed service identity is invalid.' }
        ) {
            Mock -ModuleName Managed Read-FreshFileText { New-TestRecord -Change $change -Remove $remove }
            { InModuleScope Managed { Get-Install } } | Should -Throw -ExpectedMessage $message
        }

        It 'Should keep the service name it had when it refuses a record' {
            Mock -ModuleName Managed Read-FreshFileText { New-TestRecord -Change @{ service_name = 'Spooler' } }
            InModuleScope Managed { try { $null = Get-Install } catch { $null = $_ } ; $script:ServiceName } | Should -BeExactly 'KavoriManagedSync'
        }

        It 'Should leave installed unread, never absent, for <case>' -ForEach @(
            @{ case = 'a record of another product'; form = 'other' }
            @{ case = 'text that is not JSON'; form = 'cut' }
            @{ case = 'an empty file'; form = 'empty' }
            @{ case = 'a list holding the record'; form = 'list' }
        ) {
            $text = switch ($form) {
                'other' { New-TestRecord -Change @{ product = 'Other' } }
                'cut' { '{"product": ' }
                'empty' { '' }
                'list' { '[' + (New-TestRecord) + ']' }
            }
            Mock -ModuleName Managed Read-FreshFileText { $text }
            $installed = InModuleScope Check { Invoke-CheckRead { Read-CheckInstalled } }
            $installed.state | Should -BeExactly 'unread'
            $installed.code | Should -BeLike 'error=*'
        }

        It 'Should leave installed unread when the program folder is a link, without reading the record' {
            Mock -ModuleName Managed Get-FreshPathAttributes { [System.IO.FileAttributes]'Directory, ReparsePoint' } -ParameterFilter {
                $Path -like '*SyncAgent' }
            $installed = InModuleScope Check { Invoke-CheckRead { Read-CheckInstalled } }
            $installed.state | Should -BeExactly 'unread'
            Should -Invoke -ModuleName Managed Read-FreshFileText -Exactly 0 -Scope It
        }
    }
}

Describe 'Assert-OrdinaryPath' {
    BeforeAll {
        $script:folder = [System.IO.Path]::Combine($TestDrive, 'Program Files', 'Kavori', 'SyncAgent')
        $script:parent = [System.IO.Path]::GetDirectoryName($script:folder)
        $script:root = [System.IO.Path]::GetPathRoot($script:folder)
    }

    Context 'When no folder on the way is a link' {
        It 'Should pass, and test the folder and every ancestor up to the root' {
            Mock -ModuleName Managed Get-FreshPathAttributes { [System.IO.FileAttributes]::Directory }
            InModuleScope Managed -Parameters @{ folder = $script:folder } { param($folder) Assert-OrdinaryPath -Path $folder }
            foreach ($expected in @($script:folder, $script:parent, $TestDrive, $script:root)) {
                Should -Invoke -ModuleName Managed Get-FreshPathAttributes -Exactly 1 -Scope It -ParameterFilter { $Path -ceq $expected }
            }
        }

        It 'Should pass when the folder and its parent do not exist yet' {
            Mock -ModuleName Managed Get-FreshPathAttributes { [System.IO.FileAttributes]::Directory }
            Mock -ModuleName Managed Get-FreshPathAttributes { $null } -ParameterFilter { $Path -ceq $script:folder -or $Path -ceq $script:parent }
            { InModuleScope Managed -Parameters @{ folder = $script:folder } { param($folder) Assert-OrdinaryPath -Path $folder } } | Should -Not -Throw
        }
    }

    Context 'When a folder on the way is a link' {
        It 'Should refuse when <case> carries the reparse-point attribute' -ForEach @(
            @{ case = 'the folder itself'; which = 'folder' }
            @{ case = 'its parent'; which = 'parent' }
            @{ case = 'a folder near the root'; which = 'drive' }
            @{ case = 'a file at the path'; which = 'file' }
        ) {
            $linked = switch ($which) { 'folder' { $script:folder } 'parent' { $script:parent } 'drive' { $TestDrive } 'file' { $script:folder } }
            $attributes = [System.IO.FileAttributes]'Directory, ReparsePoint'
            if ($which -ceq 'file') { $attributes = [System.IO.FileAttributes]'Archive, ReparsePoint' }
            Mock -ModuleName Managed Get-FreshPathAttributes { [System.IO.FileAttributes]::Directory }
            Mock -ModuleName Managed Get-FreshPathAttributes { $attributes } -ParameterFilter { $Path -ceq $linked }
            { InModuleScope Managed -Parameters @{ folder = $script:folder } { param($folder) Assert-OrdinaryPath -Path $folder } } |
                Should -Throw -ExpectedMessage 'Setup refuses a linked installation directory. Contact Kavori support.'
        }

        It 'Should judge the full path, so a relative path is tested where it really leads' {
            Mock -ModuleName Managed Get-FreshPathAttributes { [System.IO.FileAttributes]::Directory }
            $full = [System.IO.Path]::GetFullPath('linked')
            Mock -ModuleName Managed Get-FreshPathAttributes { [System.IO.FileAttributes]'Directory, ReparsePoint' } -ParameterFilter { $Path -ceq $full }
            { InModuleScope Managed { Assert-OrdinaryPath -Path 'linked' } } | Should -Throw -ExpectedMessage 'Setup refuses a linked installation directory. Contact Kavori support.'
        }

        It 'Should fail when a folder on the way cannot be read' {
            Mock -ModuleName Managed Get-FreshPathAttributes { throw (New-Object System.UnauthorizedAccessException) }
            { InModuleScope Managed -Parameters @{ folder = $script:folder } { param($folder) Assert-OrdinaryPath -Path $folder } } |
                Should -Throw -ExceptionType ([System.UnauthorizedAccessException])
        }
    }
}
