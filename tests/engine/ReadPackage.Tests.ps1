# The package reader: what the check takes from its own manifest after extraction.
BeforeAll {
    $projectRoot = Split-Path -Parent (Split-Path -Parent $PSScriptRoot)
    Import-Module (Join-Path $projectRoot 'assets/Check.psm1') -Force

    $script:hash = 'a3f1' * 16
    $script:commit = '0123456789abcdef0123456789abcdef01234567'
    function New-TestManifest {
        # The shipped manifest's shape, with any key replaced or removed.
        param([hashtable]$Change = @{}, [string[]]$Remove = @())
        $manifest = [ordered]@{
            version = '0.6.0-pilot'; development = $false; pilot = $true; manual_updates_only = $false; check = $true
            api_origin = 'https://api.kavori.com'
            files = [ordered]@{ 'Check.psm1' = ('b' * 64); 'managed_schema_requirements.json' = $script:hash }
            requirements_agent = [ordered]@{ version = '0.5.4-pilot'; commit = $script:commit }
        }
        foreach ($key in $Change.Keys) { $manifest[$key] = $Change[$key] }
        foreach ($key in $Remove) { $manifest.Remove($key) }
        return ($manifest | ConvertTo-Json -Depth 5)
    }
}

Describe 'Read-CheckPackage' {
    Context 'When the manifest is the shipped one' {
        It 'Should read every field from payload\package.json in the source folder' {
            Mock -ModuleName Check Read-CheckFileText { New-TestManifest }
            $package = InModuleScope Check { Read-CheckPackage -Source 'C:\Program Files\KavoriSetup-7' }
            Should -Invoke -ModuleName Check Read-CheckFileText -Exactly 1 -Scope It -ParameterFilter {
                $Path -like 'C:\Program Files\KavoriSetup-7*payload*package.json' }
            $package.state | Should -BeExactly 'read'
            $package.version | Should -BeExactly '0.6.0-pilot'
            $package.mode | Should -BeExactly 'pilot'
            $package.api_origin | Should -BeExactly 'https://api.kavori.com'
            $package.requirements | Should -BeExactly $script:hash
            $package.agent_version | Should -BeExactly '0.5.4-pilot'
            $package.agent_commit | Should -BeExactly $script:commit
        }
    }

    Context 'When the release flags vary' {
        It 'Should read mode <mode> for <case>' -ForEach @(
            @{ case = 'pilot and development both true'; change = @{ pilot = $true; development = $true }; mode = 'pilot' }
            @{ case = 'development only'; change = @{ pilot = $false; development = $true }; mode = 'development' }
            @{ case = 'neither true'; change = @{ pilot = $false; development = $false }; mode = 'unknown' }
            @{ case = 'pilot written as the text "true"'; change = @{ pilot = 'true'; development = $false }; mode = 'unknown' }
            @{ case = 'pilot written as the number 1'; change = @{ pilot = 1; development = $true }; mode = 'development' }
        ) {
            Mock -ModuleName Check Read-CheckFileText { New-TestManifest -Change $change }
            (InModuleScope Check { Read-CheckPackage -Source 'x' }).mode | Should -BeExactly $mode
        }

        It 'Should read mode unknown when both flags are absent' {
            Mock -ModuleName Check Read-CheckFileText { New-TestManifest -Remove @('pilot', 'development') }
            (InModuleScope Check { Read-CheckPackage -Source 'x' }).mode | Should -BeExactly 'unknown'
        }
    }

    Context 'When the API origin varies' {
        It 'Should take "<origin>" as "<taken>"' -ForEach @(
            @{ origin = 'https://api.kavori.com/'; taken = 'https://api.kavori.com/' }
            @{ origin = 'https://api-2.kavori.com:8443'; taken = 'https://api-2.kavori.com:8443' }
            @{ origin = 'https://api.kavori.com:443/'; taken = 'https://api.kavori.com:443/' }
            @{ origin = 'https://api.kavori.com/v1'; taken = '' }
            @{ origin = 'https://api.kavori.com//'; taken = '' }
            @{ origin = 'http://api.kavori.com'; taken = '' }
            @{ origin = 'HTTPS://api.kavori.com'; taken = '' }
            @{ origin = 'https://user@api.kavori.com'; taken = '' }
            @{ origin = 'https://api.kavori.com?x=1'; taken = '' }
            @{ origin = 'https://api.kavori.com:123456'; taken = '' }
            @{ origin = 'https://'; taken = '' }
            @{ origin = "https://api.kavori.com`n"; taken = '' }
            @{ origin = 'https://api.kav_ori.com'; taken = '' }
            @{ origin = ''; taken = '' }
        ) {
            Mock -ModuleName Check Read-CheckFileText { New-TestManifest -Change @{ api_origin = $origin } }
            (InModuleScope Check { Read-CheckPackage -Source 'x' }).api_origin | Should -BeExactly $taken
        }

        It 'Should take a host of 253 characters and not one of 254' {
            $name253 = ('a' * 249) + '.com'
            Mock -ModuleName Check Read-CheckFileText { New-TestManifest -Change @{ api_origin = 'https://' + $name253 } }
            (InModuleScope Check { Read-CheckPackage -Source 'x' }).api_origin | Should -BeExactly ('https://' + $name253)
            Mock -ModuleName Check Read-CheckFileText { New-TestManifest -Change @{ api_origin = 'https://a' + $name253 } }
            (InModuleScope Check { Read-CheckPackage -Source 'x' }).api_origin | Should -BeExactly ''
        }

        It 'Should read an empty origin when the manifest has none, and the API route then stays unread no_api_origin' {
            Mock -ModuleName Check Read-CheckFileText { New-TestManifest -Remove @('api_origin') }
            Mock -ModuleName Check Read-CheckNetwork { throw 'No API host may be asked.' }
            $api = InModuleScope Check { Read-CheckApiRoute -Package (Read-CheckPackage -Source 'x') }
            $api.state | Should -BeExactly 'unread'
            $api.code | Should -BeExactly 'no_api_origin'
            Should -Invoke -ModuleName Check Read-CheckNetwork -Exactly 0 -Scope It
        }
    }

    Context 'When the requirements hash or the agent varies' {
        It 'Should read requirements "<taken>" for <case>' -ForEach @(
            @{ case = 'upper-case hexadecimal'; value = ('A3F1' * 16); taken = '' }
            @{ case = '63 digits'; value = ('a' * 63); taken = '' }
            @{ case = '65 digits'; value = ('a' * 65); taken = '' }
            @{ case = 'a letter beyond f'; value = ('a' * 63) + 'g'; taken = '' }
            @{ case = '64 lower-case digits'; value = ('0f' * 32); taken = ('0f' * 32) }
        ) {
            $files = [ordered]@{ 'managed_schema_requirements.json' = $value }
            Mock -ModuleName Check Read-CheckFileText { New-TestManifest -Change @{ files = $files } }
            (InModuleScope Check { Read-CheckPackage -Source 'x' }).requirements | Should -BeExactly $taken
        }

        It 'Should read empty requirements when the files list does not name them' {
            Mock -ModuleName Check Read-CheckFileText { New-TestManifest -Change @{ files = @{ 'Check.psm1' = $script:hash } } }
            (InModuleScope Check { Read-CheckPackage -Source 'x' }).requirements | Should -BeExactly ''
        }

        It 'Should read agent commit "<taken>" and version "<version>" for <case>' -ForEach @(
            @{ case = 'an upper-case commit'; agent = @{ version = '0.5.4-pilot'; commit = ('ABCDEF0123' * 4) }; taken = ''; version = '0.5.4-pilot' }
            @{ case = 'a short commit'; agent = @{ version = '0.5.4'; commit = 'abc1234' }; taken = ''; version = '0.5.4' }
            @{ case = 'a version with a line break'; agent = @{ version = "0.5`r`n4"; commit = ('ab' * 20) }; taken = ('ab' * 20); version = '0.5??4' }
            @{ case = 'a version of 70 characters'; agent = @{ version = ('v' * 70); commit = ('ab' * 20) }; taken = ('ab' * 20); version = ('v' * 60) }
            @{ case = 'no agent fields'; agent = @{}; taken = ''; version = '' }
        ) {
            Mock -ModuleName Check Read-CheckFileText { New-TestManifest -Change @{ requirements_agent = $agent } }
            $package = InModuleScope Check { Read-CheckPackage -Source 'x' }
            $package.agent_commit | Should -BeExactly $taken
            $package.agent_version | Should -BeExactly $version
        }

        It 'Should read empty agent texts when the manifest has no agent' {
            Mock -ModuleName Check Read-CheckFileText { New-TestManifest -Remove @('requirements_agent') }
            $package = InModuleScope Check { Read-CheckPackage -Source 'x' }
            $package.agent_commit | Should -BeExactly ''
            $package.agent_version | Should -BeExactly ''
        }

        It 'Should cut the package version to 60 printable characters' {
            Mock -ModuleName Check Read-CheckFileText { New-TestManifest -Change @{ version = "`t" + ('9' * 70) } }
            (InModuleScope Check { Read-CheckPackage -Source 'x' }).version | Should -BeExactly ('?' + ('9' * 59))
        }
    }

    Context 'When the manifest cannot be read' {
        It 'Should leave the package unread, and the API route the very same record, for <case>' -ForEach @(
            @{ case = 'text that is not JSON'; text = '{"version": '; code = 'error=*' }
            @{ case = 'an empty file'; text = ''; code = 'error=RuntimeException' }
            @{ case = 'a JSON list'; text = '[{"pilot": true}]'; code = 'error=RuntimeException' }
            @{ case = 'a JSON text'; text = '"https://api.kavori.com"'; code = 'error=RuntimeException' }
        ) {
            Mock -ModuleName Check Read-CheckFileText { $text }
            $result = InModuleScope Check {
                $package = Invoke-CheckRead { Read-CheckPackage -Source 'x' }
                @{ package = $package; api = (Read-CheckApiRoute -Package $package) }
            }
            $result.package.state | Should -BeExactly 'unread'
            $result.package.code | Should -BeLike $code
            [object]::ReferenceEquals($result.api, $result.package) | Should -BeTrue
        }

        It 'Should leave the package unread when payload\package.json is missing' {
            $package = InModuleScope Check -Parameters @{ folder = $TestDrive } {
                param($folder) Invoke-CheckRead { Read-CheckPackage -Source $folder } }
            $package.state | Should -BeExactly 'unread'
            $package.code | Should -BeLike 'error=*NotFoundException'
        }
    }
}
