-- Settings of both reports. Every record is built in SQL as one line of CSV
-- (names quoted, numbers plain with a '.' whatever the territory), so the
-- output is the same from every SQL*Plus release: no column separator, no
-- padding, no headings of SQL*Plus's own; the two heading records are
-- PROMPT lines. Any error ends SQL*Plus with a failure status.
WHENEVER SQLERROR EXIT FAILURE
WHENEVER OSERROR EXIT FAILURE
SET PAGESIZE 0 NEWPAGE NONE LINESIZE 32767 TRIMOUT ON TRIMSPOOL ON TAB OFF
SET FEEDBACK OFF VERIFY OFF ECHO OFF HEADING OFF TERMOUT ON
ALTER SESSION SET NLS_NUMERIC_CHARACTERS = '.,';
-- &1 is the database's qualifier when the job reports several databases,
-- or '-' for none.
DEFINE qualifier = "&1"
