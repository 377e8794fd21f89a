-- The storage records of one container that its own dictionary gives
-- (run by container.sql, in the container, appended to the ASM records
-- of storage.sql in storage.CON_ID.txt; the formats are there): each
-- autoextending file (F) and, in a pluggable database whose
-- MAX_PDB_STORAGE is set, each tablespace's room under it (P). A line
-- break in a path is made a blank, as in a name.
WITH files AS (
  SELECT tablespace_name, file_name, bytes, maxbytes, autoextensible FROM dba_data_files
  UNION ALL
  SELECT tablespace_name, file_name, bytes, maxbytes, autoextensible FROM dba_temp_files
), limits AS (
  SELECT CASE WHEN property_value IS NOT NULL
                   AND NVL(LENGTH(LTRIM(property_value, '0123456789')), 0) = 0
              THEN TO_NUMBER(property_value) END AS most
    FROM database_properties
   WHERE property_name = 'MAX_PDB_STORAGE' AND &con_id > 2
), rooms AS (
  SELECT GREATEST(0, l.most - (SELECT NVL(SUM(f.bytes), 0) FROM files f)) AS room
    FROM limits l
   WHERE l.most > 0
), records AS (
  SELECT TO_NUMBER(SYS_CONTEXT('USERENV', 'CON_ID')) AS con_id, f.tablespace_name, 'F' AS kind,
         TO_CHAR(f.bytes, 'FM99999999999999999990') || ','
         || TO_CHAR(f.maxbytes, 'FM99999999999999999990') || ','
         || TRANSLATE(f.file_name, CHR(10) || CHR(13), '  ') AS figures
    FROM files f
   WHERE f.autoextensible = 'YES' AND f.bytes IS NOT NULL AND f.maxbytes > f.bytes
  UNION ALL
  SELECT TO_NUMBER(SYS_CONTEXT('USERENV', 'CON_ID')), t.tablespace_name, 'P', TO_CHAR(r.room, 'FM99999999999999999990')
    FROM dba_tablespaces t CROSS JOIN rooms r
)
-- The reported name: the same expression as in usage.sql.
SELECT r.kind || ',"' || REPLACE(TRANSLATE(
         DECODE('&qualifier', '-', NULL, '&qualifier' || ':')
         || CASE (SELECT cdb FROM v$database) WHEN 'YES'
              THEN DECODE(&con_id, 1, 'CDB-ROOT', '&con_name') || ':' END
         || r.tablespace_name, CHR(10) || CHR(13), '  '), '"', '""') || '",' || r.figures
  FROM records r
 WHERE r.con_id = &con_id AND r.con_id <> 2
 ORDER BY 1;
