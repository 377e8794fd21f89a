-- The usage report, /tmp/oracle/storeusage.csv: one row per tablespace with
-- its name, then the used, free and total space in bytes and the free space
-- in percent. SQL*Plus writes the column headings and a line of dashes
-- first: those are the report's two heading records.
@@report_settings.sql
COLUMN tablespace_name HEADING 'TABLESPACE_NAME' FORMAT A128
COLUMN used    HEADING 'USED'    FORMAT 99999999999999999990
COLUMN free    HEADING 'FREE'    FORMAT 99999999999999999990
COLUMN total   HEADING 'TOTAL'   FORMAT 99999999999999999990
COLUMN pctfree HEADING 'PCTFREE' FORMAT 990.00

SELECT df.tablespace_name,
       df.bytes - NVL(fs.bytes, 0)                   AS used,
       NVL(fs.bytes, 0)                              AS free,
       df.bytes                                      AS total,
       ROUND(NVL(fs.bytes, 0) / df.bytes * 100, 2)   AS pctfree
  FROM (SELECT tablespace_name, SUM(bytes) AS bytes FROM dba_data_files GROUP BY tablespace_name
        UNION ALL
        SELECT tablespace_name, SUM(bytes) AS bytes FROM dba_temp_files GROUP BY tablespace_name) df
  LEFT JOIN (SELECT tablespace_name, SUM(bytes) AS bytes FROM dba_free_space GROUP BY tablespace_name
             UNION ALL
             SELECT tablespace_name, SUM(bytes_free) AS bytes FROM v$temp_space_header GROUP BY tablespace_name) fs
    ON fs.tablespace_name = df.tablespace_name
 ORDER BY df.tablespace_name;
EXIT
