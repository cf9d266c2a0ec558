// The component counterexample DAG: topological order, the order of sets
// of DAGs, copies and clearing.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <vector>

#include "ConcCEDag.h"
#include "ContLoc.h"
#include "ImplState.h"
#include "L1AbsState.h"

namespace zorva {
namespace test {
namespace {

// Gives a DAG with edges only. The labels are null or empty, but their vectors need one entry per
// node because ComputeTopo checks its result against the size of stateLabel.
ConcCEDag Shape(const std::vector<std::set<L2AbsState>>& trans) {
  ConcCEDag d;
  d.trans = trans;
  d.stateLabel.assign(trans.size(), nullptr);
  d.actLabel.assign(trans.size(), Action());
  return d;
}

// In the diamond the walk goes 0, 1, 3 and emits 3, then 1, then 2 and finally the root. In the
// lasso the edge from 2 back to 1 meets a node still being visited and is ignored, which gives 2,
// 1, 0.
TEST(ConcCEDag, TopologicalOrderEmitsEachNodeAfterItsDescendants) {
  struct Row {
    const char* name;
    std::vector<std::set<L2AbsState>> trans;
    std::vector<L2AbsState> topo;
  } rows[] = {
      {"one node", {{}}, {0}},
      {"diamond", {{1, 2}, {3}, {3}, {}}, {3, 1, 2, 0}},
      {"lasso", {{1}, {2}, {1}}, {2, 1, 0}},
      {"loop on the root", {{1}, {0}}, {1, 0}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    std::vector<L2AbsState> topo;
    Shape(r.trans).ComputeTopo(topo);
    EXPECT_EQ(topo, r.topo);
  }
}

TEST(ConcCEDagDeath, NodeUnreachableFromTheRootIsAnInternalError) {
  // No edge leads to node 1, so the order ends with one node for two labels.
  ConcCEDag d = Shape({{}, {}});
  std::vector<L2AbsState> topo;
  EXPECT_DEATH(d.ComputeTopo(topo), "topo.size\\(\\) == stateLabel.size\\(\\)");
}

// Labels over a few locations; the DAGs own them.
class Labels : public testing::Test {
 protected:
  // Both have the same kind, so only their addresses tell them apart.
  ContLoc a{nullptr, ContLoc::ASSIGN};
  ContLoc b{nullptr, ContLoc::ASSIGN};
  // Builds a path: node i leads to i + 1 and the last node has no successor. An empty list gives
  // an empty DAG.
  ConcCEDag Over(const std::vector<ContLoc*>& locs, const char* act = "cd_a") {
    ConcCEDag d;
    for (size_t i = 0; i < locs.size(); ++i) {
      d.stateLabel.push_back(new CL1AbsState(nullptr, locs[i], {}, -1, -1));
      d.actLabel.push_back(Action(std::string(act)));
      d.trans.push_back(i + 1 < locs.size() ? std::set<L2AbsState>{static_cast<L2AbsState>(i + 1)}
                                            : std::set<L2AbsState>{});
    }
    return d;
  }
};

TEST_F(Labels, SetsKeepOneDagPerLocationSequence) {
  std::set<ConcCEDag> s;
  s.insert(Over({&a, &b, &a}));
  s.insert(Over({&a, &b}));
  s.insert(Over({&a, &b, &a}, "cd_b"));  // other actions, same locations
  s.insert(Over({}));
  s.insert(Over({}));
  ASSERT_EQ(s.size(), 3u);
  std::vector<size_t> sizes;
  for (const ConcCEDag& d : s) sizes.push_back(d.stateLabel.size());
  // Five inserts leave three DAGs, and iteration meets the shorter sequences first.
  EXPECT_EQ(sizes, (std::vector<size_t>{0, 2, 3}));
}

TEST_F(Labels, CopiesOwnClonesAndClearKeepsTheLasso) {
  auto src = std::make_unique<ConcCEDag>(Over({&a, &b}));
  src->loopHead = 1;
  src->unwindNum = 2;
  src->stemNodes = {0};
  src->loopNodes = {1};
  ConcCEDag copy(*src);
  ASSERT_EQ(copy.stateLabel.size(), 2u);
  EXPECT_NE(copy.stateLabel[0], src->stateLabel[0]);
  EXPECT_EQ(copy.loopHead, 1);
  EXPECT_EQ(copy.unwindNum, 2);
  EXPECT_EQ(copy.loopNodes, std::list<int>{1});
  // The source goes first, so a label shared with the copy would be dangling in the next check.
  src.reset();
  EXPECT_EQ(static_cast<CL1AbsState*>(copy.stateLabel[1])->GetContLoc(), &b);
  // Self-assignment must not delete the labels before they are cloned.
  copy = copy;
  EXPECT_EQ(copy.stateLabel.size(), 2u);
  copy.Clear();
  EXPECT_TRUE(copy.stateLabel.empty() && copy.actLabel.empty() && copy.trans.empty());
  EXPECT_EQ(copy.loopHead, 1);
  EXPECT_EQ(copy.unwindNum, 2);
  EXPECT_EQ(copy.stemNodes, std::list<int>{0});
}

}  // namespace
}  // namespace test
}  // namespace zorva
