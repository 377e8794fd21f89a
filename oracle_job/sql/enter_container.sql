-- Takes the session into the container named by container.sql, in a
-- container database (run by container.sql, spooled with the container's
-- usage records, so that an error here is found there). A transaction
-- ends before the switch, and a read-only one begins in the container: its reports
-- describe one moment. The monitoring user needs SET CONTAINER, granted
-- commonly (monitoring_user.sql).
COMMIT;
ALTER SESSION SET CONTAINER = &con_name;
SET TRANSACTION READ ONLY;
