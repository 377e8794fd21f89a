-- The usage report's records, /tmp/oracle/storeusage.csv (run by
-- container.sql): for every tablespace of the database (in a container
-- database, of the root and of every pluggable database open without
-- RESTRICTED, but not the seeds and application root clones) its name,
-- then used, free and total bytes and the free percentage, measured
-- against the most its files can grow to:
--   total   the sum over its files of MAXBYTES where the file autoextends
--           (never below the file's size now), else its size now; a file
--           that is offline has no size (NULL) and counts nothing;
--   used    permanent: the allocated bytes less the free extents
--           (CDB_FREE_SPACE); temporary: the allocated bytes less what
--           CDB_TEMP_FREE_SPACE counts free, which includes space that is
--           allocated but reusable, summed over its rows (a local temporary
--           tablespace has one per instance); undo: the ACTIVE extents,
--           and the UNEXPIRED ones where the tablespace has RETENTION
--           GUARANTEE: all other undo is reused before the files grow;
--   free    total less used; pctfree its percentage of total, 2 decimals,
--           100.00 for a tablespace with nothing to measure (no files, or
--           all of them offline).
-- So pctfree tells how close the tablespace is to failing to extend. The
-- file system or ASM disk group under the files is not looked at. One
-- container's records (container.sql): every view is read for its CON_ID.
WITH files AS (
  SELECT con_id, tablespace_name, bytes,
         CASE autoextensible WHEN 'YES' THEN GREATEST(maxbytes, bytes) ELSE bytes END AS most
    FROM cdb_data_files WHERE con_id = &con_id
  UNION ALL
  SELECT con_id, tablespace_name, bytes,
         CASE autoextensible WHEN 'YES' THEN GREATEST(maxbytes, bytes) ELSE bytes END
    FROM cdb_temp_files WHERE con_id = &con_id
), sizes AS (
  SELECT con_id, tablespace_name, SUM(bytes) AS allocated, SUM(most) AS total
    FROM files GROUP BY con_id, tablespace_name
), free_extents AS (
  SELECT con_id, tablespace_name, SUM(bytes) AS bytes
    FROM cdb_free_space WHERE con_id = &con_id GROUP BY con_id, tablespace_name
), temp_free AS (
  SELECT con_id, tablespace_name, SUM(free_space) AS bytes
    FROM cdb_temp_free_space WHERE con_id = &con_id GROUP BY con_id, tablespace_name
), undo_kept AS (
  SELECT e.con_id, e.tablespace_name, SUM(e.bytes) AS bytes
    FROM cdb_undo_extents e
    JOIN cdb_tablespaces u ON u.con_id = e.con_id AND u.tablespace_name = e.tablespace_name
   WHERE e.con_id = &con_id
     AND (e.status = 'ACTIVE' OR (e.status = 'UNEXPIRED' AND u.retention = 'GUARANTEE'))
   GROUP BY e.con_id, e.tablespace_name
), figures AS (
  SELECT t.con_id, t.tablespace_name, NVL(s.total, 0) AS total,
         LEAST(NVL(s.total, 0), GREATEST(0,
           CASE t.contents
             WHEN 'UNDO' THEN NVL(u.bytes, 0)
             WHEN 'TEMPORARY' THEN NVL(s.allocated, 0) - NVL(tf.bytes, 0)
             ELSE NVL(s.allocated, 0) - NVL(f.bytes, 0)
           END)) AS used
    FROM cdb_tablespaces t
    LEFT JOIN sizes s ON s.con_id = t.con_id AND s.tablespace_name = t.tablespace_name
    LEFT JOIN free_extents f ON f.con_id = t.con_id AND f.tablespace_name = t.tablespace_name
    LEFT JOIN temp_free tf ON tf.con_id = t.con_id AND tf.tablespace_name = t.tablespace_name
    LEFT JOIN undo_kept u ON u.con_id = t.con_id AND u.tablespace_name = t.tablespace_name
   WHERE t.con_id = &con_id
)
-- The reported name (the same expression in usage.sql and info.sql): in a
-- container database the container's name and a colon before the
-- tablespace's (the root, CDB$ROOT, is written CDB-ROOT: the agent refuses
-- '$' in a key parameter, and no pluggable database can be named with a
-- hyphen); with several databases the database's qualifier and a colon
-- before that. Quoted as a CSV field: a double quote doubled, a line break
-- made a blank.
SELECT '"' || REPLACE(TRANSLATE(
         DECODE('&qualifier', '-', NULL, '&qualifier' || ':')
         || CASE (SELECT cdb FROM v$database) WHEN 'YES'
              THEN DECODE(t.con_id, 1, 'CDB-ROOT', c.name) || ':' END
         || t.tablespace_name, CHR(10) || CHR(13), '  '), '"', '""') || '"'
       || ',' || TO_CHAR(t.used, 'FM99999999999999999990')
       || ',' || TO_CHAR(t.total - t.used, 'FM99999999999999999990')
       || ',' || TO_CHAR(t.total, 'FM99999999999999999990')
       || ',' || TO_CHAR(CASE t.total WHEN 0 THEN 100
                           ELSE ROUND((t.total - t.used) / t.total * 100, 2) END, 'FM990.00')
  FROM figures t LEFT JOIN v$containers c ON c.con_id = t.con_id
 WHERE t.con_id <> 2
   AND NVL(c.application_seed, 'NO') = 'NO' AND NVL(c.application_root_clone, 'NO') = 'NO'
 ORDER BY 1;
