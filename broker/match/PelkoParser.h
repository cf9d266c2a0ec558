// Lexer and readers of the subscription and publication languages.
#ifndef PELKO_PARSER_H
#define PELKO_PARSER_H

#include <deque>
#include <map>
#include <set>
#include <string>
#include <utility>

#include "PelkoAtomicQuery.h"
#include "PelkoDefaults.h"
#include "PelkoParseTreeNode.h"

namespace pelko {

enum StackElementType {
  LBR = 75,
  RBR = 76,
  BOOLOP = 77,
  RELOP = 78,
  TREE = 79,
  VAR = 80,
  INTCON = 81,
  DBLCON = 82,
  STRCON = 83
};

// Bounds on one subscription, so that no text can make the diagram builder
// run out of time or memory: comparisons, boolean operators, and the depth
// of open parentheses.
#define MAX_SUB_ATOMS 32
#define MAX_SUB_BOOLOPS 128
#define MAX_SUB_NESTING 64

// Lexer codes besides the token kinds: end of text, unterminated string,
// lone "!", unknown "$" word, a token longer than the token buffer, and a
// character that begins no token.
#define TOKEN_END (-1)
#define TOKEN_OPEN_STRING (-2)
#define TOKEN_LONE_BANG (-3)
#define TOKEN_BAD_KEYWORD (-4)
#define TOKEN_TOO_LONG (-5)
#define TOKEN_BAD_CHAR (-9)

class PelkoStackElement {
 public:
  PelkoStackElement() : Type(-1), Op(-1), Tree(nullptr) {}

  // Frees the tree (children and root) and clears the pointer.
  void DeleteTree();

  void SetType(int t) { Type = t; }
  int GetType() const { return Type; }
  void SetOp(int o) { Op = o; }
  int GetOp() const { return Op; }
  void SetVarOrConst(std::string s) { VarOrConst = std::move(s); }
  const std::string& GetVarOrConst() const { return VarOrConst; }
  void SetTree(PelkoParseTreeNode* t) { Tree = t; }
  PelkoParseTreeNode* GetTree() const { return Tree; }

 private:
  int Type;
  int Op;
  std::string VarOrConst;
  PelkoParseTreeNode* Tree;
};

class PelkoParser {
 public:
  PelkoParser();
  ~PelkoParser() {}
  PelkoParser(const PelkoParser&) = delete;
  PelkoParser& operator=(const PelkoParser&) = delete;

  // On success root receives the tree (owned by the caller); attributes
  // receives name -> type, and atomics (when not null) a copy of each
  // distinct atom. On failure root is untouched and no tree is left.
  bool ParseSub(const std::string* sub, PelkoParseTreeNode*& root,
                std::map<std::string, int>& attributes,
                std::set<PelkoAtomicQuery>* atomics);
  // Pairs of a name and a constant whose form gives its type.
  bool ParsePub(const std::string& pub, std::map<std::string, int>& intAssigns,
                std::map<std::string, double>& dblAssigns,
                std::map<std::string, std::string>& strAssigns);

  // Lexer: a token code; names and constants leave their text in yytext.
  int GetNextToken();
  const char* GetTokenText() const { return yytext; }
  // Starts the lexer on a text (used by the readers; also for tests).
  void SetText(const std::string& text);

  static bool IsVarBegin(char c);
  static bool IsVarBody(char c);
  static int ReverseRelOp(int op);

 private:
  bool Handle_VAR(std::map<std::string, int>& attributes,
                  std::set<PelkoAtomicQuery>* atomics);
  // A constant token of kind INTCON, DBLCON or STRCON.
  bool HandleConstant(int kind, std::map<std::string, int>& attributes,
                      std::set<PelkoAtomicQuery>* atomics);
  // Makes an ATOMIC node, or null when the subscription has too many atoms.
  PelkoParseTreeNode* MakeAtom(int op, const std::string& name, int type,
                               const std::string& value);
  // Records the atom, pushes it as a tree and reduces.
  bool PushAtom(int op, const std::string& name, int type, const std::string& value,
                std::map<std::string, int>& attributes, std::set<PelkoAtomicQuery>* atomics);
  void PushTree(PelkoParseTreeNode* node);
  void ReduceStack();
  void ClearStack();
  void FreeStack();
  bool UpdateAttributes(std::map<std::string, int>& attributes,
                        const std::string& name, int type);
  void UpdateAtomicQueries(std::set<PelkoAtomicQuery>* atomics,
                           const PelkoAtomicQuery& atom);
  int ReadNumber();
  int ReadString();
  int ReadKeyword();

  std::deque<PelkoStackElement> Stack;
  int Pos;
  const char* Query;
  char yytext[MAX_TOKEN_SIZE];
  int Length;
  // Counts toward the bounds above during one ParseSub.
  int AtomCount;
  int BoolOpCount;
  int OpenBrackets;
};

}  // namespace pelko

#endif
