-- The info report, /tmp/oracle/tablespace_info.csv: for every tablespace
-- of the usage report, under the same name, its contents (PERMANENT,
-- TEMPORARY or UNDO) and its status (ONLINE, OFFLINE or READ ONLY), which
-- storedetail answers.
@@settings.sql &1
-- The reported name (the same expression in usage.sql and info.sql): in a
-- container database the container's name and a colon before the
-- tablespace's (the root, CDB$ROOT, is written CDB-ROOT: the agent refuses
-- '$' in a key parameter, and no pluggable database can be named with a
-- hyphen); with several databases the database's qualifier and a colon
-- before that. Quoted as a CSV field: a double quote doubled, a line break
-- made a blank.
PROMPT CONTENTS,TABLESPACE_NAME,STATUS
PROMPT --------,---------------,------
SELECT '"' || t.contents || '",' || '"' || REPLACE(TRANSLATE(
         DECODE('&qualifier', '-', NULL, '&qualifier' || ':')
         || CASE (SELECT cdb FROM v$database) WHEN 'YES'
              THEN DECODE(t.con_id, 1, 'CDB-ROOT', c.name) || ':' END
         || t.tablespace_name, CHR(10) || CHR(13), '  '), '"', '""') || '"' || ',"' || t.status || '"'
  FROM cdb_tablespaces t LEFT JOIN v$containers c ON c.con_id = t.con_id
 WHERE NVL(c.name, '-') NOT LIKE '%$SEED'
 ORDER BY NVL(c.name, '-'), t.tablespace_name;
EXIT
