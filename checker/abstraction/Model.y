/* Grammar of the model cache files. */
%define api.prefix {Model}
%define api.token.prefix {MODEL_}

%code requires {
#include <cstdint>
#include <set>
#include <string>

#include "BigInt.h"
#include "ContLoc.h"
#include "Expr.h"

// A decimal as the scanner read it: its 64-bit value when it fits, and its
// digits (without sign) for valuations.
struct ModelNumber {
  long long value;
  bool fits;
  bool negative;
  std::string* digits;
};

// One transition record, as read.
struct ModelRecord {
  zorva::BigInt srcVal;
  long long srcState, srcInfo, act;
  zorva::ContLoc* dst;
  zorva::BigInt dstVal;
  long long dstState, dstInfo;
  bool operator<(const ModelRecord& o) const;
};
using ModelRecordSet = std::set<ModelRecord>;
}

%code {
#include <climits>
#include <map>
#include <tuple>

#include "Database.h"
#include "LocState.h"
#include "LtsTrans.h"
#include "ModelCache.h"
#include "ProcManager.h"

int Modellex();
void Modelerror(const char* msg);

namespace zorva {
void ModelResetScanner(FILE* in);
}

namespace {

using namespace zorva;

const ModelCacheTargets* targets = nullptr;
// The only addresses a file may name.
std::map<uintptr_t, ContLoc*> locTable;
std::map<uintptr_t, Expr> propTable;

bool LookupLoc(uintptr_t a, ContLoc*& out) {
  auto i = locTable.find(a);
  if (i == locTable.end()) return false;
  out = i->second;
  return true;
}

bool LookupProp(uintptr_t a, Expr& out) {
  auto i = propTable.find(a);
  if (i == propTable.end()) return false;
  out = i->second;
  return true;
}

// A valuation: no sign, below the location's number of valuations.
bool ValInRange(const ContLoc* loc, const BigInt& v) {
  return !(v < BigInt(0L)) && v < AbsOf(loc).preds.valNum;
}

// The specification part: both -1, or a cached system and (optionally)
// one of its states.
bool SpecInRange(long long st, long long info) {
  if (info == -1) return st == -1;
  if (info < 0 || info > SCHAR_MAX || static_cast<size_t>(info) >= Database::specLtsCache.size())
    return false;
  if (st == -1) return true;
  if (st < 0 || st > SHRT_MAX) return false;
  for (const auto& p : Database::specLtsCache[static_cast<size_t>(info)].statesToIds)
    if (p.second == st) return true;
  return false;
}

// A registered action; a negative index only for an action that has a
// complement.
bool MakeAction(long long n, Action& out) {
  if (n == 0 || n < -SHRT_MAX || n > SHRT_MAX) return false;
  long long m = n < 0 ? -n : n;
  if (m > ActionManager::GetActionCount()) return false;
  Action a(static_cast<short>(m));
  if (n < 0) {
    if (!(a.IsBcast() || a.IsSend() || a.IsAssign())) return false;
    a = a.Complement();
  }
  out = a;
  return true;
}

std::string Key(const BigInt& v, long long st, long long info) {
  std::string k = v.ToString();
  if (st == -1) return k + ":null";
  return k + ":" + std::to_string(st) + ":" + std::to_string(info);
}

// The state of loc with these fields that the state file listed.
const ImplState* ListedState(const ContLoc* loc, const BigInt& v, long long st, long long info) {
  if (!ValInRange(loc, v) || !SpecInRange(st, info)) return nullptr;
  auto i = AbsOf(loc).keyToImpl.find(Key(v, st, info));
  if (i == AbsOf(loc).keyToImpl.end()) return nullptr;
  const ImplState* s = i->second;
  if (s->specInfo != info || targets->states->count(s) == 0) return nullptr;
  return s;
}

bool AddState(ContLoc* loc, const BigInt& v, long long st, long long info,
              const std::set<Expr>& props) {
  if (!ValInRange(loc, v) || !SpecInRange(st, info)) return false;
  ImplState* s = loc->GetImplState(v, static_cast<int>(st), static_cast<int>(info));
  // Listed twice (or under two spellings of one key).
  if (targets->states->count(s) != 0 || AbsOf(loc).propMap.count(s) != 0 || s->specInfo != info)
    return false;
  targets->states->insert(s);
  loc->SetPropositions(s, props);
  return true;
}

bool AddAction(long long n) {
  Action a;
  if (!MakeAction(n, a) || a == ActionManager::GetSpecEpsilonAction()) return false;
  const ProcManager& pm = *targets->component;
  if (a.IsBcast() || a.IsSend() || (a.IsAssign() && pm.IsSharedVar(a.GetLhsExpr())))
    targets->shared->insert(a);
  targets->alphabet->insert(a);
  return true;
}

// The transitions of one location group. Every listed state of the
// location gets its entry, so that none is computed again.
bool AddLocTrans(ContLoc* loc, const ModelRecordSet& records) {
  std::map<std::string, ImplSuccMap> m;
  for (const ModelRecord& r : records) {
    const ImplState* f = ListedState(loc, r.srcVal, r.srcState, r.srcInfo);
    const ImplState* t = ListedState(r.dst, r.dstVal, r.dstState, r.dstInfo);
    Action a;
    if (f == nullptr || t == nullptr || !MakeAction(r.act, a)) return false;
    m[f->GetSpecInfoStr()][a].insert(t);
  }
  for (const ImplState* s : AbsOf(loc).implStates)
    if (targets->states->count(s) != 0) m[s->GetSpecInfoStr()];
  for (const auto& e : m) loc->AddSuccsAndActions(e.first, e.second);
  return true;
}

// A numeric field: its 64-bit value, false on overflow. Frees the digits.
bool Field(ModelNumber n, long long& out) {
  delete n.digits;
  out = n.value;
  return n.fits;
}

bool IsClosing(long long a, long long b, long long c, long long d) {
  return a == -1 && b == -1 && c == -1 && d == -1;
}

}  // namespace

bool ModelRecord::operator<(const ModelRecord& o) const {
  if (srcVal < o.srcVal) return true;
  if (o.srcVal < srcVal) return false;
  auto a = std::make_tuple(srcState, srcInfo, act, dst->GetSerial());
  auto b = std::make_tuple(o.srcState, o.srcInfo, o.act, o.dst->GetSerial());
  if (a != b) return a < b;
  if (dstVal < o.dstVal) return true;
  if (o.dstVal < dstVal) return false;
  return std::make_pair(dstState, dstInfo) < std::make_pair(o.dstState, o.dstInfo);
}
}

%union {
  uintptr_t address;
  ModelNumber number;
  long long field;
  zorva::ContLoc* loc;
  zorva::BigInt* valuation;
  std::set<zorva::Expr>* props;
  ModelRecord* record;
  ModelRecordSet* records;
}

%token STATE_FILE_TAG TRANS_FILE_TAG NULL_PTR EMPTY_PARENS BAD
%token <address> PTR
%token <number> NUMBER

%type <field> field
%type <loc> location
%type <valuation> valuation
%type <props> prop_list props
%type <record> record
%type <records> loc_body trans_list

%destructor { delete $$.digits; } <number>
%destructor { delete $$; } <valuation> <props> <record> <records>

%%

model_file
  : STATE_FILE_TAG state_part
  | TRANS_FILE_TAG trans_part
  ;

state_part
  : state_list action_part
  ;

state_list
  : NULL_PTR
  | states NULL_PTR
  ;

states
  : state
  | states state
  ;

state
  : location valuation field field prop_list
      {
        bool ok = AddState($1, *$2, $3, $4, *$5);
        delete $2;
        delete $5;
        if (!ok) YYABORT;
      }
  ;

prop_list
  : NULL_PTR          { $$ = new std::set<zorva::Expr>(); }
  | props NULL_PTR    { $$ = $1; }
  ;

props
  : PTR
      {
        zorva::Expr e;
        if (!LookupProp($1, e)) YYABORT;
        $$ = new std::set<zorva::Expr>{e};
      }
  | props PTR
      {
        zorva::Expr e;
        if (!LookupProp($2, e)) {
          delete $1;
          YYABORT;
        }
        $$ = $1;
        $$->insert(e);
      }
  ;

action_part
  : EMPTY_PARENS
  | actions EMPTY_PARENS
  ;

actions
  : field             { if (!AddAction($1)) YYABORT; }
  | actions field     { if (!AddAction($2)) YYABORT; }
  ;

trans_part
  : NULL_PTR
  | locs NULL_PTR
  ;

locs
  : loc
  | locs loc
  ;

loc
  : location loc_body
      {
        bool ok = AddLocTrans($1, *$2);
        delete $2;
        if (!ok) YYABORT;
      }
  ;

loc_body
  : closing               { $$ = new ModelRecordSet(); }
  | trans_list closing    { $$ = $1; }
  ;

closing
  : '<' '>' field field EMPTY_PARENS NULL_PTR '<' '>' field field
      { if (!IsClosing($3, $4, $9, $10)) YYABORT; }
  ;

trans_list
  : record
      {
        $$ = new ModelRecordSet();
        $$->insert(std::move(*$1));
        delete $1;
      }
  | trans_list record
      {
        $$ = $1;
        $$->insert(std::move(*$2));
        delete $2;
      }
  ;

record
  : valuation field field field location valuation field field
      {
        $$ = new ModelRecord{*$1, $2, $3, $4, $5, *$6, $7, $8};
        delete $1;
        delete $6;
      }
  ;

location
  : PTR               { if (!LookupLoc($1, $$)) YYABORT; }
  ;

valuation
  : '<' NUMBER '>'
      {
        bool neg = $2.negative;
        std::string digits = *$2.digits;
        delete $2.digits;
        if (neg) YYABORT;
        $$ = new zorva::BigInt(digits, 10);
      }
  ;

field
  : NUMBER            { if (!Field($1, $$)) YYABORT; }
  ;

%%

void Modelerror(const char*) {
  // The caller rejects the file.
}

namespace zorva {

namespace {

// The tables of the addresses the targets' component may name.
void Begin(const ModelCacheTargets& t) {
  targets = &t;
  locTable.clear();
  propTable.clear();
  for (ContLoc* l : t.component->usefulLocs) locTable[reinterpret_cast<uintptr_t>(l)] = l;
  for (const Expr& e : t.component->relevantProps)
    propTable[reinterpret_cast<uintptr_t>(e.GetExpr())] = e;
}

bool End(bool ok) {
  targets = nullptr;
  locTable.clear();
  propTable.clear();
  return ok;
}

bool ApplyStates(const ModelCacheImage& image) {
  for (const ModelCacheImage::State& s : image.states) {
    ContLoc* loc;
    if (!LookupLoc(s.loc, loc)) return false;
    std::set<Expr> props;
    for (uintptr_t a : s.props) {
      Expr e;
      if (!LookupProp(a, e)) return false;
      props.insert(e);
    }
    if (!AddState(loc, s.val, s.specState, s.specInfo, props)) return false;
  }
  for (long long a : image.actions)
    if (!AddAction(a)) return false;
  return true;
}

bool ApplyTrans(const ModelCacheImage& image) {
  for (const ModelCacheImage::Loc& l : image.locs) {
    ContLoc* loc;
    if (!LookupLoc(l.loc, loc)) return false;
    ModelRecordSet records;
    for (const ModelCacheImage::Record& r : l.records) {
      ContLoc* dst;
      if (r.srcVal < BigInt(0L) || !LookupLoc(r.dst, dst) || r.dstVal < BigInt(0L)) return false;
      records.insert(ModelRecord{r.srcVal, r.srcState, r.srcInfo, r.act, dst, r.dstVal,
                                 r.dstState, r.dstInfo});
    }
    if (!AddLocTrans(loc, records)) return false;
  }
  return true;
}

}  // namespace

bool ModelCacheParse(FILE* in, const ModelCacheTargets& t) {
  Begin(t);
  ModelResetScanner(in);
  return End(Modelparse() == 0);
}

bool ModelCacheApplyStates(const ModelCacheImage& image, const ModelCacheTargets& t) {
  Begin(t);
  return End(ApplyStates(image));
}

bool ModelCacheApplyTrans(const ModelCacheImage& image, const ModelCacheTargets& t) {
  Begin(t);
  return End(ApplyTrans(image));
}

}  // namespace zorva
