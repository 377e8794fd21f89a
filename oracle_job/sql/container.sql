-- One container's records (run by reports.sql, once for each container
-- read, after storage.sql has spooled its ASM records in the session's
-- first container):
--   @container.sql CON_ID NAME
-- The session goes into the container (enter_container.sql: ALTER
-- SESSION SET CONTAINER, in a new read-only transaction; nothing in a
-- database that is not a container database, enter_database.sql)
-- and reads the DBA_ views there, which describe that container alone: a
-- container costs a few statements over its own dictionary, whatever the
-- number of the others. Its usage, info and storage records are spooled
-- into DIRECTORY as usage.CON_ID.csv, info.CON_ID.csv and
-- storage.CON_ID.txt (after the ASM records), each ended by END OF
-- REPORT. An error here (the container closed since the list was made,
-- ORA-28365 for a pluggable database whose TDE keystore is closed) costs
-- this container alone: the session goes on, and the job finds the error
-- in the container's files. Should the session not be in the container
-- (the switch refused), every query finds so and gives no record.
DEFINE con_id = "&1"
DEFINE con_name = "&2"
WHENEVER SQLERROR CONTINUE NONE
SPOOL &directory/usage.&con_id..csv
@@&enter..sql
@@usage.sql
PROMPT END OF REPORT
SPOOL &directory/info.&con_id..csv
@@info.sql
PROMPT END OF REPORT
SPOOL &directory/storage.&con_id..txt APPEND
@@files.sql
PROMPT END OF REPORT
SPOOL OFF
WHENEVER SQLERROR EXIT FAILURE
