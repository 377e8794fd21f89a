-- One container's records (run by reports.sql, once for each container
-- that the CDB_ views show on this instance):
--   @container.sql CON_ID NAME
-- Its usage and info records are spooled into DIRECTORY as usage.CON_ID.csv
-- and info.CON_ID.csv, each ended by END OF REPORT. Every CDB_ view is read
-- for this container alone (a CON_ID predicate), so an error here, such as
-- ORA-28365 for a pluggable database whose TDE keystore is closed, costs
-- this container alone: the session goes on, and the job finds the error
-- in the container's files.
DEFINE con_id = "&1"
WHENEVER SQLERROR CONTINUE NONE
SPOOL &directory/usage.&con_id..csv
@@usage.sql
PROMPT END OF REPORT
SPOOL &directory/info.&con_id..csv
@@info.sql
PROMPT END OF REPORT
SPOOL OFF
WHENEVER SQLERROR EXIT FAILURE
