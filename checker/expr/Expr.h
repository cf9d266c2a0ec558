/*
 * Defines the C expression tree and the Expr handle by which canonical nodes are compared. One
 * kind list generates the enumeration, the forward declarations, the queries and the casts, which
 * keeps them in step. Ordinary nodes own deep copies of their children and are duplicated with
 * Clone, whereas canonical nodes from ExprManager share children and live on. An Expr stores only
 * a pointer to a canonical node, so copying and comparing handles never touches the tree.
 */
#ifndef ZORVA_EXPR_H
#define ZORVA_EXPR_H

#include <list>
#include <set>
#include <string>

#include "Node.h"

namespace zorva {

// Expression kinds with their numbers in visitor order.
#define ZORVA_EXPR_KINDS(X) \
  X(Id, 1) \
  X(IntConst, 2) \
  X(Const, 3) \
  X(Str, 4) \
  X(StrStr, 5) \
  X(Stmt, 6) \
  X(Brack, 7) \
  X(Par, 8) \
  X(Dot, 9) \
  X(Arrow, 10) \
  X(Inc, 11) \
  X(Unary, 12) \
  X(Empty, 13) \
  X(Binary, 14) \
  X(Quest, 15) \
  X(Assign, 16)

// Token pasting forms the names: the entry Id, 1 becomes kId = 1. The number is written in the
// list, so moving an entry does not change it.
enum class ExprKind {
#define ZORVA_EXPR_KIND_ENUM(K, N) k##K = N,
  ZORVA_EXPR_KINDS(ZORVA_EXPR_KIND_ENUM)
#undef ZORVA_EXPR_KIND_ENUM
};

class CompStmt;
// Needed early because ParExpr holds a pointer to a list, while the list class itself is defined
// after the expression kinds.
class ExprList;
class ExprManager;
#define ZORVA_EXPR_KIND_CLASS(K, N) class K##Expr;
// Declares all kind classes up front, so that BasicExpr can name them in its queries before any is
// defined.
ZORVA_EXPR_KINDS(ZORVA_EXPR_KIND_CLASS)
#undef ZORVA_EXPR_KIND_CLASS

// Abstract C expression. Constructors of compound kinds store Clone()s of
// the children they are given (null stays null); the caller keeps what it
// passed. Nodes made by ExprManager are canonical: they share their
// children and are never deleted.
class BasicExpr : public Node {
public:
  // Passed on when a node is cloned. Negate uses -1 for the node it wraps around an expression.
  int callKey;

  BasicExpr(ExprKind k, int ck) : callKey(ck), kind(k) {}
  // Pure, so each concrete kind must supply its own. The overrides return their own type, which
  // spares callers a cast.
  BasicExpr* Clone() const override = 0;

  ExprKind Kind() const { return kind; }
  // IsId() ... IsAssign(), and AsId() ... AsAssign(): casts to the kind,
  // checked.
#define ZORVA_EXPR_KIND_QUERY(K, N) ZORVA_KIND_QUERY(ExprKind, K, Expr)
  ZORVA_EXPR_KINDS(ZORVA_EXPR_KIND_QUERY)
#undef ZORVA_EXPR_KIND_QUERY

  // Logical negation as a new, uninterned node owned by the caller.
  BasicExpr* Negate() const;
  // True when one of the names is the trimmed text of an lvalue of this node.
  bool ContainsAnyLvalue(const std::set<std::string>& names) const;
  // Same test as for the set; the two overloads differ only in the container they accept.
  bool ContainsAnyLvalue(const std::list<std::string>& names) const;

  // Creation number of a canonical node; -1 for every other node.
  long long GetSerial() const { return serial; }

private:
  // Gives the manager access to serial, which has a public getter but no public setter.
  friend class ExprManager;
  // A node built by a constructor starts at -1. A clone made through a constructor is therefore
  // not canonical, even if its source was.
  long long serial = -1;
  ExprKind kind;
};

class IdExpr : public BasicExpr {
public:
  // Each concrete kind passes this tag to the BasicExpr constructor and exposes it as a static
  // member, so the kind can be named from the type alone. The two must agree for checked casts to
  // work.
  static constexpr ExprKind kKind = ExprKind::kId;
  std::string id;
  IdExpr(const std::string& i, int ck);
  std::string ToString() const override;
  void Apply(DFSAdapter& a) const override;
  IdExpr* Clone() const override;
  void Cleanup() override;
};

class IntConstExpr : public BasicExpr {
public:
  static constexpr ExprKind kKind = ExprKind::kIntConst;
  // Held as a number and printed in decimal, so the spelling used in the source is not kept.
  long long val;
  IntConstExpr(long long v, int ck);
  std::string ToString() const override;
  void Apply(DFSAdapter& a) const override;
  IntConstExpr* Clone() const override;
  void Cleanup() override;
};

class ConstExpr : public BasicExpr {
public:
  static constexpr ExprKind kKind = ExprKind::kConst;
  // Kept as text and printed unchanged, unlike the numeric value of IntConstExpr.
  std::string val;
  ConstExpr(const std::string& v, int ck);
  std::string ToString() const override;
  void Apply(DFSAdapter& a) const override;
  ConstExpr* Clone() const override;
  void Cleanup() override;
};

class StrExpr : public BasicExpr {
public:
  static constexpr ExprKind kKind = ExprKind::kStr;
  // Printed as it stands; ToString adds no quotes.
  std::string val;
  StrExpr(const std::string& v, int ck);
  std::string ToString() const override;
  void Apply(DFSAdapter& a) const override;
  StrExpr* Clone() const override;
  void Cleanup() override;
};

class StrStrExpr : public BasicExpr {
public:
  static constexpr ExprKind kKind = ExprKind::kStrStr;
  // The two parts stay separate and are printed with a blank between them.
  std::string str1;
  std::string str2;
  StrStrExpr(const std::string& s1, const std::string& s2, int ck);
  std::string ToString() const override;
  void Apply(DFSAdapter& a) const override;
  StrStrExpr* Clone() const override;
  void Cleanup() override;
};

class StmtExpr : public BasicExpr {
public:
  static constexpr ExprKind kKind = ExprKind::kStmt;
  // CompStmt is only declared here, so code that creates, walks or deletes the statement needs its
  // full definition.
  CompStmt* stmt;
  StmtExpr(const CompStmt* s, int ck);
  // Copying is declared explicitly because a default copy would duplicate just the pointer,
  // leaving two nodes with one statement.
  StmtExpr(const StmtExpr& o);
  StmtExpr& operator=(const StmtExpr& o);
  ~StmtExpr() override;
  std::string ToString() const override;
  void Apply(DFSAdapter& a) const override;
  StmtExpr* Clone() const override;
  void Cleanup() override;
};

class BrackExpr : public BasicExpr {
public:
  static constexpr ExprKind kKind = ExprKind::kBrack;
  BasicExpr* array;
  BasicExpr* index;
  BrackExpr(const BasicExpr* a, const BasicExpr* i, int ck);
  // A default copy would share both children, and the two destructors would free them twice. Use
  // Clone for a deep copy; the other compound kinds with deleted copies follow the same rule.
  BrackExpr(const BrackExpr&) = delete;
  BrackExpr& operator=(const BrackExpr&) = delete;
  ~BrackExpr() override;
  std::string ToString() const override;
  void Apply(DFSAdapter& a) const override;
  BrackExpr* Clone() const override;
  void Cleanup() override;
};

class ParExpr : public BasicExpr {
public:
  static constexpr ExprKind kKind = ExprKind::kPar;
  BasicExpr* proc;
  // A separate list node rather than a container member. A call without arguments needs an empty
  // list here, since ToString and the walk dereference the pointer.
  ExprList* args;
  ParExpr(const BasicExpr* p, const ExprList* a, int ck);
  ParExpr(const ParExpr&) = delete;
  ParExpr& operator=(const ParExpr&) = delete;
  ~ParExpr() override;
  std::string ToString() const override;
  void Apply(DFSAdapter& a) const override;
  ParExpr* Clone() const override;
  void Cleanup() override;
};

class DotExpr : public BasicExpr {
public:
  static constexpr ExprKind kKind = ExprKind::kDot;
  BasicExpr* expr;
  // The member name is plain text, not a child node, so it is neither walked nor cloned as an
  // expression.
  std::string id;
  DotExpr(const BasicExpr* e, const std::string& i, int ck);
  DotExpr(const DotExpr&) = delete;
  DotExpr& operator=(const DotExpr&) = delete;
  ~DotExpr() override;
  std::string ToString() const override;
  void Apply(DFSAdapter& a) const override;
  DotExpr* Clone() const override;
  void Cleanup() override;
};

class ArrowExpr : public BasicExpr {
public:
  static constexpr ExprKind kKind = ExprKind::kArrow;
  BasicExpr* expr;
  std::string id;
  ArrowExpr(const BasicExpr* e, const std::string& i, int ck);
  ArrowExpr(const ArrowExpr&) = delete;
  ArrowExpr& operator=(const ArrowExpr&) = delete;
  ~ArrowExpr() override;
  std::string ToString() const override;
  void Apply(DFSAdapter& a) const override;
  ArrowExpr* Clone() const override;
  void Cleanup() override;
};

// Increment or decrement; type is one of Database::PRE_INC, PRE_DEC,
// POST_INC, POST_DEC.
class IncExpr : public BasicExpr {
public:
  static constexpr ExprKind kKind = ExprKind::kInc;
  BasicExpr* expr;
  // Tells prefix from postfix as well as increment from decrement, so the node needs no further
  // flag.
  short type;
  IncExpr(const BasicExpr* e, int t, int ck);
  IncExpr(const IncExpr&) = delete;
  IncExpr& operator=(const IncExpr&) = delete;
  ~IncExpr() override;
  std::string ToString() const override;
  void Apply(DFSAdapter& a) const override;
  IncExpr* Clone() const override;
  void Cleanup() override;
};

// op is one of ! & * + - ~
class UnaryExpr : public BasicExpr {
public:
  static constexpr ExprKind kKind = ExprKind::kUnary;
  BasicExpr* expr;
  // Here '*' and '&' apply to one operand; the same characters in a BinaryExpr stand between two.
  char op;
  UnaryExpr(const BasicExpr* e, char o, int ck);
  UnaryExpr(const UnaryExpr&) = delete;
  UnaryExpr& operator=(const UnaryExpr&) = delete;
  ~UnaryExpr() override;
  std::string ToString() const override;
  void Apply(DFSAdapter& a) const override;
  UnaryExpr* Clone() const override;
  void Cleanup() override;
};

class EmptyExpr : public BasicExpr {
public:
  static constexpr ExprKind kKind = ExprKind::kEmpty;
  // Explicit, so that an int call key is not silently converted to an expression.
  explicit EmptyExpr(int ck);
  std::string ToString() const override;
  void Apply(DFSAdapter& a) const override;
  EmptyExpr* Clone() const override;
  void Cleanup() override;
};

// op is a one-character C operator or one of the codes below.
class BinaryExpr : public BasicExpr {
public:
  static constexpr ExprKind kKind = ExprKind::kBinary;
  // The codes start above 255, so none can collide with a one-character operator held in the same
  // field: '<' is 60 and LE is 267.
  static constexpr short SHL = 265;
  static constexpr short SHR = 266;
  static constexpr short LE = 267;
  static constexpr short GE = 268;
  static constexpr short EQ = 269;
  static constexpr short NE = 270;
  static constexpr short AND = 272;
  static constexpr short OR = 273;

  BasicExpr* lhs;
  BasicExpr* rhs;
  short op;
  BinaryExpr(const BasicExpr* l, const BasicExpr* r, short o, int ck);
  BinaryExpr(const BinaryExpr&) = delete;
  BinaryExpr& operator=(const BinaryExpr&) = delete;
  ~BinaryExpr() override;
  std::string ToString() const override;
  void Apply(DFSAdapter& a) const override;
  BinaryExpr* Clone() const override;
  void Cleanup() override;

  // Takes an int so that character operators and the codes above pass through one check.
  static bool IsOperator(int o);
  // Operator text with its trailing blank, e.g. "<= ".
  static std::string OpString(int o);
};

class QuestExpr : public BasicExpr {
public:
  static constexpr ExprKind kKind = ExprKind::kQuest;
  BasicExpr* cond;
  // Value printed before the colon, used when cond holds; eval is the value after it.
  BasicExpr* tval;
  BasicExpr* eval;
  QuestExpr(const BasicExpr* c, const BasicExpr* t, const BasicExpr* e, int ck);
  QuestExpr(const QuestExpr&) = delete;
  QuestExpr& operator=(const QuestExpr&) = delete;
  ~QuestExpr() override;
  std::string ToString() const override;
  void Apply(DFSAdapter& a) const override;
  QuestExpr* Clone() const override;
  void Cleanup() override;
};

class AssignExpr : public BasicExpr {
public:
  static constexpr ExprKind kKind = ExprKind::kAssign;
  // The node has no operator field: it always prints a plain "=" between its two sides.
  BasicExpr* lhs;
  BasicExpr* rhs;
  AssignExpr(const BasicExpr* l, const BasicExpr* r, int ck);
  AssignExpr(const AssignExpr&) = delete;
  AssignExpr& operator=(const AssignExpr&) = delete;
  ~AssignExpr() override;
  std::string ToString() const override;
  void Apply(DFSAdapter& a) const override;
  AssignExpr* Clone() const override;
  void Cleanup() override;
};

#define ZORVA_EXPR_KIND_CAST(K, N) ZORVA_KIND_CASTS(BasicExpr, K, Expr)
// Placed after the last kind, because a cast from the base down to a kind needs the complete
// class.
ZORVA_EXPR_KINDS(ZORVA_EXPR_KIND_CAST)
#undef ZORVA_EXPR_KIND_CAST

// Ordered list of owned expression nodes.
class ExprList : public OwnedList<BasicExpr> {
public:
  // Appends an owned element.
  void AddExpr(BasicExpr* e) { data.push_back(e); }

  std::string ToString() const override;
  void Apply(DFSAdapter& a) const override;
  ExprList* Clone() const override { return new ExprList(*this); }

  // Trimmed text of every element, in order.
  std::list<std::string> ToStringList() const;
};

// Value handle on one canonical expression node. Equality is identity;
// order follows the creation number of the canonical nodes.
class Expr {
public:
  // A default handle is null. IsNull and the comparisons accept it, but the other queries and
  // ToString need a node.
  Expr() : data(nullptr) {}
  // Holds the canonical node equal to e (e stays the caller's).
  Expr(const BasicExpr* e);

  // The pointer is borrowed: the node is shared with other handles and must be neither changed nor
  // deleted.
  const BasicExpr* GetExpr() const { return data; }
  bool IsNull() const { return data == nullptr; }

  // Comparing pointers is enough, because equal expressions are held as one canonical node. Two
  // null handles are equal as well.
  bool operator==(const Expr& o) const { return data == o.data; }
  bool operator!=(const Expr& o) const { return data != o.data; }
  bool operator<(const Expr& o) const {
    // Null sorts before every node, and two nulls are not less than each other, which keeps the
    // strict order that sets and maps require.
    if (data == nullptr || o.data == nullptr) return data == nullptr && o.data != nullptr;
    // Serial 3 sorts before serial 7. Using creation order instead of addresses keeps iteration
    // over sorted containers independent of where nodes are allocated.
    return data->GetSerial() < o.data->GetSerial();
  }

  std::string ToString() const;
  bool IsEmptyExpr() const;
  bool IsIdExpr() const;
  bool ContainsAnyLvalue(const std::set<std::string>& names) const;
  bool ContainsAnyLvalue(const std::list<std::string>& names) const;

private:
  friend class ExprManager;
  // An empty tag type that selects the constructor below. Being private, it keeps outside code on
  // the public constructor, which looks up the canonical node.
  struct Canonical {};
  // Stores the pointer as it is, without a lookup, so e must already be canonical; otherwise
  // equality by pointer and the order by serial would fail.
  Expr(const BasicExpr* e, Canonical) : data(e) {}
  const BasicExpr* data;
};

} // namespace zorva

#endif
