# Sourced after expect.sh by the package tests. agent_keys LABEL LETTER
# COMMAND... asks the agent that COMMAND runs (with the example reports of
# examples/reports/ on /tmp/oracle) for every key of the agent file through
# `-t KEY`, and expects [LETTER|VALUE] with each key's value for those
# reports (zabbix_agentd gives t, zabbix_agent2 s). agent_file_keys FILE
# checks that the table below asks every key that the agent file FILE has.
agent_key_values='oracle.tablespace.discovery|{"data":[{"{#TABLESPACE}":"SYSAUX"},{"{#TABLESPACE}":"SYSTEM"},{"{#TABLESPACE}":"TEMP"},{"{#TABLESPACE}":"UNDOTBS1"},{"{#TABLESPACE}":"USERS"}]}
oracle.tablespace.usage[SYSTEM,used]|734003200
oracle.tablespace.usage[SYSTEM,free]|52428800
oracle.tablespace.usage[SYSTEM,total]|786432000
oracle.tablespace.usage[USERS,pctfree]|50.00
oracle.tablespace.detail[USERS]|READ ONLY
oracle.tablespace.snapshot[pctfree]|{"SYSAUX":"98.17","SYSTEM":"6.67","TEMP":"100.00","UNDOTBS1":"99.88","USERS":"50.00"}
oracle.tablespace.snapshot[status]|{"SYSAUX":"ONLINE","SYSTEM":"ONLINE","TEMP":"ONLINE","UNDOTBS1":"ONLINE","USERS":"READ ONLY"}
oracle.report.cell[datafiles]|7
oracle.report.cell[nothing]|Open csv files error: open /tmp/oracle/nothing.csv: no such file or directory
oracle.database.states|{"databases_error":"Error: open /tmp/oracle/databases.csv: no such file or directory","databases":[]}
oracle.storage.report|{"storage_error":"Error: open /tmp/oracle/storage.csv: no such file or directory","storage":[]}
oracle.tablespace.limits|{"SYSAUX":"maxbytes","SYSTEM":"maxbytes","TEMP":"maxbytes","UNDOTBS1":"maxbytes","USERS":"maxbytes"}'

agent_keys() {
  label=$1 letter=$2
  shift 2
  while IFS='|' read -r key value; do
    expect "$label answers $key" "[$letter|$value]" \
      "$("$@" -t "$key" </dev/null | sed -n 's/^[^ ]* *\[/[/p')"
  done <<KEYS
$agent_key_values
KEYS
}

agent_file_keys() {
  expect "every key of the agent file is asked" \
    "$(sed -n 's/^UserParameter=\([^[,]*\).*/\1/p' "$1" | sort -u | tr '\n' ' ')" \
    "$(echo "$agent_key_values" | sed 's/[[|].*//' | sort -u | tr '\n' ' ')"
}
