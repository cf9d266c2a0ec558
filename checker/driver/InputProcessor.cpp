// The input pipeline up to the choice of the abstraction and its check.
#include "InputProcessor.h"

#include <cstdio>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Buchi.h"
#include "ContLoc.h"
#include "ContLocExtractor.h"
#include "ExitHandler.h"
#include "Database.h"
#include "ExprManager.h"
#include "GenericTP.h"
#include "LtlChecker.h"
#include "LtlFormula.h"
#include "LtsTrans.h"
#include "LtsaChecker.h"
#include "ProcAddInfo.h"
#include "ProcInfo.h"
#include "ProcInliner.h"
#include "ProcManager.h"
#include "SeawManager.h"
#include "SimplifyTP.h"
#include "Util.h"

namespace zorva {

namespace {

// Empties a file that already exists. The caller gets the open handle and must keep it.
FILE* CreateOutput(const std::string& name) {
  FILE* f = std::fopen(name.c_str(), "w");
  if (f == nullptr)
    Util::Error("ERROR: could not open file %s for writing ...\n", name.c_str());
  return f;
}

// Options, from the command line or a restored file, that no check
// supports.
void RefuseUnsupportedOptions() {
  // Only the states reachable from the initial ones are ever built.
  if (!Database::USE_REACH_IMPL) Util::Error("ERROR: --noReachImpl is not supported ...\n");
  if (Database::PREOPTIMIZE) Util::Error("ERROR: --preOpt is not supported ...\n");
  // A failed SE-AW check has no counterexample to refine.
  if (Database::CEGAR && Database::CONF_TYPE == Database::CONF_SEAW)
    Util::Error("ERROR: --cegar cannot be used with --seaw ...\n");
  // ComputeDerived has already put the Horn solver in place for incremental verification, so there
  // a solver named on the command line is not refused but replaced.
  switch (Database::SAT_SOLVER_USED) {
    case Database::SAT_SOLVER_CHAFF: Util::Error("ERROR: --chaff is not supported: clauses go to the Horn solver ...\n");
    case Database::SAT_SOLVER_SATO: Util::Error("ERROR: --sato is not supported: clauses go to the Horn solver ...\n");
    case Database::SAT_SOLVER_GRASP: Util::Error("ERROR: --grasp is not supported: clauses go to the Horn solver ...\n");
  }
  if (Database::CONF_CHECK_MECHANISM == Database::CONF_CHECK_EXPLICIT)
    Util::Error("ERROR: --explicit is not supported: checks are decided by Horn clauses ...\n");
  // The pointer and assertion checks may still carry the default CONF_SIMUL here, because
  // AdjustCheck changes them to reachability later. Without the two extra tests they would be
  // reported as simulation.
  bool simulation = Database::CONF_TYPE == Database::CONF_SIMUL && !Database::CHECK_INVALID_PTR_DEREF &&
                    !Database::CHECK_ASSERTION_FAILURE;
  if (Database::CONF_CHECK_MECHANISM == Database::CONF_CHECK_LTSA) {
    if (simulation) Util::Error("ERROR: --ltsa cannot check simulation ...\n");
    if (Database::CHECK_INVALID_PTR_DEREF || Database::CHECK_ASSERTION_FAILURE)
      Util::Error("ERROR: --ltsa cannot be used with --invalidPtr or --assert ...\n");
    // Depends on running before AdjustCheck, which rewrites CONF_TRACE to CONF_REACH; after that a
    // valid trace check would be refused here.
    if (Database::CONF_TYPE != Database::CONF_TRACE) Util::Error("ERROR: --ltsa works only with --trace ...\n");
  }
}

}  // namespace

// Returns a new object, which Run hands to TheoremProver::Initialise.
GenericTP* InputProcessor::CreateProver() {
  if (Database::THEOREM_PROVER_USED != Database::THEOREM_PROVER_SIMPLIFY)
    Util::Error("unknown theorem prover type being initialised ...");
  return new SimplifyTP();
}

void InputProcessor::Restore() {
  // Empties the input files, then reads options and files back.
  RestoreBackup(Database::RESTORE_FILE);
}

void InputProcessor::InitialiseSeawOperators() {
  // The built-in operators "OP::X", "OP::G", "OP::F", "OP::U" and "OP::R".
  SeawManager::Initialise();
}

// Takes a run from the command line to the built components. True means RunC built them and a
// check can follow; false means there is nothing to check: only parsing or LTL statistics were
// wanted, no abstraction was named or found, or the call graph is empty.
bool InputProcessor::Run() {
  if (Database::cmdLineArgs.empty()) {
    // Nothing to do: say how to use the program, and fail.
    Database::PrintUsage();
    // SignalHandler gets the same -1 as for --help, so this mark is what tells the two cases
    // apart.
    MarkRunFailed();
    SignalHandler(-1);
  }
  // The command line goes first because it says whether to restore and from which file. The
  // refusals follow the restore so that they see the options it brought back.
  Database::ParseCommandLine();
  if (Database::RESTORE) Restore();
  // No result of an earlier run survives this one.
  RemoveResultFiles();
  RefuseUnsupportedOptions();
  TheoremProver::Initialise(CreateProver());
  InitialiseSeawOperators();
  // Only the head of the graph is written: the brace stays open so that drawings can be added, and
  // whoever finishes the file must close it.
  if (Database::CREATE_DOT_FILE) {
    Database::dotFilePtr = CreateOutput(Database::DOT_FILE);
    std::fputs("digraph zorva_dot_graph {\n\n", Database::dotFilePtr);
    std::fputs("  node [color=blue];\n", Database::dotFilePtr);
    std::fputs("  edge [color=red];\n\n", Database::dotFilePtr);
  }
  if (Database::OUTPUT_MODELS)
    Database::modelFilePtr = CreateOutput(Database::MODEL_FILE);
  Database::ParseFiles();

  if (Database::PARSE_ONLY) return false;
  if (Database::LTL_TO_BUCHI) {
    LtlChecker::DisplayLtlStats();
    return false;
  }
  if (Database::ABSTRACTION_NAME.empty()) return false;

  // RunC looks up code, parameters and locals in this table, so it is filled before an abstraction
  // is chosen.
  Database::ComputeProcInfos();
  // The first abstraction of that name, programs in name order.
  for (auto& prog : Database::progInfos) {
    ProgInfo& info = prog.second;
    for (auto abs = info.abstractions.begin(); abs != info.abstractions.end(); ++abs) {
      if (abs->name != Database::ABSTRACTION_NAME) continue;
      // Set before AdjustCheck, which looks up the negated specification under this name and may
      // then replace it.
      Database::specName = abs->specName;
      AdjustCheck();
      Database::implName = info.name;
      Database::rootProcNames = info.procs;
      if (Database::IMPL_TYPE != Database::IMPL_C)
        Util::Error("ERROR: only C implementations can be checked ...\n");
      bool ok = RunC(abs);
      // Comes after RunC because the fairness pairs are collected from the components it creates.
      if (Database::CONF_TYPE == Database::CONF_LTL) BuildBuchi();
      return ok;
    }
  }
  return false;
}

// Reduces pointer, assertion and trace checks to reachability, each with its own specification;
// other kinds pass unchanged. The specification named by the abstraction is dropped for the first
// two, and for a trace check it is swapped for its negation.
void InputProcessor::AdjustCheck() {
  if (Database::CHECK_INVALID_PTR_DEREF) {
    Database::CONF_TYPE = Database::CONF_REACH;
    Database::specName = Database::INVALID_PTR_DEREF_SPEC;
  } else if (Database::CHECK_ASSERTION_FAILURE) {
    Database::CONF_TYPE = Database::CONF_REACH;
    Database::specName = Database::ASSERTION_FAILURE_SPEC;
  } else if (Database::CONF_TYPE == Database::CONF_TRACE) {
    // Trace containment is reachability of ERROR in the negated system.
    Database::CONF_TYPE = Database::CONF_REACH;
    const LtsInfo& neg = Database::GetSpecLtsNeg(Database::specName);
    // LtsaChecker needs the name of the specification as given, so it is saved before the next
    // statement overwrites it.
    if (Database::CONF_CHECK_MECHANISM == Database::CONF_CHECK_LTSA)
      LtsaChecker::specName = Database::specName;
    Database::specName = neg.name;
  }
}

bool InputProcessor::RunC(std::list<ProgAbs>::iterator& abs) {
  // One guard per root procedure, in order.
  if (Database::rootProcNames.size() != abs->guards.size())
    Util::Error("ERROR: abstraction %s has %zu guards for the %zu procedures of program %s ...\n",
                abs->name.c_str(), abs->guards.size(), Database::rootProcNames.size(),
                Database::implName.c_str());
  // A component runs its root's code: a root known only from a block has
  // none.
  for (const std::string& root : Database::rootProcNames) {
    auto info = Database::procInfos.find(root);
    if (info != Database::procInfos.end() && !info->second.HasCode())
      Util::Error("ERROR: procedure " + root + " of program " + Database::implName +
                  " has no code: a root procedure needs its C definition ...\n");
  }
  // The graph limits the work below to its own procedures; with none there is nothing to build and
  // Run returns false.
  CallGraph graph;
  ComputeCallGraph(graph);
  if (graph.procs.empty()) return false;

  for (const std::string& n : graph.procs) {
    ProcInfo& info = Database::procInfos[n];
    // Extraction must start from a procedure without locations; the ClearContLocs loop further
    // down restores that state.
    ZORVA_ASSERT(info.GetContLocs().empty());
    ContLocExtractor extractor(n);
    info.body.Apply(extractor);
  }
  Util::Message(2, "control locations created ...\n");
  // Skip locations and useless branches go before inlining, so that Inline works on the reduced
  // procedures.
  RemoveSkipLocs(graph.procs);
  Util::Message(2, "skip locations eliminated ...\n");
  RemoveUselessBranches(graph);
  Util::Message(2, "useless branch locations eliminated ...\n");
  ProcInliner::Inline(graph);
  Util::Message(2, "procedures inlined ...\n");

  for (size_t i = 0; i < Database::rootProcNames.size(); ++i) {
    const std::string& name = Database::rootProcNames[i];
    // The index keeps the variables of components apart even when two roots are the same
    // procedure: x becomes "P0::x" in the first and "P1::x" in the second. DistributeRelevantProps
    // reads the index back from this prefix, so the two must change together.
    const std::string tag = "P" + std::to_string(i) + "::";
    // The procedure table's lists also hold the extraction temporaries.
    const ProcInfo& info = Database::procInfos[name];
    std::list<std::string> params, locals;
    for (const std::string& p : info.params) params.push_back(tag + p);
    for (const std::string& l : info.locals) locals.push_back(tag + l);
    std::list<Expr> args;
    ExprManager::StringListToExprList(params, args);
    // The guard is written over dummy variables; they are replaced by the prefixed parameters,
    // which are kept in declaration order.
    Expr guard = ExprManager::ReplaceDummyVars(abs->guards[i], args);
    auto* pm = new ProcManager(static_cast<int>(i), name, params, locals, guard);
    pm->RemoveTempFiles();
    pm->CreateAllContLocs();
    // Pushed in root order, so the position in components equals both i and the number in the
    // prefix.
    Database::components.push_back(pm);
    Util::Message(2, "procedure manager for " + name + " created ...\n");
  }
  // Waits until the last component is built, since several roots may draw on the same procedure.
  for (auto& entry : Database::procInfos) entry.second.ClearContLocs();

  // Both kinds of check use propositions, and these can be handed out only once the components
  // exist.
  if (Database::CONF_TYPE == Database::CONF_LTL || Database::CONF_TYPE == Database::CONF_SEAW)
    DistributeRelevantProps();
  if (Database::USE_LIVE_VARS) {
    ComputeLiveVars();
    Util::Message(2, "live variable analysis done ...\n");
  }
  return true;
}

// Gives each proposition to the one component whose variables it names. A proposition that names
// no component goes to component 0, and one that spans two is refused.
void InputProcessor::DistributeRelevantProps() {
  const std::set<Expr> props = Database::CONF_TYPE == Database::CONF_LTL
                                    ? LtlManager::GetProps(Database::GetLtlFormula(Database::specName))
                                    : SeawManager::GetProps(Database::specName);
  const size_t n = Database::components.size();
  std::vector<std::set<Expr>> perComp(n);
  for (const Expr& p : props) {
    // A set, so a proposition that mentions two variables of the same component still counts as
    // naming one.
    std::set<size_t> named;
    for (const std::string& id : Util::ComputeIdLvStrs(p.GetExpr())) {
      // A name without a colon has no component prefix and does not tie the proposition to a
      // component.
      size_t colon = id.find(':');
      if (colon == std::string::npos) continue;
      // "P12::x" names component 12.
      std::string digits = id.substr(1, colon - 1);
      // For "P12::x" the colon is at 3, so the text is "12". The limit of 9 digits keeps stoul
      // from overflowing, and text that is no number yields n, which the range test then refuses.
      bool number = !digits.empty() && digits.size() <= 9 &&
                    digits.find_first_not_of("0123456789") == std::string::npos;
      size_t k = number ? std::stoul(digits) : n;
      if (k >= n)
        Util::Error("ERROR: proposition " + Util::TrimString(p.ToString()) +
                    " names a component that does not exist (" + id + ") ...\n");
      named.insert(k);
    }
    if (named.size() > 1)
      Util::Error("ERROR: proposition " + Util::TrimString(p.ToString()) +
                  " names more than one component ...\n");
    perComp[named.empty() ? 0 : *named.begin()].insert(p);
  }
  // Each component gets a set, even an empty one.
  for (size_t k = 0; k < n; ++k) ProcManager::At(k).SetRelevantProps(perComp[k]);
  Util::Message(2, "relevant propositions computed ...\n");
}

// Joins the fairness pairs of all components to the formula of the specification and builds the
// automaton from the result. Collecting them in a set drops pairs that several components share.
void InputProcessor::BuildBuchi() {
  std::set<std::pair<Action, Action>> pairs;
  for (Component* c : Database::components) c->GetFairLoopActs(pairs);
  LtlFormula f = LtlManager::AddFairness(Database::GetLtlFormula(Database::specName), pairs);
  if (Buchi::Initialise(f) == Buchi::BUCHI_TAUTOLOGY) Util::Error("LTL formula is a tautology ...\n");
  Buchi::Display();
  Util::Message(2, "Buchi automaton constructed ...\n");
}

}  // namespace zorva
