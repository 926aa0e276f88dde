# What the check asks of Setup's module: the rights test, the account name and the folders
# fixed at import.
BeforeAll {
    $projectRoot = Split-Path -Parent (Split-Path -Parent $PSScriptRoot)
    # Importing on a computer without Windows' known folders must not fail.
    Import-Module (Join-Path $projectRoot 'assets/Managed.psm1') -Force -DisableNameChecking
}

Describe 'Assert-Admin' {
    It 'Should <outcome> for <case>' -ForEach @(
        @{ case = 'an administrator in a 64-bit process'; admin = $true; x64 = $true; outcome = 'pass'; message = $null }
        @{ case = 'an account outside Administrators'; admin = $false; x64 = $true; outcome = 'fail'; message = 'Open Kavori Setup as an administrator.' }
        @{ case = 'a 32-bit process'; admin = $true; x64 = $false; outcome = 'fail'; message = 'Use the 64-bit setup application.' }
        @{ case = 'both at once'; admin = $false; x64 = $false; outcome = 'fail'; message = 'Open Kavori Setup as an administrator.' }
    ) {
        Mock -ModuleName Managed Test-FreshAdministratorRole { $admin }
        Mock -ModuleName Managed Test-FreshProcess64Bit { $x64 }
        if ($outcome -eq 'pass') {
            { InModuleScope Managed { Assert-Admin } } | Should -Not -Throw
        } else {
            { InModuleScope Managed { Assert-Admin } } | Should -Throw -ExpectedMessage $message
        }
    }

    It 'Should fail when the identity cannot be read' {
        Mock -ModuleName Managed Test-FreshAdministratorRole { throw [PlatformNotSupportedException]::new() }
        { InModuleScope Managed { Assert-Admin } } | Should -Throw -ExceptionType ([PlatformNotSupportedException])
    }
}

Describe 'Get-FreshUserName' {
    It 'Should give the identity''s name as Windows has it' {
        Mock -ModuleName Managed Get-FreshIdentityName { "CL$([char]0xCD)NICA\Zo$([char]0xEB)" }
        InModuleScope Managed { Get-FreshUserName } | Should -BeExactly "CL$([char]0xCD)NICA\Zo$([char]0xEB)"
    }
}

Describe 'Initialize-FreshFolders' {
    It 'Should place Setup''s folders under <case>' -ForEach @(
        @{ case = 'the usual folders'; files = 'C:\Program Files'; data = 'C:\ProgramData'; program = 'C:\Program Files\Kavori\SyncAgent'; dataFolder = 'C:\ProgramData\Kavori\SyncAgent'; updater = 'C:\ProgramData\KavoriUpdater' }
        @{ case = 'a drive root'; files = 'D:\'; data = 'E:\'; program = 'D:\Kavori\SyncAgent'; dataFolder = 'E:\Kavori\SyncAgent'; updater = 'E:\KavoriUpdater' }
        @{ case = 'no known folders'; files = ''; data = $null; program = ''; dataFolder = ''; updater = '' }
    ) {
        Mock -ModuleName Managed Get-FreshProgramFilesFolder { $files }
        Mock -ModuleName Managed Get-FreshProgramDataFolder { $data }
        $folders = InModuleScope Managed {
            Initialize-FreshFolders
            [pscustomobject]@{ program = $script:ProgramFolder; data = $script:DataFolder; updater = $script:UpdaterFolder
                service = $script:ServiceName; setupTask = $script:SetupTaskName; updaterTask = $script:UpdaterTaskName }
        }
        $folders.program | Should -BeExactly $program
        $folders.data | Should -BeExactly $dataFolder
        $folders.updater | Should -BeExactly $updater
        $folders.service | Should -BeExactly 'KavoriManagedSync'
        $folders.setupTask | Should -BeExactly 'KavoriManagedSetup'
        $folders.updaterTask | Should -BeExactly 'KavoriManagedUpdater'
    }

    It 'Should have the service assembly loaded by the import' {
        [AppDomain]::CurrentDomain.GetAssemblies().GetName().Name | Should -Contain 'System.ServiceProcess'
    }
}
