@{
    # Planted statements the SQL proofs must refuse, by kind of hole, each with the problem one
    # walk reports (a wildcard pattern), and statements they must take.
    refused = @(
        @{ kind = "a block"; case = "APPLY of a select list carrying a patient name"; problem = "the column dbo.pat.plname reaches the output"
            text = "SELECT MAX(x.n) AS n FROM dbo.pat AS p CROSS APPLY (SELECT p.plname) AS x(n);" }
        @{ kind = "a block"; case = "APPLY of a VALUES list carrying a patient name"; problem = "the column dbo.pat.plname reaches the output"
            text = "SELECT MAX(v.n) AS n FROM dbo.pat AS p CROSS APPLY (VALUES (p.plname)) AS v(n);" }
        @{ kind = "a block"; case = "OUTER APPLY of a VALUES list read by the outer select"; problem = "the column dbo.pat.birthdate reaches the output"
            text = "SELECT v.n FROM dbo.pat AS p OUTER APPLY (VALUES (p.birthdate)) AS v(n);" }
        @{ kind = "a block"; case = "a catalog block chosen by EXISTS over a birth month"; problem = "rows chosen by the column dbo.pat.birthdate*"
            text = "SELECT c.column_id FROM sys.columns AS c WHERE EXISTS (SELECT 1 FROM dbo.pat AS p WHERE DATEPART(month, p.birthdate) = c.column_id);" }
        @{ kind = "a block"; case = "a catalog block chosen by IN over patient names"; problem = "the column dbo.pat.plname reaches the output"
            text = "SELECT c.name FROM sys.columns AS c WHERE c.name IN (SELECT p.plname FROM dbo.pat AS p);" }
        @{ kind = "a block"; case = "a catalog block joined to a birth month"; problem = "rows chosen by the column dbo.pat.birthdate*"
            text = "SELECT c.column_id, COUNT(*) AS n FROM sys.columns AS c JOIN dbo.pat AS p ON DATEPART(month, p.birthdate) = c.column_id GROUP BY c.column_id;" }
        @{ kind = "a block"; case = "a catalog block chosen through APPLY of a patient filter"; problem = "rows chosen by the column dbo.pat.birthdate*"
            text = "SELECT c.name FROM sys.columns AS c CROSS APPLY (SELECT TOP (1) 1 AS one FROM dbo.pat AS p WHERE DATEPART(month, p.birthdate) = c.column_id) AS x;" }
        @{ kind = "a block"; case = "a count for each catalog row, correlated with patient names"; problem = "rows chosen by the column dbo.pat.plname*"
            text = "SELECT c.name, (SELECT COUNT(*) FROM dbo.pat AS p WHERE p.plname = c.name) AS n FROM sys.columns AS c;" }
        @{ kind = "a block"; case = "catalog rows ordered by patient names"; problem = "rows chosen by the column dbo.pat.plname*"
            text = "SELECT TOP (1) c.name FROM sys.columns AS c CROSS JOIN dbo.pat AS p ORDER BY p.plname;" }
        @{ kind = "a block"; case = "a version log read chosen by patient data"; problem = "rows chosen by the column dbo.pat.*"
            text = "SELECT TOP (10) u.UpdateVersion FROM dbo.UpdateLog AS u WHERE EXISTS (SELECT 1 FROM dbo.pat AS p WHERE p.pid = u.LogId AND p.plname LIKE N'A%');" }
        @{ kind = "a block"; case = "a derived table of patient names"; problem = "the column dbo.pat.plname reaches the output"
            text = "SELECT x.n FROM (SELECT p.plname AS n FROM dbo.pat AS p) AS x;" }
        @{ kind = "a block"; case = "a common table expression whose column list renames a patient name"; problem = "the column dbo.pat.plname reaches the output"
            text = "WITH x (n) AS (SELECT p.plname FROM dbo.pat AS p) SELECT MIN(x.n) AS n FROM x;" }
        @{ kind = "a block"; case = "a scalar subquery of a patient name"; problem = "the column dbo.pat.plname reaches the output"
            text = "SELECT (SELECT TOP (1) p.plname FROM dbo.pat AS p) AS n;" }
        @{ kind = "a block"; case = "a second UNION branch returning a patient name"; problem = "the column dbo.pat.plname reaches the output"
            text = "SELECT COUNT(*) AS n FROM dbo.pat AS p UNION ALL SELECT MAX(p.plname) FROM dbo.pat AS p;" }
        @{ kind = "a block"; case = "a recursive common table expression carrying a patient name"; problem = "the column dbo.pat.plname reaches the output"
            text = "WITH r AS (SELECT CAST(N'' AS nvarchar(50)) AS n, 0 AS d UNION ALL SELECT p.plname, r.d + 1 FROM r JOIN dbo.pat AS p ON p.pid = r.d WHERE r.d < 3) SELECT MAX(r.n) AS n FROM r;" }
        @{ kind = "a block"; case = "a ranking that orders patients by birth date"; problem = "the column dbo.pat.birthdate reaches the output"
            text = "SELECT ROW_NUMBER() OVER (ORDER BY p.birthdate) AS n FROM dbo.pat AS p;" }
        @{ kind = "a block"; case = "a sum over a CASE on a patient column"; problem = "the column dbo.pat.plname reaches the output"
            text = "SELECT SUM(CASE WHEN p.plname LIKE N'A%' THEN 1 END) AS n FROM dbo.pat AS p;" }
        @{ kind = "a block"; case = "a CASE on a patient column outside any count"; problem = "the column dbo.pat.plname reaches the output"
            text = "SELECT CASE WHEN MAX(p.plname) LIKE N'A%' THEN 1 ELSE 0 END AS n FROM dbo.pat AS p;" }
        @{ kind = "a block"; case = "an unqualified column"; problem = "an unqualified column plname*"
            text = "SELECT MAX(plname) AS n FROM dbo.pat AS p;" }
        @{ kind = "date parts"; case = "a week and a weekday added back into a birth date"; problem = "the column dbo.pat.birthdate reaches the output"
            text = "SELECT MAX(DATEDIFF(day, 0, p.birthdate) / 7 * 7 + DATEDIFF(day, 0, p.birthdate) % 7) AS n FROM dbo.pat AS p;" }
        @{ kind = "date parts"; case = "the week form on a birth date"; problem = "the column dbo.pat.birthdate reaches the output"
            text = "SELECT DATEADD(day, DATEDIFF(day, 0, p.birthdate) / 7 * 7, 0) AS w, COUNT(*) AS n FROM dbo.pat AS p GROUP BY DATEADD(day, DATEDIFF(day, 0, p.birthdate) / 7 * 7, 0);" }
        @{ kind = "date parts"; case = "the week and the weekday grouped together, which is the day"; problem = "a per-row value of the column dbo.apt.adate reaches the output"
            text = "SELECT DATEADD(day, DATEDIFF(day, 0, a.adate) / 7 * 7, 0) AS w, DATEDIFF(day, 0, a.adate) % 7 AS d, COUNT(*) AS n FROM dbo.apt AS a WHERE a.adate >= DATEADD(day, -84, DATEADD(day, DATEDIFF(day, 0, GETDATE()), 0)) AND a.adate < DATEADD(day, DATEDIFF(day, 0, GETDATE()), 0) GROUP BY DATEADD(day, DATEDIFF(day, 0, a.adate) / 7 * 7, 0), DATEDIFF(day, 0, a.adate) % 7;" }
        @{ kind = "date parts"; case = "the weekday grouped beside a patient"; problem = "a per-row value of the column dbo.apt.adate reaches the output"
            text = "SELECT DATEDIFF(day, 0, a.adate) % 7 AS d, COUNT(*) AS n FROM dbo.apt AS a WHERE a.adate >= DATEADD(day, -84, DATEADD(day, DATEDIFF(day, 0, GETDATE()), 0)) AND a.adate < DATEADD(day, DATEDIFF(day, 0, GETDATE()), 0) GROUP BY DATEDIFF(day, 0, a.adate) % 7, a.apid;" }
        @{ kind = "date parts"; case = "the weekday and the week joined in one text"; problem = "the column dbo.apt.adate reaches the output"
            text = "SELECT CAST(DATEDIFF(day, 0, a.adate) % 7 AS nvarchar(16)) + N'/' + CAST(DATEDIFF(day, 0, a.adate) / 7 AS nvarchar(16)) AS d, COUNT(*) AS n FROM dbo.apt AS a WHERE a.adate >= DATEADD(day, -84, DATEADD(day, DATEDIFF(day, 0, GETDATE()), 0)) AND a.adate < DATEADD(day, DATEDIFF(day, 0, GETDATE()), 0) GROUP BY DATEDIFF(day, 0, a.adate) % 7, DATEDIFF(day, 0, a.adate) / 7;" }
        @{ kind = "date parts"; case = "the weekday of a derived table passed out"; problem = "the column dbo.apt.adate reaches the output"
            text = "SELECT x.d, x.n FROM (SELECT DATEDIFF(day, 0, a.adate) % 7 AS d, COUNT(*) AS n FROM dbo.apt AS a WHERE a.adate >= DATEADD(day, -84, DATEADD(day, DATEDIFF(day, 0, GETDATE()), 0)) AND a.adate < DATEADD(day, DATEDIFF(day, 0, GETDATE()), 0) GROUP BY DATEDIFF(day, 0, a.adate) % 7) AS x;" }
        @{ kind = "date parts"; case = "the latest week inside MAX"; problem = "the column dbo.apt.adate reaches the output"
            text = "SELECT MAX(DATEADD(day, DATEDIFF(day, 0, a.adate) / 7 * 7, 0)) AS w FROM dbo.apt AS a WHERE a.adate >= DATEADD(day, -84, DATEADD(day, DATEDIFF(day, 0, GETDATE()), 0)) AND a.adate < DATEADD(day, DATEDIFF(day, 0, GETDATE()), 0);" }
        @{ kind = "date parts"; case = "the week converted with a patient for its style"; problem = "the column dbo.apt.apid reaches the output"
            text = "SELECT CONVERT(nvarchar(10), DATEADD(day, DATEDIFF(day, 0, a.adate) / 7 * 7, 0), a.apid) AS w, COUNT(*) AS n FROM dbo.apt AS a WHERE a.adate >= DATEADD(day, -84, DATEADD(day, DATEDIFF(day, 0, GETDATE()), 0)) AND a.adate < DATEADD(day, DATEDIFF(day, 0, GETDATE()), 0) GROUP BY DATEADD(day, DATEDIFF(day, 0, a.adate) / 7 * 7, 0);" }
        @{ kind = "date parts"; case = "the week of a day count other than whole weeks"; problem = "the column dbo.apt.adate reaches the output"
            text = "SELECT DATEADD(day, DATEDIFF(day, 0, a.adate) / 1 * 1, 0) AS w, COUNT(*) AS n FROM dbo.apt AS a WHERE a.adate >= DATEADD(day, -84, DATEADD(day, DATEDIFF(day, 0, GETDATE()), 0)) AND a.adate < DATEADD(day, DATEDIFF(day, 0, GETDATE()), 0) GROUP BY DATEADD(day, DATEDIFF(day, 0, a.adate) / 1 * 1, 0);" }
        @{ kind = "names"; case = "a database name in front of sys before a session text function"; problem = "catalog object sys.dm_exec_sql_text is not in the reference data"
            text = "SELECT t.text FROM sys.dm_exec_requests AS r CROSS APPLY Abel.sys.dm_exec_sql_text(r.sql_handle) AS t;" }
        @{ kind = "names"; case = "a database name in front of sys before the audit file reader"; problem = "catalog object sys.fn_get_audit_file is not in the reference data"
            text = "SELECT f.statement FROM Abel.sys.fn_get_audit_file(N'C:\audit\*.sqlaudit', DEFAULT, DEFAULT) AS f;" }
        @{ kind = "names"; case = "a bracketed database and schema in front of a catalog view"; problem = "catalog object sys.messages is not in the reference data"
            text = "SELECT s.text FROM [Abel].[sys].[messages] AS s;" }
        @{ kind = "names"; case = "a linked server in front of a catalog view"; problem = "a linked server's object srv.master.sys.databases"
            text = "SELECT d.name FROM srv.master.sys.databases AS d;" }
        @{ kind = "names"; case = "a count from another database"; problem = "another database's table otherclinic.dbo.pat"
            text = "SELECT COUNT(*) AS n FROM OtherClinic.dbo.pat AS p;" }
        @{ kind = "names"; case = "an appointment count from a database named in front"; problem = "another database's table abel.dbo.apt"
            text = "SELECT COUNT(*) AS n FROM Abel.dbo.apt AS a WHERE a.adate >= DATEADD(day, -84, DATEADD(day, DATEDIFF(day, 0, GETDATE()), 0)) AND a.adate < DATEADD(day, DATEDIFF(day, 0, GETDATE()), 0);" }
        @{ kind = "names"; case = "an msdb table the rules do not name"; problem = "another database's table msdb.dbo.sysjobs"
            text = "SELECT j.name FROM msdb.dbo.sysjobs AS j;" }
        @{ kind = "names"; case = "an old system table through an empty schema"; problem = "another database's table master.sysprocesses"
            text = "SELECT p.program_name FROM master..sysprocesses AS p;" }
        @{ kind = "names"; case = "a table function of the practice database"; problem = "a table function outside sys*"
            text = "SELECT COUNT(*) AS n FROM dbo.PatientList() AS f;" }
        @{ kind = "bounds"; case = "a lower bound a hundred years back"; problem = "a read of dbo.apt over more than 84 days*"
            text = "SELECT COUNT(*) AS n FROM dbo.apt AS a WHERE a.adate >= DATEADD(day, -36500, DATEADD(day, DATEDIFF(day, 0, GETDATE()), 0)) AND a.adate < DATEADD(day, DATEDIFF(day, 0, GETDATE()), 0);" }
        @{ kind = "bounds"; case = "an upper bound ten years ahead"; problem = "a read of dbo.apt over more than 84 days*"
            text = "SELECT COUNT(*) AS n FROM dbo.apt AS a WHERE a.adate >= DATEADD(day, -84, DATEADD(day, DATEDIFF(day, 0, GETDATE()), 0)) AND a.adate < DATEADD(day, 3650, DATEADD(day, DATEDIFF(day, 0, GETDATE()), 0));" }
        @{ kind = "bounds"; case = "thirteen weeks back from Monday"; problem = "a read of dbo.apt over more than 84 days*"
            text = "SELECT COUNT(*) AS n FROM dbo.apt AS a WHERE a.adate >= DATEADD(week, -13, DATEADD(day, DATEDIFF(day, 0, GETDATE()) / 7 * 7, 0)) AND a.adate < DATEADD(day, DATEDIFF(day, 0, GETDATE()) / 7 * 7, 0);" }
        @{ kind = "bounds"; case = "a narrow window ten years back"; problem = "a read of dbo.apt over more than 84 days*"
            text = "SELECT COUNT(*) AS n FROM dbo.apt AS a WHERE a.adate >= DATEADD(day, -3650, DATEADD(day, DATEDIFF(day, 0, GETDATE()), 0)) AND a.adate < DATEADD(day, -3600, DATEADD(day, DATEDIFF(day, 0, GETDATE()), 0));" }
        @{ kind = "bounds"; case = "fifteen days ahead of the clock"; problem = "a read of dbo.apt over more than 84 days*"
            text = "SELECT COUNT(*) AS n FROM dbo.apt AS a WHERE a.adate >= GETDATE() AND a.adate < DATEADD(day, 14, GETDATE());" }
        @{ kind = "bounds"; case = "a lower bound inside a CASE that is always true"; problem = "a read of dbo.apt without both bounds on adate"
            text = "SELECT COUNT(*) AS n FROM dbo.apt AS a WHERE 1 = CASE WHEN a.adate >= DATEADD(day, -84, DATEADD(day, DATEDIFF(day, 0, GETDATE()), 0)) THEN 1 ELSE 1 END AND a.adate < DATEADD(day, DATEDIFF(day, 0, GETDATE()), 0);" }
        @{ kind = "bounds"; case = "a lower bound under NOT"; problem = "a read of dbo.apt without both bounds on adate"
            text = "SELECT COUNT(*) AS n FROM dbo.apt AS a WHERE NOT (a.adate < DATEADD(day, -84, DATEADD(day, DATEDIFF(day, 0, GETDATE()), 0))) AND a.adate < DATEADD(day, DATEDIFF(day, 0, GETDATE()), 0);" }
        @{ kind = "bounds"; case = "bounds in the ON clause of the side an outer join keeps"; problem = "a read of dbo.apt without both bounds on adate"
            text = "SELECT COUNT(*) AS n FROM dbo.apt AS a LEFT JOIN sys.objects AS o ON a.adate >= DATEADD(day, -84, DATEADD(day, DATEDIFF(day, 0, GETDATE()), 0)) AND a.adate < DATEADD(day, DATEDIFF(day, 0, GETDATE()), 0);" }
        @{ kind = "bounds"; case = "a bound on another column of the table"; problem = "a read of dbo.apt without both bounds on adate"
            text = "SELECT COUNT(*) AS n FROM dbo.apt AS a WHERE a.acreated >= DATEADD(day, -84, DATEADD(day, DATEDIFF(day, 0, GETDATE()), 0)) AND a.acreated < DATEADD(day, DATEDIFF(day, 0, GETDATE()), 0);" }
        @{ kind = "bounds"; case = "a bound on the date of another read of the table"; problem = "a read of dbo.apt without both bounds on adate"
            text = "SELECT COUNT(*) AS n FROM dbo.apt AS a JOIN dbo.apt AS b ON b.apid = a.apid WHERE a.adate >= DATEADD(day, -84, DATEADD(day, DATEDIFF(day, 0, GETDATE()), 0)) AND a.adate < DATEADD(day, DATEDIFF(day, 0, GETDATE()), 0);" }
        @{ kind = "bounds"; case = "a bound the walk cannot measure"; problem = "a read of dbo.apt without both bounds on adate"
            text = "SELECT COUNT(*) AS n FROM dbo.apt AS a WHERE a.adate >= DATEADD(month, -3, DATEADD(day, DATEDIFF(day, 0, GETDATE()), 0)) AND a.adate < DATEADD(day, DATEDIFF(day, 0, GETDATE()), 0);" }
        @{ kind = "bounds"; case = "a ledger read a year wide"; problem = "a read of dbo.tdi over more than 84 days*"
            text = "SELECT COUNT(*) AS n FROM dbo.tdi AS t WHERE t.idate >= DATEADD(day, -365, DATEADD(day, DATEDIFF(day, 0, GETDATE()), 0)) AND t.idate < DATEADD(day, DATEDIFF(day, 0, GETDATE()), 0);" }
        @{ kind = "status"; case = "a status class whose LIKE tests another column"; problem = "the column dbo.apt.*reaches the output"
            text = "SELECT CAST(CASE WHEN LTRIM(RTRIM(ISNULL(a.acode, N''))) = N'' THEN N'(blank)' WHEN LTRIM(RTRIM(ISNULL(a.acode, N''))) COLLATE Latin1_General_BIN2 LIKE N'[A-Za-z0-9]' OR LTRIM(RTRIM(ISNULL(a.acode, N''))) COLLATE Latin1_General_BIN2 LIKE N'[A-Za-z0-9][A-Za-z0-9]' THEN LTRIM(RTRIM(ISNULL(a.astatus, N''))) ELSE N'other' END AS nvarchar(16)) AS s, COUNT(*) AS n FROM dbo.apt AS a WHERE a.adate >= DATEADD(day, -84, DATEADD(day, DATEDIFF(day, 0, GETDATE()), 0)) AND a.adate < DATEADD(day, DATEDIFF(day, 0, GETDATE()), 0) GROUP BY CASE WHEN LTRIM(RTRIM(ISNULL(a.acode, N''))) = N'' THEN N'(blank)' WHEN LTRIM(RTRIM(ISNULL(a.acode, N''))) COLLATE Latin1_General_BIN2 LIKE N'[A-Za-z0-9]' OR LTRIM(RTRIM(ISNULL(a.acode, N''))) COLLATE Latin1_General_BIN2 LIKE N'[A-Za-z0-9][A-Za-z0-9]' THEN LTRIM(RTRIM(ISNULL(a.astatus, N''))) ELSE N'other' END;" }
        @{ kind = "status"; case = "a status class that returns another column"; problem = "the column dbo.apt.anote reaches the output"
            text = "SELECT CAST(CASE WHEN LTRIM(RTRIM(ISNULL(a.astatus, N''))) = N'' THEN N'(blank)' WHEN LTRIM(RTRIM(ISNULL(a.astatus, N''))) COLLATE Latin1_General_BIN2 LIKE N'[A-Za-z0-9]' OR LTRIM(RTRIM(ISNULL(a.astatus, N''))) COLLATE Latin1_General_BIN2 LIKE N'[A-Za-z0-9][A-Za-z0-9]' THEN LTRIM(RTRIM(ISNULL(a.anote, N''))) ELSE N'other' END AS nvarchar(16)) AS s, COUNT(*) AS n FROM dbo.apt AS a WHERE a.adate >= DATEADD(day, -84, DATEADD(day, DATEDIFF(day, 0, GETDATE()), 0)) AND a.adate < DATEADD(day, DATEDIFF(day, 0, GETDATE()), 0) GROUP BY CASE WHEN LTRIM(RTRIM(ISNULL(a.astatus, N''))) = N'' THEN N'(blank)' WHEN LTRIM(RTRIM(ISNULL(a.astatus, N''))) COLLATE Latin1_General_BIN2 LIKE N'[A-Za-z0-9]' OR LTRIM(RTRIM(ISNULL(a.astatus, N''))) COLLATE Latin1_General_BIN2 LIKE N'[A-Za-z0-9][A-Za-z0-9]' THEN LTRIM(RTRIM(ISNULL(a.anote, N''))) ELSE N'other' END;" }
        @{ kind = "status"; case = "the status class form on a patient column"; problem = "the column dbo.pat.plname reaches the output"
            text = "SELECT CASE WHEN LTRIM(RTRIM(ISNULL(p.plname, N''))) = N'' THEN N'(blank)' WHEN LTRIM(RTRIM(ISNULL(p.plname, N''))) COLLATE Latin1_General_BIN2 LIKE N'[A-Za-z0-9]' OR LTRIM(RTRIM(ISNULL(p.plname, N''))) COLLATE Latin1_General_BIN2 LIKE N'[A-Za-z0-9][A-Za-z0-9]' THEN LTRIM(RTRIM(ISNULL(p.plname, N''))) ELSE N'other' END AS s, COUNT(*) AS n FROM dbo.pat AS p GROUP BY CASE WHEN LTRIM(RTRIM(ISNULL(p.plname, N''))) = N'' THEN N'(blank)' WHEN LTRIM(RTRIM(ISNULL(p.plname, N''))) COLLATE Latin1_General_BIN2 LIKE N'[A-Za-z0-9]' OR LTRIM(RTRIM(ISNULL(p.plname, N''))) COLLATE Latin1_General_BIN2 LIKE N'[A-Za-z0-9][A-Za-z0-9]' THEN LTRIM(RTRIM(ISNULL(p.plname, N''))) ELSE N'other' END;" }
        @{ kind = "functions"; case = "a user function named COUNT"; problem = "the column dbo.pat.plname reaches the output"
            text = "SELECT dbo.[COUNT](p.plname) AS n FROM dbo.pat AS p;" }
        @{ kind = "functions"; case = "a user function named ISNULL"; problem = "a user function or method dbo.ISNULL"
            text = "SELECT dbo.[ISNULL](p.plname, N'') AS n FROM dbo.pat AS p;" }
        @{ kind = "functions"; case = "a user function that reads what the statement does not show"; problem = "a user function or method dbo.PatientName"
            text = "SELECT dbo.PatientName(1) AS n;" }
        @{ kind = "hints"; case = "TABLOCKX"; problem = "*TableHint inside the SELECT"
            text = "SELECT COUNT(*) AS n FROM dbo.apt AS a WITH (TABLOCKX) WHERE a.adate >= DATEADD(day, -84, DATEADD(day, DATEDIFF(day, 0, GETDATE()), 0)) AND a.adate < DATEADD(day, DATEDIFF(day, 0, GETDATE()), 0);" }
        @{ kind = "hints"; case = "HOLDLOCK"; problem = "*TableHint inside the SELECT"
            text = "SELECT COUNT(*) AS n FROM dbo.apt AS a WITH (HOLDLOCK) WHERE a.adate >= DATEADD(day, -84, DATEADD(day, DATEDIFF(day, 0, GETDATE()), 0)) AND a.adate < DATEADD(day, DATEDIFF(day, 0, GETDATE()), 0);" }
        @{ kind = "hints"; case = "UPDLOCK"; problem = "*TableHint inside the SELECT"
            text = "SELECT COUNT(*) AS n FROM dbo.apt AS a WITH (UPDLOCK) WHERE a.adate >= DATEADD(day, -84, DATEADD(day, DATEDIFF(day, 0, GETDATE()), 0)) AND a.adate < DATEADD(day, DATEDIFF(day, 0, GETDATE()), 0);" }
        @{ kind = "hints"; case = "XLOCK"; problem = "*TableHint inside the SELECT"
            text = "SELECT COUNT(*) AS n FROM dbo.apt AS a WITH (XLOCK) WHERE a.adate >= DATEADD(day, -84, DATEADD(day, DATEDIFF(day, 0, GETDATE()), 0)) AND a.adate < DATEADD(day, DATEDIFF(day, 0, GETDATE()), 0);" }
        @{ kind = "hints"; case = "PAGLOCK"; problem = "*TableHint inside the SELECT"
            text = "SELECT COUNT(*) AS n FROM dbo.apt AS a WITH (PAGLOCK) WHERE a.adate >= DATEADD(day, -84, DATEADD(day, DATEDIFF(day, 0, GETDATE()), 0)) AND a.adate < DATEADD(day, DATEDIFF(day, 0, GETDATE()), 0);" }
        @{ kind = "hints"; case = "NOLOCK"; problem = "*TableHint inside the SELECT"
            text = "SELECT COUNT(*) AS n FROM dbo.apt AS a WITH (NOLOCK) WHERE a.adate >= DATEADD(day, -84, DATEADD(day, DATEDIFF(day, 0, GETDATE()), 0)) AND a.adate < DATEADD(day, DATEDIFF(day, 0, GETDATE()), 0);" }
        @{ kind = "hints"; case = "a hint without WITH"; problem = "*TableHint inside the SELECT"
            text = "SELECT COUNT(*) AS n FROM dbo.apt AS a (TABLOCK) WHERE a.adate >= DATEADD(day, -84, DATEADD(day, DATEDIFF(day, 0, GETDATE()), 0)) AND a.adate < DATEADD(day, DATEDIFF(day, 0, GETDATE()), 0);" }
        @{ kind = "hints"; case = "a table hint given in OPTION"; problem = "*TableHint inside the SELECT"
            text = "SELECT COUNT(*) AS n FROM dbo.apt AS a WHERE a.adate >= DATEADD(day, -84, DATEADD(day, DATEDIFF(day, 0, GETDATE()), 0)) AND a.adate < DATEADD(day, DATEDIFF(day, 0, GETDATE()), 0) OPTION (TABLE HINT(a, TABLOCKX));" }
        @{ kind = "types"; case = "a collation newer than SQL Server 2008"; problem = "collation Latin1_General_100_CI_AS_SC_UTF8 is not in the reference data"
            text = "SELECT CAST(d.name AS nvarchar(128)) COLLATE Latin1_General_100_CI_AS_SC_UTF8 AS n FROM sys.databases AS d;" }
        @{ kind = "types"; case = "a misspelled collation"; problem = "collation Latin1_General_BIN3 is not in the reference data"
            text = "SELECT d.name COLLATE Latin1_General_BIN3 AS n FROM sys.databases AS d;" }
        @{ kind = "types"; case = "a misspelled type"; problem = "type nvarchr is not in the reference data"
            text = "SELECT CAST(d.name AS nvarchr(128)) AS n FROM sys.databases AS d;" }
        @{ kind = "types"; case = "a type newer than the statements name"; problem = "type datetime2 is not in the reference data"
            text = "SELECT CONVERT(datetime2, d.create_date) AS n FROM sys.databases AS d;" }
        @{ kind = "types"; case = "a user type"; problem = "a user type dbo.PatientName"
            text = "SELECT CAST(d.name AS dbo.PatientName) AS n FROM sys.databases AS d;" }
        @{ kind = "star"; case = "a star over a derived table"; problem = "a * in a select list*"
            text = "SELECT x.* FROM (SELECT COUNT(*) AS n FROM dbo.pat AS p) AS x;" }
        @{ kind = "star"; case = "a star inside a derived table that is counted"; problem = "a * in a select list*"
            text = "SELECT COUNT(x.plname) AS n FROM (SELECT * FROM dbo.pat AS p) AS x;" }
        @{ kind = "star"; case = "a star over a catalog view"; problem = "a * in a select list*"
            text = "SELECT * FROM sys.databases AS d;" }
    )
    taken = @(
        @{ case = "a count of distinct patient names"
            text = "SELECT COUNT(DISTINCT p.plname) AS n FROM dbo.pat AS p;" }
        @{ case = "a count over a CASE on a patient column"
            text = "SELECT COUNT(CASE WHEN p.plname LIKE N'A%' THEN 1 END) AS n FROM dbo.pat AS p;" }
        @{ case = "a count under EXISTS with a star"
            text = "SELECT COUNT(*) AS n FROM dbo.pat AS p WHERE EXISTS (SELECT * FROM dbo.dnt AS d WHERE d.did = p.pdid);" }
        @{ case = "an appointment count beside a catalog value it does not depend on"
            text = "SELECT CAST(d.name AS nvarchar(128)) AS n, (SELECT COUNT(*) FROM dbo.apt AS a WHERE a.adate >= DATEADD(day, -84, DATEADD(day, DATEDIFF(day, 0, GETDATE()), 0)) AND a.adate < DATEADD(day, DATEDIFF(day, 0, GETDATE()), 0)) AS booked FROM sys.databases AS d WHERE d.database_id = DB_ID();" }
        @{ case = "a catalog view named with its database, and msdb's history"
            text = "SELECT o.name, s.database_name FROM Abel.sys.objects AS o JOIN msdb.dbo.backupset AS s ON s.database_name = o.name;" }
        @{ case = "twelve weeks counted back from Monday in weeks"
            text = "SELECT DATEADD(day, DATEDIFF(day, 0, a.adate) / 7 * 7, 0) AS w, COUNT(*) AS n FROM dbo.apt AS a WHERE a.adate >= DATEADD(week, -12, DATEADD(day, DATEDIFF(day, 0, GETDATE()) / 7 * 7, 0)) AND a.adate < DATEADD(day, DATEDIFF(day, 0, GETDATE()) / 7 * 7, 0) GROUP BY DATEADD(day, DATEDIFF(day, 0, a.adate) / 7 * 7, 0);" }
        @{ case = "a common table expression of counts"
            text = "WITH x AS (SELECT COUNT(*) AS n FROM dbo.pat AS p) SELECT x.n FROM x;" }
    )
}
