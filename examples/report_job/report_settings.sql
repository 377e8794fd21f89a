-- Settings of both report scripts: a comma between columns, the column
-- headings and a line of dashes as the report's two heading records, no
-- trailing blanks, no feedback lines, and an exit status that fails the job
-- on any error.
WHENEVER SQLERROR EXIT FAILURE
WHENEVER OSERROR EXIT FAILURE
SET PAGESIZE 50000 LINESIZE 400 TRIMOUT ON TRIMSPOOL ON TAB OFF
SET FEEDBACK OFF VERIFY OFF ECHO OFF HEADING ON UNDERLINE '-'
SET COLSEP ','
