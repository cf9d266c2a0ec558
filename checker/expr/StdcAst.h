#ifndef ZORVA_STDCAST_H
#define ZORVA_STDCAST_H

#include <list>
#include <string>

#include "Expr.h"
#include "Node.h"
#include "Stmt.h"

namespace zorva {

// A declarator: the declared identifier and, for a function declarator,
// its parameter names in order.
class Decl : public Node {
public:
  std::string name;
  std::list<std::string> args;
  // Declares an array (not a pointer to one).
  bool array = false;
  // Written inside parentheses, as in (*p)[4].
  bool paren = false;
  // Declares a function (not a pointer to one).
  bool function = false;

  explicit Decl(const std::string& n) : name(n) {}

  std::string ToString() const override;
  void Apply(DFSAdapter& a) const override;
  Decl* Clone() const override;
  void Cleanup() override;
};

// A procedure definition. Copy and assignment are deep.
class Proc : public Node {
public:
  std::string name;
  std::list<std::string> args;
  std::list<std::string> locals;
  CompStmt* body;

  Proc() : body(nullptr) {}
  Proc(const std::string& n, const std::list<std::string>& a,
       const std::list<std::string>& l, const CompStmt* b);
  Proc(const Proc& o);
  Proc& operator=(const Proc& o);
  ~Proc() override;

  std::string ToString() const override;
  void Apply(DFSAdapter& a) const override;
  Proc* Clone() const override;
  void Cleanup() override;
};

// One parsed C file: its top-level nodes in source order.
class StdcFile : public Node {
public:
  std::list<Node*> data;

  StdcFile() {}
  StdcFile(const StdcFile&) = delete;
  StdcFile& operator=(const StdcFile&) = delete;
  ~StdcFile() override;

  // Appends an owned element.
  void AddNode(Node* n) { data.push_back(n); }

  std::string ToString() const override;
  void Apply(DFSAdapter& a) const override;
  StdcFile* Clone() const override;
  void Cleanup() override;
};

} // namespace zorva

#endif
