#!/bin/sh
# TOTAL as the storage really allows, on the report job with the stand-in
# for SQL*Plus: data files on two small file systems that this test mounts
# (tmpfs, in a private mount namespace) and fills, TOTAL, FREE and PCTFREE
# following the room left; ASM disk groups and MAX_PDB_STORAGE with the
# figures of the Database Reference's examples; the undo rule; the grants
# of monitoring_user.sql and a view not granted; TOTAL_LIMIT=maxbytes
# keeping the files' MAXBYTES; and what the job trusts of the storage: a
# path absent here, a link onto a full file system, a database on another
# host (the namespace's host name changed), two overlays of one pool, and a
# FUSE mount that never answers (hung_fs, when built). Run by ctest with the
# build directory and the source directory; exits 77 (skipped) when not
# root. With CAPACITY_REPORTS=DIR, the reports of the run with the first
# file system full are left in DIR (storeusage.csv, tablespace_info.csv:
# APP, IDX, LOAD and UNDO2 with the TOTAL of their allocated bytes, LOAD's
# pctfree 6.25, below the template's thresholds).
#   capacity_test.sh BUILD_DIR SOURCE_DIR
# shellcheck disable=SC2154 # work, built and source come from job_harness.sh
set -eu
here=$(cd "$(dirname "$0")" && pwd)
[ "$(id -u)" -eq 0 ] || { echo "needs root for a private mount namespace"; exit 77; }
# The file systems mounted here go with this namespace.
if [ -z "${CAPACITY_NAMESPACE:-}" ]; then
  CAPACITY_NAMESPACE=1 exec unshare --mount --uts --propagation private "$0" "$@"
fi
# The stand-in's instance runs on db1: so does the job, in this namespace.
hostname db1
. "$here/job_harness.sh"
trap 'for pid in $orphans; do kill -KILL "$pid" 2>/dev/null || true; done
umount -l "$work/hung" 2>/dev/null || true
umount "$work/ov1" "$work/ov2" 2>/dev/null || true
umount "$work/fs1" "$work/fs2" "$work/fs3" "$work/fs4" 2>/dev/null || true; rm -rf "$work"' EXIT

M=1048576
G=1073741824
G32=34359721984        # MAXBYTES of a smallfile file of 8 KB blocks, MAXSIZE UNLIMITED
BIG32T=35184372064256  # and of a bigfile file

# room DIR: the bytes free to an unprivileged user in DIR's file system.
room() { echo $(($(stat -f -c '%a * %S' "$1"))); }
# leave DIR BYTES: fills DIR's file system until BYTES are left.
leave() { head -c $(($(room "$1") - $2)) /dev/zero >>"$1/filler"; }
# record NAME: the tablespace's name and figures in the usage report.
record() { grep "^\"$1\"," "$work/data/storeusage.csv" | cut -d, -f1-5 || echo "no record of $1"; }
# limit NAME: the limit that binds its TOTAL and the unit, as the report has them.
limit() { grep "^\"$1\"," "$work/data/storeusage.csv" | cut -d, -f6- | tr -d '"' || echo "no record of $1"; }
# expected NAME USED TOTAL: its record with these figures; pctfree as
# ROUND(FREE / TOTAL * 100, 2) does it, in decimal.
expected() {
  echo "\"$1\",$2,$(($3 - $2)),$3,$(python3 -c '
import sys
from decimal import Decimal, ROUND_HALF_UP
free, total = int(sys.argv[1]), int(sys.argv[2])
print("100.00" if total == 0 else (Decimal(free) * 100 / total).quantize(Decimal("0.01"), ROUND_HALF_UP))' $(($3 - $2)) "$3")"
}

# Two file systems with the data files on them: APP, IDX and UNDO2 on the
# first (64 MiB), BIG, a bigfile tablespace, on the second, with 1 GiB left.
mkdir "$work/fs1" "$work/fs2"
mount -t tmpfs -o size=64m,mode=755 tmpfs "$work/fs1"
mount -t tmpfs -o size=$((G + 16 * M)),mode=755 tmpfs "$work/fs2"
for file in app01:8 app02:8 app03:4 idx01:4 load01:8 undo2:8; do
  head -c $((${file#*:} * M)) /dev/zero >"$work/fs1/${file%:*}.dbf"
done
head -c $((16 * M)) /dev/zero >"$work/fs2/big.dbf"
storage="$work/fs1 $work/fs2"

expect "a file system with 1 GiB left: the job succeeds" "0" "$(job filesystem STANDIN_STORAGE="$storage")"
expect "it has 1 GiB left" "$G" "$(room "$work/fs2")"
expect "a bigfile tablespace there: TOTAL is what it has plus 1 GiB" \
  "$(expected BIG $((10 * M)) $((16 * M + G)))" "$(record BIG)"
expect "the programs read it" "$((16 * M + G))" "$(in_data storeusage BIG total)"
expect "the files of /u02, which is not on this host, are told once and not capped" "1" \
  "$(grep -c 'database ORCL: storage not verified: [0-9]* files not on this host, their TOTAL is their MAXBYTES' "$work/stderr")"
expect "and not capped" "$(expected SYSAUX 629145600 $G32)" "$(record SYSAUX)"
expect "and the state report says so, the database read" "OK storage not verified" \
  "$(grep '^"ORCL","",' "$work/data/databases.csv" | cut -d, -f 3,6 | tr -d '"' | sed 's/,/ /; s/: .*//')"

# The first file system fills: APP (20 MiB allocated, growing without
# limit), IDX (4 MiB, up to 20 MiB), LOAD (8 MiB, 7.5 MiB of it used) and
# UNDO2 (8 MiB, 1 MiB of it active undo and 6 MiB unexpired) each see all
# of the room left; IDX no more than its MAXBYTES.
for left in start $((10 * M)) $M 0; do
  [ "$left" = start ] || leave "$work/fs1" "$left"
  expect "room $left: the job succeeds" "0" "$(job filesystem STANDIN_STORAGE="$storage")"
  free=$(room "$work/fs1")
  [ "$left" = start ] || expect "room $left: the file system has that left" "$left" "$free"
  idx=$((free < 16 * M ? free : 16 * M))
  expect "room $left: APP" "$(expected APP $((6 * M)) $((20 * M + free)))" "$(record APP)"
  expect "room $left: IDX" "$(expected IDX $M $((4 * M + idx)))" "$(record IDX)"
  expect "room $left: UNDO2" "$(expected UNDO2 $M $((8 * M + free)))" "$(record UNDO2)"
  expect "room $left: LOAD" "$(expected LOAD $((15 * M / 2)) $((8 * M + free)))" "$(record LOAD)"
  expect "room $left: APP's TOTAL is the file system's" "storage,$work/fs1" "$(limit APP)"
  case $left in
    start) expect "room $left: IDX's own MAXBYTES binds" "maxbytes," "$(limit IDX)" ;;
    0) expect "room $left: IDX's is the file system's" "storage,$work/fs1" "$(limit IDX)" ;;
  esac
done
expect "a tablespace of no autoextending file keeps its MAXBYTES" "maxbytes," "$(limit SYSTEM)"
expect "full: APP's pctfree is its free extents' share of what it has" "70.00" "$(in_data storeusage APP pctfree)"
expect "full: LOAD's is below the template's 10 (its High problem fires)" "6.25" "$(in_data storeusage LOAD pctfree)"
expect "full: undo that cannot grow counts its unexpired extents free" "1048576 87.50" \
  "$(in_data storeusage UNDO2 used) $(in_data storeusage UNDO2 pctfree)"
expect "two databases: each one's names are capped" "0 $((20 * M)) $((20 * M))" \
  "$(job filesystem STANDIN_STORAGE="$storage" ORACLE_SIDS='ORCL SALES') $(in_data storeusage ORCL:APP total) $(in_data storeusage SALES:APP total)"
# A container database: each container's records capped by its own storage
# records; a container whose part fails (PDB2's keystore closed) costs the
# others nothing, and its last good (capped) records stay.
rm "$work/fs1/filler"
leave "$work/fs1" $((3 * M))
expect "a container database: the job succeeds" "0" "$(job filesystemcdb STANDIN_STORAGE="$storage")"
for container in CDB-ROOT PDB1 PDB2; do
  expect "a container database: $container:APP capped" "$(expected $container:APP $((6 * M)) $((23 * M)))" \
    "$(record $container:APP)"
done
expect "PDB2's keystore closed: the job fails" "1" "$(job filesystemkeystore STANDIN_STORAGE="$storage")"
expect "PDB2's keystore closed: the others capped, PDB2's last good records kept" \
  "$(for c in CDB-ROOT PDB1 PDB2; do expected $c:APP $((6 * M)) $((23 * M)); done)" \
  "$(for c in CDB-ROOT PDB1 PDB2; do record $c:APP; done)"
expect "PDB2's keystore closed: the state report says so" '"PDB2","FAILED"' \
  "$(grep '^"ORCL","PDB2",' "$work/data/databases.csv" | cut -d, -f 2,3)"
leave "$work/fs1" 0
job filesystem STANDIN_STORAGE="$storage" >/dev/null
if [ -n "${CAPACITY_REPORTS:-}" ]; then
  cp "$work/data/storeusage.csv" "$work/data/tablespace_info.csv" "$CAPACITY_REPORTS/"
fi

# The setting keeps the MAXBYTES figure; the environment wins over the
# settings file; a value of neither kind fails and keeps the last good
# reports.
printf 'TOTAL_LIMIT=maxbytes\n' >"$work/settings"
expect "TOTAL_LIMIT=maxbytes: the job succeeds" "0" "$(job filesystem STANDIN_STORAGE="$storage")"
expect "TOTAL_LIMIT=maxbytes: APP's MAXBYTES" "$(expected APP $((6 * M)) $((2 * G32 + 4 * M)))" "$(record APP)"
expect "TOTAL_LIMIT=maxbytes: BIG's MAXBYTES" "$(expected BIG $((10 * M)) $BIG32T)" "$(record BIG)"
expect "TOTAL_LIMIT=maxbytes: the limit said" "maxbytes," "$(limit APP)"
expect "TOTAL_LIMIT=maxbytes: nothing told" "" "$(cat "$work/stderr")"
expect "the environment's TOTAL_LIMIT=storage wins" "0" "$(job filesystem STANDIN_STORAGE="$storage" TOTAL_LIMIT=storage)"
expect "and caps" "$(expected APP $((6 * M)) $((20 * M)))" "$(record APP)"
good=$(cat "$work/data/storeusage.csv")
printf 'TOTAL_LIMIT=none\n' >"$work/settings"
expect "TOTAL_LIMIT=none: the job fails" "1" "$(job filesystem STANDIN_STORAGE="$storage")"
expect "and says why" "yes" "$(said "database ORCL: TOTAL_LIMIT is 'none': it must be storage or maxbytes; its last good records stay")"
expect "and keeps the last good report" "yes" "$([ "$(cat "$work/data/storeusage.csv")" = "$good" ] && echo yes)"
rm "$work/settings"

# ASM: the figures of the Database Reference's examples (5 GB allocated,
# 32 GB at most, 20 GB free: 25 GB; 10 GB, 20 GB at most, 25 GB free:
# 20 GB); USABLE_FILE_MB below 0 leaves FREE_MB over the copies (the
# group's own problem says a failure could not be repaired); a flex disk
# group has a third of FREE_MB; two tablespaces in one disk group each see
# its room.
expect "ASM: the job succeeds" "0" "$(job asm)"
while IFS='|' read -r tablespace used total; do
  expect "ASM: $tablespace" "$(expected "$tablespace" "$used" "$total")" "$(record "$tablespace")"
done <<CASES
SALES|$((1 * G))|$((25 * G))
HIST|$((9 * G))|$((20 * G))
ARCH|$((G / 2))|$((1 * G + 1000 * M))
FLEXTS|$((1 * G))|$((12 * G))
SALESIDX|$((G / 2))|$((21 * G))
GONE|$((G / 2))|$G32
CASES
expect "ASM: the disk group with no usable space is one unit of the storage report" \
  "\"ORCL\",\"+RECO\",\"diskgroup\",$((20480 * M)),$((1000 * M)),$((G32 - G)),\"ARCH\",\"no usable space\"" \
  "$(grep '^"ORCL","+RECO",' "$work/data/storage.csv")"
expect "ASM: and told once" "1" "$(grep -c 'the ASM disk group +RECO has no usable space' "$work/stderr")"
expect "ASM: a disk group that V\$ASM_DISKGROUP_STAT does not show is told" "yes" \
  "$(said 'the ASM disk group +GONE is not in V\$ASM_DISKGROUP_STAT')"
# A view the monitoring user was not granted (an upgrade): told, and TOTAL
# is the files' MAXBYTES.
cp -r "$work/sql" "$work/nogrant"
sed -i 's/FROM v\$asm_diskgroup_stat/FROM v$asm_diskgroup_stats/' "$work/nogrant/storage.sql"
expect "a view not granted: the job succeeds" "0" "$(job asm ORACLE_REPORTS_SQL_DIR="$work/nogrant")"
expect "a view not granted: told" "yes" \
  "$(said 'database ORCL: TOTAL is not capped by the storage: ORA-00942: table or view does not exist')"
expect "a view not granted: MAXBYTES" "$(expected SALES $((1 * G)) $((32 * G)))" "$(record SALES)"
# The monitoring user that monitoring_user.sql makes may read what
# storage.sql reads (the stand-in refuses a view not granted, ORA-00942).
mkdir "$work/state"
# shellcheck disable=SC2046
expect "monitoring_user.sql: status 0" "0" \
  "$(env $(environment) NLS_LANG=AMERICAN_AMERICA.AL32UTF8 STANDIN_STATE="$work/state" STANDIN_SCENARIO=asm \
    sqlplus -S "/ as sysdba" "@$work/sql/monitoring_user.sql" 'OPS$ROOT' EXTERNALLY >/dev/null 2>&1 && echo 0)"
expect "as the monitoring user: the job succeeds" "0" "$(job asm STANDIN_STATE="$work/state")"
expect "as the monitoring user: capped" "$(expected SALES $((1 * G)) $((25 * G)))" "$(record SALES)"
expect "as the monitoring user: no error in the storage query" "" "$(grep 'not capped by the storage' "$work/stderr" || true)"

# MAX_PDB_STORAGE: the Database Reference's example (15 GB allocated, 32 GB
# at most, 90 GB free in the storage, the PDB taking 40 GB of its 50 GB:
# 25 GB); every tablespace of that PDB sees the same 10 GB; PDB2's limit
# is UNLIMITED; the root has none.
expect "PDB limit: the job succeeds" "0" "$(job pdblimit)"
while IFS='|' read -r tablespace used total; do
  expect "PDB limit: $tablespace" "$(expected "$tablespace" "$used" "$total")" "$(record "$tablespace")"
done <<CASES
PDB1:DATA|$((10 * G))|$((25 * G))
PDB1:SYSAUX|629145600|$((660602880 + 10 * G))
PDB1:USERS|5242880|10485760
PDB2:SYSAUX|629145600|$G32
CDB-ROOT:SYSAUX|629145600|$G32
CASES

# What the job sees is what it trusts. A data file that is a symbolic link
# onto a full file system, from a directory on one with 1 GiB left: capped
# by the full one.
mkdir "$work/fs3"
mount -t tmpfs -o size=$((17 * M)),mode=755 tmpfs "$work/fs3"
mv "$work/fs2/big.dbf" "$work/fs3/big.dbf"
ln -s "$work/fs3/big.dbf" "$work/fs2/big.dbf"
leave "$work/fs3" 0
expect "a link onto a full file system: the job succeeds" "0" "$(job filesystem STANDIN_STORAGE="$storage")"
expect "a link onto a full file system: BIG has what it has" "$(expected BIG $((10 * M)) $((16 * M)))" "$(record BIG)"
expect "a link onto a full file system: the full one is the unit that caps it" "\"BIG\",\"ok\"" \
  "$(grep "^\"ORCL\",\"$work/fs3\",\"filesystem\"," "$work/data/storage.csv" | cut -d, -f 7,8)"
# The database runs on another host: nothing of this host's counts.
hostname elsewhere
expect "a database on another host: the job succeeds" "0" "$(job filesystem STANDIN_STORAGE="$storage")"
hostname db1
expect "a database on another host: MAXBYTES" "$(expected APP $((6 * M)) $((2 * G32 + 4 * M)))" "$(record APP)"
expect "a database on another host: told once" "1" \
  "$(grep -c 'database ORCL: the database runs on db1, not on this host (elsewhere)' "$work/stderr")"
expect "a database on another host: in the state report" "yes" \
  "$(grep -q '^"ORCL","","OK",.*"storage not verified: [0-9]* files not on this host",' "$work/data/databases.csv" && echo yes)"

# Two overlay mounts whose upper directories share one file system with
# 10 MiB left: one pool, whose room counts once, not once a mount.
mkdir "$work/fs4" "$work/ov1" "$work/ov2"
mount -t tmpfs -o size=$((72 * M)),mode=755 tmpfs "$work/fs4"
for n in 1 2; do
  mkdir "$work/fs4/lower$n" "$work/fs4/upper$n" "$work/fs4/work$n"
  mount -t overlay overlay -o "lowerdir=$work/fs4/lower$n,upperdir=$work/fs4/upper$n,workdir=$work/fs4/work$n" "$work/ov$n"
done
cp "$work/fs1/"*.dbf "$work/ov1/"
rm -f "$work/ov1/filler"
cp "$work/fs3/big.dbf" "$work/ov2/big.dbf"
leave "$work/fs4" $((10 * M))
expect "two overlays of one pool: the job succeeds" "0" "$(job filesystem STANDIN_STORAGE="$work/ov1 $work/ov2")"
expect "two overlays of one pool: APP sees its room once" "$(expected APP $((6 * M)) $((30 * M)))" "$(record APP)"
expect "two overlays of one pool: so does BIG" "$(expected BIG $((10 * M)) $((26 * M)))" "$(record BIG)"
expect "two overlays of one pool: one unit" "\"pool\",$((10 * M))" \
  "$(grep "^\"ORCL\",\"$work/fs4\"," "$work/data/storage.csv" | cut -d, -f 3,5)"
umount "$work/ov1" "$work/ov2"

# A file system that never answers (a hard NFS mount whose server is gone):
# the run ends within RUN_TIMEOUT, writes its reports, and the next run is
# not refused (no look holds the lock's descriptor).
if [ -x "$built/tests/hung_fs" ]; then
  mkdir "$work/hung"
  "$built/tests/hung_fs" "$work/hung" &
  hung=$!
  orphans="$orphans $hung"
  tries=0
  until grep -q " $work/hung fuse" /proc/self/mounts || [ "$tries" -ge 50 ]; do sleep 0.1; tries=$((tries + 1)); done
  printf 'RUN_TIMEOUT=20\n' >"$work/settings"
  rm "$work/data/databases.csv"
  { job filesystem STANDIN_STORAGE="$work/fs1 $work/hung" >"$work/status"; } &
  runner=$!
  tenths=0
  while kill -0 "$runner" 2>/dev/null && [ "$tenths" -lt 250 ]; do sleep 0.1; tenths=$((tenths + 1)); done
  expect "a mount that never answers: the run ends within RUN_TIMEOUT" "ended" \
    "$(kill -0 "$runner" 2>/dev/null && echo "still running after 25 s" || echo ended)"
  wait "$runner" || true
  expect "a mount that never answers: the job succeeds" "0" "$(cat "$work/status")"
  expect "a mount that never answers: told" "yes" \
    "$(said "database ORCL: cannot examine $work/hung: no answer within the deadline")"
  expect "a mount that never answers: the others capped" "$(expected APP $((6 * M)) $((20 * M)))" "$(record APP)"
  expect "a mount that never answers: its files not" "$(expected BIG $((10 * M)) $BIG32T)" "$(record BIG)"
  expect "a mount that never answers: a unit that cannot be examined" "1" \
    "$(grep -c "^\"ORCL\",\"$work/hung\",.*,\"cannot examine\"\$" "$work/data/storage.csv")"
  expect "a mount that never answers: in the state report" "yes" \
    "$(grep -q 'storage not examined: 1 file did not answer' "$work/data/databases.csv" && echo yes)"
  expect "a mount that never answers: a second run at once is not refused" "0" \
    "$(job filesystem STANDIN_STORAGE="$work/fs1 $work/hung")"
  rm "$work/settings"
  kill -KILL "$hung"
  umount -l "$work/hung" 2>/dev/null || true
else
  echo "skipped: a mount that never answers ($built/tests/hung_fs is not built: no libfuse3-dev)"
fi
finish
