# The engine build: the source files' names fix their order, so the build refuses sources whose
# names or functions would make the joined module ambiguous.
BeforeAll {
    $script:projectRoot = Split-Path -Parent (Split-Path -Parent $PSScriptRoot)
    $script:build = Join-Path $projectRoot 'tools/build-engine'

    # Copies the engine's sources to a folder of the test's own, plants the given files (path
    # under engine/ => text) and builds from there. Returns the exit code and what it printed.
    function Invoke-PlantedBuild {
        param([hashtable]$Plant)
        $folder = Join-Path ([System.IO.Path]::GetTempPath()) ('kavori-build-' + [guid]::NewGuid().ToString('N'))
        try {
            Copy-Item -LiteralPath (Join-Path $projectRoot 'engine') -Destination (Join-Path $folder 'engine') -Recurse
            foreach ($name in $Plant.Keys) {
                [System.IO.File]::WriteAllText((Join-Path $folder "engine/$name"), $Plant[$name], [System.Text.UTF8Encoding]::new($true))
            }
            $said = & bash $script:build (Join-Path $folder 'out') (Join-Path $folder 'engine') 2>&1 | Out-String
            [pscustomobject]@{ code = $LASTEXITCODE; said = $said; built = (Test-Path -LiteralPath (Join-Path $folder 'out/Check.psm1')) }
        } finally {
            Remove-Item -LiteralPath $folder -Recurse -Force -ErrorAction SilentlyContinue
        }
    }
}

Describe 'tools/build-engine' {
    It 'Should build the modules from the sources as they are' {
        $result = Invoke-PlantedBuild @{}
        $result.code | Should -Be 0 -Because $result.said
        $result.built | Should -BeTrue
    }

    It 'Should refuse <case>' -ForEach @(
        @{ case = 'a second check source file numbered 50'; plant = @{ 'check/50-planted.ps1' = '# planted' }; said = '*share a number*50-planted.ps1 50-read-updates.ps1*' }
        @{ case = 'a second managed source file numbered 10'; plant = @{ 'managed/10-planted.ps1' = '# planted' }; said = '*share a number*10-module.ps1 10-planted.ps1*' }
        @{ case = 'a source file without its number'; plant = @{ 'check/planted.ps1' = '# planted' }; said = '*must be named NN-name.ps1*planted.ps1*' }
        @{ case = 'a function defined in two source files'; plant = @{ 'check/98-planted.ps1' = "function Get-CheckResult { }`n" }; said = '*defined more than once*get-checkresult*98-planted.ps1*' }
    ) {
        $result = Invoke-PlantedBuild $plant
        $result.code | Should -Be 1
        $result.said | Should -BeLike $said
        $result.built | Should -BeFalse
    }
}
