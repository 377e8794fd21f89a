-- The database's role when the monitoring user cannot log in because the
-- database is mounted, not open (ORA-01033): a mounted standby and a
-- primary that is mounted answer alike, and only the database tells them
-- apart. In MOUNT only an administrative login reaches the instance, and
-- only the fixed views (V$) answer; SYSDG, the administrative privilege
-- for Data Guard, is enough (SYSDBA works too, but can do anything):
--   sqlplus -S -L "/@ALIAS AS SYSDG" @role.sql DIRECTORY
-- (a wallet's credential of a user granted SYSDG, or "/ AS SYSDG" for an
-- operating-system user in the OSDGDBA group). It reads V$DATABASE and
-- V$INSTANCE only, and spools into DIRECTORY role.txt: one record
--   DB_UNIQUE_NAME,DATABASE_ROLE,OPEN_MODE,INSTANCE_NAME,INSTANCE_STATUS
-- (DATABASE_ROLE PRIMARY, PHYSICAL STANDBY, LOGICAL STANDBY, SNAPSHOT
-- STANDBY, FAR SYNC; OPEN_MODE MOUNTED, READ WRITE, READ ONLY, READ ONLY
-- WITH APPLY; V$INSTANCE.STATUS STARTED, MOUNTED, OPEN, OPEN MIGRATE),
-- then END OF REPORT. A PRIMARY that is MOUNTED is a database down for
-- its users; a standby is left out.
@@settings.sql
DEFINE directory = "&1"
SPOOL &directory/role.txt
SELECT d.db_unique_name || ',' || d.database_role || ',' || d.open_mode || ','
       || i.instance_name || ',' || i.status
  FROM v$database d CROSS JOIN v$instance i;
PROMPT END OF REPORT
SPOOL OFF
EXIT
