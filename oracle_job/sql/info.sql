-- The info report's records, /tmp/oracle/tablespace_info.csv (run by
-- container.sql, in the container): for every tablespace of the usage
-- report, under the same name, its contents (PERMANENT, TEMPORARY or UNDO) and its status
-- (ONLINE, OFFLINE or READ ONLY), which storedetail answers; a tablespace
-- that is not OFFLINE but has a data file offline (ONLINE_STATUS OFFLINE,
-- SYSOFF or RECOVER) or a temp file OFFLINE says so: "ONLINE FILE OFFLINE"
-- (that file has no size and counts nothing in TOTAL). The name is built
-- as in usage.sql, and the same container alone is read (CON_ID: the
-- session's container). The files offline are read once, not once for
-- each tablespace.
WITH offline AS (
  SELECT DISTINCT tablespace_name
    FROM (SELECT tablespace_name FROM dba_data_files
           WHERE online_status IN ('OFFLINE', 'SYSOFF', 'RECOVER')
          UNION ALL
          SELECT tablespace_name FROM dba_temp_files WHERE status = 'OFFLINE')
)
SELECT CASE WHEN INSTR(t.tablespace_name, CHR(10)) + INSTR(t.tablespace_name, CHR(13)) > 0
              THEN 'LINE BREAK ' END
       || '"' || t.contents || '",' || '"' || REPLACE(TRANSLATE(
         DECODE('&qualifier', '-', NULL, '&qualifier' || ':')
         || CASE (SELECT cdb FROM v$database) WHEN 'YES'
              THEN DECODE(&con_id, 1, 'CDB-ROOT', '&con_name') || ':' END
         || t.tablespace_name, CHR(10) || CHR(13), '  '), '"', '""') || '"' || ',"' || t.status
       || CASE WHEN t.status <> 'OFFLINE' AND o.tablespace_name IS NOT NULL
            THEN ' FILE OFFLINE' END || '"'
  FROM (SELECT TO_NUMBER(SYS_CONTEXT('USERENV', 'CON_ID')) AS con_id, d.* FROM dba_tablespaces d) t
  LEFT JOIN offline o ON o.tablespace_name = t.tablespace_name
 WHERE t.con_id = &con_id AND t.con_id <> 2
 ORDER BY t.tablespace_name;
