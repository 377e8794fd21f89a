-- The login of oracle-tablespace-reports --check: one query that reads
-- nothing but needs every grant of monitoring_user.sql (Oracle checks them
-- all as it parses the query). It prints one line,
--   LOGGED IN CDB CONTAINER
-- CDB YES or NO (V$DATABASE.CDB), CONTAINER the container of the login;
-- where a grant is missing, Oracle's error instead.
--   sqlplus -S -L LOGIN @check.sql
@@settings.sql
SELECT 'LOGGED IN ' || cdb || ' ' || SYS_CONTEXT('USERENV', 'CON_NAME') FROM v$database
 WHERE NOT EXISTS (SELECT 1 FROM dba_data_files WHERE 1 = 0 UNION ALL SELECT 1 FROM dba_temp_files WHERE 1 = 0
   UNION ALL SELECT 1 FROM dba_free_space WHERE 1 = 0 UNION ALL SELECT 1 FROM dba_temp_free_space WHERE 1 = 0
   UNION ALL SELECT 1 FROM dba_undo_extents WHERE 1 = 0 UNION ALL SELECT 1 FROM dba_tablespaces WHERE 1 = 0
   UNION ALL SELECT 1 FROM database_properties WHERE 1 = 0 UNION ALL SELECT 1 FROM dba_pdbs WHERE 1 = 0
   UNION ALL SELECT 1 FROM v$containers WHERE 1 = 0 UNION ALL SELECT 1 FROM v$asm_diskgroup_stat WHERE 1 = 0
   UNION ALL SELECT 1 FROM gv$containers WHERE 1 = 0 UNION ALL SELECT 1 FROM gv$instance WHERE 1 = 0);
EXIT
