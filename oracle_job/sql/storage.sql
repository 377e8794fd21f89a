-- The storage records of one container (run by container.sql, spooled
-- into storage.CON_ID.txt; every CDB_ view read for its CON_ID, as in
-- usage.sql): what the job needs to cap each tablespace's TOTAL by the
-- storage under its files (capacity.sh, beside this script, does it, after
-- the run, on the database's host). One record a line, comma-separated,
-- NAME the reported name quoted exactly as usage.sql quotes it:
--   F,NAME,BYTES,MOST,PATH  an online file that autoextends and can still
--                           grow: its size now, the most it can grow to
--                           (MAXBYTES), its path (+GROUP/... in ASM);
--   P,NAME,ROOM             a tablespace of a pluggable database whose
--                           MAX_PDB_STORAGE is set: that limit less what
--                           the PDB's data and temp files take now;
--   A,ROOM,GROUP            an ASM disk group that this instance uses:
--                           the bytes a file can still take in it,
--                           USABLE_FILE_MB (free space less what restores
--                           redundancy after a failure, per copy) for
--                           EXTERN, NORMAL and HIGH redundancy, not below
--                           0; a third of FREE_MB for FLEX and EXTEND disk
--                           groups, for which USABLE_FILE_MB is 0, no
--                           figure (a flex file group keeps at most three
--                           copies).
-- A line break in a path is made a blank, as in a name.
WITH files AS (
  SELECT con_id, tablespace_name, file_name, bytes, maxbytes, autoextensible
    FROM cdb_data_files WHERE con_id = &con_id
  UNION ALL
  SELECT con_id, tablespace_name, file_name, bytes, maxbytes, autoextensible
    FROM cdb_temp_files WHERE con_id = &con_id
), limits AS (
  SELECT p.con_id,
         CASE WHEN p.property_value IS NOT NULL
                   AND NVL(LENGTH(LTRIM(p.property_value, '0123456789')), 0) = 0
              THEN TO_NUMBER(p.property_value) END AS most
    FROM cdb_properties p
   WHERE p.property_name = 'MAX_PDB_STORAGE' AND p.con_id = &con_id AND p.con_id > 2
), rooms AS (
  SELECT l.con_id,
         GREATEST(0, l.most - (SELECT NVL(SUM(f.bytes), 0) FROM files f WHERE f.con_id = l.con_id)) AS room
    FROM limits l
   WHERE l.most > 0
), records AS (
  SELECT f.con_id, f.tablespace_name, 'F' AS kind,
         TO_CHAR(f.bytes, 'FM99999999999999999990') || ','
         || TO_CHAR(f.maxbytes, 'FM99999999999999999990') || ','
         || TRANSLATE(f.file_name, CHR(10) || CHR(13), '  ') AS figures
    FROM files f
   WHERE f.autoextensible = 'YES' AND f.bytes IS NOT NULL AND f.maxbytes > f.bytes
  UNION ALL
  SELECT t.con_id, t.tablespace_name, 'P', TO_CHAR(r.room, 'FM99999999999999999990')
    FROM cdb_tablespaces t JOIN rooms r ON r.con_id = t.con_id
   WHERE t.con_id = &con_id
)
-- The reported name: the same expression as in usage.sql.
SELECT r.kind || ',"' || REPLACE(TRANSLATE(
         DECODE('&qualifier', '-', NULL, '&qualifier' || ':')
         || CASE (SELECT cdb FROM v$database) WHEN 'YES'
              THEN DECODE(r.con_id, 1, 'CDB-ROOT', c.name) || ':' END
         || r.tablespace_name, CHR(10) || CHR(13), '  '), '"', '""') || '",' || r.figures
  FROM records r LEFT JOIN v$containers c ON c.con_id = r.con_id
 WHERE r.con_id <> 2
   AND NVL(c.application_seed, 'NO') = 'NO' AND NVL(c.application_root_clone, 'NO') = 'NO'
UNION ALL
SELECT 'A,' || TO_CHAR(1048576 * CASE WHEN type IN ('FLEX', 'EXTEND') THEN free_mb / 3
                                      ELSE GREATEST(0, usable_file_mb) END, 'FM99999999999999999990')
       || ',' || name
  FROM v$asm_diskgroup_stat
 ORDER BY 1;
