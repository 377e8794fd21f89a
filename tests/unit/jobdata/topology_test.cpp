// What the database says of itself, from hand-written spools: the role of a
// mounted database, the session's container, each pluggable database's
// mode on each instance, and the state report that carries them.

#include "jobdata/state.h"
#include "jobdata/topology.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>

namespace {

// The line that marks a spool as complete. The cases add it to a std::string, and those that leave
// it out are the cut spools.
constexpr const char *End = "END OF REPORT\n";

// A role that was read decides, and the remembered one counts only when none could be read. So a
// standby last remembered as PRIMARY is skipped, as the roles have changed since, while an unread
// role with PRIMARY remembered is a failure.
TEST(Topology, MountedDatabaseEndsByItsRole) {
  struct Case {
    const char *Label;
    std::string RoleText;
    // The role from an earlier run, empty if there was none.
    const char *Remembered;
    // Failed and Skipped come with a reason; AsSaid has an empty one, which leaves the session's
    // own message to stand.
    jobdata::MountedEnd End;
    const char *Role;
    const char *Reason;
  };
  // The cut role file in the last case says PHYSICAL STANDBY, but without its last line it is not
  // believed: the remembered PRIMARY stands, and the reason says why the role was not read.
  const Case Cases[] = {
      {"a mounted primary", std::string("ORCL,PRIMARY,MOUNTED,ORCL,MOUNTED\n") + End, "",
       jobdata::MountedEnd::Failed, "PRIMARY", "the primary database is MOUNTED, not open"},
      {"a mounted standby", std::string("ORCL,PHYSICAL STANDBY,MOUNTED,ORCL,MOUNTED\n") + End,
       "PRIMARY", jobdata::MountedEnd::Skipped, "PHYSICAL STANDBY",
       "a physical standby (MOUNTED): not reported"},
      {"no role file, last read as the primary", "", "PRIMARY", jobdata::MountedEnd::Failed,
       "PRIMARY",
       "the primary database when last read is not open; its "
       "role was not read (no role.txt: role.sql needs a SYSDG login)"},
      {"no role file, last a standby: as the session said", "", "PHYSICAL STANDBY",
       jobdata::MountedEnd::AsSaid, "PHYSICAL STANDBY", ""},
      {"the role login refused, never read", "ERROR:\nORA-01017: invalid username/password\n", "",
       jobdata::MountedEnd::AsSaid, "", ""},
      {"a role file cut short, last the primary", "ORCL,PHYSICAL STANDBY,MOUNTED,ORCL,MOUNTED\n",
       "PRIMARY", jobdata::MountedEnd::Failed, "PRIMARY",
       "the primary database when last read is not open; its "
       "role was not read (role.txt is cut short (no END OF REPORT line at its end))"},
  };
  for (const Case &Each : Cases) {
    const jobdata::MountedOutcome Outcome = jobdata::DecideMounted(Each.RoleText, Each.Remembered);
    EXPECT_EQ(Outcome.End, Each.End) << Each.Label;
    EXPECT_EQ(Outcome.Role, Each.Role) << Each.Label;
    EXPECT_EQ(Outcome.Reason, Each.Reason) << Each.Label;
  }
}

// The fourth field says whether the database is a container database, the fifth where the session
// is, the sixth its instance. The note comes only for YES with a container other than CDB$ROOT;
// with NO the fifth field is the database's own name and means nothing special.
TEST(Topology, SessionSaysItsContainer) {
  struct Case {
    std::string Text;
    const char *Role, *Instance, *Note, *Error;
  };
  // An empty text is no error, only a session that said nothing, while a record without the last
  // line is an error and its role is not used.
  const Case Cases[] = {
      {std::string("CDB1,PRIMARY,READ WRITE,YES,CDB$ROOT,ORCL1\n") + End, "PRIMARY", "ORCL1", "",
       ""},
      {std::string("CDB1,PRIMARY,READ WRITE,YES,PDB1,ORCL\n") + End, "PRIMARY", "ORCL",
       "logged in through the service of the pluggable database PDB1: that one alone is read", ""},
      {std::string("ORCL,PRIMARY,READ WRITE,NO,ORCL,ORCL\n") + End, "PRIMARY", "ORCL", "", ""},
      {std::string("ERROR at line 1:\nORA-01031: insufficient privileges\n") + End, "", "", "",
       "session.txt: ORA-01031: insufficient privileges"},
      {"CDB1,PRIMARY,READ WRITE,YES,CDB$ROOT,ORCL1\n", "", "", "",
       "session.txt is cut short (no END OF REPORT line at its end)"},
      {"", "", "", "", ""},
  };
  for (const Case &Each : Cases) {
    const jobdata::SessionRead Read = jobdata::ReadSession(Each.Text);
    EXPECT_EQ(Read.Role.Role, Each.Role) << Each.Text;
    EXPECT_EQ(Read.Role.Instance, Each.Instance) << Each.Text;
    EXPECT_EQ(Read.Note, Each.Note) << Each.Text;
    EXPECT_EQ(Read.Error, Each.Error) << Each.Text;
  }
}

// pdbs.txt of two instances, the session on ORCL1: PDB1 open on both and
// read; PDB2 open on ORCL2 alone; PDB3 closed on both; PDB4 RESTRICTED
// here, open on ORCL2; PDB5 a refreshable clone, mounted on both; PDB6
// open here but not read.
TEST(Topology, EachPdbOnEachInstance) {
  // The fields are number, name, status, instance number, instance, mode, RESTRICTED and LOCAL.
  // RESTRICTED is empty where the database is MOUNTED, and LOCAL is YES on the session's instance.
  // PDB4's rows stand with ORCL2 first on purpose: the modes still have to come out in the order
  // of the instance numbers.
  const std::string Pdbs = std::string("3,PDB1,NORMAL,1,ORCL1,READ WRITE,NO,YES\n"
                                       "3,PDB1,NORMAL,2,ORCL2,READ WRITE,NO,NO\n"
                                       "4,PDB2,NORMAL,1,ORCL1,MOUNTED,,YES\n"
                                       "4,PDB2,NORMAL,2,ORCL2,READ WRITE,NO,NO\n"
                                       "5,PDB3,NORMAL,1,ORCL1,MOUNTED,,YES\n"
                                       "5,PDB3,NORMAL,2,ORCL2,MOUNTED,,NO\n"
                                       "6,PDB4,NORMAL,2,ORCL2,READ WRITE,NO,NO\n"
                                       "6,PDB4,NORMAL,1,ORCL1,READ WRITE,YES,YES\n"
                                       "7,PDB5,REFRESHING,1,ORCL1,MOUNTED,,YES\n"
                                       "7,PDB5,REFRESHING,2,ORCL2,MOUNTED,,NO\n"
                                       "8,PDB6,NORMAL,1,ORCL1,READ ONLY,NO,YES\n") +
                           End;
  // State is the mode on the instance that answers for the database, not on this one: PDB2 is
  // MOUNTED here but READ WRITE, as ORCL2 has it. Reports says whether this node is the one to
  // answer.
  struct Expected {
    const char *Name, *State, *Reason, *Modes, *Status;
    bool Reports;
    const char *Told;
  };
  // Told is empty where another node reports the database, so the same trouble is not told from
  // two nodes. PDB6 is open here and this node's to report, and not being among those read makes
  // it FAILED.
  const Expected Cases[] = {
      {"PDB1", "READ WRITE", "", "ORCL1=READ WRITE ORCL2=READ WRITE", "NORMAL", true, ""},
      {"PDB2", "READ WRITE", "PDB2 is MOUNTED on ORCL1, READ WRITE on ORCL2, whose node reports it",
       "ORCL1=MOUNTED ORCL2=READ WRITE", "NORMAL", false, ""},
      {"PDB3", "MOUNTED",
       "PDB3 is MOUNTED on every instance; its tablespaces are not in the reports",
       "ORCL1=MOUNTED ORCL2=MOUNTED", "NORMAL", true, "PDB3 (MOUNTED) is not in the reports"},
      {"PDB4", "READ WRITE",
       "PDB4 is READ WRITE RESTRICTED on ORCL1, READ WRITE on ORCL2, whose node reports it",
       "ORCL1=READ WRITE RESTRICTED ORCL2=READ WRITE", "NORMAL", false, ""},
      {"PDB5", "MOUNTED",
       "PDB5 is MOUNTED on every instance; its tablespaces are not in the reports",
       "ORCL1=MOUNTED ORCL2=MOUNTED", "REFRESHING", true, "PDB5 (MOUNTED) is not in the reports"},
      {"PDB6", "FAILED",
       "PDB6 is READ ONLY on ORCL1 but was not read: its tablespaces are not in the reports",
       "ORCL1=READ ONLY", "NORMAL", true,
       "PDB6 (READ ONLY) is not in the reports: it was not read"},
  };
  // The second argument names the pluggable databases whose tablespaces were read in this run, the
  // third those that failed, with the reason; here none did.
  const jobdata::PdbsRead Read = jobdata::ReadPdbs(Pdbs, {"PDB1"}, {});
  ASSERT_TRUE(Read.Whole) << Read.Why;
  // An assertion that ends the test, as the loop below indexes States by the position of the case
  // and relies on the order of the spool.
  ASSERT_EQ(Read.States.size(), std::size(Cases));
  for (std::size_t Index = 0; Index < std::size(Cases); ++Index) {
    const Expected &Want = Cases[Index];
    const jobdata::PdbState &Got = Read.States[Index];
    EXPECT_EQ(Got.Name, Want.Name);
    EXPECT_EQ(Got.State, Want.State) << Want.Name;
    EXPECT_EQ(Got.Reason, Want.Reason) << Want.Name;
    EXPECT_EQ(Got.Modes, Want.Modes) << Want.Name;
    EXPECT_EQ(Got.Status, Want.Status) << Want.Name;
    EXPECT_EQ(Got.Reports, Want.Reports) << Want.Name;
    EXPECT_EQ(Got.Told, Want.Told) << Want.Name;
  }
}

// The job on every node: each node reads the spool with its own instance
// as LOCAL and the PDBs open there as read. Whatever each node reads, one
// node answers for each PDB: the first instance where it is open and not
// restricted, else the first where it is open, else the first.
TEST(Topology, OneNodeReportsEachPdb) {
  // CON_ID, NAME, then each instance's mode and RESTRICTED.
  struct Pdb {
    // Modes is indexed by instance, then 0 for the mode and 1 for RESTRICTED.
    const char *ConId, *Name, *Modes[2][2];
    // Index into Instances, from 0, while the spool numbers the instances from 1.
    int Reporter;
  };
  // PDB5 shows the order of preference: READ ONLY without restriction on ORCL2 goes before READ
  // WRITE but RESTRICTED on ORCL1. PDB3 is open nowhere, so the first instance answers for it.
  const Pdb Pdbs[] = {
      {"3", "PDB1", {{"READ WRITE", "NO"}, {"READ WRITE", "NO"}}, 0},
      {"4", "PDB2", {{"MOUNTED", ""}, {"READ WRITE", "NO"}}, 1},
      {"5", "PDB3", {{"MOUNTED", ""}, {"MOUNTED", ""}}, 0},
      {"6", "PDB4", {{"READ WRITE", "YES"}, {"READ WRITE", "NO"}}, 1},
      {"7", "PDB5", {{"READ WRITE", "YES"}, {"READ ONLY", "NO"}}, 1},
  };
  const char *Instances[] = {"ORCL1", "ORCL2"};
  // The same rows are built once as each node sees them: only LOCAL and the set of databases read
  // differ. If the choice leaned on either, two nodes could both report a database, or neither
  // would.
  for (int Node = 0; Node < 2; ++Node) {
    std::string Spool;
    std::set<std::string> Read;
    for (const Pdb &Each : Pdbs)
      for (int Instance = 0; Instance < 2; ++Instance) {
        Spool += std::string(Each.ConId) + "," + Each.Name + ",NORMAL," +
                 std::to_string(Instance + 1) + "," + Instances[Instance] + "," +
                 Each.Modes[Instance][0] + "," + Each.Modes[Instance][1] + "," +
                 (Instance == Node ? "YES" : "NO") + "\n";
        // Keeps to the databases open without restriction on this node; a MOUNTED one has an empty
        // RESTRICTED and so stays out. The string_view makes == compare the text, as two char
        // pointers would be compared by address.
        if (Instance == Node && std::string_view(Each.Modes[Instance][1]) == "NO")
          Read.insert(Each.Name);
      }
    const jobdata::PdbsRead Got = jobdata::ReadPdbs(Spool + End, Read, {});
    ASSERT_TRUE(Got.Whole) << Got.Why;
    ASSERT_EQ(Got.States.size(), std::size(Pdbs));
    // Reporter holds one node, so over the two passes each database has to be reported exactly
    // once.
    for (std::size_t Index = 0; Index < std::size(Pdbs); ++Index)
      EXPECT_EQ(Got.States[Index].Reports, Pdbs[Index].Reporter == Node)
          << Pdbs[Index].Name << " seen from " << Instances[Node];
  }
}

// Whole is false in each case, and Why tells the spool apart: none at all, an error of the query,
// no last line, or a record with too few fields. One such record spoils the entire spool, as a
// list that lacks a database could not be told from a full one.
TEST(Topology, PdbsSpoolThatCannotBeUsed) {
  struct Case {
    std::string Text;
    const char *Why;
  };
  const Case Cases[] = {
      {"", "no pdbs.txt"},
      {std::string("ERROR at line 3:\nORA-00942: table or view does not exist\n\n") + End,
       "pdbs.txt: ORA-00942: table or view does not exist"},
      {"3,PDB1,NORMAL,1,ORCL,READ WRITE,NO,YES\n",
       "pdbs.txt is cut short (no END OF REPORT line at its end)"},
      {std::string("3,PDB1,NORMAL\n") + End, "pdbs.txt: a record not of its shape: 3,PDB1,NORMAL"},
  };
  for (const Case &Each : Cases) {
    const jobdata::PdbsRead Read = jobdata::ReadPdbs(Each.Text, {}, {});
    EXPECT_FALSE(Read.Whole);
    EXPECT_EQ(Read.Why, Each.Why);
  }
}

// A database that is open but is listed with a failure becomes FAILED with that failure's own
// text, not with the general words used for one that was simply not read.
TEST(Topology, FailedContainerAndPartialList) {
  const jobdata::PdbsRead Read = jobdata::ReadPdbs(
      std::string("3,PDB1,NORMAL,1,ORCL,READ WRITE,NO,YES\n") + End, {}, {{"PDB1", "no answer"}});
  ASSERT_EQ(Read.States.size(), 1U);
  EXPECT_EQ(Read.States[0].State, "FAILED");
  EXPECT_EQ(Read.States[0].Reason, "PDB1: no answer");
  // The list of containers has to have its last line; without it the answer is no, even though a
  // container is named in it.
  EXPECT_TRUE(
      jobdata::PartlyRead("START storage.sql 1\n@container.sql 1 CDB$ROOT\nREM END OF LIST\n"));
  EXPECT_FALSE(jobdata::PartlyRead("START storage.sql 1\n@container.sql 1 CDB$ROOT\n"));
  // ORA-01033 comes from an instance that is up but whose database is not open to this login,
  // ORA-01034 from one that is not running, so only the first can mean a mounted database.
  EXPECT_TRUE(
      jobdata::MountedLogin("ERROR:\nORA-01033: ORACLE initialization or shutdown in progress\n"));
  EXPECT_FALSE(jobdata::MountedLogin("ERROR:\nORA-01034: ORACLE not available\n"));
  // The role is the text before the first comma. As with the other spools, it is empty when the
  // END OF REPORT line is absent.
  EXPECT_EQ(jobdata::OpenRole(std::string("PHYSICAL STANDBY,READ ONLY enter_container\n") + End),
            "PHYSICAL STANDBY");
  EXPECT_EQ(jobdata::OpenRole("PRIMARY,READ WRITE enter_database\n"), "");
}

// The role stays while the database cannot be read; SINCE_STATE counts from
// when the state began (a standby: from when it was first skipped).
TEST(Topology, StateReportCarriesRoleAndSinceState) {
  // The first run has no earlier report to read, hence the empty text. Its result is the earlier
  // report of the second run: the text itself is what carries roles and times over.
  const std::string First =
      jobdata::StateReport("", 1000, 1000,
                           {{"ORCL", "", "OK", "", false, "PRIMARY", "ORCL1", "", "", true},
                            {"STBY", "", "SKIPPED", "a physical standby (MOUNTED): not reported",
                             false, "PHYSICAL STANDBY", "", "", "", true}});
  EXPECT_EQ(jobdata::RememberedRoles(First).at("ORCL"), "PRIMARY");
  // Run 300 seconds later. ORCL's role is now empty because it could not be read, and the entry
  // after it, with true as its fifth member, adds no record of its own to the expected report.
  const std::string Second =
      jobdata::StateReport(First, 1300, 1000,
                           {{"ORCL", "", "FAILED", "down", false, "", "", "", "", true},
                            {"ORCL", "", "", "", true, "", "", "", "", true},
                            {"STBY", "", "SKIPPED", "a physical standby (MOUNTED): not reported",
                             false, "PHYSICAL STANDBY", "", "", "", true}});
  // ORCL: 1300 - 1000 = 300 since it was last read well, at 1000; PRIMARY is kept from the first
  // report, and SINCE_STATE is 0 as FAILED begins now. STBY was never read, so 0,0, but it has
  // been SKIPPED since 1000, which gives 300. The instance ORCL1 is not kept as the role is.
  EXPECT_EQ(Second, std::string(jobdata::StateHeading) +
                        "\n\"ORCL\",\"\",\"FAILED\",300,1000,\"down\",\"PRIMARY\",0,\"\",\"\",\"\","
                        "\"YES\"\n\"STBY\",\"\",\"SKIPPED\",0,0,\"a physical standby (MOUNTED): "
                        "not reported\",\"PHYSICAL STANDBY\",300,\"\",\"\",\"\",\"YES\"\n");
}

} // namespace
