# Every statement the check sends: fixed SELECT text built only from the check's own lists, and the
# column statement built from the packaged requirements after the plain-identifier test. AbelDent's
# tables are only counted, over an indexed date range of at most 12 weeks; only counts, dates from
# the calendar and fixed names leave SQL Server.

function Get-CheckProcedureCodes {
    # The codes Kavori's clinic facts sheet asks about, and the only codes the report counts.
    return , @(
        [pscustomobject][ordered]@{ service = 'bitewings'; code = '02142' }
        [pscustomobject][ordered]@{ service = 'bitewings'; code = '02144' }
        [pscustomobject][ordered]@{ service = 'fluoride'; code = '12111' }
        [pscustomobject][ordered]@{ service = 'fluoride'; code = '12112' }
        [pscustomobject][ordered]@{ service = 'fluoride'; code = '12113' }
        [pscustomobject][ordered]@{ service = 'recall exam'; code = '01202' }
    )
}

function Get-CheckShortCode {
    # A clinic may hold 02142 as 2142; the sync agent reads both forms as one code.
    param([string]$Code)
    if ($Code -cmatch '^0[0-9]{4}\z') { return $Code.Substring(1) }
    return $Code
}

function Get-CheckTableNames {
    return [string[]]@('apt', 'pat', 'trn', 'tdi', 'itn', 'ixi', 'Appointment')
}

function Test-CheckPlainIdentifier {
    param($Name)
    return ($Name -is [string]) -and ($Name -cmatch '^[A-Za-z_][A-Za-z0-9_]{0,127}\z')
}

function Get-CheckSqlTerms {
    # Shared terms on SQL Server's own clock. Day counts from 1900-01-01, a Monday, make weeks and
    # weekdays the same under every language and DATEFIRST setting.
    return @{
        today = 'DATEADD(day, DATEDIFF(day, 0, GETDATE()), 0)'
        monday = 'DATEADD(day, DATEDIFF(day, 0, GETDATE()) / 7 * 7, 0)'
        booked = "ISNULL(a.astatus, N'') <> N'R'"
    }
}

function Get-CheckSql {
    $guard = Get-CheckGuardNames
    $t = Get-CheckSqlTerms
    $serverRoles = ConvertTo-CheckSqlList $guard.server_roles
    $serverPermissions = ConvertTo-CheckSqlList $guard.server_permissions
    $databaseRoles = ConvertTo-CheckSqlList $guard.database_roles
    $databasePermissions = ConvertTo-CheckSqlList $guard.database_permissions
    $schemaPermissions = ConvertTo-CheckSqlList $guard.schema_permissions
    $deniedSchemas = ConvertTo-CheckSqlList $guard.setup_denied_schemas
    $schemaOwner = ConvertTo-CheckSqlList @($guard.schema_owner)
    $tables = ConvertTo-CheckSqlList (Get-CheckTableNames)
    $today = $t.today
    $monday = $t.monday
    $booked = $t.booked
    $last12 = "a.adate >= DATEADD(day, -84, $today) AND a.adate < $today AND $booked"
    $next14 = "a.adate >= $today AND a.adate < DATEADD(day, 14, $today)"
    $status = "LTRIM(RTRIM(ISNULL(a.astatus, N'')))"
    $statusClass = "CASE WHEN $status = N'' THEN N'(blank)' WHEN $status COLLATE Latin1_General_BIN2 LIKE N'[A-Za-z0-9]' OR $status COLLATE Latin1_General_BIN2 LIKE N'[A-Za-z0-9][A-Za-z0-9]' THEN $status ELSE N'other' END"
    $codeRows = [System.Collections.Generic.List[string]]::new()
    $ordinal = 0
    foreach ($entry in (Get-CheckProcedureCodes)) {
        $codeRows.Add('(' + $ordinal + ',' + (ConvertTo-CheckSqlList @($entry.code, (Get-CheckShortCode $entry.code))) + ')')
        $ordinal++
    }
    $codeValues = $codeRows.ToArray() -join ','

    $set = [System.Collections.Specialized.OrderedDictionary]::new([StringComparer]::Ordinal)
    $set['server'] = @"
SELECT CAST(SERVERPROPERTY('ProductVersion') AS nvarchar(32)) AS product_version,
 CAST(SERVERPROPERTY('ProductLevel') AS nvarchar(32)) AS product_level,
 CAST(SERVERPROPERTY('ProductUpdateLevel') AS nvarchar(32)) AS update_level,
 CAST(SERVERPROPERTY('Edition') AS nvarchar(128)) AS edition,
 CAST(SERVERPROPERTY('InstanceName') AS nvarchar(128)) AS instance_name,
 CAST(SERVERPROPERTY('IsIntegratedSecurityOnly') AS int) AS windows_only,
 CAST(SERVERPROPERTY('Collation') AS nvarchar(128)) AS server_collation,
 ISNULL(IS_SRVROLEMEMBER(N'sysadmin'), 0) AS is_sysadmin,
 CASE WHEN USER_NAME() = N'dbo' THEN 1 ELSE 0 END AS is_dbo;
"@
    $set['backup'] = @"
WITH b AS (
 SELECT CAST(s.type AS nvarchar(1)) COLLATE DATABASE_DEFAULT AS backup_type,
  CONVERT(nvarchar(10), DATEADD(hour, -12, s.backup_start_date), 120) COLLATE DATABASE_DEFAULT AS night,
  s.backup_start_date AS started,
  DATEPART(hour, s.backup_start_date) * 60 + DATEPART(minute, s.backup_start_date) AS start_minute,
  DATEDIFF(minute, s.backup_start_date, s.backup_finish_date) AS run_minutes
 FROM msdb.dbo.backupset AS s
 WHERE s.database_name = DB_NAME() AND s.type IN ('D', 'I', 'L')
  AND s.backup_finish_date >= DATEADD(day, -15, GETDATE())
  AND s.backup_start_date >= DATEADD(day, -14, GETDATE())
), r AS (
 SELECT b.backup_type, b.night, b.started, b.start_minute, b.run_minutes,
  COUNT(*) OVER (PARTITION BY b.backup_type, b.night) AS per_night,
  ROW_NUMBER() OVER (PARTITION BY b.backup_type, b.night ORDER BY b.started) AS place,
  MAX(b.run_minutes) OVER (PARTITION BY b.backup_type, b.night) AS longest
 FROM b
)
SELECT r.backup_type, r.night, r.per_night,
 CASE WHEN r.per_night <= 2 THEN r.start_minute END AS start_minute,
 CASE WHEN r.per_night <= 2 THEN r.run_minutes ELSE r.longest END AS minutes
FROM r
WHERE r.per_night <= 2 OR r.place = 1
ORDER BY r.night, r.backup_type, r.started;
"@
    $set['database'] = @"
SELECT CAST(d.name AS nvarchar(128)) AS database_name,
 CAST(d.state_desc AS nvarchar(60)) AS state_desc,
 CAST(d.user_access_desc AS nvarchar(60)) AS user_access_desc,
 CAST(d.is_read_only AS int) AS is_read_only,
 d.compatibility_level,
 CAST(d.collation_name AS nvarchar(128)) AS collation_name,
 (SELECT SUM(CAST(f.size AS bigint)) * 8 / 1024 FROM sys.master_files AS f WHERE f.database_id = d.database_id) AS size_mb,
 CASE WHEN d.owner_sid = 0x01 THEN 1 ELSE 0 END AS owner_is_sa
FROM sys.databases AS d
WHERE d.database_id = DB_ID();
"@
    $set['owner'] = @"
SELECT CASE WHEN SUSER_SNAME(p.sid) IS NOT NULL THEN 1 ELSE 0 END AS dbo_has_login
FROM sys.database_principals AS p
WHERE p.name = N'dbo';
"@
    $set['updatelog'] = @"
SELECT TOP (1) u.UpdateVersion AS update_version
FROM dbo.UpdateLog AS u
WHERE u.UpdateState = N'Success'
ORDER BY u.UpdateDateTime DESC, u.LogId DESC;
"@
    $set['server_groups'] = @"
WITH seeds AS (
 SELECT r.principal_id, CAST(r.name AS nvarchar(128)) COLLATE DATABASE_DEFAULT AS what
 FROM sys.server_principals AS r
 WHERE r.type = 'R' AND r.name IN ($serverRoles)
 UNION ALL
 SELECT r.principal_id, CAST(g.permission_name AS nvarchar(128)) COLLATE DATABASE_DEFAULT
 FROM sys.server_permissions AS g
 JOIN sys.server_principals AS r ON r.principal_id = g.grantee_principal_id
 WHERE r.type = 'R' AND r.principal_id <> 2 AND g.class = 100 AND g.state IN ('G', 'W') AND g.permission_name IN ($serverPermissions)
), holders AS (
 SELECT m.member_principal_id AS principal_id, s.what
 FROM seeds AS s
 JOIN sys.server_role_members AS m ON m.role_principal_id = s.principal_id
 UNION ALL
 SELECT m.member_principal_id, h.what
 FROM holders AS h
 JOIN sys.server_role_members AS m ON m.role_principal_id = h.principal_id
)
SELECT CAST(N'member' AS nvarchar(16)) COLLATE DATABASE_DEFAULT AS kind, h.what, p.sid, p.principal_id,
 CAST(p.type AS nvarchar(32)) COLLATE DATABASE_DEFAULT AS principal_type,
 CAST(CASE WHEN p.type = 'G' THEN p.name END AS nvarchar(128)) COLLATE DATABASE_DEFAULT AS group_name,
 CAST(p.is_disabled AS int) AS is_disabled, 0 AS is_self
FROM holders AS h
JOIN sys.server_principals AS p ON p.principal_id = h.principal_id
UNION ALL
SELECT CAST(N'permission' AS nvarchar(16)) COLLATE DATABASE_DEFAULT, CAST(g.permission_name AS nvarchar(128)) COLLATE DATABASE_DEFAULT, p.sid, p.principal_id,
 CAST(p.type AS nvarchar(32)) COLLATE DATABASE_DEFAULT,
 CAST(CASE WHEN p.type = 'G' THEN p.name END AS nvarchar(128)) COLLATE DATABASE_DEFAULT,
 CAST(p.is_disabled AS int), 0
FROM sys.server_permissions AS g
JOIN sys.server_principals AS p ON p.principal_id = g.grantee_principal_id
WHERE g.class = 100 AND g.state IN ('G', 'W') AND g.permission_name IN ($serverPermissions) AND (p.type = 'G' OR p.principal_id = 2)
UNION ALL
SELECT CAST(N'path' AS nvarchar(16)) COLLATE DATABASE_DEFAULT, CAST(N'sysadmin' AS nvarchar(128)) COLLATE DATABASE_DEFAULT, t.sid, t.principal_id,
 CAST(t.type AS nvarchar(32)) COLLATE DATABASE_DEFAULT,
 CAST(CASE WHEN t.type = N'WINDOWS GROUP' THEN t.name END AS nvarchar(128)) COLLATE DATABASE_DEFAULT,
 0, CASE WHEN t.sid = SUSER_SID() THEN 1 ELSE 0 END
FROM sys.login_token AS t
WHERE EXISTS (SELECT 1 FROM holders AS x WHERE x.principal_id = t.principal_id AND x.what = N'sysadmin');
"@
    $set['database_groups'] = @"
WITH seeds AS (
 SELECT r.principal_id, CAST(r.name AS nvarchar(128)) COLLATE DATABASE_DEFAULT AS what
 FROM sys.database_principals AS r
 WHERE r.type = 'R' AND r.name IN ($databaseRoles)
 UNION ALL
 SELECT r.principal_id, CAST(g.permission_name AS nvarchar(128)) COLLATE DATABASE_DEFAULT
 FROM sys.database_permissions AS g
 JOIN sys.database_principals AS r ON r.principal_id = g.grantee_principal_id
 WHERE r.type = 'R' AND r.principal_id <> 0 AND g.class = 0 AND g.state IN ('G', 'W') AND g.permission_name IN ($databasePermissions)
 UNION ALL
 SELECT r.principal_id, CAST(g.permission_name + N' on a schema' AS nvarchar(128)) COLLATE DATABASE_DEFAULT
 FROM sys.database_permissions AS g
 JOIN sys.database_principals AS r ON r.principal_id = g.grantee_principal_id
 WHERE r.type = 'R' AND r.principal_id <> 0 AND g.class = 3 AND g.state IN ('G', 'W') AND g.permission_name IN ($schemaPermissions)
 UNION ALL
 SELECT r.principal_id, CAST($schemaOwner AS nvarchar(128)) COLLATE DATABASE_DEFAULT
 FROM sys.schemas AS s
 JOIN sys.database_principals AS r ON r.principal_id = s.principal_id
 WHERE r.type = 'R' AND r.principal_id <> 0 AND r.name NOT IN ($databaseRoles) AND s.name NOT IN ($deniedSchemas)
), holders AS (
 SELECT m.member_principal_id AS principal_id, s.what
 FROM seeds AS s
 JOIN sys.database_role_members AS m ON m.role_principal_id = s.principal_id
 UNION ALL
 SELECT m.member_principal_id, h.what
 FROM holders AS h
 JOIN sys.database_role_members AS m ON m.role_principal_id = h.principal_id
)
SELECT CAST(N'member' AS nvarchar(16)) COLLATE DATABASE_DEFAULT AS kind, h.what, p.sid, p.principal_id,
 CAST(p.type AS nvarchar(32)) COLLATE DATABASE_DEFAULT AS principal_type
FROM holders AS h
JOIN sys.database_principals AS p ON p.principal_id = h.principal_id
WHERE p.type = 'G'
UNION ALL
SELECT CAST(N'permission' AS nvarchar(16)) COLLATE DATABASE_DEFAULT, CAST(g.permission_name AS nvarchar(128)) COLLATE DATABASE_DEFAULT, p.sid, p.principal_id,
 CAST(p.type AS nvarchar(32)) COLLATE DATABASE_DEFAULT
FROM sys.database_permissions AS g
JOIN sys.database_principals AS p ON p.principal_id = g.grantee_principal_id
WHERE g.class = 0 AND g.state IN ('G', 'W') AND g.permission_name IN ($databasePermissions) AND (p.type = 'G' OR p.principal_id = 0)
UNION ALL
SELECT CAST(N'schema' AS nvarchar(16)) COLLATE DATABASE_DEFAULT, CAST(g.permission_name AS nvarchar(128)) COLLATE DATABASE_DEFAULT, p.sid, p.principal_id,
 CAST(p.type AS nvarchar(32)) COLLATE DATABASE_DEFAULT
FROM sys.database_permissions AS g
JOIN sys.database_principals AS p ON p.principal_id = g.grantee_principal_id
WHERE g.class = 3 AND g.state IN ('G', 'W') AND g.permission_name IN ($schemaPermissions) AND (p.type = 'G' OR p.principal_id = 0)
UNION ALL
SELECT CAST(N'owner' AS nvarchar(16)) COLLATE DATABASE_DEFAULT, CAST($schemaOwner AS nvarchar(128)) COLLATE DATABASE_DEFAULT, p.sid, p.principal_id,
 CAST(p.type AS nvarchar(32)) COLLATE DATABASE_DEFAULT
FROM sys.schemas AS s
JOIN sys.database_principals AS p ON p.principal_id = s.principal_id
WHERE (p.type = 'G' OR p.principal_id = 0) AND s.name NOT IN ($deniedSchemas);
"@
    # The look inside a database stands as the last branch of a CASE: SQL Server may weigh a WHERE
    # clause's terms in any order, and looking inside would open a database that is offline or
    # closes automatically.
    $set['abel_elsewhere'] = @"
SELECT CAST(N'found' AS nvarchar(8)) COLLATE DATABASE_DEFAULT AS kind, CAST(d.name AS nvarchar(128)) COLLATE DATABASE_DEFAULT AS database_name, 1 AS n
FROM sys.databases AS d
WHERE d.database_id > 4 AND 1 = CASE
 WHEN d.state <> 0 THEN 0
 WHEN d.is_auto_close_on = 1 THEN 0
 WHEN OBJECT_ID(QUOTENAME(d.name) + N'.dbo.apt', N'U') IS NULL THEN 0
 WHEN OBJECT_ID(QUOTENAME(d.name) + N'.dbo.pat', N'U') IS NULL THEN 0
 ELSE 1 END
UNION ALL
SELECT CAST(N'skipped' AS nvarchar(8)) COLLATE DATABASE_DEFAULT, CAST(NULL AS nvarchar(128)) COLLATE DATABASE_DEFAULT, COUNT(*)
FROM sys.databases AS d
WHERE d.database_id > 4 AND (d.state <> 0 OR d.is_auto_close_on = 1);
"@
    $set['updates'] = @"
SELECT TOP (10) u.UpdateVersion AS update_version, u.UpdateDateTime AS applied_at,
 CASE WHEN u.UpdateState = N'Success' THEN 1 ELSE 0 END AS success
FROM dbo.UpdateLog AS u
ORDER BY u.UpdateDateTime DESC, u.LogId DESC;
"@
    $set['size'] = @"
SELECT CAST(N'file' AS nvarchar(8)) COLLATE DATABASE_DEFAULT AS kind,
 CAST(CASE f.type WHEN 0 THEN N'data' WHEN 1 THEN N'log' ELSE N'other' END AS nvarchar(128)) COLLATE DATABASE_DEFAULT AS item,
 SUM(CAST(f.size AS bigint)) * 8 / 1024 AS amount
FROM sys.database_files AS f
GROUP BY f.type
UNION ALL
SELECT CAST(N'table' AS nvarchar(8)) COLLATE DATABASE_DEFAULT, CAST(o.name AS nvarchar(128)) COLLATE DATABASE_DEFAULT, SUM(p.rows)
FROM sys.objects AS o
JOIN sys.partitions AS p ON p.object_id = o.object_id AND p.index_id IN (0, 1)
WHERE o.type = 'U' AND o.schema_id = SCHEMA_ID(N'dbo') AND o.name IN ($tables)
GROUP BY o.name;
"@
    $set['config'] = @"
SELECT CAST(c.value_in_use AS bigint) AS max_memory_mb
FROM sys.configurations AS c
WHERE c.name = N'max server memory (MB)';
"@
    $set['appointments'] = @"
SELECT CAST(N'week' AS nvarchar(16)) COLLATE DATABASE_DEFAULT AS kind,
 CAST(CONVERT(nvarchar(10), DATEADD(day, DATEDIFF(day, 0, a.adate) / 7 * 7, 0), 120) AS nvarchar(16)) COLLATE DATABASE_DEFAULT AS item,
 COUNT(*) AS n, COUNT(CASE WHEN a.astatus = N'A' THEN 1 END) AS a_n
FROM dbo.apt AS a
WHERE a.adate >= DATEADD(day, -84, $monday) AND a.adate < $monday AND $booked
GROUP BY DATEADD(day, DATEDIFF(day, 0, a.adate) / 7 * 7, 0)
UNION ALL
SELECT CAST(N'past_day' AS nvarchar(16)) COLLATE DATABASE_DEFAULT,
 CAST(DATEDIFF(day, 0, a.adate) % 7 AS nvarchar(16)) COLLATE DATABASE_DEFAULT, COUNT(*), 0
FROM dbo.apt AS a
WHERE a.adate >= DATEADD(day, -56, $today) AND a.adate < $today AND $booked
GROUP BY DATEDIFF(day, 0, a.adate) % 7
UNION ALL
SELECT CAST(N'next_day' AS nvarchar(16)) COLLATE DATABASE_DEFAULT,
 CAST(DATEDIFF(day, 0, a.adate) % 7 AS nvarchar(16)) COLLATE DATABASE_DEFAULT, COUNT(*), 0
FROM dbo.apt AS a
WHERE $next14 AND $booked
GROUP BY DATEDIFF(day, 0, a.adate) % 7
UNION ALL
SELECT CAST(N'next_status' AS nvarchar(16)) COLLATE DATABASE_DEFAULT,
 CAST($statusClass AS nvarchar(16)) COLLATE DATABASE_DEFAULT, COUNT(*), 0
FROM dbo.apt AS a
WHERE $next14
GROUP BY $statusClass
UNION ALL
SELECT CAST(N'patients' AS nvarchar(16)) COLLATE DATABASE_DEFAULT, CAST(N'' AS nvarchar(16)) COLLATE DATABASE_DEFAULT, COUNT(DISTINCT a.apid), 0
FROM dbo.apt AS a
WHERE $last12;
"@
    $set['providers'] = @"
SELECT COUNT(DISTINCT LTRIM(RTRIM(a.adid))) AS booked
FROM dbo.apt AS a
WHERE $last12 AND LTRIM(RTRIM(ISNULL(a.adid, N''))) <> N'';
"@
    $set['dentists'] = @"
SELECT COUNT(DISTINCT LTRIM(RTRIM(a.adid))) AS own
FROM dbo.apt AS a
LEFT JOIN dbo.dnt AS d ON LTRIM(RTRIM(d.did)) COLLATE DATABASE_DEFAULT = LTRIM(RTRIM(a.adid)) COLLATE DATABASE_DEFAULT
WHERE $last12 AND LTRIM(RTRIM(ISNULL(a.adid, N''))) <> N''
 AND LTRIM(RTRIM(ISNULL(d.dresponsible, N''))) = N'';
"@
    $set['codes'] = @"
SELECT CAST(c.code AS nvarchar(16)) AS code, COUNT(t.ijcode) AS posted
FROM (VALUES $codeValues) AS c (ordinal, code, short_code)
LEFT JOIN dbo.tdi AS t ON (t.ijcode = c.code OR t.ijcode = c.short_code)
 AND t.idate >= DATEADD(day, -84, $today) AND t.idate < $today
 AND ISNULL(t.itype, N' ') NOT IN (N'P', N'T') AND t.itrid <= 99999997
GROUP BY c.ordinal, c.code
ORDER BY c.ordinal;
"@
    return , $set
}

function Get-CheckSchemaSql {
    # The agent's own presence lookup: one row per requirement, in order, saying whether its object
    # and column are in the catalog as this sign-in sees it.
    param($Requirements)
    $list = @($Requirements | Where-Object { $null -ne $_ })
    if ($list.Count -eq 0) { throw 'The column requirements are invalid.' }
    foreach ($requirement in $list) {
        foreach ($field in @('schema', 'object', 'column')) {
            if (-not (Test-CheckPlainIdentifier (Get-CheckValue $requirement $field))) { throw 'The column requirements are invalid.' }
        }
    }
    $rows = [System.Collections.Generic.List[string]]::new()
    for ($i = 0; $i -lt $list.Count; $i++) {
        $names = ConvertTo-CheckSqlList @($list[$i].schema, $list[$i].object, $list[$i].column)
        $rows.Add('(' + $i.ToString([Globalization.CultureInfo]::InvariantCulture) + ',' + $names + ')')
    }
    $values = $rows.ToArray() -join ','
    return @"
SELECT r.ordinal,
 CASE WHEN o.object_id IS NULL THEN 0 ELSE 1 END AS object_visible,
 CASE WHEN c.column_id IS NULL THEN 0 ELSE 1 END AS column_visible
FROM (VALUES $values) AS r (ordinal, schema_name, object_name, column_name)
LEFT JOIN sys.schemas AS s ON s.name = r.schema_name COLLATE DATABASE_DEFAULT
LEFT JOIN sys.objects AS o ON o.schema_id = s.schema_id AND o.name = r.object_name COLLATE DATABASE_DEFAULT AND o.type IN ('U', 'V')
LEFT JOIN sys.columns AS c ON c.object_id = o.object_id AND c.name = r.column_name COLLATE DATABASE_DEFAULT
ORDER BY r.ordinal;
"@
}
