// Parser front state, error report, typedef scopes, constant folding and
// the lowering of for loops.
#include "ParserSupport.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Database.h"
#include "ExitHandler.h"
#include "StdcAst.h"
#include "Stmt.h"
#include "Util.h"

// Keeps the process-wide state that the C and specification front end works on, and runs one parse
// at a time over it. ParseStream and ParseBuffer reset position, line marker, typedef scopes and
// error flag, then hand control to Stdcparse. The hooks move the position, which every error picks
// up on its way through one function to the installed sink; the sink's answer decides whether
// parsing may keep what it read. The tree helpers take nodes from the grammar and return folded
// constants, lowered loops or enumerator values. Nothing here is locked, so two parses must not
// overlap.
int Stdcparse();

namespace zorva {

int stdcFileType = FILE_TYPE_C;
int stdcLine = 1;
int stdcColumn = 0;
std::string stdcText;
long long stdcIntVal = 0;
bool stdcTypedefFlag = false;
// Must be a heap node, because EnterEnumerator and ResetLastEnumVal delete it before storing the
// next one. Starting at -1 makes the first enumerator without a value -1 + 1 = 0.
BasicExpr* lastEnumVal = new IntConstExpr(-1, -1);
StdcFile* CSymbolTable::ast = nullptr;

namespace {

// The innermost scope is at the back.
std::vector<std::set<std::string> > typedefScopes;
ExitingErrorSink runSink;
// Not null at any time: SetParseErrorSink puts runSink in place of a null argument.
ParseErrorSink* sink = &runSink;
// Set only when the sink refuses an error; one that the sink lets the parser keep leaves it
// unchanged.
bool errorSeen = false;
// Not reset between files, so each step label made in one process is different.
int forStepLabels = 0;

// The file being read, and its last line marker: the line after the
// marker's own line (markerPpLine) is line markerLine of markerFile.
std::string parseFileName;
std::string markerFile;
int markerLine = 0;
// Zero means that no marker has been seen, which is unambiguous because stdcLine starts at 1.
int markerPpLine = 0;

}  // namespace

// ---------------------------------------------------------------- scanner

void StdcAdvance(const char* text, int len) {
  for (int i = 0; i < len; ++i) {
    char c = text[i];
    if (c == '\n') {
      ++stdcLine;
      stdcColumn = 0;
    } else if (c == '\t') {
      // Moves to the next multiple of 8: column 3 goes to 8, and column 8 goes to 16.
      stdcColumn = stdcColumn - stdcColumn % 8 + 8;
    } else {
      ++stdcColumn;
    }
  }
}

// Expects text to start with the "#", and stdcLine to be still the marker's own line, since
// SourcePlace counts from the line after it.
void StdcLineMarker(const char* text) {
  // "# 12 "file.c" flags..." or "#line 12 "file.c"".
  const char* p = text + 1;
  while (*p == ' ' || *p == '\t') ++p;
  if (std::strncmp(p, "line", 4) == 0) p += 4;
  while (*p == ' ' || *p == '\t') ++p;
  if (*p < '0' || *p > '9') return;
  // The loop stops adding digits once n reaches 100000000, so n is at most 999999999 and the later
  // cast to int cannot overflow.
  long n = 0;
  while (*p >= '0' && *p <= '9' && n < 100000000) n = n * 10 + (*p++ - '0');
  while (*p == ' ' || *p == '\t') ++p;
  if (*p == '"') {
    std::string name;
    for (++p; *p != '\0' && *p != '"'; ++p) {
      // A backslash is dropped and the character after it taken as it stands, so an escaped quote
      // does not end the name.
      if (*p == '\\' && p[1] != '\0') ++p;
      name += *p;
    }
    markerFile = name;
  }
  // A marker without a name goes on with the file named last; if there has been none, there is
  // nothing to map to and the marker is ignored.
  if (markerFile.empty()) return;
  markerLine = static_cast<int>(n);
  markerPpLine = stdcLine;
}

void StdcEcho(const char* text, int len) {
  if (Database::PARSE_ECHO) std::fwrite(text, 1, static_cast<size_t>(len), stdout);
}

void StdcSetText(const char* text) { stdcText = text; }

// Base 0 lets the prefix choose the base: 0x10 gives 16, 010 gives 8 and 10 gives 10. A suffix
// such as UL ends the number.
long long StdcIntValue(const char* text) {
  // strtoll saturates instead of overflowing; the value is then clamped
  // to the 32-bit range.
  long long v = std::strtoll(text, nullptr, 0);
  // For example, 0xFFFFFFFF is read as 4294967295 and becomes 2147483647.
  if (v > INT32_MAX) v = INT32_MAX;
  stdcIntVal = v;
  return v;
}

namespace {

// The single way to the sink: it stamps the error with the current scanner position and returns
// the sink's verdict, true when the parser may keep what it read.
bool Report(ParseError::Kind kind, const std::string& message, const std::string& text) {
  const bool kept = sink->Report(ParseError{kind, stdcLine, stdcColumn, message, text});
  if (!kept) errorSeen = true;
  return kept;
}

}  // namespace

// The verdict is not returned to the scanner. A sink that comes back with a refusal leaves its
// trace in errorSeen, which ParserErrorSeen reads.
void StdcUnknownCharacter() {
  Report(ParseError::Kind::kScanner, "unknown character",
         "unknown character ...\n" + SourcePlace(stdcLine));
}

void StdcUnknownFileType(int kind) {
  Report(ParseError::Kind::kScanner, "unknown file type",
         "unknown file type : " + std::to_string(kind) + "\n");
}

// Bypasses the sink, so even a collecting sink cannot keep the run alive after this.
void StdcScannerFatal(const char* msg) {
  std::fflush(stdout);
  std::fprintf(stderr, "%s\n", msg);
  FatalExit();
}

// ----------------------------------------------------------- error report

std::string SourcePlace(int line) {
  if (parseFileName.empty()) return "";
  std::string text = "in file " + parseFileName;
  if (markerPpLine > 0 && line > markerPpLine)
    text += " (" + markerFile + ":" + std::to_string(markerLine + (line - markerPpLine - 1)) + ")";
  return text + " ...\n";
}

std::string LocatedText(int line, int column, const std::string& message) {
  std::string text;
  if (Database::PARSE_ECHO)
    text += "\n----------------------------------------------------------\n";
  text += "ERROR: at line number " + std::to_string(line) + " column " + std::to_string(column) +
          ": " + message + " ...\n";
  text += SourcePlace(line);
  if (!Database::PARSE_ECHO)
    text += "try --echo for the token after which the error ocurred ...\n";
  return text;
}

bool ExitingErrorSink::Report(const ParseError& e) {
  // The only case in which this sink returns.
  if (e.kind == ParseError::Kind::kUnholdable) return true;
  // Writes out buffered output, such as echoed source, before the error text appears.
  std::fflush(stdout);
  Util::Error(e.text);
}

bool CollectingErrorSink::Report(const ParseError& e) {
  // Stored before the kind is looked at, so scanner errors are kept too although they are not
  // printed.
  errors.push_back(e);
  if (e.kind != ParseError::Kind::kScanner) {
    std::fputs(LocatedText(e.line, e.column, e.message).c_str(), stdout);
    std::fflush(stdout);
  }
  // Refuses every kind, including kUnholdable, which the exiting sink lets pass. KeepExpr can
  // therefore answer differently for the same expression under the two sinks.
  return false;
}

// Only the pointer is stored, so the sink must outlive its use or be replaced first.
void SetParseErrorSink(ParseErrorSink* s) { sink = s != nullptr ? s : &runSink; }

void Stdcerror(const char* msg) {
  // A syntax error is fatal at every verbosity level.
  Report(ParseError::Kind::kSyntax, msg, LocatedText(stdcLine, stdcColumn, msg));
}

bool ReportTableError(const std::string& problem) {
  // Without a line end, find gives npos and substr takes the whole text. For "ERROR: bad name ..."
  // and a line end, the steps below leave "bad name", while the full text still goes to the sink.
  std::string m = problem.substr(0, problem.find('\n'));
  const std::string head = "ERROR: ", tail = " ...";
  if (m.compare(0, head.size(), head) == 0) m.erase(0, head.size());
  if (m.size() >= tail.size() && m.compare(m.size() - tail.size(), tail.size(), tail) == 0)
    m.erase(m.size() - tail.size());
  Report(ParseError::Kind::kTable, m, problem);
  // False whatever the sink answered, because the refused definition is not entered in its table.
  return false;
}

bool ParserErrorSeen() { return errorSeen; }

// --------------------------------------------------------- typedef scopes

void ResetTypedefScopes() {
  // More than the scopes is reset: position and marker must start afresh too, or SourcePlace would
  // map lines of the new file through the marker of the previous one.
  markerFile.clear();
  markerLine = 0;
  markerPpLine = 0;
  stdcLine = 1;
  stdcColumn = 0;
  // Leaves exactly one open scope, the one for names at file level.
  typedefScopes.assign(1, std::set<std::string>());
  CSymbolTable::ast = nullptr;
  stdcTypedefFlag = false;
}

void AddTypedefName(const std::string& name) {
  if (!stdcTypedefFlag) return;
  // Surplus pops can leave the list empty, and back() on an empty vector is undefined.
  if (typedefScopes.empty()) typedefScopes.emplace_back();
  typedefScopes.back().insert(name);
}

// Looks through all open scopes, so a name from an outer block is still a type name in an inner
// one.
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

const IntConstExpr* AsInt(const BasicExpr* e) { return TryAs<IntConstExpr>(e); }

// Takes e and frees it, so the caller must have read the operand values before; v is passed by
// value for that reason.
BasicExpr* Folded(BasicExpr* e, long long v) {
  delete e;
  return new IntConstExpr(v, -1);
}

// Avoids a direct cast of a value that long long cannot hold. For all 64 bits set, ~v is 0 and the
// result is -1; for 2 to the power 63, it is LLONG_MIN, reached without signed overflow.
long long Wrap(unsigned long long v) {
  // Two's-complement reading of the low 64 bits.
  return v <= static_cast<unsigned long long>(LLONG_MAX)
             ? static_cast<long long>(v)
             : -static_cast<long long>(~v) - 1;
}

}  // namespace

// Expects a unary, binary or conditional node; any other kind runs into the assertion at the end.
// Only this one node is folded, so operands must have been simplified first for nested constants
// to collapse.
BasicExpr* SimplifyExpr(BasicExpr* e) {
  if (e->IsUnary()) {
    const UnaryExpr* u = e->AsUnary();
    const IntConstExpr* c = AsInt(u->expr);
    if (!c) return e;
    long long v = c->val;
    unsigned long long uv = static_cast<unsigned long long>(v);
    switch (u->op) {
      // Negation is done on the unsigned value because -LLONG_MIN would overflow; here it wraps to
      // LLONG_MIN again.
      case '-': return Folded(e, Wrap(0ULL - uv));
      case '+': return Folded(e, v);
      case '~': return Folded(e, Wrap(~uv));
      case '!': return Folded(e, v == 0 ? 1 : 0);
      default: return e;
    }
  }
  if (e->IsBinary()) {
    const BinaryExpr* b = e->AsBinary();
    const IntConstExpr* l = AsInt(b->lhs);
    const IntConstExpr* r = AsInt(b->rhs);
    // Both sides must be constant, even where one would settle the result, as in 0 && x.
    if (!l || !r) return e;
    long long u = l->val, w = r->val;
    unsigned long long uu = static_cast<unsigned long long>(u);
    unsigned long long uw = static_cast<unsigned long long>(w);
    switch (b->op) {
      case '+': return Folded(e, Wrap(uu + uw));
      case '-': return Folded(e, Wrap(uu - uw));
      case '*': return Folded(e, Wrap(uu * uw));
      case '/':
        // Both cases are undefined in C++, so the division stays in the tree unfolded.
        if (w == 0 || (u == LLONG_MIN && w == -1)) return e;
        return Folded(e, u / w);
      case '%':
        if (w == 0 || (u == LLONG_MIN && w == -1)) return e;
        return Folded(e, u % w);
      // The mask keeps the count within 0 to 63, where the shift is defined: a count of 65 shifts
      // by 1.
      case BinaryExpr::SHL: return Folded(e, Wrap(uu << (uw & 63)));
      case BinaryExpr::SHR: {
        unsigned s = static_cast<unsigned>(uw & 63);
        // Arithmetic shift: copy the sign bit into the vacated bits.
        unsigned long long res = uu >> s;
        // For -8 >> 1 the logical shift clears the top bit, the mask sets it again, and the result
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
  if (e->IsQuest()) {
    const QuestExpr* q = e->AsQuest();
    const IntConstExpr* c = AsInt(q->cond);
    if (!c) return e;
    // The branch is cloned before the whole conditional is deleted. It need not be a constant
    // itself.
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
  switch (s->Kind()) {
    case StmtKind::kContinue:
      delete s;
      // s refers to the pointer inside the parent, so this assignment links the goto into the
      // tree.
      s = new GotoStmt(label);
      return true;
    case StmtKind::kComp: {
      // In the loop the recursive call stands left of the ||, so later statements are still
      // rewritten after a first hit.
      bool any = false;
      if (StmtList* l = s->AsComp()->stmtList)
        for (Stmt*& x : l->data) any = ContinueToGoto(x, label) || any;
      return any;
    }
    case StmtKind::kLabel: return ContinueToGoto(s->AsLabel()->stmt, label);
    case StmtKind::kCase: return ContinueToGoto(s->AsCase()->stmt, label);
    case StmtKind::kDefault: return ContinueToGoto(s->AsDefault()->stmt, label);
    case StmtKind::kIf: {
      // Both branches are visited before the results are joined; a direct || would skip the else
      // branch after a hit.
      bool a = ContinueToGoto(s->AsIf()->thenStmt, label);
      bool b = ContinueToGoto(s->AsIf()->elseStmt, label);
      return a || b;
    }
    // A switch does not catch continue, so one inside it belongs to the enclosing loop.
    case StmtKind::kSwitch: return ContinueToGoto(s->AsSwitch()->stmt, label);
    // Inner loops land here along with simple statements, so the walk does not enter them.
    default: return false;
  }
}

// Must descend into the same statement kinds as ContinueToGoto. A continue missed here would stay
// in the while loop and skip the step.
bool HasContinue(const Stmt* s) {
  if (s == nullptr) return false;
  switch (s->Kind()) {
    case StmtKind::kContinue: return true;
    case StmtKind::kComp:
      if (const StmtList* l = s->AsComp()->stmtList)
        for (const Stmt* x : l->data)
          if (HasContinue(x)) return true;
      return false;
    case StmtKind::kLabel: return HasContinue(s->AsLabel()->stmt);
    case StmtKind::kCase: return HasContinue(s->AsCase()->stmt);
    case StmtKind::kDefault: return HasContinue(s->AsDefault()->stmt);
    case StmtKind::kIf: return HasContinue(s->AsIf()->thenStmt) || HasContinue(s->AsIf()->elseStmt);
    case StmtKind::kSwitch: return HasContinue(s->AsSwitch()->stmt);
    default: return false;
  }
}

}  // namespace

Stmt* ForToWhile(const Stmt* init, const Stmt* cond, const BasicExpr* step,
                 const Stmt* body) {
  const BasicExpr* c = cond->AsExpr()->expr;
  // A missing condition, as in for (;;), means true.
  BasicExpr* test = c->IsEmpty() ? new IntConstExpr(1, -1) : c->Clone();

  StmtList loopList;
  // Cloned because the continues are rewritten in place and the caller keeps body.
  Stmt* bodyCopy = body->Clone();
  ExprStmt stepStmt(step);
  // Without a step, a continue may go straight to the test, so it can stay as it is.
  if (!step->IsEmpty() && HasContinue(bodyCopy)) {
    // A continue must still run the step: it jumps to a label on it.
    std::string label = "__for_step_" + std::to_string(++forStepLabels);
    // With step i++ and label __for_step_1, each continue becomes goto __for_step_1, and the body
    // is followed by __for_step_1: i++.
    ContinueToGoto(bodyCopy, label);
    loopList.AddStmt(bodyCopy);
    loopList.AddStmt(new LabelStmt(label, &stepStmt));
  } else {
    loopList.AddStmt(bodyCopy);
    loopList.AddStmt(stepStmt.Clone());
  }
  CompStmt loopBody(&loopList);
  WhileStmt loop(test, &loopBody);
  delete test;

  StmtList outer;
  // Placed outside the loop so that it runs once, before the first test.
  outer.AddStmt(init->Clone());
  outer.AddStmt(loop.Clone());
  return new CompStmt(&outer);
}

// ----------------------------------------------------------- enumerations

bool Internable(const BasicExpr* e) {
  // One part that cannot be held makes the whole expression unfit, so the cases below pass a
  // refusal up from any operand.
  if (e == nullptr) return false;
  switch (e->Kind()) {
    case ExprKind::kStrStr:
    case ExprKind::kStmt:
    case ExprKind::kInc:
    case ExprKind::kQuest:
    case ExprKind::kAssign:
      return false;
    case ExprKind::kBrack: return Internable(e->AsBrack()->array) && Internable(e->AsBrack()->index);
    case ExprKind::kPar:
      if (!Internable(e->AsPar()->proc)) return false;
      if (const ExprList* args = e->AsPar()->args)
        for (const BasicExpr* a : args->data)
          if (!Internable(a)) return false;
      return true;
    case ExprKind::kDot: return Internable(e->AsDot()->expr);
    case ExprKind::kArrow: return Internable(e->AsArrow()->expr);
    case ExprKind::kUnary: return Internable(e->AsUnary()->expr);
    case ExprKind::kBinary: return Internable(e->AsBinary()->lhs) && Internable(e->AsBinary()->rhs);
    default: return true;
  }
}

// The error is reported only when Internable says no; the sink's verdict then becomes the result.
bool KeepExpr(const BasicExpr* e) {
  return Internable(e) ||
         Report(ParseError::Kind::kUnholdable,
                "illegal use of expression " + Util::TrimString(e->ToString()), "");
}

void EnterEnumerator(const std::string& name, BasicExpr* value) {
  // A known name keeps its first value and lastEnumVal does not move; value is still freed, as
  // this function owns it.
  if (Database::enumValues.count(name)) {
    delete value;
    return;
  }
  BasicExpr* v = value;
  if (v == nullptr) {
    IntConstExpr one(1, -1);
    // For enum { A, B = 5, C } this gives A = 0 and C = 6. If the previous value is not an integer
    // constant, the sum stays an unfolded expression.
    v = SimplifyExpr(new BinaryExpr(lastEnumVal, &one, '+', -1));
  }
  // The old value may be freed only now, since the sum above is built from it.
  delete lastEnumVal;
  lastEnumVal = v->Clone();
  if (KeepExpr(v)) Database::enumValues[name] = Expr(v);
  delete v;
}

void ResetLastEnumVal() {
  delete lastEnumVal;
  lastEnumVal = new IntConstExpr(-1, -1);
}

// ------------------------------------------------------- parsing one file

int ParseStream(FILE* in, int fileKind, const std::string& name) {
  parseFileName = name;
  stdcFileType = fileKind;
  ResetTypedefScopes();
  errorSeen = false;
  StdcRestart(in);
  int res = Stdcparse();
  // Errors found later belong to no one file.
  parseFileName.clear();
  return res;
}

int ParseBuffer(const char* data, size_t len, int fileKind) {
  // With no name, SourcePlace returns an empty text and errors carry only line and column.
  parseFileName.clear();
  stdcFileType = fileKind;
  ResetTypedefScopes();
  errorSeen = false;
  StdcScanString(data, len);
  return Stdcparse();
}

// ------------------------------------------------------------------ Alias

Alias::Alias(const BasicExpr* e, const ExprList* t) : ptr(e) {
  // A null list gives an alias without targets.
  if (t)
    for (const BasicExpr* x : t->data) targets.insert(Expr(x));
}

std::set<std::string> Alias::GetAliasNames(const std::string& name) const {
  std::set<std::string> res;
  // The comparison is textual, so a differently written but equivalent pointer expression does not
  // match.
  if (Util::TrimString(ptr.ToString()) != name) return res;
  for (const Expr& t : targets) res.insert(Util::TrimString(t.ToString()));
  return res;
}

}  // namespace zorva
