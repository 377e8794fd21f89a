-- The usage report, /tmp/oracle/storeusage.csv: for every tablespace of the
-- database (in a container database, of the root and of every open
-- pluggable database) its name, then used, free and total bytes and the
-- free percentage, measured against the most its files can grow to:
--   total   the sum over its files of MAXBYTES where the file autoextends
--           (never below the file's size now), else its size now;
--   used    permanent: the allocated bytes less the free extents
--           (DBA_FREE_SPACE); temporary: the allocated bytes less what
--           DBA_TEMP_FREE_SPACE counts free, which includes space that is
--           allocated but reusable; undo: the ACTIVE and UNEXPIRED undo
--           extents (EXPIRED undo is reused before the files grow);
--   free    total less used; pctfree its percentage of total, 2 decimals.
-- So pctfree tells how close the tablespace is to failing to extend.
@@settings.sql &1
-- The reported name (the same expression in usage.sql and info.sql): in a
-- container database the container's name and a colon before the
-- tablespace's (the root, CDB$ROOT, is written CDB-ROOT: the agent refuses
-- '$' in a key parameter, and no pluggable database can be named with a
-- hyphen); with several databases the database's qualifier and a colon
-- before that. Quoted as a CSV field: a double quote doubled, a line break
-- made a blank.
PROMPT TABLESPACE_NAME,USED,FREE,TOTAL,PCTFREE
PROMPT ---------------,----,----,-----,-------
WITH files AS (
  SELECT con_id, tablespace_name, bytes,
         CASE autoextensible WHEN 'YES' THEN GREATEST(maxbytes, bytes) ELSE bytes END AS most
    FROM cdb_data_files
  UNION ALL
  SELECT con_id, tablespace_name, bytes,
         CASE autoextensible WHEN 'YES' THEN GREATEST(maxbytes, bytes) ELSE bytes END
    FROM cdb_temp_files
), sizes AS (
  SELECT con_id, tablespace_name, SUM(bytes) AS allocated, SUM(most) AS total
    FROM files GROUP BY con_id, tablespace_name
), free_extents AS (
  SELECT con_id, tablespace_name, SUM(bytes) AS bytes
    FROM cdb_free_space GROUP BY con_id, tablespace_name
), undo_kept AS (
  SELECT con_id, tablespace_name, SUM(bytes) AS bytes
    FROM cdb_undo_extents WHERE status IN ('ACTIVE', 'UNEXPIRED') GROUP BY con_id, tablespace_name
), figures AS (
  SELECT t.con_id, t.tablespace_name, s.total,
         LEAST(s.total, GREATEST(0,
           CASE t.contents
             WHEN 'UNDO' THEN NVL(u.bytes, 0)
             WHEN 'TEMPORARY' THEN s.allocated - NVL(tf.free_space, 0)
             ELSE s.allocated - NVL(f.bytes, 0)
           END)) AS used
    FROM cdb_tablespaces t
    JOIN sizes s ON s.con_id = t.con_id AND s.tablespace_name = t.tablespace_name
    LEFT JOIN free_extents f ON f.con_id = t.con_id AND f.tablespace_name = t.tablespace_name
    LEFT JOIN cdb_temp_free_space tf ON tf.con_id = t.con_id AND tf.tablespace_name = t.tablespace_name
    LEFT JOIN undo_kept u ON u.con_id = t.con_id AND u.tablespace_name = t.tablespace_name
)
SELECT '"' || REPLACE(TRANSLATE(
         DECODE('&qualifier', '-', NULL, '&qualifier' || ':')
         || CASE (SELECT cdb FROM v$database) WHEN 'YES'
              THEN DECODE(t.con_id, 1, 'CDB-ROOT', c.name) || ':' END
         || t.tablespace_name, CHR(10) || CHR(13), '  '), '"', '""') || '"'
       || ',' || TO_CHAR(t.used, 'FM99999999999999999990')
       || ',' || TO_CHAR(t.total - t.used, 'FM99999999999999999990')
       || ',' || TO_CHAR(t.total, 'FM99999999999999999990')
       || ',' || TO_CHAR(NVL(ROUND((t.total - t.used) / NULLIF(t.total, 0) * 100, 2), 0), 'FM990.00')
  FROM figures t LEFT JOIN v$containers c ON c.con_id = t.con_id
 WHERE NVL(c.name, '-') NOT LIKE '%$SEED'
 ORDER BY 1;
EXIT
