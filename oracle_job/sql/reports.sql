-- Both reports of one database, in one session and one read-only
-- transaction, so that they describe the same moment:
--   sqlplus -S -L LOGIN @reports.sql QUALIFIER DIRECTORY SQL_DIRECTORY
-- QUALIFIER is the database's qualifier when the job reports several
-- databases, or '-' for none; SQL_DIRECTORY holds these scripts. Each
-- container's records of each report are spooled into DIRECTORY: the data
-- records only (the job writes the two heading records), then a last line
-- END OF REPORT that tells a whole file from one cut short.
-- database.txt holds the database's role and open mode (a standby is
-- left out by the job). containers.txt holds every pluggable database's
-- open mode on every open instance: the CDB_ views show no rows of a
-- pluggable database that is mounted or open RESTRICTED on this instance.
@@settings.sql
DEFINE qualifier = "&1"
DEFINE directory = "&2"
DEFINE sql_directory = "&3"
SET TRANSACTION READ ONLY;
SPOOL &directory/database.txt
SELECT database_role || ',' || open_mode FROM v$database;
PROMPT END OF REPORT
-- Each container apart (container.sql), from a script written here: the
-- database itself when it is not a container database, else the root and
-- every pluggable database open on this instance without RESTRICTED, but
-- not the seeds and application root clones.
SPOOL &directory/containers.sql
SELECT '@&sql_directory/container.sql ' || con_id || ' ' || name
  FROM (SELECT 0 AS con_id, name FROM v$database WHERE cdb = 'NO'
        UNION ALL
        SELECT c.con_id, c.name FROM v$containers c JOIN v$database d ON d.cdb = 'YES'
         WHERE c.con_id = 1
            OR (c.con_id > 2 AND c.open_mode IN ('READ WRITE', 'READ ONLY') AND c.restricted = 'NO'
                AND c.application_seed = 'NO' AND c.application_root_clone = 'NO'))
 ORDER BY DECODE(con_id, 1, 'CDB-ROOT', name);
PROMPT REM END OF LIST
SPOOL OFF
@&directory/containers.sql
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
