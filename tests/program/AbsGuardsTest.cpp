// Completing and checking the abstraction guards of procedures.
#include "ProgramTestUtil.h"

namespace zorva {
namespace test {
namespace {

// The entries of procedure ag after ComputeAbsGuards, as texts.
std::list<std::string> Entries(const std::string& c, const std::string& spec) {
  Database::procInfos.clear();
  Database::procAddInfos.clear();
  std::unique_ptr<StdcFile> file;
  if (!c.empty()) file = ParseC(c);
  testing::internal::CaptureStdout();
  int r = ParseBuffer(spec.data(), spec.size(), FILE_TYPE_SPEC);
  std::string out = testing::internal::GetCapturedStdout();
  if (r != 0 || Database::procAddInfos.count("ag") == 0) return {"not read: " + out};
  ProcInfo p = file ? ProcInfo(*dynamic_cast<const Proc*>(file->data.front()), "ag.pp",
                               Database::procAddInfos.at("ag"))
                    : ProcInfo(Database::procAddInfos.at("ag"));
  p.ComputeAbsGuards();
  std::list<std::string> res;
  for (const ProcAbs& a : p.procAbsList) res.push_back(a.ToString());
  return res;
}

using Guards = RealProverTest;

TEST_F(Guards, CompletedAsFarAsTheProverShows) {
  const std::string f = "int ag(int a, int b) { return a; }";
  struct Case {
    std::string c, spec;
    std::list<std::string> entries;
  };
  const Case cases[] = {
      // No entries: one that always holds.
      {f, "cproc ag { }", {"ag_abs:1 :DefaultSpec"}},
      // Exclusive and exhaustive: nothing added.
      {f, "cproc ag { abstract {p, $1 > 0, P}, {q, $1 <= 0, Q}; }",
       {"p:$1 > 0 :P", "q:$1 < 1 :Q"}},
      {f, "cproc ag { abstract {p, $1 > $2, P}, {q, $1 == $2, Q}, {s, $2 > $1, S}; }",
       {"p:$1 > $2 :P", "q:$1 == $2 :Q", "s:$2 > $1 :S"}},
      // Exclusive, with a gap: the gap goes to DefaultSpec.
      {f, "cproc ag { abstract {p, $1 > 0, P}, {q, $1 < 0, Q}; }",
       {"p:$1 > 0 :P", "q:$1 < 0 :Q", "ag_abs:$1 < 1 && -1 < $1 :DefaultSpec"}},
      // One guard written twice counts once.
      {f, "cproc ag { abstract {p, $1 > 0, P}, {q, $1 > 0, Q}; }",
       {"p:$1 > 0 :P", "q:$1 > 0 :Q", "ag_abs:$1 < 1 :DefaultSpec"}},
      // Known only from its block: temporaries stand in for $1 and $2.
      {"", "cproc ag { abstract {p, $1 == 0 && $2 == 0, P}, {q, $1 != 0 || $2 != 0, Q}; }",
       {"p:$1 == 0 && $2 == 0 :P", "q:$1 != 0 || $2 != 0 :Q"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Entries(c.c, c.spec), c.entries) << c.spec;
}

TEST_F(Guards, TemporariesStandInOnlyWithoutParameters) {
  struct Case {
    std::string c, spec;
    int taken;
  };
  const Case cases[] = {
      // Up to the largest dummy, whichever are used.
      {"", "cproc ag { abstract {p, $3 > $1, P}, {q, $3 <= $1, Q}; }", 3},
      {"", "cproc ag { }", 0},
      // The parameters stand in.
      {"int ag(int a, int b) { return a; }",
       "cproc ag { abstract {p, $2 > $1, P}, {q, $2 <= $1, Q}; }", 0},
  };
  for (const Case& c : cases) {
    int before = NextTempNumber();
    Entries(c.c, c.spec);
    EXPECT_EQ(NextTempNumber(), before + c.taken + 1) << c.spec;  // one by the probe
  }
}

// The fatal cases run against the scripted prover, which proves nothing.
using GuardErrors = ProgramTest;

TEST_F(GuardErrors, Refused) {
  const std::string f = "int ag(int a) { return a; }";
  struct Case {
    std::string c, spec, message;
  };
  const Case cases[] = {
      {f, "cproc ag { abstract {p, $1 > 0, P}, {q, $1 > 1, Q}; }",
       "abstraction guards for procedure ag are not mutually exclusive \\.\\.\\. exiting !"},
      {f, "cproc ag { abstract {p, $2 > 0, P}; }", "dummy variable after substitution"},
      {"", "cproc ag { abstract {p, $20000 > 0, P}; }",
       "ERROR: dummy parameter \\$20000 in the abstraction guards of procedure ag is out of "
       "range \\(at most \\$10000\\)"},
  };
  for (const Case& c : cases)
    EXPECT_EXIT(FatalOnStdout([&] { Entries(c.c, c.spec); }), testing::ExitedWithCode(1),
                c.message)
        << c.spec;
}

}  // namespace
}  // namespace test
}  // namespace zorva
