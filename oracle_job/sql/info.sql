-- The info report's records, /tmp/oracle/tablespace_info.csv (run by
-- container.sql, for one container): for every tablespace of the usage
-- report, under the same name, its contents (PERMANENT, TEMPORARY or UNDO) and its status
-- (ONLINE, OFFLINE or READ ONLY), which storedetail answers; a tablespace
-- that is not OFFLINE but has a data file offline (ONLINE_STATUS OFFLINE,
-- SYSOFF or RECOVER) or a temp file OFFLINE says so: "ONLINE FILE OFFLINE"
-- (that file has no size and counts nothing in TOTAL). The name is built
-- as in usage.sql, and the same containers are left out.
SELECT '"' || t.contents || '",' || '"' || REPLACE(TRANSLATE(
         DECODE('&qualifier', '-', NULL, '&qualifier' || ':')
         || CASE (SELECT cdb FROM v$database) WHEN 'YES'
              THEN DECODE(t.con_id, 1, 'CDB-ROOT', c.name) || ':' END
         || t.tablespace_name, CHR(10) || CHR(13), '  '), '"', '""') || '"' || ',"' || t.status
       || CASE WHEN t.status <> 'OFFLINE' AND EXISTS (
            SELECT 1 FROM cdb_data_files f
             WHERE f.con_id = &con_id AND f.tablespace_name = t.tablespace_name
               AND f.online_status IN ('OFFLINE', 'SYSOFF', 'RECOVER')
            UNION ALL
            SELECT 1 FROM cdb_temp_files f
             WHERE f.con_id = &con_id AND f.tablespace_name = t.tablespace_name AND f.status = 'OFFLINE')
          THEN ' FILE OFFLINE' END || '"'
  FROM cdb_tablespaces t LEFT JOIN v$containers c ON c.con_id = t.con_id
 WHERE t.con_id = &con_id AND t.con_id <> 2
   AND NVL(c.application_seed, 'NO') = 'NO' AND NVL(c.application_root_clone, 'NO') = 'NO'
 ORDER BY NVL(c.name, '-'), t.tablespace_name;
