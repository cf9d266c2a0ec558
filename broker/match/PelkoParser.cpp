/*
 * Turns subscription text into a parse tree of comparisons under boolean operators, and
 * publication text into typed maps of names and values. Both readers pull tokens from one lexer,
 * which moves Pos through Query and leaves token text in yytext, so a reader must copy that text
 * before it asks for the next token. ParseSub shifts elements onto Stack, where a comparison, a
 * closing parenthesis or a finished operand lets them collapse into a tree. All of this state
 * lives in the object, so one parser handles one text at a time.
 */
#include "PelkoParser.h"

#include <cstring>
#include <utility>

#include "PelkoUtil.h"

namespace pelko {

namespace {

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The characters that end a name.
bool IsSymbol(char c) { return c != '\0' && strchr("'\"!$()+-.<=>", c) != nullptr; }

bool IsNumberChar(char c) {
  return IsDigit(c) || c == '+' || c == '-' || c == 'e' || c == 'E' || c == '.';
}

// length must equal strlen(text): ReadKeyword compares and skips exactly that many characters.
struct Keyword {
  const char* text;
  int length;
  int code;
};

// No keyword is a prefix of another, so the order only decides how soon the
// common ones are found.
const Keyword kKeywords[] = {
    {"$and$", 5, AND},          {"$or$", 4, OR},            {"$not$", 5, NOT},
    {"$eq$", 4, EQ},            {"$ne$", 4, NEQ},           {"$lt$", 4, LTH},
    {"$le$", 4, LEQ},           {"$gt$", 4, GTH},           {"$ge$", 4, GEQ},
    {"$substr$", 8, SUBSTR},    {"$supstr$", 8, SUPSTR},    {"$prefix$", 8, PREFIX},
    {"$starts$", 8, STARTS},    {"$suffix$", 8, SUFFIX},    {"$ends$", 6, ENDS},
};

// The attribute type of a constant token.
int ConstantType(int kind) {
  return kind == INTCON ? ATTR_TYPE_INT : kind == DBLCON ? ATTR_TYPE_DBL : ATTR_TYPE_STR;
}

}  // namespace

// Destroying an element does not free its tree, so popping one is how ownership passes on. Call
// this only when nothing else holds the tree.
void PelkoStackElement::DeleteTree() {
  if (Tree == nullptr) return;
  Tree->DeleteTree();
  delete Tree;
  Tree = nullptr;
}

PelkoParser::PelkoParser()
    : Pos(0), Query(""), Length(0), AtomCount(0), BoolOpCount(0), OpenBrackets(0) {
  yytext[0] = '\0';
}

// Whatever is not a space, digit or symbol may begin a name, so '_' and '*' do too. Digits are
// accepted from the second character on, as in x1.
bool PelkoParser::IsVarBegin(char c) { return !IsSpace(c) && !IsDigit(c) && !IsSymbol(c); }

bool PelkoParser::IsVarBody(char c) { return !IsSpace(c) && !IsSymbol(c); }

// Keeps a pointer into text, not a copy, so the string must stay alive and unchanged while tokens
// are read. strlen ends the text at its first zero byte.
void PelkoParser::SetText(const std::string& text) {
  Pos = 0;
  Query = text.c_str();
  Length = (int)strlen(Query);
}

// Errors other than TOKEN_TOO_LONG leave Pos at the offending character, so a caller that went on
// would get the same error again. Both readers stop at the first one.
int PelkoParser::GetNextToken() {
  while (Pos < Length && IsSpace(Query[Pos])) ++Pos;
  if (Pos >= Length) return TOKEN_END;
  char c = Query[Pos];
  if (IsVarBegin(c)) {
    int n = 0;
    bool tooLong = false;
    while (Pos < Length && IsVarBody(Query[Pos])) {
      if (n < MAX_TOKEN_SIZE - 1)
        yytext[n++] = Query[Pos];
      else
        tooLong = true;
      ++Pos;
    }
    yytext[n] = '\0';
    return tooLong ? TOKEN_TOO_LONG : VAR;
  }
  if (IsDigit(c)) return ReadNumber();
  switch (c) {
    case '!':
      if (Pos + 1 < Length && Query[Pos + 1] == '=') {
        Pos += 2;
        return NEQ;
      }
      return TOKEN_LONE_BANG;
    case '"':
    case '\'':
      return ReadString();
    case '$':
      return ReadKeyword();
    case '(':
      ++Pos;
      return LBR;
    case ')':
      ++Pos;
      return RBR;
    case '+':
    case '-':
      return ReadNumber();
    case '<':
      ++Pos;
      if (Pos < Length && Query[Pos] == '=') {
        ++Pos;
        return LEQ;
      }
      return LTH;
    case '>':
      ++Pos;
      if (Pos < Length && Query[Pos] == '=') {
        ++Pos;
        return GEQ;
      }
      return GTH;
    case '=':
      ++Pos;
      return EQ;
    // Only '.' gets here, as the other symbols have cases above: .5 is refused, while 0.5 and +.5
    // are read as numbers.
    default:
      return TOKEN_BAD_CHAR;
  }
}

// Takes the longest run of number characters without checking their order; their form alone sets
// the type. So -7 gives INTCON and 1e-5 gives DBLCON.
int PelkoParser::ReadNumber() {
  int n = 0;
  bool isDouble = false, tooLong = false;
  while (Pos < Length && IsNumberChar(Query[Pos])) {
    char c = Query[Pos++];
    if (c == 'e' || c == 'E' || c == '.') isDouble = true;
    if (n < MAX_TOKEN_SIZE - 1)
      yytext[n++] = c;
    else
      tooLong = true;
  }
  yytext[n] = '\0';
  if (tooLong) return TOKEN_TOO_LONG;
  return isDouble ? DBLCON : INTCON;
}

int PelkoParser::ReadString() {
  char quote = Query[Pos];
  int start = Pos + 1;
  // Starting one past the quote keeps Query[end - 1] in bounds. A quote after a backslash does not
  // close the string, and the backslash stays in the text.
  int end = start;
  while (end < Length && !(Query[end] == quote && Query[end - 1] != '\\')) ++end;
  if (end >= Length) return TOKEN_OPEN_STRING;
  int n = end - start;
  Pos = end + 1;
  if (n > MAX_TOKEN_SIZE - 1) {
    yytext[0] = '\0';
    return TOKEN_TOO_LONG;
  }
  memcpy(yytext, Query + start, n);
  yytext[n] = '\0';
  return STRCON;
}

int PelkoParser::ReadKeyword() {
  for (const Keyword& k : kKeywords) {
    int n = k.length;
    if (Pos + n <= Length && memcmp(Query + Pos, k.text, n) == 0) {
      Pos += n;
      return k.code;
    }
  }
  return TOKEN_BAD_KEYWORD;
}

// Gives the operator that holds once the operands trade places: 5 < x is stored as x > 5, so LTH
// becomes GTH. EQ and NEQ are symmetric and fall to the default.
int PelkoParser::ReverseRelOp(int op) {
  switch (op) {
    case LTH: return GTH;
    case LEQ: return GEQ;
    case GTH: return LTH;
    case GEQ: return LEQ;
    case SUBSTR: return SUPSTR;
    case SUPSTR: return SUBSTR;
    case PREFIX: return STARTS;
    case STARTS: return PREFIX;
    case SUFFIX: return ENDS;
    case ENDS: return SUFFIX;
    default: return op;
  }
}

// There is no precedence: binary operators group from left to right, so x = 1 $or$ y = 2 $and$ z =
// 3 means (x = 1 $or$ y = 2) $and$ z = 3. Attributes and atoms gathered before an error stay in
// the caller's containers.
bool PelkoParser::ParseSub(const std::string* sub, PelkoParseTreeNode*& root,
                           std::map<std::string, int>& attributes,
                           std::set<PelkoAtomicQuery>* atomics) {
  if (sub == nullptr) return false;
  ClearStack();
  SetText(*sub);
  AtomCount = BoolOpCount = OpenBrackets = 0;
  for (;;) {
    if (Pos >= Length) break;
    int token = GetNextToken();
    if (token == TOKEN_END) break;
    bool ok = true;
    if (token < 0) {
      ok = false;
    } else if (token == LBR) {
      // A closing parenthesis lowers this count, so it bounds depth and not the number of pairs.
      // BoolOpCount only grows during a parse.
      if (++OpenBrackets > MAX_SUB_NESTING) {
        ok = false;
      } else {
        PelkoStackElement e;
        e.SetType(LBR);
        Stack.push_back(std::move(e));
      }
    } else if (token == RBR) {
      size_t n = Stack.size();
      if (n < 2 || Stack[n - 1].GetType() != TREE || Stack[n - 2].GetType() != LBR) {
        ok = false;
      } else {
        // With the LBR gone, the group's tree may be the operand that an operator before the
        // parenthesis waits for, hence the reduction.
        Stack.erase(Stack.end() - 2);
        --OpenBrackets;
        ReduceStack();
      }
    } else if (token == VAR) {
      ok = Handle_VAR(attributes, atomics);
    } else if (token == INTCON || token == DBLCON || token == STRCON) {
      // Relies on the codes from EQ to ENDS forming one range that holds no other token kind.
      ok = HandleConstant(token, attributes, atomics);
    } else if (token >= EQ && token <= ENDS) {
      PelkoStackElement e;
      e.SetType(RELOP);
      e.SetOp(token);
      Stack.push_back(std::move(e));
    } else if (token == AND || token == OR || token == NOT) {
      if (++BoolOpCount > MAX_SUB_BOOLOPS) {
        ok = false;
      } else {
        PelkoStackElement e;
        e.SetType(BOOLOP);
        e.SetOp(token);
        Stack.push_back(std::move(e));
      }
    } else {
      ok = false;
    }
    if (!ok) {
      FreeStack();
      return false;
    }
  }
  // Only a complete expression shrinks to a single tree. Empty text leaves nothing and (x = 1
  // leaves an LBR below its tree, so both fail.
  if (Stack.size() == 1 && Stack.back().GetType() == TREE) {
    root = Stack.back().GetTree();
    Stack.pop_back();
    return true;
  }
  FreeStack();
  return false;
}

// Counts before allocating, so the 33rd comparison fails with no node to free. Repeated
// comparisons count each time, though atomics keeps one copy.
PelkoParseTreeNode* PelkoParser::MakeAtom(int op, const std::string& name, int type,
                                          const std::string& value) {
  if (++AtomCount > MAX_SUB_ATOMS) return nullptr;
  PelkoParseTreeNode* node = new PelkoParseTreeNode;
  node->SetType(ATOMIC);
  node->SetAtomicOp((unsigned char)op);
  node->SetAtomicVar(name);
  node->SetAtomicType((unsigned char)type);
  node->SetAtomicVal(value);
  return node;
}

bool PelkoParser::PushAtom(int op, const std::string& name, int type, const std::string& value,
                           std::map<std::string, int>& attributes,
                           std::set<PelkoAtomicQuery>* atomics) {
  if (!UpdateAttributes(attributes, name, type)) return false;
  PelkoParseTreeNode* node = MakeAtom(op, name, type, value);
  if (node == nullptr) return false;
  UpdateAtomicQueries(atomics, *node->GetAtomic());
  PushTree(node);
  ReduceStack();
  return true;
}

void PelkoParser::PushTree(PelkoParseTreeNode* node) {
  PelkoStackElement e;
  e.SetType(TREE);
  e.SetTree(node);
  Stack.push_back(std::move(e));
}

// A name completes a comparison only when a constant and an operator wait on the stack. Otherwise
// it is pushed; in x = y nothing reduces the two names, and ParseSub refuses the leftover stack.
bool PelkoParser::Handle_VAR(std::map<std::string, int>& attributes,
                             std::set<PelkoAtomicQuery>* atomics) {
  std::string name(yytext);
  size_t n = Stack.size();
  if (n >= 2 && Stack[n - 1].GetType() == RELOP) {
    int kind = Stack[n - 2].GetType();
    if (kind == INTCON || kind == DBLCON || kind == STRCON) {
      int op = ReverseRelOp(Stack[n - 1].GetOp());
      std::string value = Stack[n - 2].GetVarOrConst();
      Stack.pop_back();
      Stack.pop_back();
      return PushAtom(op, name, ConstantType(kind), value, attributes, atomics);
    }
  }
  PelkoStackElement e;
  e.SetType(VAR);
  e.SetVarOrConst(std::move(name));
  Stack.push_back(std::move(e));
  return true;
}

bool PelkoParser::HandleConstant(int kind, std::map<std::string, int>& attributes,
                                 std::set<PelkoAtomicQuery>* atomics) {
  std::string text(yytext);
  size_t n = Stack.size();
  if (n >= 2 && Stack[n - 1].GetType() == RELOP && Stack[n - 2].GetType() == VAR) {
    int op = Stack[n - 1].GetOp();
    std::string name = Stack[n - 2].GetVarOrConst();
    Stack.pop_back();
    Stack.pop_back();
    return PushAtom(op, name, ConstantType(kind), text, attributes, atomics);
  }
  PelkoStackElement e;
  e.SetType(kind);
  e.SetVarOrConst(std::move(text));
  Stack.push_back(std::move(e));
  return true;
}

// For x = 1 $and$ $not$ y = 2 the stack ends as TREE, AND, NOT, TREE. The first round wraps the
// top tree in a NOT node; the second joins that node with the tree of x = 1 under AND. Each round
// shortens the stack, so the loop ends.
void PelkoParser::ReduceStack() {
  // Reduces for as long as the top is a finished operand of a waiting
  // operator; a loop rather than a recursion per reduction.
  for (;;) {
    size_t n = Stack.size();
    if (n < 2 || Stack[n - 1].GetType() != TREE || Stack[n - 2].GetType() != BOOLOP) return;
    int op = Stack[n - 2].GetOp();
    if (op != NOT && (n < 3 || Stack[n - 3].GetType() != TREE)) return;
    PelkoParseTreeNode* node = new PelkoParseTreeNode;
    node->SetType((unsigned char)op);
    PelkoParseTreeNode* operand = Stack[n - 1].GetTree();
    Stack.pop_back();
    Stack.pop_back();
    if (op == NOT) {
      node->SetLeft(operand);
    } else {
      node->SetLeft(Stack.back().GetTree());
      node->SetRight(operand);
      Stack.pop_back();
    }
    PushTree(node);
  }
}

// Drops elements without freeing their trees, so it suits only a stack that holds none, which is
// how ParseSub leaves it on return.
void PelkoParser::ClearStack() { Stack.clear(); }

void PelkoParser::FreeStack() {
  while (!Stack.empty()) {
    Stack.back().DeleteTree();
    Stack.pop_back();
  }
}

// A name must keep one type: after x = 1, the atom x = 'a' fails because its type differs from the
// stored one. Entries already in the caller's map count too.
bool PelkoParser::UpdateAttributes(std::map<std::string, int>& attributes,
                                   const std::string& name, int type) {
  // One search: inserts the name when new, else finds its type.
  auto it = attributes.try_emplace(name, type);
  return it.second || it.first->second == type;
}

void PelkoParser::UpdateAtomicQueries(std::set<PelkoAtomicQuery>* atomics,
                                      const PelkoAtomicQuery& atom) {
  if (atomics != nullptr) atomics->insert(atom);
}

// Expects pairs with no sign between them, such as x 1 y 'a'; empty text is valid. A name repeated
// with the same type fails instead of overwriting its value, and pairs stored before an error
// remain in the maps.
bool PelkoParser::ParsePub(const std::string& pub, std::map<std::string, int>& intAssigns,
                           std::map<std::string, double>& dblAssigns,
                           std::map<std::string, std::string>& strAssigns) {
  SetText(pub);
  for (;;) {
    if (Pos >= Length) return true;
    int token = GetNextToken();
    if (token != VAR) return token == TOKEN_END;
    std::string name(yytext);
    token = GetNextToken();
    if (token == INTCON) {
      if (intAssigns.count(name)) return false;
      intAssigns[name] = PelkoTextToInt(yytext);
    } else if (token == DBLCON) {
      if (dblAssigns.count(name)) return false;
      dblAssigns[name] = PelkoTextToDbl(yytext);
    } else if (token == STRCON) {
      if (strAssigns.count(name)) return false;
      strAssigns[name] = yytext;
    } else {
      return false;
    }
  }
}

}  // namespace pelko
