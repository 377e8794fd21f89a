-- The info report, /tmp/oracle/tablespace_info.csv: one row per tablespace
-- with its contents (PERMANENT, TEMPORARY or UNDO), its name and its status
-- (ONLINE, OFFLINE or READ ONLY), which storedetail answers.
WHENEVER SQLERROR EXIT FAILURE
WHENEVER OSERROR EXIT FAILURE
SET PAGESIZE 50000 LINESIZE 400 TRIMOUT ON TRIMSPOOL ON TAB OFF
SET FEEDBACK OFF VERIFY OFF ECHO OFF HEADING ON UNDERLINE '-'
SET COLSEP ','
COLUMN contents        HEADING 'CONTENTS'        FORMAT A21
COLUMN tablespace_name HEADING 'TABLESPACE_NAME' FORMAT A128
COLUMN status          HEADING 'STATUS'          FORMAT A9

SELECT contents, tablespace_name, status
  FROM dba_tablespaces
 ORDER BY tablespace_name;
EXIT
