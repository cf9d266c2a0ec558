// Components built from C and specification text through the input
// pipeline, with the options that model building reads restored after
// each test.
#ifndef ZORVA_TESTS_COMPONENTFIXTURE_H
#define ZORVA_TESTS_COMPONENTFIXTURE_H

#include <string>
#include <vector>

#include "ContLoc.h"
#include "FspInfo.h"
#include "InputProcessor.h"
#include "LtsTrans.h"
#include "ProcAddInfo.h"
#include "ProcManager.h"
#include "ProgramTestUtil.h"

namespace zorva {
namespace test {

// The options that inference reads, restored after each test.
struct Options {
  bool cegar = Database::CEGAR, fromCe = Database::PREDS_FROM_CE;
  int cegarType = Database::CEGAR_TYPE;
  bool noUseless = Database::NO_USELESS_LOCS, assertion = Database::CHECK_ASSERTION_FAILURE;
  bool invalidPtr = Database::CHECK_INVALID_PTR_DEREF, liveVars = Database::USE_LIVE_VARS;
  int loop = Database::MAX_PRED_INFER_LOOP, verbosity = Database::VERBOSITY_LEVEL;
  bool specSeed = Database::INIT_SEEDS_FROM_SPEC, fromSpec = Database::PREDS_FROM_SPEC;
  void Restore() const {
    Database::CEGAR = cegar;
    Database::PREDS_FROM_CE = fromCe;
    Database::CEGAR_TYPE = cegarType;
    Database::NO_USELESS_LOCS = noUseless;
    Database::CHECK_ASSERTION_FAILURE = assertion;
    Database::CHECK_INVALID_PTR_DEREF = invalidPtr;
    Database::USE_LIVE_VARS = liveVars;
    Database::MAX_PRED_INFER_LOOP = loop;
    Database::VERBOSITY_LEVEL = verbosity;
    Database::INIT_SEEDS_FROM_SPEC = specSeed;
    Database::PREDS_FROM_SPEC = fromSpec;
  }
};

inline void ResetSpecAndComponents() {
  for (Component* c : Database::components) {
    auto* pm = static_cast<ProcManager*>(c);
    pm->Cleanup();
    for (ContLoc* l : pm->allLocs) delete l;
    delete pm;
  }
  Database::components.clear();
  Database::progInfos.clear();
  Database::specLtsCache.clear();
  Database::negSpecNames.clear();
  Database::fspInfo = FspInfo();
  Database::rootProcNames.clear();
}

// A fixture whose tests take C and specification text through the input
// pipeline into components; options and tables are restored after each
// test.
template <class Base>
class WithComponents : public Base {
 protected:
  Options saved;

  void SetUp() override {
    Base::SetUp();
    ResetSpecAndComponents();
    Database::VERBOSITY_LEVEL = 2;
    Database::CEGAR = false;
    Database::PREDS_FROM_CE = false;
  }
  void TearDown() override {
    ResetSpecAndComponents();
    saved.Restore();
    Base::TearDown();
  }

  // Builds the components of the abstraction "abs1"; returns the first.
  ProcManager& Build(const std::string& c, const std::string& spec) {
    Base::AddFile("x.pp", c);
    this->Parse(spec);
    Database::ComputeProcInfos();
    for (auto& prog : Database::progInfos) {
      auto& list = prog.second.abstractions;
      for (auto abs = list.begin(); abs != list.end(); ++abs) {
        if (abs->name != "abs1") continue;
        if (!Database::CHECK_ASSERTION_FAILURE) Database::specName = abs->specName;
        Database::implName = prog.second.name;
        Database::rootProcNames = prog.second.procs;
        testing::internal::CaptureStdout();
        bool ok = InputProcessor::RunC(abs);
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_TRUE(ok) << out;
        return Comp(0);
      }
    }
    ADD_FAILURE() << "no abstraction abs1";
    return Comp(0);
  }
  static ProcManager& Comp(size_t i) { return *static_cast<ProcManager*>(Database::components.at(i)); }

  // The location whose text is t.
  static ContLoc* Loc(const ProcManager& pm, const std::string& t) {
    for (ContLoc* l : pm.allLocs)
      if (l->ToString() == t) return l;
    std::string all;
    for (const ContLoc* l : pm.allLocs) all += "\n  " + l->ToString();
    ADD_FAILURE() << "no location " << t << " among" << all;
    return nullptr;
  }
  static ContLoc* Branch(const ProcManager& pm, const std::string& cond) {
    return Loc(pm, "branch ( " + cond + " )");
  }
  static std::vector<std::string> Texts(const std::vector<ContLoc*>& locs) {
    std::vector<std::string> r;
    for (const ContLoc* l : locs) r.push_back(l->ToString());
    return r;
  }
};

}  // namespace test
}  // namespace zorva

#endif
