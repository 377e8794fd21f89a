-- Creates the monitoring user that the report job connects as, with only
-- what its reports read (the storage under the files, and every
-- instance's pluggable databases for the state report, included): no
-- SYSDBA, no password in any file. Run it as
-- SYSDBA in a database that is not a container database, or in the root of
-- one; run it again at any time (a second run finds the profile and the
-- user, brings them up to date and grants again):
--   sqlplus -S / as sysdba @monitoring_user.sql USER AUTHENTICATION
-- USER and AUTHENTICATION are either
--   - OPS$ORACLE EXTERNALLY: operating-system authentication of the job's
--     user oracle (OS_AUTHENT_PREFIX, OPS$ by default); the job connects
--     with "/". Not in a container database: there every user made in the
--     root is a common user whose name begins with COMMON_USER_PREFIX (C##),
--     and Oracle refuses OPS$ORACLE with ORA-65096;
--   - C##TABLESPACE_MONITOR WALLET (any name; C## in a container
--     database): a password kept in a wallet, the secure external password
--     store; the job connects with "/@ALIAS". The user is created with a
--     random password that nobody knows: give it the wallet's password
--     with SQL*Plus's PASSWORD command afterwards (docs/operations.md). A
--     second run leaves the password alone.
-- In a container database the profile, the user and its grants are common
-- (CONTAINER = ALL): the job's session goes into each container (SET
-- CONTAINER) and reads its DBA_ views there; CONTAINER_DATA lets the V$
-- views show the user, in the root, the rows of every container.
@@settings.sql
DEFINE monitor = "&1"
DEFINE authentication = "&2"
BEGIN
  IF UPPER('&authentication') NOT IN ('EXTERNALLY', 'WALLET') THEN
    RAISE_APPLICATION_ERROR(-20000, 'the second argument is EXTERNALLY or WALLET, not &authentication');
  END IF;
END;
/
COLUMN container_clause NEW_VALUE container_clause NOPRINT
COLUMN profile_name NEW_VALUE profile NOPRINT
COLUMN identification NEW_VALUE identified NOPRINT
SELECT CASE cdb WHEN 'YES' THEN 'CONTAINER = ALL' END AS container_clause,
       CASE cdb WHEN 'YES' THEN (SELECT value FROM v$parameter WHERE name = 'common_user_prefix') END
       || 'TABLESPACE_MONITOR' AS profile_name,
       DECODE(UPPER('&authentication'), 'EXTERNALLY', 'EXTERNALLY',
              'BY "' || DBMS_RANDOM.STRING('X', 30) || '"') AS identification
  FROM v$database;

-- A profile of its own whose password never expires: a wallet's user in
-- the DEFAULT profile would get ORA-28002 a week before PASSWORD_LIFE_TIME
-- and then ORA-28001, and the reports would stop. No verify function: the
-- wallet's password is chosen by whoever fills the wallet. A second run
-- finds it (ORA-02379) and sets its limits again.
DECLARE
  profile_exists EXCEPTION;
  PRAGMA EXCEPTION_INIT(profile_exists, -2379);
BEGIN
  EXECUTE IMMEDIATE 'CREATE PROFILE &profile LIMIT PASSWORD_LIFE_TIME UNLIMITED PASSWORD_GRACE_TIME UNLIMITED PASSWORD_VERIFY_FUNCTION NULL &container_clause';
EXCEPTION
  WHEN profile_exists THEN
    EXECUTE IMMEDIATE 'ALTER PROFILE &profile LIMIT PASSWORD_LIFE_TIME UNLIMITED PASSWORD_GRACE_TIME UNLIMITED PASSWORD_VERIFY_FUNCTION NULL &container_clause';
END;
/
-- The user; a second run finds it (ORA-01920) and gives it the profile
-- again, its password or external authentication left as they are.
DECLARE
  user_exists EXCEPTION;
  PRAGMA EXCEPTION_INIT(user_exists, -1920);
BEGIN
  EXECUTE IMMEDIATE 'CREATE USER &monitor IDENTIFIED &identified PROFILE &profile &container_clause';
EXCEPTION
  WHEN user_exists THEN
    EXECUTE IMMEDIATE 'ALTER USER &monitor PROFILE &profile &container_clause';
END;
/
-- READ, not SELECT: it allows queries only, not SELECT ... FOR UPDATE or
-- LOCK TABLE (since 12.1.0.2; the reports need 12.2). Granting again is
-- no error.
GRANT CREATE SESSION TO &monitor &container_clause;
GRANT READ ON sys.dba_data_files TO &monitor &container_clause;
GRANT READ ON sys.dba_temp_files TO &monitor &container_clause;
GRANT READ ON sys.dba_free_space TO &monitor &container_clause;
GRANT READ ON sys.dba_temp_free_space TO &monitor &container_clause;
GRANT READ ON sys.dba_undo_extents TO &monitor &container_clause;
GRANT READ ON sys.dba_tablespaces TO &monitor &container_clause;
GRANT READ ON sys.database_properties TO &monitor &container_clause;
GRANT READ ON sys.dba_pdbs TO &monitor &container_clause;
GRANT READ ON sys.v_$database TO &monitor &container_clause;
GRANT READ ON sys.v_$containers TO &monitor &container_clause;
GRANT READ ON sys.v_$asm_diskgroup_stat TO &monitor &container_clause;
GRANT READ ON sys.gv_$containers TO &monitor &container_clause;
GRANT READ ON sys.gv_$instance TO &monitor &container_clause;
-- In a container database: SET CONTAINER, granted commonly, lets the
-- session go into each container and read its DBA_ views there (one
-- container's dictionary a statement); CONTAINER_DATA lets V$CONTAINERS
-- and GV$CONTAINERS show the user, in the root, the rows of every
-- container, not those of the root alone.
BEGIN
  FOR db IN (SELECT cdb FROM v$database WHERE cdb = 'YES') LOOP
    EXECUTE IMMEDIATE 'GRANT SET CONTAINER TO &monitor CONTAINER = ALL';
    EXECUTE IMMEDIATE 'ALTER USER &monitor SET CONTAINER_DATA = ALL CONTAINER = CURRENT';
  END LOOP;
END;
/
EXIT
