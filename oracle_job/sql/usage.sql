-- The usage report's records, /tmp/oracle/storeusage.csv (run by
-- container.sql, in the container): for every tablespace of the
-- container its name, then used, free and total bytes and the free
-- percentage, measured against the most its files can grow to:
--   total   the sum over its files of MAXBYTES where the file autoextends
--           (never below the file's size now), else its size now; a file
--           that is offline has no size (NULL) and counts nothing (the
--           job then caps it by the storage under the files and the
--           PDB's MAX_PDB_STORAGE: storage.sql, files.sql, reportjob);
--   used    permanent: the allocated bytes less the free extents
--           (DBA_FREE_SPACE); temporary: the allocated bytes less what
--           DBA_TEMP_FREE_SPACE counts free, which includes space that is
--           allocated but reusable, summed over its rows (a local temporary
--           tablespace has one per instance); undo: the ACTIVE extents,
--           and the UNEXPIRED ones where the tablespace has RETENTION
--           GUARANTEE. Without it, unexpired undo is kept while the files
--           can still grow (they grow instead), and is taken by new
--           transactions once they cannot (at their maximum size or with
--           the storage full), before any transaction fails for space
--           (ORA-30036); long queries may then fail (ORA-01555). So it is
--           counted free, whether the files can still grow or not;
--   free    total less used; pctfree its percentage of total, 2 decimals,
--           100.00 for a tablespace with nothing to measure (no files, or
--           all of them offline).
-- So pctfree tells how close the tablespace is to failing to extend.
WITH files AS (
  SELECT tablespace_name, bytes,
         CASE autoextensible WHEN 'YES' THEN GREATEST(maxbytes, bytes) ELSE bytes END AS most
    FROM dba_data_files
  UNION ALL
  SELECT tablespace_name, bytes,
         CASE autoextensible WHEN 'YES' THEN GREATEST(maxbytes, bytes) ELSE bytes END
    FROM dba_temp_files
), sizes AS (
  SELECT tablespace_name, SUM(bytes) AS allocated, SUM(most) AS total
    FROM files GROUP BY tablespace_name
), free_extents AS (
  SELECT tablespace_name, SUM(bytes) AS bytes
    FROM dba_free_space GROUP BY tablespace_name
), temp_free AS (
  SELECT tablespace_name, SUM(free_space) AS bytes
    FROM dba_temp_free_space GROUP BY tablespace_name
), undo_kept AS (
  SELECT e.tablespace_name, SUM(e.bytes) AS bytes
    FROM dba_undo_extents e
    JOIN dba_tablespaces u ON u.tablespace_name = e.tablespace_name
   WHERE e.status = 'ACTIVE' OR (e.status = 'UNEXPIRED' AND u.retention = 'GUARANTEE')
   GROUP BY e.tablespace_name
), figures AS (
  SELECT TO_NUMBER(SYS_CONTEXT('USERENV', 'CON_ID')) AS con_id, t.tablespace_name, NVL(s.total, 0) AS total,
         LEAST(NVL(s.total, 0), GREATEST(0,
           CASE t.contents
             WHEN 'UNDO' THEN NVL(u.bytes, 0)
             WHEN 'TEMPORARY' THEN NVL(s.allocated, 0) - NVL(tf.bytes, 0)
             ELSE NVL(s.allocated, 0) - NVL(f.bytes, 0)
           END)) AS used
    FROM dba_tablespaces t
    LEFT JOIN sizes s ON s.tablespace_name = t.tablespace_name
    LEFT JOIN free_extents f ON f.tablespace_name = t.tablespace_name
    LEFT JOIN temp_free tf ON tf.tablespace_name = t.tablespace_name
    LEFT JOIN undo_kept u ON u.tablespace_name = t.tablespace_name
)
-- The reported name (the same expression in usage.sql, info.sql and
-- files.sql): in a container database the container's name and a colon
-- before the tablespace's (the root, CDB$ROOT, is written CDB-ROOT: the
-- agent refuses '$' in a key parameter, and no pluggable database can be
-- named with a hyphen); with several databases the database's qualifier
-- and a colon before that. Quoted as a CSV field: a double quote doubled,
-- a line break made a blank (and the record marked LINE BREAK: the job
-- leaves it out). CON_ID is the session's container: a session that is
-- not in the container named gives no record, nor one in the seed.
SELECT CASE WHEN INSTR(t.tablespace_name, CHR(10)) + INSTR(t.tablespace_name, CHR(13)) > 0
              THEN 'LINE BREAK ' END
       || '"' || REPLACE(TRANSLATE(
         DECODE('&qualifier', '-', NULL, '&qualifier' || ':')
         || CASE (SELECT cdb FROM v$database) WHEN 'YES'
              THEN DECODE(&con_id, 1, 'CDB-ROOT', '&con_name') || ':' END
         || t.tablespace_name, CHR(10) || CHR(13), '  '), '"', '""') || '"'
       || ',' || TO_CHAR(t.used, 'FM99999999999999999990')
       || ',' || TO_CHAR(t.total - t.used, 'FM99999999999999999990')
       || ',' || TO_CHAR(t.total, 'FM99999999999999999990')
       || ',' || TO_CHAR(CASE t.total WHEN 0 THEN 100
                           ELSE ROUND((t.total - t.used) / t.total * 100, 2) END, 'FM990.00')
  FROM figures t
 WHERE t.con_id = &con_id AND t.con_id <> 2
 ORDER BY 1;
