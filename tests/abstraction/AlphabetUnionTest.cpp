// The global alphabet and propositions are the unions of the components'
// own, which each component fills into a set of its own.
#include <set>

#include "ComponentFixture.h"
#include "GlobalAbsLts.h"
#include "ModelExtractor.h"

namespace zorva {
namespace test {
namespace {

class AlphabetUnionTest : public WithComponents<RealProverTest> {};

TEST_F(AlphabetUnionTest, GlobalAlphabetHoldsEveryComponentsActions) {
  Build("void lock(void); void unlock(void);\n"
        "void main() { lock(); }\nvoid other() { unlock(); }\n",
        "LockP = ( lock -> return {} -> STOP ).\nUnlockP = ( unlock -> return {} -> STOP ).\n"
        "cproc lock { abstract { lock_abs, 1, LockP }; }\n"
        "cproc unlock { abstract { unlock_abs, 1, UnlockP }; }\n"
        "Spec = ( lock -> Spec | unlock -> Spec | return {} -> STOP ).\n"
        "cprog prog = main, other { abstract abs1, {1, 1}, Spec; }\n");
  ASSERT_EQ(Database::components.size(), 2u);
  testing::internal::CaptureStdout();
  ASSERT_TRUE(ModelExtractor::Run(false));
  testing::internal::GetCapturedStdout();
  std::set<Action> all;
  GlobalAbsLts::GetCompAlphabets(all);
  for (size_t i = 0; i < 2; ++i) {
    std::set<Action> one;
    Comp(i).GetAlphabet(one);
    EXPECT_FALSE(one.empty());
    for (const Action& a : one) EXPECT_EQ(all.count(a), 1u) << a.ToString() << " of component " << i;
  }
  EXPECT_EQ(all.count(Action("lock")), 1u);
  EXPECT_EQ(all.count(Action("unlock")), 1u);
  // The caller's set keeps what it held.
  std::set<Action> kept{Action("unused_alpha")};
  GlobalAbsLts::GetCompAlphabets(kept);
  EXPECT_EQ(kept.count(Action("unused_alpha")), 1u);
}

}  // namespace
}  // namespace test
}  // namespace zorva
