#!/bin/sh
# capacity.sh STORAGE RECORDS SETTING: caps the TOTAL of each usage record
# in the file RECORDS by what the storage really allows, from the storage
# records of the same session and container (the file STORAGE, spooled by
# storage.sql), and rewrites FREE and PCTFREE from it. Run by the job on
# the database's host, for each container of each database, after its
# records are checked and before they join the others. SETTING is TOTAL_LIMIT:
# "storage" (the capped figure) or "maxbytes" (the files' MAXBYTES alone,
# the records left as they are).
#
# A tablespace's TOTAL becomes the least of: its TOTAL as written (the
# files' MAXBYTES); its allocated bytes plus, for each file system or ASM
# disk group under its autoextending files, the room there (a file
# system's bytes free to unprivileged users, statvfs of the file's
# directory; the disk group's figure from V$ASM_DISKGROUP_STAT), but no more
# than those files can still grow there; its allocated bytes plus its
# PDB's room under MAX_PDB_STORAGE. Files of one tablespace on one file
# system (one device) share its room once; each tablespace sees the whole
# room, as if it alone grew.
#
# Says on standard error each thing it could not look at (a directory
# that cannot be examined, a disk group V$ASM_DISKGROUP_STAT does not show:
# those files are not capped; an error in the storage query: nothing is
# capped) and exits 0; or prints why it failed and exits 1.
set -u
spool=$1
records=$2
directory=$(dirname "$records")
case ${3:-} in
maxbytes) exit 0 ;;
storage) ;;
*)
  echo "TOTAL_LIMIT is '${3:-}': it must be storage or maxbytes"
  exit 1
  ;;
esac
if [ ! -s "$spool" ] || [ -n "$(tail -c 1 "$spool")" ] || [ "$(tail -n 1 "$spool")" != "END OF REPORT" ]; then
  echo "the storage records are cut short (no END OF REPORT line at their end)"
  exit 1
fi
# An error in the query (reports.sql goes on after it): told, and the
# records stay as the SQL wrote them.
found=$(grep -E '^(ORA-[0-9]{5}|SP2-[0-9]{4}|TNS-[0-9]{5}):' "$spool" | head -n 3 | tr '\n' ' ')
if [ -n "$found" ]; then
  echo "TOTAL is not capped by the storage: ${found}(the monitoring user needs the grants of monitoring_user.sql; TOTAL_LIMIT=maxbytes does without)" >&2
  exit 0
fi
bad=$(sed '$d' "$spool" | grep -n -v -E '^(F,"([^"]|"")*",[0-9]+,[0-9]+,.+|P,"([^"]|"")*",[0-9]+|A,[0-9]+,.+)$' | head -n 1)
if [ -n "$bad" ]; then
  echo "storage record ${bad%%:*} is not of its shape: ${bad#*:}"
  exit 1
fi

# The file systems: each directory of a file outside ASM once, with its
# device and the bytes free in it to an unprivileged user.
filesystems=$records.filesystems
sed '$d' "$spool" | awk '
  /^F,/ {
    sub(/^F,"([^"]|"")*",[0-9]+,[0-9]+,/, "")
    if (substr($0, 1, 1) == "+") next
    if (!sub(/\/[^\/]*$/, "")) $0 = "."
    if ($0 == "") $0 = "/"
    if (!seen[$0]++) print
  }' | while IFS= read -r folder; do
  room=""
  if device=$(stat -L -c %d -- "$folder" 2>&1) && room=$(stat -L -f -c '%a %S' -- "$folder" 2>&1); then
    echo "$device $((${room% *} * ${room#* })) $folder"
  else
    echo "cannot examine $folder, the files in it are not capped by its file system: ${room:-$device}" >&2
  fi
done >"$filesystems" || { echo "cannot write in $directory"; exit 1; }

capped=$records.capped
awk -v filesystems="$filesystems" -v spool="$spool" '
  # The name of a record: its first field, quoted with doubled quotes.
  function name(line) {
    match(line, /^"([^"]|"")*"/)
    return substr(line, 1, RLENGTH)
  }
  # The percentage FREE / TOTAL * 100 rounded half up to 2 decimals, as
  # ROUND does in the SQL: long division on whole numbers, exact for
  # totals below 2^53 / 10 bytes.
  function percent(free, total,   n, r, i, d) {
    if (total == 0) return "100.00"
    n = int(free / total)
    r = free - n * total
    for (i = 0; i < 4; i++) {
      r *= 10
      d = int(r / total)
      if (r - d * total < 0) d--
      if (r - d * total >= total) d++
      n = n * 10 + d
      r -= d * total
    }
    if (2 * r >= total) n++
    return sprintf("%d.%02d", int(n / 100), n % 100)
  }
  BEGIN {
    while ((getline line < filesystems) > 0) {
      split(line, part, " ")
      folder = line
      sub(/^[^ ]* [^ ]* /, "", folder)
      device[folder] = part[1]
      room["fs:" part[1]] = part[2]
    }
    while ((getline line < spool) > 0) {
      kind = substr(line, 1, 1)
      if (kind == "A") {
        split(line, part, ",")
        group = line
        sub(/^A,[0-9]+,/, "", group)
        room["asm:" toupper(group)] = part[2] + 0
      } else if (kind == "P" || kind == "F") {
        rest = substr(line, 3)
        ts = name(rest)
        rest = substr(rest, length(ts) + 2)
        if (kind == "P") {
          pdb[ts] = rest + 0
          continue
        }
        split(rest, part, ",")
        path = rest
        sub(/^[0-9]+,[0-9]+,/, "", path)
        grows = part[2] - part[1]
        growth[ts] += grows
        if (substr(path, 1, 1) == "+") {
          group = substr(path, 2)
          sub(/\/.*$/, "", group)
          key = "asm:" toupper(group)
          if (!(key in room)) {
            if (!told[key]++) print "the ASM disk group +" group " is not in V$ASM_DISKGROUP_STAT, the files in it are not capped by it" > "/dev/stderr"
            continue
          }
        } else {
          folder = path
          if (!sub(/\/[^\/]*$/, "", folder)) folder = "."
          if (folder == "") folder = "/"
          if (!(folder in device)) continue
          key = "fs:" device[folder]
        }
        if (!((ts, key) in grow)) keys[ts] = keys[ts] SUBSEP key
        grow[ts, key] += grows
      }
    }
  }
  # A record that does not begin with a quoted name is left as it is.
  !/^"([^"]|"")*",[0-9]+,[0-9]+,[0-9]+,/ { print; next }
  {
    ts = name($0)
    split(substr($0, length(ts) + 2), figure, ",")
    used = figure[1] + 0
    total = figure[3] + 0
    if (ts in keys) {
      n = split(substr(keys[ts], 2), list, SUBSEP)
      for (i = 1; i <= n; i++) {
        over = grow[ts, list[i]] - room[list[i]]
        if (over > 0) total -= over
      }
    }
    if (ts in pdb && figure[3] - growth[ts] + pdb[ts] < total) total = figure[3] - growth[ts] + pdb[ts]
    if (total < used) total = used
    printf "%s,%.0f,%.0f,%.0f,%s\n", ts, used, total - used, total, percent(total - used, total)
  }' "$records" >"$capped" || { echo "cannot write in $directory"; exit 1; }
if [ "$(wc -l <"$capped")" != "$(wc -l <"$records")" ]; then
  echo "cannot write in $directory"
  exit 1
fi
mv -f "$capped" "$records" || { echo "cannot write in $directory"; exit 1; }
