// A node of a subscription's parse tree; leaves hold atomic queries.
#ifndef PELKO_PARSE_TREE_NODE_H
#define PELKO_PARSE_TREE_NODE_H

#include <cstdio>
#include <string>

namespace pelko {

class PelkoAtomicQuery;

enum ParseTreeNodeTypes { AND = 50, OR = 51, NOT = 52, ATOMIC = 53 };

class PelkoParseTreeNode {
 public:
  PelkoParseTreeNode() : Type(0), Atomic(nullptr), Left(nullptr), Right(nullptr) {}
  // Deletes the atom only; DeleteTree frees the children.
  ~PelkoParseTreeNode();
  PelkoParseTreeNode(const PelkoParseTreeNode&) = delete;
  PelkoParseTreeNode& operator=(const PelkoParseTreeNode&) = delete;

  void SetType(unsigned char t) { Type = t; }
  unsigned char GetType() const { return Type; }
  void SetLeft(PelkoParseTreeNode* n) { Left = n; }
  PelkoParseTreeNode* GetLeft() const { return Left; }
  void SetRight(PelkoParseTreeNode* n) { Right = n; }
  PelkoParseTreeNode* GetRight() const { return Right; }
  PelkoAtomicQuery* GetAtomic() const { return Atomic; }

  // Each creates the atom when there is none.
  void SetAtomicOp(unsigned char op);
  void SetAtomicVar(const std::string& var);
  void SetAtomicType(unsigned char type);
  void SetAtomicVal(const std::string& val);
  // Null deletes the atom; otherwise the node's atom becomes a copy.
  void SetAtomic(const PelkoAtomicQuery* atom);

  // Deletes every node below this one (not this one) and clears Left and
  // Right.
  void DeleteTree();
  // "((x = 5) AND ( NOT (y < 2)))" form, without a newline.
  void Display(FILE* out) const;

 private:
  // The atom, created when there is none.
  PelkoAtomicQuery& OwnAtomic();

  unsigned char Type;
  PelkoAtomicQuery* Atomic;
  PelkoParseTreeNode* Left;
  PelkoParseTreeNode* Right;
};

}  // namespace pelko

#endif
