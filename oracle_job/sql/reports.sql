-- Both reports of one database, in one session and one read-only
-- transaction, so that they describe the same moment:
--   sqlplus -S -L LOGIN @reports.sql QUALIFIER DIRECTORY
-- QUALIFIER is the database's qualifier when the job reports several
-- databases, or '-' for none. Each report is spooled into DIRECTORY: the
-- data records only (the job writes the two heading records), then a
-- last line END OF REPORT that tells a whole file from one cut short.
-- database.txt holds the database's role and open mode (a standby is
-- left out by the job). containers.txt holds every pluggable database's
-- open mode on every open instance: the CDB_ views show no rows of a
-- pluggable database that is mounted or open RESTRICTED on this instance.
@@settings.sql
DEFINE qualifier = "&1"
DEFINE directory = "&2"
SET TRANSACTION READ ONLY;
SPOOL &directory/database.txt
SELECT database_role || ',' || open_mode FROM v$database;
PROMPT END OF REPORT
SPOOL &directory/storeusage.csv
@@usage.sql
PROMPT END OF REPORT
SPOOL &directory/tablespace_info.csv
@@info.sql
PROMPT END OF REPORT
SPOOL &directory/containers.txt
SELECT c.name || ',' || i.instance_name || ',' || c.open_mode || ',' || c.restricted
  FROM gv$containers c JOIN gv$instance i ON i.inst_id = c.inst_id
 WHERE c.con_id > 2
   AND c.application_seed = 'NO' AND c.application_root_clone = 'NO'
 ORDER BY c.name, i.instance_name;
PROMPT END OF REPORT
SPOOL OFF
COMMIT;
EXIT
