# Setup's detection sends SQL Server only fixed SELECT text; Microsoft's T-SQL parser is the judge.
BeforeAll {
    $projectRoot = Split-Path -Parent (Split-Path -Parent $PSScriptRoot)
    Import-Module (Join-Path $projectRoot 'assets/Managed.psm1') -Force
    . (Join-Path $PSScriptRoot 'SqlStatement.Helpers.ps1')
}

Describe 'Assert-ReadOnlySelect' {
    It 'Should refuse <case>' -ForEach @(
        @{ case = 'two statements'; text = 'SELECT 1; SELECT 2;' }
        @{ case = 'two batches'; text = "SELECT 1`nGO`nSELECT 2" }
        @{ case = 'SELECT INTO'; text = 'SELECT name INTO dbo.copy FROM sys.databases;' }
        @{ case = 'an INSERT'; text = 'INSERT INTO dbo.t (a) VALUES (1);' }
        @{ case = 'an UPDATE'; text = 'UPDATE dbo.t SET a = 1;' }
        @{ case = 'a DELETE'; text = 'DELETE FROM dbo.t;' }
        @{ case = 'a MERGE'; text = 'MERGE dbo.t AS t USING dbo.s AS s ON t.a = s.a WHEN MATCHED THEN DELETE;' }
        @{ case = 'an EXEC'; text = 'EXEC sp_who;' }
        @{ case = 'DDL'; text = 'CREATE TABLE dbo.t (a int);' }
        @{ case = 'a statement hidden in OPENQUERY'; text = "SELECT a FROM OPENQUERY(s, 'DELETE FROM t');" }
        @{ case = 'a parse error'; text = 'SELECT FROM WHERE;' }
    ) {
        { Assert-ReadOnlySelect $text } | Should -Throw
    }

    It 'Should accept a SELECT whose literal holds statement text' {
        { Assert-ReadOnlySelect "SELECT N'x; DELETE FROM t; EXEC sp_who' AS a;" } | Should -Not -Throw
    }
}

Describe 'Setup''s detection statements' {
    It 'Should send one read-only SELECT for <case>' -ForEach @(
        @{ case = 'the probe of Abel'; text = { New-FreshDatabaseQuery 'Abel' } }
        @{ case = 'the probe of a name with quotes and a statement in it'; text = { New-FreshDatabaseQuery "Abel'); DROP DATABASE Abel; --" } }
        @{ case = 'the owner question'; text = { InModuleScope Managed { Get-FreshOwnerQuery } } }
    ) {
        Assert-ReadOnlySelect (& $text)
    }

    It 'Should keep a quoted name one literal in the probe' {
        New-FreshDatabaseQuery "O'Brien" | Should -BeLike "SELECT DB_ID(N'O''Brien') AS abel_id, *"
    }
}
