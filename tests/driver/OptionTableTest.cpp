// Every row of the option table: its words parse from the command line at
// the default and at both ends of the range, are refused outside it, appear
// once in the usage text, and the saved rows survive a backup and restore.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <list>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Child.h"
#include "Database.h"
#include "Dump.h"
#include "OptionTable.h"

using namespace zorva;
using drvtest::RunChild;

namespace {

bool IsText(const Option& o) {
  return o.kind == BK_KIND_NAME || o.kind == BK_KIND_FILE;
}

// A value of a member, as a number or a text by the row's kind.
struct Value {
  long long number;
  std::string text;
};

void Set(const Option& o, void* member, const Value& v) {
  if (IsText(o))
    *static_cast<std::string*>(member) = v.text;
  else if (o.kind == BK_KIND_BOOL)
    *static_cast<bool*>(member) = v.number != 0;
  else
    *static_cast<int*>(member) = static_cast<int>(v.number);
}

// The member as the option dump prints it.
std::string Show(const Option& o, const void* member) {
  if (IsText(o)) return "[" + *static_cast<const std::string*>(member) + "]";
  if (o.kind == BK_KIND_BOOL)
    return *static_cast<const bool*>(member) ? "true" : "false";
  return std::to_string(*static_cast<const int*>(member));
}

std::string Show(const Option& o, const Value& v) {
  if (IsText(o)) return "[" + v.text + "]";
  if (o.kind == BK_KIND_BOOL) return v.number ? "true" : "false";
  return std::to_string(v.number);
}

// A value of the same kind that differs from v.
Value Other(const Option& o, const Value& v) {
  if (o.kind == BK_KIND_BOOL) return {!v.number, ""};
  return {v.number == INT_MAX ? v.number - 1 : v.number + 1, v.text + "#"};
}

// The value word that the command line reads as v.
std::string Word(const Option& o, const Value& v) {
  return IsText(o) ? v.text : std::to_string(v.number);
}

// Words that must come first for a switch to keep its value through the
// rules that derive members from one another.
const std::map<std::string, std::list<std::string>> kCompany = {
    {"--ltsAbs", {"--reach"}},                     // refused for simulation
    {"--noImplTrans", {"--noTransCache"}},         // caching turns it on
    {"--startIter", {"--endIter", "2147483647"}},  // may not pass the end
};

// Values a switch that reads one takes: the default, then both ends of the
// range (texts: one that satisfies the range).
std::vector<Value> ValuesInRange(const Option& o) {
  std::vector<Value> r;
  if (IsText(o)) {
    if (!o.name[0]) return r;
    std::string suffix = o.range.suffix ? o.range.suffix : "";
    r.push_back({0, o.defaultValue.text});
    r.push_back({0, "dir/a b" + suffix});
    return r;
  }
  if (o.name[0]) r.push_back({o.defaultValue.number, ""});
  r.push_back({o.range.min, ""});
  r.push_back({o.range.max, ""});
  return r;
}

class OptionTableTest : public ::testing::Test {
 protected:
  void SetUp() override { dir = drvtest::MakeTempDir(); }
  void TearDown() override { drvtest::RemoveDir(dir); }

  // Parses words, then prints the members of o, one per line.
  drvtest::ChildResult Parse(const std::list<std::string>& words,
                             const Option& o) {
    return RunChild(dir, [&] {
      drvtest::SetArgs(words);
      Database::ParseCommandLine();
      printf("--parsed--\n");
      for (void* m : o.members) printf("%s\n", Show(o, m).c_str());
    });
  }

  std::string dir;
};

TEST_F(OptionTableTest, WordsAreUniqueAndRowsWellFormed) {
  std::set<std::string> words;
  std::set<std::pair<int, int>> places;
  for (const Option& o : Database::Options()) {
    // A row names its own member, or is a row of words only.
    if (o.name[0]) {
      EXPECT_EQ(o.members.size(), 1u) << o.name;
    }
    if (o.saved) {
      EXPECT_TRUE(o.name[0]);
    }
    EXPECT_TRUE(o.name[0] || !o.switches.empty());
    for (const OptionSwitch& s : o.switches) {
      EXPECT_TRUE(words.insert(s.word).second) << s.word;
      if (s.alias) {
        EXPECT_TRUE(words.insert(s.alias).second) << s.alias;
      }
      EXPECT_TRUE(
          places.insert({static_cast<int>(s.section), s.rank}).second)
          << s.word;
      EXPECT_NE(s.usage[0], nullptr) << s.word;
    }
  }
}

TEST_F(OptionTableTest, EverySwitchParsesInItsRange) {
  for (const Option& o : Database::Options())
    for (const OptionSwitch& s : o.switches) {
      std::list<std::string> company;
      auto c = kCompany.find(s.word);
      if (c != kCompany.end()) company = c->second;
      std::vector<std::pair<std::list<std::string>, std::string>> cases;
      if (s.action == SwitchAction::Set) {
        Value v{s.value, ""};
        company.push_back(s.word);
        cases.push_back({company, Show(o, v)});
      } else if (s.action == SwitchAction::Read) {
        for (const Value& v : ValuesInRange(o)) {
          std::list<std::string> words = company;
          words.push_back(s.word);
          words.push_back(Word(o, v));
          cases.push_back({words, Show(o, v)});
        }
      }
      for (const auto& [words, shown] : cases) {
        auto r = Parse(words, o);
        ASSERT_EQ(r.status, 0) << s.word << " " << words.back() << r.out;
        std::string expect = "--parsed--\n";
        for (size_t i = 0; i < o.members.size(); ++i) expect += shown + "\n";
        EXPECT_EQ(r.out, expect) << s.word << " " << words.back();
      }
    }
}

TEST_F(OptionTableTest, AValueWordWithoutMemberIsDropped) {
  for (const Option& o : Database::Options())
    for (const OptionSwitch& s : o.switches)
      if (o.members.empty() && s.action == SwitchAction::Read) {
        auto r = RunChild(dir, [&] {
          drvtest::SetArgs({s.word, "7", "b.pp"});
          Database::ParseCommandLine();
          drvtest::DumpOptions();
        });
        EXPECT_EQ(r.status, 0) << s.word;
        EXPECT_NE(r.out.find("inputFiles=[b.pp]\n"), std::string::npos)
            << s.word << r.out;
      }
}

TEST_F(OptionTableTest, ValuesOutsideTheRangeAreRefused) {
  int refused = 0;
  for (const Option& o : Database::Options())
    for (const OptionSwitch& s : o.switches) {
      if (s.action != SwitchAction::Read || o.range.refusal == nullptr)
        continue;
      std::string value, message;
      if (IsText(o)) {
        value = std::string("a") + o.range.suffix + "x";
        char buf[256];
        snprintf(buf, sizeof buf, o.range.refusal, value.c_str());
        message = buf;
      } else {
        ASSERT_GT(o.range.min, INT_MIN) << s.word;
        value = std::to_string(static_cast<long long>(o.range.min) - 1);
        message = o.range.refusal;
      }
      auto r = Parse({s.word, value}, o);
      EXPECT_EQ(r.status, 1) << s.word << " " << value;
      EXPECT_EQ(r.out.compare(0, message.size(), message), 0)
          << s.word << " " << value << ": " << r.out;
      EXPECT_EQ(r.out.find("--parsed--"), std::string::npos) << s.word;
      ++refused;
    }
  EXPECT_GT(refused, 0);
}

TEST_F(OptionTableTest, EveryWordAppearsOnceInTheUsageText) {
  auto r = RunChild(dir, [] { Database::PrintUsage(); });
  ASSERT_EQ(r.status, 0);
  // The words of the entry heads "  --word <argument>:" and
  // "  --word or -w:".
  std::map<std::string, int> seen;
  std::istringstream in(r.out);
  for (std::string line; std::getline(in, line);) {
    if (line.compare(0, 3, "  -") != 0 || line.back() != ':') continue;
    std::istringstream head(line.substr(0, line.size() - 1));
    std::string word, next;
    head >> word;
    ++seen[word];
    if (head >> next && next == "or" && head >> next) ++seen[next];
  }
  size_t words = 0;
  for (const Option& o : Database::Options())
    for (const OptionSwitch& s : o.switches) {
      EXPECT_EQ(seen[s.word], 1) << s.word;
      ++words;
      if (s.alias) {
        EXPECT_EQ(seen[s.alias], 1) << s.alias;
        ++words;
      }
    }
  EXPECT_EQ(seen.size(), words);
}

// Round n gives every saved row its n-th value (cycling); the file written
// reads back into the same values over members set to something else.
TEST_F(OptionTableTest, EverySavedOptionSurvivesBackupAndRestore) {
  std::vector<const Option*> rows;
  std::vector<std::vector<Value>> values;
  size_t rounds = 0;
  for (const Option& o : Database::Options()) {
    if (!o.saved) continue;
    std::vector<Value> v;
    if (o.kind == BK_KIND_BOOL) {
      v = {{0, ""}, {1, ""}};
    } else if (IsText(o)) {
      v = {{0, o.defaultValue.text}, {0, "a b\"c"}, {0, "dir/f-1.x"}};
    } else if (o.kind == BK_KIND_INT) {
      v = {{o.defaultValue.number, ""}, {o.range.min, ""}, {o.range.max, ""}};
    } else {
      v = {{o.defaultValue.number, ""}};
      for (const OptionSwitch& s : o.switches) v.push_back({s.value, ""});
    }
    rows.push_back(&o);
    values.push_back(v);
    rounds = std::max(rounds, v.size());
  }
  for (size_t n = 0; n < rounds; ++n) {
    std::string expect;
    for (size_t i = 0; i < rows.size(); ++i)
      expect += std::string(rows[i]->name) + "=" +
                Show(*rows[i], values[i][n % values[i].size()]) + "\n";
    auto written = RunChild(dir, [&] {
      for (size_t i = 0; i < rows.size(); ++i)
        Set(*rows[i], rows[i]->members.front(), values[i][n % values[i].size()]);
      Backup();
    });
    ASSERT_EQ(written.status, 0) << written.out;
    auto read = RunChild(dir, [&] {
      for (size_t i = 0; i < rows.size(); ++i)
        Set(*rows[i], rows[i]->members.front(),
            Other(*rows[i], values[i][n % values[i].size()]));
      RestoreBackup("zorva.backup");
      printf("--restored--\n");
      drvtest::DumpOptions();
    });
    EXPECT_EQ(read.status, 0) << read.out;
    size_t at = read.out.find("--restored--\n");
    ASSERT_NE(at, std::string::npos) << read.out;
    EXPECT_EQ(read.out.compare(at + 13, expect.size(), expect), 0)
        << "round " << n << "\n" << read.out.substr(at) << "expected\n"
        << expect;
  }
}

}  // namespace
