-- The storage records of one container, storage.CON_ID.txt: what the job
-- needs to cap each tablespace's TOTAL by the storage under its files
-- (reportjob, the job's data half, does it, after the run, on the
-- database's host). This script spools the ASM records, in the session's
-- first container (the root: run by the script reports.sql writes,
--   START storage.sql CON_ID
-- once for each container read); files.sql appends the container's own
-- records, in the container, and the last line END OF REPORT. One record
-- a line, comma-separated, NAME the reported name quoted exactly as
-- usage.sql quotes it:
--   F,NAME,BYTES,MOST,PATH  an online file that autoextends and can still
--                           grow: its size now, the most it can grow to
--                           (MAXBYTES), its path (+GROUP/... in ASM);
--   P,NAME,ROOM             a tablespace of a pluggable database whose
--                           MAX_PDB_STORAGE is set: that limit less what
--                           the PDB's data and temp files take now;
--   A,ROOM,GROUP,TYPE,TOTAL_BYTES,FREE_BYTES,USABLE_BYTES
--                           an ASM disk group that this instance uses:
--                           ROOM the bytes a file can still take in it,
--                           USABLE_FILE_MB (free space less what restores
--                           redundancy after a failure, per copy) for
--                           EXTERN, NORMAL and HIGH redundancy, not below
--                           0; a third of FREE_MB for FLEX and EXTEND disk
--                           groups, for which USABLE_FILE_MB is 0, no
--                           figure (a flex file group keeps at most three
--                           copies); then its redundancy, and TOTAL_MB,
--                           FREE_MB and USABLE_FILE_MB in bytes, the last
--                           as the view has it (below 0 when a failure
--                           could no longer be repaired: the job then
--                           takes FREE_MB over the copies, and the group
--                           has a state of its own).
-- V$ASM_DISKGROUP_STAT, not V$ASM_DISKGROUP: the same columns without a
-- discovery of new disks at each query (Database Reference). It is read
-- in the root because in a pluggable database the ASM views may show no
-- rows (the Reference says so of V$ASM_DISK_STAT since 21c). An error
-- here is spooled in the file, and the job does not cap that container.
DEFINE con_id = "&1"
WHENEVER SQLERROR CONTINUE NONE
SPOOL &directory/storage.&con_id..txt
SELECT 'A,' || TO_CHAR(1048576 * CASE WHEN type IN ('FLEX', 'EXTEND') THEN free_mb / 3
                                      ELSE GREATEST(0, usable_file_mb) END, 'FM99999999999999999990')
       || ',' || name || ',' || type
       || ',' || TO_CHAR(1048576 * total_mb, 'FM99999999999999999990')
       || ',' || TO_CHAR(1048576 * free_mb, 'FM99999999999999999990')
       || ',' || TO_CHAR(1048576 * usable_file_mb, 'FM99999999999999999990')
  FROM v$asm_diskgroup_stat
 ORDER BY 1;
SPOOL OFF
WHENEVER SQLERROR EXIT FAILURE
