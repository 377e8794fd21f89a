-- The info report, /tmp/oracle/tablespace_info.csv: one row per tablespace
-- with its contents (PERMANENT, TEMPORARY or UNDO), its name and its status
-- (ONLINE, OFFLINE or READ ONLY), which storedetail answers.
@@report_settings.sql
COLUMN contents        HEADING 'CONTENTS'        FORMAT A21
COLUMN tablespace_name HEADING 'TABLESPACE_NAME' FORMAT A128
COLUMN status          HEADING 'STATUS'          FORMAT A9

SELECT contents, tablespace_name, status
  FROM dba_tablespaces
 ORDER BY tablespace_name;
EXIT
