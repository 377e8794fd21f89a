-- In a database that is not a container database the session is in its
-- one container already, in the read-only transaction of reports.sql
-- (run by container.sql instead of enter_container.sql): nothing to do.
REM
