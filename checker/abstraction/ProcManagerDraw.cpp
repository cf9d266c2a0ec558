// Drawings of a component's predicates and abstraction, and its model text.
#include <cstdio>
#include <string>
#include <vector>

#include "ContLoc.h"
#include "Database.h"
#include "LocState.h"
#include "LtsTrans.h"
#include "ProcManager.h"
#include "Statistics.h"
#include "Util.h"

namespace zorva {

namespace {

// Backslashes and double quotes of a text inside a quoted dot string.
std::string Quoted(const std::string& s) {
  // Backslashes have to go first. In the other order a"b would become a\"b and then a\\"b, where
  // the quote ends the dot string early.
  return Util::EscapeChar(Util::EscapeChar(s, '\\'), '"');
}

// A record label: the head, then " | " and each item (escaped for '|' and
// trimmed), then raw items that are neither escaped for '|' nor trimmed;
// the whole escaped for the record syntax.
std::string RecordLabel(const std::string& head, const std::vector<std::string>& items,
                        const std::vector<std::string>& rawItems = {}) {
  // The head's own bars are escaped before any separator is added, so a bar inside the text cannot
  // open a new field.
  std::string label = Util::EscapeChar(Quoted(head), '|');
  for (const std::string& i : items)
    label += " | " + Util::TrimString(Util::EscapeChar(Quoted(i), '|'));
  // A bar inside a raw item stays a field separator: "a|b" fills two fields here, but one if
  // passed in items.
  for (const std::string& i : rawItems) label += " | " + Quoted(i);
  // The bar is left out of this list because the separators are already in the label. The outer
  // braces of the record come from the callers' format strings, after this step, and so keep their
  // meaning.
  for (char c : {'<', '>', '{', '}'}) label = Util::EscapeChar(label, c);
  return label;
}

// Names of locations and states in the drawings and the model: their
// creation serials, the same on every run.
unsigned long long Id(const ContLoc* l) { return l->GetSerial(); }
unsigned long long Id(const ImplState* s) { return s->GetSerial(); }

}  // namespace

// Writes one cluster for this component and iteration, or nothing when there is no dot file. Node
// names carry the location's serial and the iteration, so the same location can be drawn again in
// a later iteration without the two nodes merging.
void ProcManager::DrawInferredPreds() const {
  FILE* f = Database::dotFilePtr;
  if (f == nullptr) return;
  int k = Statistics::iterations;
  std::fprintf(f, "  //Inferred predicates of component %s index %d\n", name.c_str(), index);
  std::fprintf(f, "  subgraph cluster_inf_preds_%s_%d_%d {\n", name.c_str(), index, k);
  std::fprintf(f, "    color = white;\n");
  for (const ContLoc* l : allLocs) {
    std::vector<std::string> exprs;
    for (const Predicate& p : AbsOf(l).preds.preds)
      for (const Expr& e : p.valToExpr) exprs.push_back(e.ToString());
    std::fprintf(f, "    inf_preds_%llu_%d [shape=Mrecord,label = \"{%s}\"];\n", Id(l), k,
                 RecordLabel(l->ToString(), exprs).c_str());
    // A branch gets two labelled edges and a final location none; the other types have a single
    // successor, held as the then-successor.
    switch (l->GetLocType()) {
      case ContLoc::BRANCH:
        std::fprintf(f, "    inf_preds_%llu_%d -> inf_preds_%llu_%d [label = \"then\"];\n", Id(l), k,
                     Id(l->GetTSucc()), k);
        std::fprintf(f, "    inf_preds_%llu_%d -> inf_preds_%llu_%d [label = \"else\"];\n", Id(l), k,
                     Id(l->GetESucc()), k);
        break;
      case ContLoc::FINAL: break;
      default:
        std::fprintf(f, "    inf_preds_%llu_%d -> inf_preds_%llu_%d;\n", Id(l), k, Id(l->GetTSucc()),
                     k);
    }
  }
  std::fprintf(f,
               "    label = \"Inferred predicates \\nComponent #%d \\nProcedure name: "
               "%s\\nIteration #%d\";\n",
               index, name.c_str(), k);
  std::fprintf(f, "    labelloc = \"b\";\n");
  std::fprintf(f, "  }\n\n");
}

// Draws each implementation state as a record of its location, the predicates that hold in it and,
// if it has one, its specification state. Edges come from the states' own successor maps, not from
// the level-2 abstraction.
void ProcManager::DrawPredAbsLts() const {
  FILE* f = Database::dotFilePtr;
  if (f == nullptr) return;
  int k = Statistics::iterations;
  std::fprintf(f, "  //LTS obtained by predicate abstraction of component %s index %d\n",
               name.c_str(), index);
  std::fprintf(f, "  subgraph cluster_pred_abs_lts_%s_%d_%d {\n", name.c_str(), index, k);
  std::fprintf(f, "    color = white;\n");
  // INIT stands for no implementation state and has no serial, so it needs a generated name; its
  // epsilon edges lead to the initial states under the guard.
  std::string init = Util::NewTempVar();
  std::fprintf(f, "    %s [label = \"INIT\",peripheries = 2];\n", init.c_str());
  for (const ImplState* s : initLoc->GetImplStates(guard))
    std::fprintf(f, "    %s -> pred_abs_lts_%llu_%d [label =\"epsilon_%d\"];\n", init.c_str(),
                 Id(s), k, index);
  for (const ImplState* s : allImplStates) {
    const ContLoc* loc = s->GetContLoc();
    std::set<Expr> vals;
    // pval is an encoded valuation: DecodeVal unpacks it and ValToExprs turns it into expressions,
    // using the predicates of the state's own location.
    AbsOf(loc).preds.ValToExprs(AbsOf(loc).preds.DecodeVal(s->pval).vals, vals);
    std::vector<std::string> exprs;
    for (const Expr& e : vals) exprs.push_back(e.ToString());
    std::vector<std::string> spec;
    // A specState of -1 means there is no specification state, and the label then gets no extra
    // field. Otherwise specInfo selects the entry of specLtsCache; it is tested for a negative
    // value before the cast to size_t, which would turn one into a huge index.
    if (s->specState != -1) {
      ZORVA_ASSERT(s->specInfo >= 0 &&
                   static_cast<size_t>(s->specInfo) < Database::specLtsCache.size());
      spec.push_back(Database::specLtsCache[static_cast<size_t>(s->specInfo)].GetIdState(
          s->specState));
    }
    std::fprintf(f, "    pred_abs_lts_%llu_%d [shape=Mrecord,label = \"{%s}\"];\n", Id(s), k,
                 RecordLabel(loc->ToString(), exprs, spec).c_str());
    ImplSuccMap m;
    s->GetSuccsAndActions({}, {}, m);
    // The map groups successors by action, so an action that leads to three states is drawn as
    // three edges with the same label.
    for (const auto& e : m)
      for (const ImplState* t : e.second)
        std::fprintf(f, "    pred_abs_lts_%llu_%d -> pred_abs_lts_%llu_%d [label = \"%s\"];\n", Id(s),
                     k, Id(t), k, Quoted(e.first.ToString()).c_str());
  }
  std::fprintf(f,
               "    label = \"LTS after predicate abstraction \\nComponent #%d \\nProcedure "
               "name: %s\\nIteration #%d\";\n",
               index, name.c_str(), k);
  std::fprintf(f, "    labelloc = \"b\";\n");
  std::fprintf(f, "  }\n\n");
}

void ProcManager::OutputModel() const {
  ZORVA_ASSERT(Database::OUTPUT_MODEL_TYPE == Database::OUTPUT_MODEL_FSP);
  FILE* f = Database::modelFilePtr;
  if (f == nullptr) return;
  int k = Statistics::iterations;
  const char* rule = "//****************************************************************//\n";
  std::fprintf(f, "%s", rule);
  std::fprintf(f, "//Begin Model: Iteration #%d, Component #%d, Procedure name: %s\n", k, index,
               name.c_str());
  std::fprintf(f, "%s\n", rule);
  for (const ImplState* s : initLoc->GetImplStates(guard))
    std::fprintf(f, "INIT\n####epsilon_%d####\n%llu\n\n", index, Id(s));
  for (const ImplState* s : allImplStates) {
    ImplSuccMap m;
    s->GetSuccsAndActions({}, {}, m);
    for (const auto& e : m)
      for (const ImplState* t : e.second)
        std::fprintf(f, "%llu\n####%s####\n%llu\n\n", Id(s), e.first.ToString().c_str(), Id(t));
  }
  std::fprintf(f, "%s", rule);
  std::fprintf(f, "//End Model: Iteration #%d, Component #%d, Procedure name: %s\n", k, index,
               name.c_str());
  std::fprintf(f, "%s", rule);
  std::fprintf(f, "\n\n");
}

}  // namespace zorva
