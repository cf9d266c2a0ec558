// Services shared by the scanner and the grammar of C and specification
// files: the parser front state, the error report, the typedef scopes,
// constant folding, the lowering of for loops and the alias record.
#ifndef ZORVA_PARSERSUPPORT_H
#define ZORVA_PARSERSUPPORT_H

#include <cstddef>
#include <cstdio>
#include <list>
#include <set>
#include <string>
#include <vector>

#include "Expr.h"

namespace zorva {

class BasicExpr;
class ExprList;
class Stmt;
class StmtList;
class StdcFile;

// File kinds of the scanner.
constexpr int FILE_TYPE_C = 7000;
constexpr int FILE_TYPE_SPEC = 7010;

// ---- parser front state (process-wide) ----
extern int stdcFileType;
extern int stdcLine;     // 1 at the start of each file
extern int stdcColumn;   // 0 at the start of each file and of each line
extern std::string stdcText;   // text of the last name, constant or string
extern long long stdcIntVal;   // value of the last integer constant
extern bool stdcTypedefFlag;   // set at "typedef", cleared at the ";"
// Value of the previous enumerator; -1 at start and after each enum.
extern BasicExpr* lastEnumVal;

class CSymbolTable {
 public:
  // The tree of the last C file; null after a specification file.
  static StdcFile* ast;
};

// ---- scanner hooks ----
void StdcAdvance(const char* text, int len);
void StdcEcho(const char* text, int len);
// A "#" line of a C file: remembers the source file and line it names.
void StdcLineMarker(const char* text);
void StdcSetText(const char* text);
// Value of an integer constant: automatic base, stops at the first
// character that does not fit, clamped to the 32-bit range.
long long StdcIntValue(const char* text);
void StdcUnknownCharacter();
void StdcUnknownFileType(int kind);
[[noreturn]] void StdcScannerFatal(const char* msg);

// Restarts the scanner on a stream, or on a block of memory.
void StdcRestart(FILE* in);
void StdcScanString(const char* data, size_t len);
void StdcReleaseScanner();

// ---- error report ----
// One error found while reading a file.
struct ParseError {
  enum class Kind {
    kSyntax,      // refused by the grammar or a check of its actions
    kTable,       // a definition that a formula or operator table refuses
    kScanner,     // a character or file kind the scanner does not know
    kUnholdable,  // an expression the expression manager cannot hold
  };
  Kind kind;
  int line;
  int column;
  // What went wrong, without "ERROR: at line ..." and " ...".
  std::string message;
  // What a run prints for it before it ends.
  std::string text;
};

// The text of a syntax error: "ERROR: at line number L column C: message
// ..." with its line end, framed for the echo mode; then the file's name
// and, after a line marker, the source file and line (SourcePlace).
std::string LocatedText(int line, int column, const std::string& message);
// "in file NAME (source:line) ...": where line of the file being read lies;
// empty when the input has no name.
std::string SourcePlace(int line);

// Where the parser sends its errors. Report returns whether the parser may
// keep what it read; after any other error the grammar gives up on the file.
class ParseErrorSink {
 public:
  virtual ~ParseErrorSink() = default;
  virtual bool Report(const ParseError& e) = 0;
};

// The sink of a run: prints the error's text and ends through the exit
// handler (status 1). An expression that the expression manager cannot hold
// is kept: the manager reports it when it is handed one.
class ExitingErrorSink : public ParseErrorSink {
 public:
  bool Report(const ParseError& e) override;
};

// Keeps every error and goes on: prints the located text of each error but
// a scanner's, and refuses what the parser read.
class CollectingErrorSink : public ParseErrorSink {
 public:
  bool Report(const ParseError& e) override;
  std::vector<ParseError> errors;
};

// Installs the sink (null: the run's ExitingErrorSink, which is also the
// one in place at start). The sink stays the caller's.
void SetParseErrorSink(ParseErrorSink* sink);

// Reports a syntax error at the current position ("parse error" from the
// grammar, or the message of a check of its actions).
void Stdcerror(const char* msg);
// Reports a table refusal: problem is the table's message ("ERROR: ...
// ...\n"); its first line, without the frame, is the located message.
// Returns false, for the grammar to give up on the file.
bool ReportTableError(const std::string& problem);
// True when an error was reported since the last ParseStream/ParseBuffer.
bool ParserErrorSeen();

// ---- typedef scopes ----
void ResetTypedefScopes();
void AddTypedefName(const std::string& name);
bool IsTypedefName(const std::string& name);
void PushTypedefScope();
void PopTypedefScope();

// ---- tree helpers used by the grammar ----
// Folds one unary, binary or conditional node whose operands are integer
// constants. Takes e and returns it or its replacement.
BasicExpr* SimplifyExpr(BasicExpr* e);
// { init; while (test) { body; step; } } as a new statement; the
// arguments stay the caller's. A continue of the loop jumps to the step.
Stmt* ForToWhile(const Stmt* init, const Stmt* cond, const BasicExpr* step,
                 const Stmt* body);
// Enters an enumeration constant (name without "=" when value is null).
// Takes value.
void EnterEnumerator(const std::string& name, BasicExpr* value);
// Sets lastEnumVal back to -1 (at the end of every enum specifier).
void ResetLastEnumVal();
// Whether the expression manager can hold e.
bool Internable(const BasicExpr* e);
// Whether the parser may keep e: true when the manager can hold it, else
// as the sink decides for an error of kind kUnholdable.
bool KeepExpr(const BasicExpr* e);

// ---- parsing one file ----
// Parses the open stream as a file of the given kind (resets the front
// state first); name is the file's name in error messages. Returns the
// parser's result: 0 when accepted. After a C file the tree is in
// CSymbolTable::ast.
int ParseStream(FILE* in, int fileKind, const std::string& name = "");
// The same for a block of memory (tests).
int ParseBuffer(const char* data, size_t len, int fileKind);

// One entry of an "alias" item of a procedure block: a pointer expression
// and the expressions it may point to.
class Alias {
 public:
  Alias(const BasicExpr* e, const ExprList* targets);
  // The trimmed texts of the targets when name is the trimmed text of the
  // pointer expression; otherwise empty.
  std::set<std::string> GetAliasNames(const std::string& name) const;

  Expr ptr;
  std::set<Expr> targets;
};

}  // namespace zorva

#endif
