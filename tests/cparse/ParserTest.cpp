// Scanner, grammar and parser support of C and specification files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "Database.h"
#include "Expr.h"
#include "GenericTP.h"
#include "NoProofTP.h"
#include "LtlFormula.h"
#include "ParserSupport.h"
#include "ProcAddInfo.h"
#include "StdcAst.h"
#include "Stmt.h"
#include "stdc.tab.hpp"

// Checks the scanner, the grammar and their support tables by feeding them short C and
// specification texts and comparing tokens, printed trees, folded expressions and error reports.
// Scanner and parser communicate through globals: the file kind, the typedef scopes, the current
// line and column, the last token's value, the finished tree and the error sink. The fixture
// therefore installs a prover and a collecting sink around each of its tests, and its helpers set
// the file kind and reset the scopes before scanning directly. Name tables such as formulaTable
// and enumValues outlive a test, so tests that depend on their contents clear them first. Death
// tests cover the paths that end the process.
int Stdclex();

using namespace zorva;
using zorva::test::NoProofTP;

namespace {

class ParserTest : public ::testing::Test {
 protected:
  NoProofTP tp;
  // Records errors instead of ending the process, which lets one test run many bad inputs in a
  // row. It must be installed before the first parse that is expected to fail.
  CollectingErrorSink errors;
  // Runs before each test, so a changed sink or echo flag from an earlier test cannot reach the
  // next one. The globals receive plain addresses of fixture members and are valid only while the
  // fixture lives.
  void SetUp() override {
    TheoremProver::instance = &tp;
    SetParseErrorSink(&errors);
    Database::PARSE_ECHO = false;
  }
  // The two pointers are reset here because tp and errors are destroyed with the fixture and the
  // globals would dangle. Deleting the tree also covers tests that parse and leave it behind;
  // deleting null does nothing.
  void TearDown() override {
    SetParseErrorSink(nullptr);
    TheoremProver::instance = nullptr;
    delete CSymbolTable::ast;
    CSymbolTable::ast = nullptr;
  }

  // Tokens of text scanned as a file of the given kind, up to the end.
  static std::vector<int> Tokens(const std::string& text, int kind) {
    // The file kind and empty typedef scopes have to be in place before the first token, since
    // both decide how a name is classified. No parser runs here, so the T of "typedef int T; T v;"
    // comes back as IDENTIFIER both times.
    stdcFileType = kind;
    ResetTypedefScopes();
    StdcScanString(text.data(), text.size());
    std::vector<int> toks;
    // The bound turns a scanner that never reports the end into a wrong token list instead of an
    // endless loop. Inputs must stay below 1000 tokens, or the list is cut off without a failure
    // of its own.
    for (int i = 0; i < 1000; ++i) {
      int t = Stdclex();
      if (t == 0) break;
      // These kinds carry a heap string that the receiver of the token has to free. INT_CONSTANT
      // is left out because its value is a number in the same Stdclval, not a pointer. A new token
      // kind with text has to be added here.
      if (t == IDENTIFIER || t == TYPE_NAME || t == CONSTANT || t == STRING ||
          t == LOWER_ID || t == UPPER_ID || t == DUMMY_VAR ||
          t == OMEGA_OP_NAME || t == SEAW_NAME)
        delete Stdclval.strptr;
      toks.push_back(t);
    }
    return toks;
  }

  // Text of the tree of a C file, or "error" with the printed report.
  static std::string Tree(const std::string& src, std::string* out = nullptr) {
    // The parser prints its report to standard output, so the capture has to surround the whole
    // call and be closed before the early return for an error.
    testing::internal::CaptureStdout();
    int r = ParseBuffer(src.data(), src.size(), FILE_TYPE_C);
    std::string printed = testing::internal::GetCapturedStdout();
    if (out) *out = printed;
    if (r != 0) return "error";
    std::string t = CSymbolTable::ast ? CSymbolTable::ast->ToString() : "null";
    // The caller of the parser owns the finished tree. Resetting the pointer after the delete
    // keeps TearDown from freeing the same tree again.
    delete CSymbolTable::ast;
    CSymbolTable::ast = nullptr;
    return t;
  }

  // The report printed for a file, or "" when it parses.
  static std::string Report(const std::string& src, int kind) {
    testing::internal::CaptureStdout();
    int r = ParseBuffer(src.data(), src.size(), kind);
    std::string printed = testing::internal::GetCapturedStdout();
    delete CSymbolTable::ast;
    CSymbolTable::ast = nullptr;
    // The parser's result decides, not the text: output printed during a successful parse is
    // dropped, so "" reliably means that the input was accepted.
    return r == 0 ? "" : printed;
  }
};

// One text with the token codes expected for it. The closing 0 that marks the end of input is not
// part of the list, so an input that is skipped completely expects an empty one.
struct TokenCase {
  int kind;
  const char* text;
  std::vector<int> tokens;
};

// Several texts appear under both kinds because the two languages split them differently. For
// example, "..." is one ELLIPSIS in C, but in a specification it becomes DOT_DOT and '.', and "++"
// becomes two '+'. Spacing matters too: "<A>" is the single token ALL_PATHS, while "< A >" gives
// three tokens. The nested comment yields only x and y, so comments nest in both kinds.
TEST_F(ParserTest, ScannerTokensByFileKind) {
  const int C = FILE_TYPE_C, S = FILE_TYPE_SPEC;
  const std::vector<TokenCase> cases = {
      {C, "x /* a /* b */ c */ y", {IDENTIFIER, IDENTIFIER}},
      {S, "x /* a /* b */ c */ y", {LOWER_ID, LOWER_ID}},
      {C, "typedef int T; T v;", {TYPEDEF, INT, IDENTIFIER, ';', IDENTIFIER, IDENTIFIER, ';'}},
      {C, "int f(void) __attribute__ ((noreturn));", {INT, IDENTIFIER, '(', VOID, ')', ';'}},
      {C, "int x __attribute__ ((aligned((8)))) = 1;", {INT, IDENTIFIER, '=', INT_CONSTANT, ';'}},
      {C, "int f(void) __attribute__ ((noreturn", {INT, IDENTIFIER, '(', VOID, ')'}},
      {C, "__asm__ __volatile__ (\"mov %0, %1; nop\" : \"=r\" (x) : \"r\" (y));",
       {';'}},
      {C, "asm(\"x\"", {}},
      {C, "weak_alias (__f, f) int g;", {INT, IDENTIFIER, ';'}},
      {C, "# 1 \"a.c\"\n  #pragma pack(1)\nint", {INT}},
      {C, "inline __inline__ __extension__ __restrict internal_function",
       {}},
      {S, "inline", {INLINE}},
      {C, "predicate", {IDENTIFIER}},
      {S, "predicate", {PREDICATE}},
      {C, "__const __volatile__ __signed__ __signed __typeof __builtin_va_list",
       {CONST, VOLATILE, SIGNED, IDENTIFIER, TYPEOF, VOID}},
      {C, "a >>= b <<= c ... ++ -- -> <% %> <: :>",
       {IDENTIFIER, RIGHT_ASSIGN, IDENTIFIER, LEFT_ASSIGN, IDENTIFIER, ELLIPSIS,
        INC_OP, DEC_OP, PTR_OP, '{', '}', '[', ']'}},
      {S, "... ++ += =>", {DOT_DOT, '.', '+', '+', '+', '=', IMPLIES}},
      {S, "$12 $x $ $1a", {DUMMY_VAR, IDENTIFIER, IDENTIFIER, IDENTIFIER}},
      {S, "OP::X AW::Safe <A> < A >",
       {OMEGA_OP_NAME, SEAW_NAME, ALL_PATHS, '<', UPPER_ID, '>'}},
      {S, "P0::epsilon P0::X A::b",
       {LOWER_ID, UPPER_ID, UPPER_ID, ':', ':', LOWER_ID}},
      {S, "STOP X G F U R Xa return when !!",
       {STOP, NEXT_TIME, GLOBALLY, FUTURE, UNTIL, RELEASE, UPPER_ID, RETURN, WHEN,
        BANG_BANG}},
      {C, "'a' L'\\n' 1.5e3f .5 1. 2e10 \"s\\\"t\" L\"w\"",
       {CONSTANT, CONSTANT, CONSTANT, CONSTANT, CONSTANT, CONSTANT, STRING, STRING}},
  };
  for (const TokenCase& c : cases)
    EXPECT_EQ(Tokens(c.text, c.kind), c.tokens) << c.text;
}

TEST_F(ParserTest, TypedefNamesFollowBraces) {
  ResetTypedefScopes();
  // AddTypedefName records a name only while this flag is set. That is why NotAType, added after
  // the flag is cleared, is unknown although the call is the same.
  stdcTypedefFlag = true;
  AddTypedefName("Outer");
  PushTypedefScope();
  AddTypedefName("Inner");
  stdcTypedefFlag = false;
  AddTypedefName("NotAType");
  EXPECT_TRUE(IsTypedefName("Outer"));
  EXPECT_TRUE(IsTypedefName("Inner"));
  EXPECT_FALSE(IsTypedefName("NotAType"));
  // Leaving the scope drops Inner and keeps Outer, just as a closing brace ends the typedefs of
  // its block and no others.
  PopTypedefScope();
  EXPECT_TRUE(IsTypedefName("Outer"));
  EXPECT_FALSE(IsTypedefName("Inner"));
  // The scanner asks the scopes: an outer type name is seen inside braces.
  EXPECT_EQ(Tree("typedef int T; void f(void) { T v; { T w; } }"),
            "f ( ) { {  }  } \n");
  // An unbalanced "}" never underflows the scopes.
  EXPECT_EQ(Tokens("} } x", FILE_TYPE_C), (std::vector<int>{'}', '}', IDENTIFIER}));
}

// Values are cut to 2147483647 even though the token's value could hold more: 4294967295 and a
// number too long for 64 bits both end there. The base follows the prefix, so 017 is 1*8+7 = 15.
// In 09 no octal digit follows the 0, and the expected value is 0.
TEST_F(ParserTest, IntegerValuesClampTo32Bits) {
  const std::vector<std::pair<const char*, long long> > cases = {
      {"0x1F", 31}, {"017", 15}, {"12UL", 12}, {"09", 0}, {"0", 0},
      {"4294967295", 2147483647}, {"0xFFFFFFFF", 2147483647},
      {"2147483647", 2147483647}, {"99999999999999999999999", 2147483647},
      {"0xFFFFFFFFFFFFFFFFFFFF", 2147483647},
  };
  for (const auto& c : cases) {
    stdcFileType = FILE_TYPE_C;
    ResetTypedefScopes();
    // Scans directly instead of through Tokens, because the value must be read right after its
    // token; Tokens returns only the codes.
    StdcScanString(c.first, std::strlen(c.first));
    ASSERT_EQ(Stdclex(), INT_CONSTANT) << c.first;
    EXPECT_EQ(Stdclval.ival, c.second) << c.first;
    // The scanner leaves the number in two places, the token's value and stdcIntVal, and both must
    // hold the clamped result.
    EXPECT_EQ(stdcIntVal, c.second) << c.first;
  }
}

TEST_F(ParserTest, ColumnsAndTabs) {
  // "abc" ends at column 3; a tab there moves to 8, another to 16.
  Tokens("abc\t\tx", FILE_TYPE_C);
  EXPECT_EQ(stdcColumn, 17);
  EXPECT_EQ(stdcLine, 1);
  Tokens("a\n\tb\n  /* x\n y */ c", FILE_TYPE_C);
  EXPECT_EQ(stdcLine, 4);
  EXPECT_EQ(stdcColumn, 7);
}

// A file of the given text, read from its start.
FILE* StreamOf(const std::string& text) {
  FILE* f = std::tmpfile();
  EXPECT_NE(f, nullptr);
  // EXPECT_NE only records the failure and goes on, and ASSERT_NE cannot be used in a function
  // that returns a value, so the null case needs its own return. Callers have to check for null
  // and close the file otherwise.
  if (!f) return nullptr;
  EXPECT_EQ(std::fwrite(text.data(), 1, text.size(), f), text.size());
  // After writing, the position is at the end, and C requires a repositioning between writing and
  // reading the same stream.
  std::rewind(f);
  return f;
}

// Tokens of a stream scanned as a C file, with the text of those that
// carry one.
std::vector<std::pair<int, std::string>> StreamTokens(const std::string& text) {
  // Follows the same steps as Tokens but reads through StdcRestart, so the scanner has to refill
  // its buffer from a file. Tokens without text get an empty string; that includes INT_CONSTANT.
  std::vector<std::pair<int, std::string>> toks;
  FILE* f = StreamOf(text);
  if (!f) return toks;
  stdcFileType = FILE_TYPE_C;
  ResetTypedefScopes();
  StdcRestart(f);
  for (int i = 0; i < 1000; ++i) {
    int t = Stdclex();
    if (t == 0) break;
    std::string s;
    if (t == IDENTIFIER || t == TYPE_NAME || t == CONSTANT || t == STRING) {
      // The text is copied before the token's own string is freed, so the returned pairs stay
      // valid after later tokens overwrite Stdclval.
      s = *Stdclval.strptr;
      delete Stdclval.strptr;
    }
    toks.emplace_back(t, s);
  }
  std::fclose(f);
  return toks;
}

// A string literal of several MiB, read from a file, keeps its exact
// text: escaped quotes and backslashes, raw newlines and tabs, and text
// after it. The literal spans many reads of the scanner.
TEST_F(ParserTest, MultiMegabyteStringLiteralFromAFile) {
  std::string body;
  const char* piece = "ab\\\"c\\\\d\te\\n\nf\\'g ";
  for (int i = 0; body.size() < 6u * 1024 * 1024 + 7; ++i) {
    body += piece;
    // The number adds one or two digits per round, so the pieces differ in length and content. A
    // block that was lost, doubled or swapped where two reads meet would then change the text and
    // fail the comparison.
    body += std::to_string(i % 97);
  }
  const std::string lit = "\"" + body + "\"";
  std::string wideBody;
  while (wideBody.size() < 70001) wideBody += piece;
  const std::string wide = "L\"" + wideBody + "\"";
  // Only raw newline characters advance the line count; the escape of a backslash and an n does
  // not. Each piece holds one of both, and the sum is needed for the final line number.
  size_t newlines = 0;
  for (char c : body + wideBody) newlines += c == '\n';
  // An empty block of memory before the file must not disturb its reading.
  EXPECT_TRUE(Tokens("", FILE_TYPE_C).empty());

  std::string src = "int x;\nvoid f(void) { p = " + lit + "; q = " + wide +
                    " \"t\"; r = \"u\"; }\n";
  const std::vector<std::pair<int, std::string>> toks = StreamTokens(src);
  // "int x ;" gives tokens 0 to 2 and "void f ( void ) {" gives 3 to 8, so p is 9, the long
  // literal 11, the wide one 15 and the closing brace 22. The assertion has to stop the test on
  // another count, since the fixed indices below would read past the end.
  ASSERT_EQ(toks.size(), 23u);
  EXPECT_EQ(toks[11].first, STRING);
  ASSERT_EQ(toks[11].second.size(), lit.size());
  // Comparing with == inside EXPECT_TRUE keeps a failure from printing megabytes of text; the size
  // check before it still tells a cut literal from an altered one.
  EXPECT_TRUE(toks[11].second == lit);
  EXPECT_EQ(toks[15].first, STRING);
  EXPECT_TRUE(toks[15].second == wide);
  EXPECT_EQ(toks[16], (std::pair<int, std::string>{STRING, "\"t\""}));
  EXPECT_EQ(toks[18], (std::pair<int, std::string>{IDENTIFIER, "r"}));
  EXPECT_EQ(toks[20], (std::pair<int, std::string>{STRING, "\"u\""}));
  EXPECT_EQ(toks[22].first, '}');
  // The first line counts 1, and the newlines after "int x;" and after the last brace add 2; the
  // rest come from inside the two literals.
  EXPECT_EQ(stdcLine, static_cast<int>(3 + newlines));

  // The parsed tree holds the same text.
  FILE* f = StreamOf(src);
  ASSERT_NE(f, nullptr);
  testing::internal::CaptureStdout();
  int r = ParseStream(f, FILE_TYPE_C);
  std::string printed = testing::internal::GetCapturedStdout();
  std::fclose(f);
  ASSERT_EQ(r, 0) << printed.substr(0, 200);
  ASSERT_NE(CSymbolTable::ast, nullptr);
  const std::string tree = CSymbolTable::ast->ToString();
  // "int x;" leaves nothing in the printed tree, which starts with f. Both literals keep their
  // quotes and escapes, and the neighbouring "t" is printed beside the wide literal, not merged
  // into it.
  const std::string want = "f ( ) { p = " + lit + " ; q = " + wide +
                           " \"t\" ; r = \"u\" ;  } \n";
  ASSERT_EQ(tree.size(), want.size());
  EXPECT_TRUE(tree == want);

  // Unterminated, the quote is an unknown character and the scan goes on
  // after it, over the whole rest of the file.
  const std::string rest(3 * 1024 * 1024 + 5, 'z');
  const std::vector<std::pair<int, std::string>> open = StreamTokens("x \"" + rest);
  ASSERT_EQ(open.size(), 3u);
  EXPECT_EQ(open[0], (std::pair<int, std::string>{IDENTIFIER, "x"}));
  EXPECT_EQ(open[1].first, STDCerror);
  EXPECT_EQ(open[2].first, IDENTIFIER);
  EXPECT_TRUE(open[2].second == rest);
}

// The scanner itself continues after an unknown character: it returns STDCerror and then the
// tokens that follow, such as the x of "P # x". The lasting effect is the flag behind
// ParserErrorSeen, which is set even though no parser ran.
TEST_F(ParserTest, UnknownCharacterStopsTheFile) {
  EXPECT_EQ(Tokens("int $", FILE_TYPE_C), (std::vector<int>{INT, STDCerror}));
  EXPECT_TRUE(ParserErrorSeen());
  EXPECT_EQ(Tokens("P # x", FILE_TYPE_SPEC),
            (std::vector<int>{UPPER_ID, STDCerror, LOWER_ID}));
  EXPECT_EQ(Tokens("\"open", FILE_TYPE_C), (std::vector<int>{STDCerror, IDENTIFIER}));
}

// A C source with the exact text its tree prints, spacing included. Sources with only file-level
// declarations expect an empty text.
struct TreeCase {
  const char* src;
  const char* tree;
};

// The expected texts show what the parser rewrites while it builds the tree. "x = 2 * 3 + 1" is
// stored as 7, and "x += 2 * 3" becomes "x = x + 6". An initialised local turns into an
// assignment, while a plain declaration disappears. A for loop becomes a block with its start and
// a while loop whose body ends with the step; an empty condition prints as 1. An else belongs to
// the nearest if.
TEST_F(ParserTest, CTrees) {
  const std::vector<TreeCase> cases = {
      {"int x = 3, y;", ""},
      {"int f(int a, int b) { int x = 3, y; return x; }",
       "f ( a , b ) { x = 3 ; return x ;  } \n"},
      {"void g() { p = &*q; y = (&s)->f; y = sizeof x + sizeof(long long) + (char) c; }",
       "g ( ) { p = q ; y = s . f ; y = x + 4 + c ;  } \n"},
      {"void g(void) { x = 2 * 3 + 1; x += 2 * 3; x <<= 1; a->b = -(5); }",
       "g ( ) { x = 7 ; x = x + 6 ; x = x << 1 ; a -> b = -5 ;  } \n"},
      {"void h() { for (i = 0; i < n; i++) s; for (;;) s; if (a) b; }",
       "h ( ) { { i = 0 ; while ( i < n ) { s ; i ++ ;  }  } "
       "{ () ; while ( 1 ) { s ; () ;  }  } if ( a ) b ; else {}  } \n"},
      {"void m() { x = \"a\" \"b\"; y = ({ int z = 1; z; }); w = a ? : c; "
       "v = (struct s){ .a = 1, [2] = 3, [4 ... 5] = 6, e: 7, }; u = (int){}; }",
       "m ( ) { x = \"a\" \"b\" ; y = { z = 1 ; z ;  }  ; w = a ? a : c ; "
       "v = () ; u = () ;  } \n"},
      {"int n(int *p) { switch (*p) { case 1: L: break; default: goto L; } "
       "do { --*p; } while (*p > 0); while (p[0]++) ; return f(1, p) , 2; }",
       "n ( p ) { switch ( * p ) { case 1 : L: break ; default : goto L } "
       "do { -- * p ;  } while ( * p > 0 ) ; while ( p [ 0 ] ++ ) () ; "
       "return f ( 1 , p  ) , 2 ;  } \n"},
      {"typedef struct s { int a; } T; T v; T w(T a, int, ...) { T b; return a.a; }",
       "w ( a ) { return a . a ;  } \n"},
      {"int (*sig(int a))(int b) { return 0; } int q(x, y) { return x; }",
       "sig ( b ) { return 0 ;  } \nq ( x , y ) { return x ;  } \n"},
      {"typeof(int) a; typeof (a) b; struct T { int x : 3, : 2; } s; "
       "static int t[4] = { 1, 2 }; char *r = \"x\", c = 'c';",
       ""},
      {"int f(void) { return 1 ? 2 : 3; } int g(void) { return (2 > 1) ? a : b; }",
       "f ( ) { return 2 ;  } \ng ( ) { return a ;  } \n"},
      {"void a(void) { if (x) if (y) p; else q; }",
       "a ( ) { if ( x ) if ( y ) p ; else q ; else {}  } \n"},
  };
  for (const TreeCase& c : cases) EXPECT_EQ(Tree(c.src), c.tree) << c.src;
}

TEST_F(ParserTest, ContinueOfLoweredForRunsTheStep) {
  // The continue of the for loop jumps to the step; the nested while loop
  // keeps its own continue; a continue inside a switch belongs to the loop.
  std::string t = Tree(
      "void k() { for (i = 0; i < n; i++) { if (i) continue; "
      "while (j) continue; switch (i) { case 1: continue; } } "
      "for (;;) { continue; } }");
  // A for loop is stored as a while loop with the step at the end of its body, so a plain continue
  // would skip "i ++". The jump goes to a label placed just before the step. Only the start of the
  // label's name is checked; what follows it is left open.
  EXPECT_NE(t.find("if ( i ) goto __for_step_"), std::string::npos) << t;
  EXPECT_NE(t.find("while ( j ) continue ; "), std::string::npos) << t;
  EXPECT_NE(t.find("case 1 : goto __for_step_"), std::string::npos) << t;
  EXPECT_NE(t.find("} __for_step_"), std::string::npos) << t;
  EXPECT_NE(t.find(": i ++ ;  }  } "), std::string::npos) << t;
  // Without a step there is nothing to skip: the continue stays.
  EXPECT_NE(t.find("while ( 1 ) { { continue ;  } () ;  }"), std::string::npos) << t;
}

TEST_F(ParserTest, EnumerationConstants) {
  // The table is static and a repeated enumerator keeps its first value, so an entry left by
  // another test would decide the results here.
  Database::enumValues.clear();
  ASSERT_EQ(Tree("enum { EA, EB = 5, EC, }; enum e { ED }; enum e x; "
                 "enum { EE = EA, EF };"),
            "");
  // Looks up the stored expression and returns its printed form, which ends with a space. "none"
  // tells a missing name from any stored value.
  auto val = [](const char* n) {
    auto it = Database::enumValues.find(n);
    return it == Database::enumValues.end() ? std::string("none")
                                            : it->second.ToString();
  };
  EXPECT_EQ(val("EA"), "0 ");
  EXPECT_EQ(val("EB"), "5 ");
  EXPECT_EQ(val("EC"), "6 ");
  EXPECT_EQ(val("ED"), "0 ");
  // A constant given by name is kept as that name and not replaced by its number. The next one is
  // therefore built as "EA + 1", whereas EC after the number 5 is folded to 6.
  EXPECT_EQ(val("EE"), "EA ");
  EXPECT_EQ(val("EF"), "EA + 1 ");
  // A repeated enumerator changes nothing, not even the previous value:
  // EG follows the reset of the last enum.
  ASSERT_EQ(Tree("enum { EC = 9, EG };"), "");
  // The refused "EC = 9" neither replaces the 6 nor feeds the count, so EG is 0 and not 10.
  EXPECT_EQ(val("EC"), "6 ");
  EXPECT_EQ(val("EG"), "0 ");
}

// The source is a std::string because one case is put together at run time.
struct ErrorCase {
  int kind;
  std::string src;
  const char* report;  // first line of the report
};

TEST_F(ParserTest, SyntaxErrorsAreReportedByLineAndColumn) {
  const int C = FILE_TYPE_C, S = FILE_TYPE_SPEC;
  // The 300 parentheses exhaust the parser's stack. The text before them takes 18 columns, so the
  // expected column 212 is the 194th opening parenthesis; the parser stops there with a report of
  // its own and never reaches x.
  const std::string deep = std::string(300, '(') + "x" + std::string(300, ')');
  // The column is where the last token read ends, with tabs moving to multiples of 8. In "\tx = ;"
  // the tab ends at 8, x is 9, '=' is 11 and the semicolon 13. For "x = 1; int y;" it is 25, the
  // end of int, because a declaration after a statement is refused. Empty input reports column 0.
  const std::vector<ErrorCase> cases = {
      {C, "int f() { x = ; }", "ERROR: at line number 1 column 15: parse error ..."},
      {C, "int f()\n{\n\tx = ;\n}", "ERROR: at line number 3 column 13: parse error ..."},
      {C, "", "ERROR: at line number 1 column 0: parse error ..."},
      {C, "/* only a comment */\n", "ERROR: at line number 2 column 0: parse error ..."},
      {C, "void f(void) { x = 1; int y; }",
       "ERROR: at line number 1 column 25: parse error ..."},
      {C, "char *s = \"a\" \"b\" \"c\";", "ERROR: at line number 1 column 21: parse error ..."},
      {C, "void f(void) { typedef int T; } T x;",
       "ERROR: at line number 1 column 35: parse error ..."},
      {C, "typedef int T; void f(void) { int T; T = 1; }",
       "ERROR: at line number 1 column 40: parse error ..."},
      {C, "int f(a) int a; { return a; }",
       "ERROR: at line number 1 column 17: old-style function definition not supported ..."},
      {C, "void f(void) { switch (x) { case 1 ... 3: break; } }",
       "ERROR: at line number 1 column 38: parse error ..."},
      {C, "int f(void) { x = " + deep + "; }",
       "ERROR: at line number 1 column 212: parser stack overflow ..."},
      {C, "int x __attribute ((unused));", "ERROR: at line number 1 column 17: parse error ..."},
      {C, "void f(void) { goto *p; }", "ERROR: at line number 1 column 21: parse error ..."},
      {C, "void f(void) { p = &&l; l: ; }", "ERROR: at line number 1 column 21: parse error ..."},
      {C, "void f(void) { int g(void) { return 1; } }",
       "ERROR: at line number 1 column 28: parse error ..."},
      {C, "void f(int a) { x = __builtin_va_arg(ap, int); }",
       "ERROR: at line number 1 column 44: parse error ..."},
      {S, "", "ERROR: at line number 1 column 0: parse error ..."},
      {S, "// just a comment", "ERROR: at line number 1 column 17: parse error ..."},
      {S, "P = (a -> P).\nQ = (x .. y -> Q).", "ERROR: at line number 2 column 9: parse error ..."},
      {S, "P = (range -> P).", "ERROR: at line number 1 column 10: parse error ..."},
      {S, "X = (a -> STOP).", "ERROR: at line number 1 column 1: parse error ..."},
      {S, "P = (when -> P).", "ERROR: at line number 1 column 12: parse error ..."},
      {S, "OP::U : $1 U $2;",
       "ERROR: at line number 1 column 16: operator name OP::U reserved for the until (U) operator ..."},
      {S, "OP::X : X $1;",
       "ERROR: at line number 1 column 13: operator name OP::X reserved for the next-time (X) operator ..."},
      {S, "AW::Bad : <A>OP::G([p]) & ! [c];", "ERROR: at line number 1 column 27: parse error ..."},
      // With a collecting sink, an expression that the expression manager
      // cannot hold is reported instead of ending the run.
      {S, "P = (return {x ? y : z} -> STOP).",
       "ERROR: at line number 1 column 23: illegal use of expression x ? y : z ..."},
      {S, "S : G [\"a\" \"b\"];",
       "ERROR: at line number 1 column 15: illegal use of expression \"a\" \"b\" ..."},
      {S, "cprog p = m { abstract a, {1, x = 1}, P; }",
       "ERROR: at line number 1 column 40: illegal use of expression x = 1 ..."},
  };
  for (const ErrorCase& c : cases) {
    std::string r = Report(c.src, c.kind);
    // Without a newline, find returns npos and substr takes the whole text. An input that parses
    // by mistake gives an empty first line and fails the comparison below.
    std::string first = r.substr(0, r.find('\n'));
    EXPECT_EQ(first, c.report) << c.src;
    // The hint is checked only if there is a report, so an input that was accepted is counted as
    // one failure and not two.
    if (!r.empty()) {
      EXPECT_NE(r.find("\ntry --echo for the token after which the error ocurred ...\n"),
                std::string::npos);
    }
  }
}

TEST_F(ParserTest, ErrorReportWithEcho) {
  // With echo on, the source read so far is printed before the report, and the hint to try --echo
  // is left out. The flag is static and is switched off again right after the parse.
  Database::PARSE_ECHO = true;
  testing::internal::CaptureStdout();
  int r = ParseBuffer("int x = ;", 9, FILE_TYPE_C);
  std::string out = testing::internal::GetCapturedStdout();
  Database::PARSE_ECHO = false;
  EXPECT_NE(r, 0);
  EXPECT_EQ(out,
            "int x = ;\n----------------------------------------------------------\n"
            "ERROR: at line number 1 column 9: parse error ...\n");
}

TEST_F(ParserTest, SpecificationItemsParse) {
  const char* spec =
      "P = (a -> b -> P | c -> STOP).\n"
      "Q1 = R1.\n"
      "P2 = (a -> Q2), Q2 = (b -> P2) + {c, return {}}.\n"
      "P3 = (when x > 0 a -> P3).\n"
      "property P4 = (a -> (b -> ERROR | c -> STOP)).\n"
      "P5 = (return {$0 == 1} -> {x = [y + 1]} -> s![p->next, 2] -> r?[] -> h!![1] -> STOP).\n"
      "Spec1 : G ([x > 0] => F return {$0 == 1});\n"
      "Spec2 : (a U b) R !X c & [P0::x == 1];\n"
      "OP::Until2 : $1 U $2;\n"
      "OP::Reg : {$1}(+{$2}|{})*{} [%{$1,$2}] & [! X $1] => [%{}];\n"
      "AW::Safe : <A>OP::G([p != 0]);\n"
      "AW::Two : [q] & <A>OP::Until2([a], {b, c}) | (! [r]) & (<A>OP::G({d}));\n"
      "cprog prog = main, P0::helper {\n"
      "  abstract abs1, {$1 == 0, 1}, P;\n"
      "  abstract abs2, {1}, AW::Safe;\n"
      "}\n"
      "cprog empty = foo { }\n"
      "cproc foo { predicate x > 0, y < x; context 2; }\n"
      "cproc foo { auxiliary z; fair_loop i < n; inline bar, baz;\n"
      "  alias {p, a, b}; abstract {abs1, $1 > 0, P}, {abs2, 1, Q1}; }\n"
      "cproc s->op { }\n";
  // One text covers the kinds of specification items together, so a failure prints the report of
  // the first item that is refused. The items that define formulas need the prover that SetUp
  // installed.
  EXPECT_EQ(Report(spec, FILE_TYPE_SPEC), "");
  EXPECT_EQ(CSymbolTable::ast, nullptr);
  // The LTL definitions are entered; a second one of a name is refused.
  EXPECT_EQ(LtlManager::formulaTable.count("Spec1"), 1u);
  EXPECT_EQ(LtlManager::formulaTable.count("Spec2"), 1u);
  // The first parse has left Spec1 in the static table, and this is what makes the second
  // definition fail. The error is found at the semicolon, column 12, when the definition is
  // complete.
  EXPECT_EQ(Report("Spec1 : F a;", FILE_TYPE_SPEC),
            "ERROR: at line number 1 column 12: LTL formula with name Spec1 multiply defined ...\n"
            "try --echo for the token after which the error ocurred ...\n");
}

TEST_F(ParserTest, FileKindsDoNotMix) {
  EXPECT_NE(Report("P = STOP.", FILE_TYPE_C), "");
  EXPECT_NE(Report("int x;", FILE_TYPE_SPEC), "");
}

TEST_F(ParserTest, SimplifyExprFoldsIntegerConstants) {
  auto I = [](long long v) { return new IntConstExpr(v, -1); };
  // Only the result is deleted, so the expression passed in is handed over to SimplifyExpr and
  // must not be used afterwards.
  auto fold = [](BasicExpr* e) {
    BasicExpr* r = SimplifyExpr(e);
    std::string s = r->ToString();
    delete r;
    return s;
  };
  // The operands are freed before the fold, which works only because the binary node holds its own
  // copies of them. The later cases rely on the same when they pass the addresses of local
  // objects.
  auto bin = [&](long long a, long long b, int op) {
    BasicExpr *x = I(a), *y = I(b);
    BinaryExpr* e = new BinaryExpr(x, y, static_cast<short>(op), -1);
    delete x;
    delete y;
    return fold(e);
  };
  auto un = [&](long long a, char op) {
    BasicExpr* x = I(a);
    UnaryExpr* e = new UnaryExpr(x, op, -1);
    delete x;
    return fold(e);
  };
  // Operations without a defined result stay as they were written: division and remainder by zero,
  // and LLONG_MIN / -1, whose quotient does not fit into 64 bits.
  EXPECT_EQ(bin(7, 0, '/'), "7 / 0 ");
  EXPECT_EQ(bin(7, 0, '%'), "7 % 0 ");
  EXPECT_EQ(bin(LLONG_MIN, -1, '/'), std::to_string(LLONG_MIN) + " / -1 ");
  // Division rounds toward zero and the remainder takes the sign of the dividend: -3 * 2 + -1 is
  // -7 again.
  EXPECT_EQ(bin(-7, 2, '/'), "-3 ");
  EXPECT_EQ(bin(-7, 2, '%'), "-1 ");
  // The shift count is taken modulo 64: 70 becomes 6, and 1 shifted by 6 is 64.
  EXPECT_EQ(bin(1, 70, BinaryExpr::SHL), "64 ");
  EXPECT_EQ(bin(-16, 2, BinaryExpr::SHR), "-4 ");
  // Addition and negation wrap around in 64 bits instead of staying unfolded: LLONG_MAX + 1 gives
  // LLONG_MIN, and negating LLONG_MIN gives LLONG_MIN itself.
  EXPECT_EQ(bin(LLONG_MAX, 1, '+'), std::to_string(LLONG_MIN) + " ");
  EXPECT_EQ(bin(3, 5, '<'), "1 ");
  EXPECT_EQ(bin(3, 5, BinaryExpr::GE), "0 ");
  EXPECT_EQ(bin(6, 3, '^'), "5 ");
  EXPECT_EQ(bin(2, 0, BinaryExpr::AND), "0 ");
  EXPECT_EQ(bin(2, 0, BinaryExpr::OR), "1 ");
  // A comma between two constants is kept, as is a dereference of a constant; neither is
  // arithmetic that the fold may replace by a number.
  EXPECT_EQ(bin(1, 2, ','), "1 , 2 ");
  EXPECT_EQ(un(5, '-'), "-5 ");
  EXPECT_EQ(un(LLONG_MIN, '-'), std::to_string(LLONG_MIN) + " ");
  EXPECT_EQ(un(0, '!'), "1 ");
  EXPECT_EQ(un(0, '~'), "-1 ");
  EXPECT_EQ(un(3, '*'), "* 3 ");
  IdExpr x("x", -1);
  IntConstExpr one(1, -1);
  EXPECT_EQ(fold(new BinaryExpr(&x, &one, '+', -1)), "x + 1 ");
  IdExpr a("a", -1), b("b", -1);
  // A constant condition is enough to choose a branch; the branches themselves need not be
  // constant.
  EXPECT_EQ(fold(new QuestExpr(&one, &a, &b, -1)), "a ");
}

TEST_F(ParserTest, AliasNames) {
  IdExpr p("p", -1), a("a", -1), b("b", -1);
  ExprList targets;
  targets.AddExpr(a.Clone());
  targets.AddExpr(b.Clone());
  Alias al(&p, &targets);
  // The lookups go through the copy, so copying an alias has to carry both the pointer's name and
  // its targets. A name that is not the alias's pointer yields an empty set.
  Alias copy = al;
  EXPECT_EQ(copy.GetAliasNames("p"), (std::set<std::string>{"a", "b"}));
  EXPECT_TRUE(copy.GetAliasNames("q").empty());
}

}  // namespace

namespace {

// The same bad inputs through the run's sink, which prints and ends with
// status 1, and through a collecting sink, which records where and why.
struct SinkCase {
  const char* src;
  int kind;
  ParseError::Kind errorKind;
  int line;
  int column;
  // The bare message as the sink records it, without the "ERROR:" prefix, the position and the
  // closing dots that the printed report adds.
  const char* message;
  const char* runOutput;  // a regular expression over what the run prints
};

// The first error is at column 27: two tabs lead to 16, return ends at 22, a is 24, '+' is 26 and
// the semicolon 27. The reserved action name ends at 23, but column 26 is expected, the end of the
// arrow after it. The repeated formula has a recorded position, although the run's own output for
// it shows none.
const SinkCase kSinkCases[] = {
    {"int f(int a)\n{\n\tif (a)\n\t\treturn a +;\n}\n", FILE_TYPE_C, ParseError::Kind::kSyntax, 4,
     27, "parse error",
     "^ERROR: at line number 4 column 27: parse error \\.\\.\\.\n"
     "try --echo for the token after which the error ocurred \\.\\.\\.\n"},
    {"Sa = (sa_a -> STOP).\nSb = (invalid_ptr_deref -> STOP).", FILE_TYPE_SPEC,
     ParseError::Kind::kSyntax, 2, 26, "action name invalid_ptr_deref is reserved",
     "^ERROR: at line number 2 column 26: action name invalid_ptr_deref is reserved \\.\\.\\.\n"},
    {"int $", FILE_TYPE_C, ParseError::Kind::kScanner, 1, 5, "unknown character",
     "^unknown character \\.\\.\\.\n"},
    {"Twice : [x];\nTwice : [y];", FILE_TYPE_SPEC, ParseError::Kind::kTable, 2, 12,
     "LTL formula with name Twice multiply defined",
     "^ERROR: LTL formula with name Twice multiply defined \\.\\.\\.\n"},
};

void ParseWithRunSink(const SinkCase& c) {
  // A null sink selects the run's own behaviour, which prints and exits. This function belongs
  // inside EXPECT_EXIT: there it runs in a child process, so neither the missing sink nor the
  // redirected output reaches the test itself.
  SetParseErrorSink(nullptr);
  dup2(2, 1);  // the death test matches standard error
  ParseBuffer(c.src, std::strlen(c.src), c.kind);
}

TEST_F(ParserTest, ErrorsReachTheInstalledSink) {
  for (const SinkCase& c : kSinkCases) {
    SCOPED_TRACE(c.src);
    LtlManager::formulaTable.clear();
    EXPECT_EXIT(ParseWithRunSink(c), testing::ExitedWithCode(1), c.runOutput);

    LtlManager::formulaTable.clear();
    // Only the first recorded error is compared, so errors of the previous case have to be gone.
    errors.errors.clear();
    testing::internal::CaptureStdout();
    EXPECT_NE(ParseBuffer(c.src, std::strlen(c.src), c.kind), 0);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(ParserErrorSeen());
    ASSERT_FALSE(errors.errors.empty());
    const ParseError& e = errors.errors.front();
    EXPECT_EQ(e.kind, c.errorKind);
    EXPECT_EQ(e.line, c.line);
    EXPECT_EQ(e.column, c.column);
    EXPECT_EQ(e.message, c.message);
    // The collecting sink shows the error where it was found; a scanner's
    // error shows as the syntax error that follows it.
    if (c.errorKind != ParseError::Kind::kScanner) {
      // Position 0 means that the output starts with the located message; whatever is printed
      // after it is not checked.
      EXPECT_EQ(out.find(LocatedText(c.line, c.column, c.message)), 0u) << out;
    }
  }
  LtlManager::formulaTable.clear();
}

// The scanner's own fatal error ends the run as every fatal error does.
TEST(ScannerFatal, EndsThroughTheExitSequenceWithStatusOne) {
  // The pattern wants the message first and the line of the normal exit sequence last, with any
  // output between them. This shows that the fatal error passes through that sequence and still
  // ends with status 1.
  EXPECT_EXIT(
      {
        dup2(2, 1);
        StdcScannerFatal("input buffer overflow");
      },
      testing::ExitedWithCode(1), "^input buffer overflow\n(.|\n)*terminating normally \\.\\.\\.\n$");
}

// An expression the expression manager cannot hold is the run's error only
// where it is interned; a collecting sink refuses it where it is read.
TEST_F(ParserTest, UnholdableExpressionsWaitForTheManager) {
  const std::string text = "cproc f { predicate a ? b : c; }";
  errors.errors.clear();
  testing::internal::CaptureStdout();
  EXPECT_NE(ParseBuffer(text.data(), text.size(), FILE_TYPE_SPEC), 0);
  // Ends the capture; the text is dropped because the recorded error is what counts here.
  testing::internal::GetCapturedStdout();
  ASSERT_EQ(errors.errors.size(), 1u);
  EXPECT_EQ(errors.errors[0].kind, ParseError::Kind::kUnholdable);
  EXPECT_EQ(errors.errors[0].message, "illegal use of expression a ? b : c");

  // The same text is accepted without a collecting sink, since reading it does not yet intern the
  // expression. TearDown sets the sink to null again, which changes nothing.
  SetParseErrorSink(nullptr);
  EXPECT_EQ(ParseBuffer(text.data(), text.size(), FILE_TYPE_SPEC), 0);
  EXPECT_FALSE(ParserErrorSeen());
  // The accepted parse may leave entries for f in this static table, and later tests should not
  // see them.
  Database::procAddInfos.clear();
}

TEST(InputFiles, SuffixesDecideTheFileKind) {
  Database::fileAsts.clear();
  Database::specFiles.clear();
  // A name that is nothing but the suffix is accepted as a C file. The answer turns true only once
  // the name is entered in the table of its kind, the trees for .pp and the set for .spec.
  EXPECT_FALSE(Database::IsFileParsed(".pp"));
  EXPECT_FALSE(Database::IsFileParsed("a.spec"));
  StdcFile* first = new StdcFile;
  Database::AddFileAst(".pp", first);
  EXPECT_TRUE(Database::IsFileParsed(".pp"));
  Database::specFiles.insert("a.spec");
  EXPECT_TRUE(Database::IsFileParsed("a.spec"));
  EXPECT_FALSE(Database::IsFileParsed("b.pp"));
  // The table is emptied before the tree is deleted so that it never holds a pointer to freed
  // memory. Clearing it does not free the tree.
  Database::fileAsts.clear();
  delete first;
  // The suffix has to stand at the very end and include its dot, so "x.pp.bak" and "spec" are
  // refused, as is a name shorter than a suffix. Each such name ends the process with status 1,
  // hence the death test.
  for (const char* name : {"ab", "abcd", "readme.txt", "x.pp.bak", "spec"})
    EXPECT_EXIT(Database::IsFileParsed(name), testing::ExitedWithCode(1), "") << name;
}

// A parse error of a named file names it, and after a line marker the
// source file and line that the marker gives.
TEST_F(ParserTest, ErrorsNameTheFileAndTheMarkedSourceLine) {
  struct Case {
    const char* text;
    const char* place;
  };
  const Case cases[] = {
      {"int f(void) { return 0 }\n", "in file t.pp ...\n"},
      {"# 1 \"a.c\"\n# 1 \"h.h\" 1\nint g;\n# 3 \"a.c\" 2\n\nint f(void) { return 0 }\n",
       "in file t.pp (a.c:4) ...\n"},
      {"#line 40 \"b.c\"\nint f(void) {\n  return 0\n}\n", "in file t.pp (b.c:42) ...\n"},
      // A marker without a file name keeps the file of the one before.
      {"# 10 \"c.c\"\n# 20\nint f(void) { return 0 }\n", "in file t.pp (c.c:20) ...\n"},
      {"#pragma once\nint f(void) { return 0 }\n", "in file t.pp ...\n"},
  };
  for (const Case& c : cases) {
    // fmemopen takes a pointer to non-const memory, hence the cast; mode "r" only reads, so the
    // literal is not written to.
    FILE* in = fmemopen(const_cast<char*>(c.text), std::strlen(c.text), "r");
    ASSERT_NE(in, nullptr);
    errors.errors.clear();
    testing::internal::CaptureStdout();
    EXPECT_NE(ParseStream(in, FILE_TYPE_C, "t.pp"), 0) << c.text;
    std::string out = testing::internal::GetCapturedStdout();
    std::fclose(in);
    ASSERT_FALSE(errors.errors.empty()) << c.text;
    const ParseError& e = errors.errors.front();
    // The position comes from the recorded error and counts lines of t.pp itself, markers
    // included; the marked source line appears only in the place after it. Only the start of the
    // output is compared, so text may follow.
    const std::string head = "ERROR: at line number " + std::to_string(e.line) + " column " +
                             std::to_string(e.column) + ": " + e.message + " ...\n" + c.place;
    EXPECT_EQ(out.compare(0, head.size(), head), 0) << c.text << out;
    // Each case starts without a tree, even if the failed parse had already stored one.
    delete CSymbolTable::ast;
    CSymbolTable::ast = nullptr;
  }
  // Once the file is read, later errors name none.
  EXPECT_EQ(SourcePlace(3), "");
}

}  // namespace
