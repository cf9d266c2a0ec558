// Parser front state, error report, typedef scopes, constant folding and
// the lowering of for loops.
#include "ParserSupport.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <typeinfo>
#include <vector>

#include "Database.h"
#include "StdcAst.h"
#include "Stmt.h"
#include "Util.h"

int Stdcparse();

namespace zorva {

int stdcFileType = FILE_TYPE_C;
int stdcLine = 1;
int stdcColumn = 0;
std::string stdcText;
long long stdcIntVal = 0;
bool stdcTypedefFlag = false;
// Starts at -1 so that a first enumerator without a value gets -1 + 1 = 0. The node is on the heap
// and owned by this variable.
BasicExpr* lastEnumVal = new IntConstExpr(-1, -1);
StdcFile* CSymbolTable::ast = nullptr;

namespace {

// The innermost scope is last.
std::vector<std::set<std::string> > typedefScopes;
// When set, syntax errors and unknown characters are recorded in errorSeen and parsing may go on;
// otherwise they are fatal.
bool recoverable = false;
bool errorSeen = false;
// Not reset between files, so each step label of a run has its own number.
int forStepLabels = 0;

}  // namespace

// ---------------------------------------------------------------- scanner

void StdcAdvance(const char* text, int len) {
  for (int i = 0; i < len; ++i) {
    char c = text[i];
    if (c == '\n') {
      ++stdcLine;
      stdcColumn = 0;
    } else if (c == '\t') {
      // A tab moves to the next multiple of 8: column 3 becomes 8, and column 8 becomes 16.
      stdcColumn = stdcColumn - stdcColumn % 8 + 8;
    } else {
      ++stdcColumn;
    }
  }
}

void StdcEcho(const char* text, int len) {
  // Writes exactly len bytes, so the text needs no terminating zero.
  if (Database::PARSE_ECHO) std::fwrite(text, 1, static_cast<size_t>(len), stdout);
}

void StdcSetText(const char* text) { stdcText = text; }

long long StdcIntValue(const char* text) {
  // strtoll saturates instead of overflowing; the value is then clamped
  // to the 32-bit range.
  long long v = std::strtoll(text, nullptr, 0);
  // Base 0 lets the prefix choose the base, so 010 is 8 and 0x10 is 16, and reading stops at a
  // suffix as in 10L. Here 0xFFFFFFFF becomes 2147483647.
  if (v > INT32_MAX) v = INT32_MAX;
  stdcIntVal = v;
  return v;
}

void StdcUnknownCharacter() {
  // Recorded before the early return, since in recoverable mode nothing is printed and
  // ParserErrorSeen is the only trace.
  errorSeen = true;
  if (recoverable) return;
  std::fflush(stdout);
  Util::Error("unknown character ...\n");
}

void StdcUnknownFileType(int kind) {
  errorSeen = true;
  if (recoverable) return;
  std::fflush(stdout);
  Util::Error("unknown file type : %d\n", kind);
}

// Ends the process with status 2 even in recoverable mode.
void StdcScannerFatal(const char* msg) {
  std::fflush(stdout);
  std::fprintf(stderr, "%s\n", msg);
  std::exit(2);
}

// ----------------------------------------------------------- error report

void Stdcerror(const char* msg) {
  errorSeen = true;
  std::fflush(stdout);
  std::string text;
  if (Database::PARSE_ECHO)
    text += "\n----------------------------------------------------------\n";
  // Two ints take at most 11 characters each, which with the fixed text stays well below 64.
  char buf[64];
  std::snprintf(buf, sizeof buf, "%d column %d: ", stdcLine, stdcColumn);
  text += "ERROR: at line number ";
  text += buf;
  text += msg;
  text += " ...\n";
  if (!Database::PARSE_ECHO)
    text += "try --echo for the token after which the error ocurred ...\n";
  // In recoverable mode the report goes to standard output and control returns to the parser.
  if (recoverable) {
    std::fputs(text.c_str(), stdout);
    std::fflush(stdout);
    return;
  }
  // A syntax error is fatal at every verbosity level.
  Util::Error(text);
}

// The setting lasts across files; starting a parse clears errorSeen but not this flag.
void SetParserErrorsRecoverable(bool on) { recoverable = on; }
bool ParserErrorsRecoverable() { return recoverable; }
bool ParserErrorSeen() { return errorSeen; }

// --------------------------------------------------------- typedef scopes

void ResetTypedefScopes() {
  // Besides the scopes, this resets everything else that one file leaves behind. The earlier tree
  // is only forgotten, not deleted, so a caller that needs it must take the pointer before the
  // next parse.
  stdcLine = 1;
  stdcColumn = 0;
  typedefScopes.assign(1, std::set<std::string>());
  CSymbolTable::ast = nullptr;
  stdcTypedefFlag = false;
}

void AddTypedefName(const std::string& name) {
  // Outside a typedef declaration the name is an ordinary one and is not recorded.
  if (!stdcTypedefFlag) return;
  // The list can be empty here, because an unbalanced "}" may have popped even the file scope.
  if (typedefScopes.empty()) typedefScopes.emplace_back();
  typedefScopes.back().insert(name);
}

bool IsTypedefName(const std::string& name) {
  for (const std::set<std::string>& s : typedefScopes)
    if (s.count(name)) return true;
  return false;
}

void PushTypedefScope() { typedefScopes.emplace_back(); }

void PopTypedefScope() {
  // An unbalanced "}" reaches the grammar as a syntax error; the scope
  // list itself never underflows.
  if (!typedefScopes.empty()) typedefScopes.pop_back();
}

// -------------------------------------------------------- constant folding

namespace {

const IntConstExpr* AsInt(const BasicExpr* e) {
  return dynamic_cast<const IntConstExpr*>(e);
}

// Frees the whole expression, operands included. The value is computed before the call, and
// pointers into e must not be used afterwards.
BasicExpr* Folded(BasicExpr* e, long long v) {
  delete e;
  return new IntConstExpr(v, -1);
}

// Avoids a signed conversion of a value that does not fit. For all 64 bits set, ~v is 0 and the
// result is -1; for 2^63, ~v is LLONG_MAX and the result is LLONG_MIN.
long long Wrap(unsigned long long v) {
  // Two's-complement reading of the low 64 bits.
  return v <= static_cast<unsigned long long>(LLONG_MAX)
             ? static_cast<long long>(v)
             : -static_cast<long long>(~v) - 1;
}

}  // namespace

// Takes over e and returns either e itself or its replacement, so callers must go on with the
// result. Only the top node is folded, which means operands must have been simplified before. A
// kind other than unary, binary or conditional fails the assertion.
BasicExpr* SimplifyExpr(BasicExpr* e) {
  if (UnaryExpr* u = dynamic_cast<UnaryExpr*>(e)) {
    const IntConstExpr* c = AsInt(u->expr);
    if (!c) return e;
    long long v = c->val;
    unsigned long long uv = static_cast<unsigned long long>(v);
    switch (u->op) {
      // Done on unsigned values, because negating LLONG_MIN as a signed number is undefined; here
      // it wraps to itself.
      case '-': return Folded(e, Wrap(0ULL - uv));
      case '+': return Folded(e, v);
      case '~': return Folded(e, Wrap(~uv));
      case '!': return Folded(e, v == 0 ? 1 : 0);
      default: return e;
    }
  }
  if (BinaryExpr* b = dynamic_cast<BinaryExpr*>(e)) {
    const IntConstExpr* l = AsInt(b->lhs);
    const IntConstExpr* r = AsInt(b->rhs);
    // Both operands must be constants, so even 0 && x stays as it is.
    if (!l || !r) return e;
    long long u = l->val, w = r->val;
    unsigned long long uu = static_cast<unsigned long long>(u);
    unsigned long long uw = static_cast<unsigned long long>(w);
    switch (b->op) {
      case '+': return Folded(e, Wrap(uu + uw));
      case '-': return Folded(e, Wrap(uu - uw));
      case '*': return Folded(e, Wrap(uu * uw));
      case '/':
        // Both cases are undefined in C++ and would trap on common machines, so the expression is
        // left unfolded.
        if (w == 0 || (u == LLONG_MIN && w == -1)) return e;
        return Folded(e, u / w);
      case '%':
        if (w == 0 || (u == LLONG_MIN && w == -1)) return e;
        return Folded(e, u % w);
      // Only the low six bits of the count are used, since a shift by 64 or more is undefined: 1
      // << 65 gives 2.
      case BinaryExpr::SHL: return Folded(e, Wrap(uu << (uw & 63)));
      case BinaryExpr::SHR: {
        unsigned s = static_cast<unsigned>(uw & 63);
        // Arithmetic shift: copy the sign bit into the vacated bits.
        unsigned long long res = uu >> s;
        // For -8 >> 1 the unsigned shift clears the top bit; the mask sets it again and the result
        // is -4.
        if (u < 0 && s > 0) res |= ~(~0ULL >> s);
        return Folded(e, Wrap(res));
      }
      case '<': return Folded(e, u < w);
      case '>': return Folded(e, u > w);
      case BinaryExpr::LE: return Folded(e, u <= w);
      case BinaryExpr::GE: return Folded(e, u >= w);
      case BinaryExpr::EQ: return Folded(e, u == w);
      case BinaryExpr::NE: return Folded(e, u != w);
      case '&': return Folded(e, Wrap(uu & uw));
      case '^': return Folded(e, Wrap(uu ^ uw));
      case '|': return Folded(e, Wrap(uu | uw));
      case BinaryExpr::AND: return Folded(e, (u != 0 && w != 0) ? 1 : 0);
      case BinaryExpr::OR: return Folded(e, (u != 0 || w != 0) ? 1 : 0);
      default: return e;
    }
  }
  if (QuestExpr* q = dynamic_cast<QuestExpr*>(e)) {
    const IntConstExpr* c = AsInt(q->cond);
    if (!c) return e;
    // The chosen branch belongs to e, so it is copied before e is deleted.
    BasicExpr* res = (c->val != 0 ? q->tval : q->eval)->Clone();
    delete e;
    return res;
  }
  ZORVA_ASSERT(false && "SimplifyExpr");
}

// ----------------------------------------------------- for-loop lowering

namespace {

// Replaces, in place, every continue that belongs to the loop whose body
// s is by a goto to label. Nested loops keep their own continues.
bool ContinueToGoto(Stmt*& s, const std::string& label) {
  if (s == nullptr) return false;
  if (dynamic_cast<ContinueStmt*>(s)) {
    delete s;
    // s refers to the parent's own pointer, so the goto takes the place of the deleted statement
    // in the tree.
    s = new GotoStmt(label);
    return true;
  }
  if (CompStmt* c = dynamic_cast<CompStmt*>(s)) {
    // The recursive call stands before "|| any" so that it runs for every statement; the other
    // order would stop replacing after the first hit.
    bool any = false;
    if (c->stmtList)
      for (Stmt*& x : c->stmtList->data) any = ContinueToGoto(x, label) || any;
    return any;
  }
  if (LabelStmt* l = dynamic_cast<LabelStmt*>(s)) return ContinueToGoto(l->stmt, label);
  if (CaseStmt* c = dynamic_cast<CaseStmt*>(s)) return ContinueToGoto(c->stmt, label);
  if (DefaultStmt* d = dynamic_cast<DefaultStmt*>(s)) return ContinueToGoto(d->stmt, label);
  if (IfStmt* i = dynamic_cast<IfStmt*>(s)) {
    // Two separate calls, since a || between them would skip the else branch after a hit in the
    // then branch.
    bool a = ContinueToGoto(i->thenStmt, label);
    bool b = ContinueToGoto(i->elseStmt, label);
    return a || b;
  }
  // A switch does not catch continue, so its body still belongs to the outer loop.
  if (SwitchStmt* w = dynamic_cast<SwitchStmt*>(s)) return ContinueToGoto(w->stmt, label);
  // Nested loops end here unvisited, together with plain statements.
  return false;
}

// Must descend into the same kinds of statement as ContinueToGoto. If it missed one, a continue
// there would stay in the while loop and skip the step.
bool HasContinue(const Stmt* s) {
  if (s == nullptr) return false;
  if (dynamic_cast<const ContinueStmt*>(s)) return true;
  if (const CompStmt* c = dynamic_cast<const CompStmt*>(s)) {
    if (c->stmtList)
      for (const Stmt* x : c->stmtList->data)
        if (HasContinue(x)) return true;
    return false;
  }
  if (const LabelStmt* l = dynamic_cast<const LabelStmt*>(s)) return HasContinue(l->stmt);
  if (const CaseStmt* c = dynamic_cast<const CaseStmt*>(s)) return HasContinue(c->stmt);
  if (const DefaultStmt* d = dynamic_cast<const DefaultStmt*>(s)) return HasContinue(d->stmt);
  if (const IfStmt* i = dynamic_cast<const IfStmt*>(s))
    return HasContinue(i->thenStmt) || HasContinue(i->elseStmt);
  if (const SwitchStmt* w = dynamic_cast<const SwitchStmt*>(s)) return HasContinue(w->stmt);
  return false;
}

}  // namespace

// Turns for (i = 0; i < 3; i++) body into { i = 0; while (i < 3) { body i++; } }. The arguments
// are copied and stay with the caller, who also gets the new statement.
Stmt* ForToWhile(const Stmt* init, const Stmt* cond, const BasicExpr* step,
                 const Stmt* body) {
  const Stmt* two = cond;
  ZORVA_ASSERT(typeid(*two) == typeid(ExprStmt));
  const BasicExpr* c = static_cast<const ExprStmt*>(two)->expr;

  // A missing condition means true in C, so the while loop tests the constant 1.
  BasicExpr* test = dynamic_cast<const EmptyExpr*>(c) ? new IntConstExpr(1, -1)
                                                      : c->Clone();

  StmtList loopList;
  Stmt* bodyCopy = body->Clone();
  ExprStmt stepStmt(step);
  // Without a step or a continue no label is needed, and the step simply follows the body.
  if (!dynamic_cast<const EmptyExpr*>(step) && HasContinue(bodyCopy)) {
    // A continue must still run the step: it jumps to a label on it.
    std::string label = "__for_step_" + std::to_string(++forStepLabels);
    // For the first such loop, each continue becomes goto __for_step_1, which lands on the step at
    // the end of the body.
    ContinueToGoto(bodyCopy, label);
    loopList.AddStmt(bodyCopy);
    loopList.AddStmt(new LabelStmt(label, &stepStmt));
  } else {
    loopList.AddStmt(bodyCopy);
    loopList.AddStmt(stepStmt.Clone());
  }
  // This relies on the statement constructors copying what they are given: stepStmt, loopList and
  // loopBody are locals that are gone on return.
  CompStmt loopBody(&loopList);
  WhileStmt loop(test, &loopBody);
  delete test;

  StmtList outer;
  outer.AddStmt(init->Clone());
  outer.AddStmt(loop.Clone());
  return new CompStmt(&outer);
}

// ----------------------------------------------------------- enumerations

bool Internable(const BasicExpr* e) {
  if (e == nullptr) return false;
  // These kinds have no branch in ExprManager::Intern and would reach its fatal error. A compound
  // expression passes only if all its operands do.
  if (dynamic_cast<const StrStrExpr*>(e) || dynamic_cast<const StmtExpr*>(e) ||
      dynamic_cast<const IncExpr*>(e) || dynamic_cast<const QuestExpr*>(e) ||
      dynamic_cast<const AssignExpr*>(e))
    return false;
  if (const BrackExpr* b = dynamic_cast<const BrackExpr*>(e))
    return Internable(b->array) && Internable(b->index);
  if (const ParExpr* p = dynamic_cast<const ParExpr*>(e)) {
    if (!Internable(p->proc)) return false;
    if (p->args)
      for (const BasicExpr* a : p->args->data)
        if (!Internable(a)) return false;
    return true;
  }
  if (const DotExpr* d = dynamic_cast<const DotExpr*>(e)) return Internable(d->expr);
  if (const ArrowExpr* a = dynamic_cast<const ArrowExpr*>(e)) return Internable(a->expr);
  if (const UnaryExpr* u = dynamic_cast<const UnaryExpr*>(e)) return Internable(u->expr);
  if (const BinaryExpr* b = dynamic_cast<const BinaryExpr*>(e))
    return Internable(b->lhs) && Internable(b->rhs);
  return true;
}

// Takes over value, which is null when the enumerator has no explicit one. After A = 5, a plain B
// gets 5 + 1 = 6.
void EnterEnumerator(const std::string& name, BasicExpr* value) {
  if (Database::enumValues.count(name)) {
    delete value;
    return;
  }
  BasicExpr* v = value;
  if (v == nullptr) {
    IntConstExpr one(1, -1);
    // If the previous value is not an integer constant, the sum stays an unfolded expression.
    v = SimplifyExpr(new BinaryExpr(lastEnumVal, &one, '+', -1));
  }
  // Freed only now, because the sum above is built from it.
  delete lastEnumVal;
  lastEnumVal = v->Clone();
  // In recoverable mode a value that cannot be interned is left out of the table instead of ending
  // the program.
  if (!recoverable || Internable(v)) Database::enumValues[name] = Expr(v);
  delete v;
}

void ResetLastEnumVal() {
  // Makes the next enumerator without a value start at 0 again.
  delete lastEnumVal;
  lastEnumVal = new IntConstExpr(-1, -1);
}

// ------------------------------------------------------- parsing one file

int ParseStream(FILE* in, int fileKind) {
  // The file kind, position, scopes and error flag must be set before the first token is read. An
  // unknown character in recoverable mode sets only errorSeen, so ask ParserErrorSeen as well as
  // looking at the return value.
  stdcFileType = fileKind;
  ResetTypedefScopes();
  errorSeen = false;
  StdcRestart(in);
  return Stdcparse();
}

int ParseBuffer(const char* data, size_t len, int fileKind) {
  stdcFileType = fileKind;
  ResetTypedefScopes();
  errorSeen = false;
  // The same preparation as in ParseStream, but the scanner reads len bytes from memory.
  StdcScanString(data, len);
  return Stdcparse();
}

// ------------------------------------------------------------------ Alias

Alias::Alias(const BasicExpr* e, const ExprList* t) : ptr(e) {
  // A null list gives an alias without targets, and repeated targets collapse in the set.
  if (t)
    for (const BasicExpr* x : t->data) targets.insert(Expr(x));
}

std::set<std::string> Alias::GetAliasNames(const std::string& name) const {
  std::set<std::string> res;
  // ToString ends each piece with a blank, so the text is trimmed before it is compared with a
  // plain name. Another pointer's name gives the empty set.
  if (Util::TrimString(ptr.ToString()) != name) return res;
  for (const Expr& t : targets) res.insert(Util::TrimString(t.ToString()));
  return res;
}

}  // namespace zorva
