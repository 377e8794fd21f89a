-- Settings of both reports, every one the output depends on set here, so
-- that nothing in the site's glogin.sql or a login.sql changes the reports
-- (SET TIMING ON would add lines, SET DEFINE OFF would leave substitution
-- variables unreplaced). Every record is built in SQL as one line of CSV
-- (names quoted, numbers plain with a '.' whatever the territory): no
-- column separator, no padding, no headings of SQL*Plus's own. Any error
-- ends SQL*Plus with a failure status. The settings that change the text
-- sent are pinned too: SQLCASE (LOWER would turn the literals 'ACTIVE',
-- 'UNDO', 'YES' to lower case and silently change the figures), SQLPREFIX
-- and BLOCKTERMINATOR (a line beginning with them is not SQL), CMDSEP,
-- ESCCHAR and SUFFIX (the file names of SPOOL and @), FLAGGER (ORA- lines
-- for every Oracle extension), AUTOCOMMIT (a COMMIT would end the read-only
-- transaction), ERRORLOGGING (a write); and what is printed: SHOWMODE,
-- PAUSE, NUMFORMAT, NUMWIDTH, LONG, SHIFTINOUT.
SET SHOWMODE OFF
WHENEVER SQLERROR EXIT FAILURE
WHENEVER OSERROR EXIT FAILURE
SET SQLCASE MIXED
SET SQLPREFIX '#'
SET BLOCKTERMINATOR '.'
SET CMDSEP OFF
SET ESCCHAR OFF
SET SUFFIX sql
SET FLAGGER OFF
SET AUTOCOMMIT OFF
SET ERRORLOGGING OFF
SET PAUSE OFF
SET NUMFORMAT ""
SET NUMWIDTH 10
SET LONG 80
SET SHIFTINOUT INVISIBLE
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
