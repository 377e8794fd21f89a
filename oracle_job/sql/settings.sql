-- Settings of both reports, every one the output depends on set here, so
-- that nothing in the site's glogin.sql or a login.sql changes the reports
-- (SET TIMING ON would add lines, SET DEFINE OFF would leave substitution
-- variables unreplaced). Every record is built in SQL as one line of CSV
-- (names quoted, numbers plain with a '.' whatever the territory): no
-- column separator, no padding, no headings of SQL*Plus's own. Any error
-- ends SQL*Plus with a failure status.
WHENEVER SQLERROR EXIT FAILURE
WHENEVER OSERROR EXIT FAILURE
SET DEFINE ON
SET CONCAT '.'
SET ESCAPE OFF
SET SQLTERMINATOR ';'
SET SQLBLANKLINES OFF
SET PAGESIZE 0 NEWPAGE NONE LINESIZE 32767 TRIMOUT ON TRIMSPOOL ON TAB OFF
SET FEEDBACK OFF VERIFY OFF ECHO OFF HEADING OFF TERMOUT ON TIMING OFF
SET NULL ''
SET COLSEP ' '
SET RECSEP OFF
SET WRAP ON
SET EMBEDDED OFF
SET SERVEROUTPUT OFF
SET AUTOTRACE OFF
SET MARKUP HTML OFF
SET MARKUP CSV OFF
ALTER SESSION SET NLS_NUMERIC_CHARACTERS = '.,';
