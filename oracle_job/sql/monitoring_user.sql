-- Creates the monitoring user that the report job connects as, with only
-- what its two reports read: no SYSDBA, no password in any file. Run it
-- once as SYSDBA, in the root of a container database or in a database
-- that is not one:
--   sqlplus / as sysdba @monitoring_user.sql USER
-- USER is
--   - for operating-system authentication of the job's user (the job
--     connects with "/"), that user's name with the OS_AUTHENT_PREFIX,
--     OPS$ORACLE for the user oracle by default; a container database
--     needs a common user, so its prefix must then be C##OPS$ or the like;
--   - for a wallet (the job connects with "/@ALIAS", TNS_ADMIN pointing at
--     the wallet's sqlnet.ora), any name (C##TABLESPACE_MONITOR in a
--     container database), created with a password given only to
--     mkstore -createCredential, which stores it in the wallet.
WHENEVER SQLERROR EXIT FAILURE
DEFINE monitor = "&1"
COLUMN container_clause NEW_VALUE container_clause NOPRINT
COLUMN common_prefix NEW_VALUE common_prefix NOPRINT
SELECT CASE cdb WHEN 'YES' THEN 'CONTAINER = ALL' END AS container_clause,
       CASE cdb WHEN 'YES' THEN 'C##' END AS common_prefix
  FROM v$database;

-- A profile of its own whose password never expires: a wallet's user in
-- the DEFAULT profile would get ORA-28002 a week before PASSWORD_LIFE_TIME
-- and then ORA-28001, and the reports would stop.
CREATE PROFILE &common_prefix.TABLESPACE_MONITOR LIMIT
  PASSWORD_LIFE_TIME UNLIMITED PASSWORD_GRACE_TIME UNLIMITED &container_clause;

-- Operating-system authentication; for a wallet, replace IDENTIFIED
-- EXTERNALLY by IDENTIFIED BY and the password you put in the wallet.
CREATE USER &monitor IDENTIFIED EXTERNALLY PROFILE &common_prefix.TABLESPACE_MONITOR &container_clause;
GRANT CREATE SESSION TO &monitor &container_clause;
GRANT SELECT ON sys.cdb_data_files TO &monitor &container_clause;
GRANT SELECT ON sys.cdb_temp_files TO &monitor &container_clause;
GRANT SELECT ON sys.cdb_free_space TO &monitor &container_clause;
GRANT SELECT ON sys.cdb_temp_free_space TO &monitor &container_clause;
GRANT SELECT ON sys.cdb_undo_extents TO &monitor &container_clause;
GRANT SELECT ON sys.cdb_tablespaces TO &monitor &container_clause;
GRANT SELECT ON sys.v_$database TO &monitor &container_clause;
GRANT SELECT ON sys.v_$containers TO &monitor &container_clause;
GRANT SELECT ON sys.gv_$containers TO &monitor &container_clause;
GRANT SELECT ON sys.gv_$instance TO &monitor &container_clause;
-- In a container database the CDB_ views show a common user the rows of
-- every open container only with this:
BEGIN
  FOR db IN (SELECT cdb FROM v$database WHERE cdb = 'YES') LOOP
    EXECUTE IMMEDIATE 'ALTER USER &monitor SET CONTAINER_DATA = ALL CONTAINER = CURRENT';
  END LOOP;
END;
/
EXIT
