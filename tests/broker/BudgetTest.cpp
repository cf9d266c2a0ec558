// Node budgets of the diagrams: the size measured for one subscription is
// the size the cycle builds for it, the budgets refuse at admission, and a
// refused subscription is never stored. Also the socket's string reader,
// whose buffer follows the bytes that arrive.
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <list>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "MatchTestUtil.h"
#include "PelkoBddCreator.h"
#include "PelkoDatabase.h"
#include "PelkoParams.h"
#include "PelkoSubUpdater.h"
#include "PelkoSubscription.h"
#include "PelkoSocket.h"

using namespace pelko;

namespace {

// k disjuncts (a_i = 1 $and$ b_i = 1) over distinct names.
std::string Disjuncts(int k) {
  std::string q;
  for (int i = 1; i <= k; ++i) {
    if (i > 1) q += " $or$ ";
    q += "(a_" + std::to_string(i) + " = 1 $and$ b_" + std::to_string(i) + " = 1)";
  }
  return q;
}

std::unique_ptr<PelkoSubscription> Parsed(const std::string& text, const std::string& id = "s") {
  std::unique_ptr<PelkoSubscription> sub(new PelkoSubscription());
  sub->SetSub(text);
  EXPECT_TRUE(sub->Parse()) << text;
  sub->SetId(id);
  sub->SetNotifyIPAddress("127.0.0.1");
  sub->SetNotifyPort(5000);
  sub->SetExpiryTime(4000000000u);
  return sub;
}

// Internal nodes that a cycle holding only this subscription builds.
long CycleNodes(const std::string& text) {
  matchtest::Cycle cycle;
  EXPECT_TRUE(cycle.Build({text})) << text;
  return cycle.bddNodeNum - 2;
}

TEST(DiagramBudget, MeasuredSizeIsTheSizeTheCycleBuilds) {
  const std::vector<std::string> texts = {
      "x = 1",
      "x = 1 $and$ y = 2 $and$ $not$ z = 3",
      "(x = 1 $and$ y = 2) $or$ z = 3",
      "$not$ (x = 1 $or$ y < 2.5) $and$ (s = 'a' $or$ s = 'b')",
      // Implications between atoms of one attribute restrict the diagram.
      "(x > 5 $and$ y = 1) $or$ (x > 3 $and$ z = 1) $or$ x < 2",
      "(x = 1 $or$ x = 2) $and$ (y = 1 $or$ x = 3)",
      "(x = 1 $or$ y = 1) $and$ $not$ x = 1",
      "x = 1 $or$ $not$ x = 1",
      Disjuncts(4),
      Disjuncts(8),
      Disjuncts(10),
  };
  PelkoBddCreator sizer;
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    auto sub = Parsed(text);
    EXPECT_EQ(sizer.DiagramSize(sub.get(), 1 << 20), CycleNodes(text));
  }
}

// Conjunctions of literals are not built: one node per atom bounds them.
TEST(DiagramBudget, ConjunctionsAreBoundedByTheirAtoms) {
  struct Case {
    const char* text;
    long atoms;
  };
  const std::vector<Case> cases = {
      {"a = 1 $and$ b = 2 $and$ $not$ c = 3 $and$ d > 4", 4},
      {"x = 1 $and$ $not$ x = 1", 1},
      {"x > 5 $and$ x > 3 $and$ y = 'a'", 3},
  };
  PelkoBddCreator sizer;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto sub = Parsed(c.text);
    EXPECT_EQ(sizer.DiagramSize(sub.get(), 4096), c.atoms);
    EXPECT_LE(CycleNodes(c.text), c.atoms);
  }
}

TEST(DiagramBudget, WideDisjunctionPassesTheBudgetAndTheBuildStops) {
  PelkoBddCreator sizer;
  auto wide = Parsed(Disjuncts(16));
  EXPECT_GT(sizer.DiagramSize(wide.get(), 4096), 4096);
  // Just within a budget equal to its size, just over one below it.
  auto eight = Parsed(Disjuncts(8));
  long size = sizer.DiagramSize(eight.get(), 1 << 20);
  ASSERT_GT(size, 8);
  EXPECT_EQ(sizer.DiagramSize(eight.get(), size), size);
  EXPECT_GT(sizer.DiagramSize(eight.get(), size - 1), size - 1);
}

class AdmissionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/pelko-budget-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
  }
  void TearDown() override {
    for (PelkoSubscription* s : subs) delete s;
    for (const char* suffix : {"-1", "-2"}) unlink((base() + suffix).c_str());
    rmdir(dir.c_str());
  }
  std::string base() const { return dir + "/store"; }

  // Queues the texts (as ids "q0", "q1", ...) and runs one cycle's
  // admission and store write with the given budgets.
  std::vector<std::string> Admit(const std::vector<std::string>& texts, int subBudget,
                                 int cycleBudget, std::string* output, int memoryMiB = 0) {
    PelkoParams params;
    if (memoryMiB > 0) params.SetMaxDiagramMemory(memoryMiB);
    params.SetCurrSubFile(base());
    params.SetMaxDiagramNodes(subBudget);
    params.SetMaxCycleNodes(cycleBudget);
    PelkoDatabase database(params);
    PelkoSubUpdater updater(&database);
    for (size_t i = 0; i < texts.size(); ++i)
      database.InsertSub(Parsed(texts[i], "q" + std::to_string(i)).release());
    std::set<std::string> unsubs;
    std::map<std::string, int> attributes;
    std::set<PelkoAtomicQuery> atomics;
    fflush(stdout);
    testing::internal::CaptureStdout();
    updater.GetSubscriptionsFromQueue(subs, (unsigned)texts.size(), unsubs, attributes, atomics);
    updater.PutSubscriptionsToFile(subs);
    *output = testing::internal::GetCapturedStdout();
    std::vector<std::string> ids;
    for (PelkoSubscription* s : subs) ids.push_back(s->GetId());
    return ids;
  }

  std::string Store() const {
    std::ifstream in(base() + "-1");
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

  std::string dir;
  std::list<PelkoSubscription*> subs;
};

TEST_F(AdmissionTest, OverTheBudgetIsRefusedByNameAndNeverStored) {
  std::string out;
  std::vector<std::string> ids =
      Admit({"x = 1", Disjuncts(16), "(x = 1 $and$ y = 2) $or$ z = 3", Disjuncts(6)}, 4096,
            1 << 24, &out);
  EXPECT_EQ(ids, (std::vector<std::string>{"q0", "q2", "q3"}));
  EXPECT_EQ(out, "subscription q1 dropped: its diagram passes 4096 nodes ...\n");
  const std::string store = Store();
  EXPECT_EQ(store.substr(0, 2), "3\n");
  EXPECT_EQ(store.find("a_16"), std::string::npos);
  EXPECT_NE(store.find("a_6"), std::string::npos);
}

TEST_F(AdmissionTest, TheCycleBudgetRefusesWhatWouldPassIt) {
  // One node each: the third and later pass a cycle budget of two.
  std::string out;
  std::vector<std::string> ids = Admit({"x = 1", "y = 1", "z = 1", "w = 1"}, 4096, 2, &out);
  EXPECT_EQ(ids, (std::vector<std::string>{"q0", "q1"}));
  EXPECT_EQ(out,
            "subscription q2 dropped: the diagrams of this update pass 2 nodes ...\n"
            "subscription q3 dropped: the diagrams of this update pass 2 nodes ...\n");
}

TEST_F(AdmissionTest, TheMemoryBoundRefusesWhatWouldPassItByName) {
  // Diagrams just under the node budget: as many fit in one MiB as their
  // nodes allow at the broker's cost per node, and no more.
  PelkoBddCreator sizer;
  const long size = sizer.DiagramSize(Parsed(Disjuncts(11)).get(), 1 << 20);
  ASSERT_GT(size, 1000);
  const long fit = (1L << 20) / DIAGRAM_BYTES_PER_NODE / size;
  ASSERT_GE(fit, 1);
  std::vector<std::string> texts((size_t)fit + 2, Disjuncts(11));
  texts.push_back("x = 1");
  std::string out;
  std::vector<std::string> ids = Admit(texts, 4096, 1 << 24, &out, 1);
  std::vector<std::string> expected;
  std::string refused;
  for (long i = 0; i < fit; ++i) expected.push_back("q" + std::to_string(i));
  for (long i = fit; i < fit + 2; ++i)
    refused += "subscription q" + std::to_string(i) +
               " dropped: the diagrams of all subscriptions pass 1 MiB ...\n";
  // A small one still fits beside them.
  expected.push_back("q" + std::to_string(fit + 2));
  EXPECT_EQ(ids, expected);
  EXPECT_EQ(out, refused);
}

TEST_F(AdmissionTest, OrdinarySubscriptionsAreAllAdmittedByDefault) {
  PelkoParams defaults;
  std::vector<std::string> texts;
  for (int k = 1; k <= 11; ++k) texts.push_back(Disjuncts(k));
  texts.push_back("a = 1 $and$ b = 2 $and$ c = 3 $and$ d = 4 $and$ e = 5 $and$ f = 6");
  texts.push_back("$not$ (p = 'x' $or$ q < 2.5) $and$ (r > 1 $or$ r < -1)");
  std::string out;
  std::vector<std::string> ids =
      Admit(texts, defaults.GetMaxDiagramNodes(), defaults.GetMaxCycleNodes(), &out);
  EXPECT_EQ(ids.size(), texts.size());
  EXPECT_EQ(out, "");
}

// The string reader: its buffer never runs ahead of the bytes by more than
// a chunk, and what it reads is the same as before.
class StringReadTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(0, socketpair(AF_UNIX, SOCK_STREAM, 0, fds)); }
  void TearDown() override {
    close(fds[0]);
    close(fds[1]);
  }
  int fds[2];
};

TEST_F(StringReadTest, LongTextsInPiecesAndTheFirstZeroByte) {
  struct Case {
    std::string sent;
    std::string read;
  };
  std::string big(700 * 1024 + 3, 'x');
  for (size_t i = 0; i < big.size(); i += 4093) big[i] = (char)('a' + i % 26);
  const std::vector<Case> cases = {
      {"", ""},
      {"abc", "abc"},
      {std::string("ab\0cd", 5), "ab"},
      {big, big},
      {big + std::string(1, '\0') + "tail", big},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sent.size());
    std::thread writer([&] {
      // Small pieces, so the reader waits for each.
      for (size_t at = 0; at < c.sent.size(); at += 50000) {
        size_t n = std::min<size_t>(50000, c.sent.size() - at);
        ASSERT_EQ((ssize_t)n, write(fds[1], c.sent.data() + at, n));
      }
    });
    PelkoSocket sock(fds[0]);
    sock.SetTimeout(10000);
    std::string text = "old";
    EXPECT_TRUE(sock.ReadString(text, (int)c.sent.size()));
    EXPECT_EQ(text, c.read);
    writer.join();
  }
}

TEST_F(StringReadTest, AnnouncedLengthWithoutBytesFailsAndKeepsTheText) {
  PelkoSocket sock(fds[0]);
  sock.SetTimeout(200);
  std::string text = "kept";
  ASSERT_EQ(5, write(fds[1], "short", 5));
  EXPECT_FALSE(sock.ReadString(text, 1 << 20));
  EXPECT_EQ(text, "kept");
}

}  // namespace
