-- Both reports of one database, in one session and one read-only
-- transaction, so that they describe the same moment:
--   sqlplus -S -L LOGIN @reports.sql QUALIFIER DIRECTORY
-- QUALIFIER is the database's qualifier when the job reports several
-- databases, or '-' for none. Each report is spooled into DIRECTORY: the
-- data records only (the job writes the two heading records), then a
-- last line END OF REPORT that tells a whole file from one cut short.
-- containers.txt names the pluggable databases whose tablespaces the
-- reports cannot hold: the CDB_ views show no rows of a pluggable database
-- that is mounted or open RESTRICTED. storage.txt holds what the job
-- needs to cap TOTAL by the storage under the files (storage.sql); an
-- error there (a grant missing since an upgrade) is told by the job, and
-- TOTAL is then not capped.
@@settings.sql
DEFINE qualifier = "&1"
DEFINE directory = "&2"
SET TRANSACTION READ ONLY;
SPOOL &directory/storeusage.csv
@@usage.sql
PROMPT END OF REPORT
SPOOL &directory/tablespace_info.csv
@@info.sql
PROMPT END OF REPORT
SPOOL &directory/storage.txt
WHENEVER SQLERROR CONTINUE
@@storage.sql
WHENEVER SQLERROR EXIT FAILURE
PROMPT END OF REPORT
SPOOL &directory/containers.txt
SELECT name || ' (' || open_mode || DECODE(restricted, 'YES', ', RESTRICTED') || ')'
  FROM v$containers
 WHERE con_id > 2
   AND (open_mode NOT IN ('READ WRITE', 'READ ONLY') OR restricted = 'YES')
   AND application_seed = 'NO' AND application_root_clone = 'NO'
 ORDER BY name;
PROMPT END OF REPORT
SPOOL OFF
COMMIT;
EXIT
