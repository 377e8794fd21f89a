-- Both reports of one database, in one session:
--   sqlplus -S -L LOGIN @reports.sql QUALIFIER DIRECTORY SQL_DIRECTORY
-- QUALIFIER is the database's qualifier when the job reports several
-- databases, or '-' for none; SQL_DIRECTORY holds these scripts. Each
-- stage spools its own file into DIRECTORY, ended by a last line of its
-- own (END OF REPORT, or REM END OF LIST for a script), so that a file cut
-- short is never taken, and a stage that fails or hangs costs its own
-- file and those after it, never one already whole. In this order:
--   database.txt   ROLE,OPEN_MODE of V$DATABASE (a standby is left out
--                  by the job; a mounted database refuses this login,
--                  role.sql reads it with an administrative login);
--   session.txt    one record DB_UNIQUE_NAME,ROLE,OPEN_MODE,CDB,
--                  CON_NAME,INSTANCE_NAME: the session's own container
--                  (a login through the service of one pluggable
--                  database starts in it, and reads that one alone) and
--                  the instance it is connected to;
--   instances.txt  a record INST_ID,INSTANCE_NAME,HOST_NAME,STATUS for
--                  every instance of the database that is started
--                  (GV$INSTANCE);
--   containers.txt NAME,INSTANCE_NAME,OPEN_MODE,RESTRICTED for every
--                  pluggable database on every started instance;
--   pdbs.txt       CON_ID,NAME,STATUS,INST_ID,INSTANCE_NAME,OPEN_MODE,
--                  RESTRICTED,LOCAL for the same rows, with the status
--                  DBA_PDBS gives (NEW, NORMAL, UNPLUGGED, RELOCATING,
--                  RELOCATED, REFRESHING, UNDEFINED, UNUSABLE; later
--                  releases add more) and LOCAL YES on the instance this
--                  session is connected to: a pluggable database open
--                  only on other instances (LOCAL NO) cannot be read
--                  here (the dictionary views of a container answer on
--                  an instance where it is open);
--   containers.sql the containers read in this session (below);
--   then each container's usage.CON_ID.csv, info.CON_ID.csv and
--   storage.CON_ID.txt (container.sql).
-- An error in session.txt, instances.txt or pdbs.txt is spooled there and
-- the run goes on; one in the others ends the session, and one in a
-- container's files costs that container.
-- Each container is read in a read-only transaction of its own, so that
-- its two reports describe the same moment.
@@settings.sql
DEFINE qualifier = "&1"
DEFINE directory = "&2"
DEFINE sql_directory = "&3"
SET TRANSACTION READ ONLY;
-- Which script takes the session into each container: in a container
-- database ALTER SESSION SET CONTAINER, in one that is not, nothing.
COLUMN enter NEW_VALUE enter NOPRINT
SPOOL &directory/database.txt
SELECT database_role || ',' || open_mode,
       DECODE(cdb, 'YES', 'enter_container', 'enter_database') AS enter
  FROM v$database;
PROMPT END OF REPORT
-- The facts that the reports do not need: an error (a view not granted to
-- a user made by an older monitoring_user.sql) is spooled in their file,
-- which still ends with END OF REPORT, and the run goes on.
WHENEVER SQLERROR CONTINUE NONE
SPOOL &directory/session.txt
SELECT db_unique_name || ',' || database_role || ',' || open_mode || ',' || cdb || ','
       || SYS_CONTEXT('USERENV', 'CON_NAME') || ',' || SYS_CONTEXT('USERENV', 'INSTANCE_NAME')
  FROM v$database;
PROMPT END OF REPORT
SPOOL &directory/instances.txt
SELECT inst_id || ',' || instance_name || ',' || host_name || ',' || status
  FROM gv$instance
 ORDER BY inst_id;
PROMPT END OF REPORT
WHENEVER SQLERROR EXIT FAILURE
-- Every pluggable database's open mode on every started instance, before
-- any container is read: a container read that fails or hangs leaves
-- these whole.
SPOOL &directory/containers.txt
SELECT c.name || ',' || i.instance_name || ',' || c.open_mode || ',' || c.restricted
  FROM gv$containers c JOIN gv$instance i ON i.inst_id = c.inst_id
 WHERE c.con_id > 2
   AND c.application_seed = 'NO' AND c.application_root_clone = 'NO'
 ORDER BY c.name, i.instance_name;
PROMPT END OF REPORT
WHENEVER SQLERROR CONTINUE NONE
SPOOL &directory/pdbs.txt
SELECT c.con_id || ',' || c.name || ',' || p.status || ',' || c.inst_id || ',' || i.instance_name
       || ',' || c.open_mode || ',' || c.restricted || ','
       || CASE WHEN i.instance_name = SYS_CONTEXT('USERENV', 'INSTANCE_NAME') THEN 'YES' ELSE 'NO' END
  FROM gv$containers c JOIN gv$instance i ON i.inst_id = c.inst_id
  LEFT JOIN dba_pdbs p ON p.pdb_id = c.con_id
 WHERE c.con_id > 2
   AND c.application_seed = 'NO' AND c.application_root_clone = 'NO'
 ORDER BY c.con_id, c.inst_id;
PROMPT END OF REPORT
WHENEVER SQLERROR EXIT FAILURE
-- The containers read, from a script written here: the database itself
-- when it is not a container database, else the root and every
-- pluggable database open on this instance without RESTRICTED, but not
-- the seeds and application root clones. First, still in the session's
-- first container (the root), the room in the ASM disk groups for each
-- of them (storage.sql, into storage.CON_ID.txt: a pluggable database
-- does not show the disk groups); then each container apart
-- (container.sql), one line "@SCRIPT CON_ID NAME" each, the only lines
-- that begin with '@'.
SPOOL &directory/containers.sql
SELECT DECODE(step, 1, 'START ', '@') || '&sql_directory/' || DECODE(step, 1, 'storage.sql ', 'container.sql ')
       || con_id || DECODE(step, 2, ' ' || name)
  FROM (SELECT 0 AS con_id, name FROM v$database WHERE cdb = 'NO'
        UNION ALL
        SELECT c.con_id, c.name FROM v$containers c JOIN v$database d ON d.cdb = 'YES'
         WHERE c.con_id = 1
            OR (c.con_id > 2 AND c.open_mode IN ('READ WRITE', 'READ ONLY') AND c.restricted = 'NO'
                AND c.application_seed = 'NO' AND c.application_root_clone = 'NO'))
 CROSS JOIN (SELECT 1 AS step FROM dual UNION ALL SELECT 2 FROM dual)
 ORDER BY step, DECODE(con_id, 1, 'CDB-ROOT', name);
PROMPT REM END OF LIST
SPOOL OFF
@&directory/containers.sql
COMMIT;
EXIT
