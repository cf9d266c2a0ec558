/*
 * Implements printing, deep copying and cleanup for declarators, procedures and whole files. A
 * Proc owns its body and a StdcFile its top-level nodes, so copies clone them and destructors
 * delete them, while a Decl holds only values.
 */
#include "StdcAst.h"

#include "Util.h"

namespace zorva {

namespace {

// Each name is followed by a blank and commas go between names: a and b give "a , b ". An empty
// list gives an empty string.
std::string NameList(const std::list<std::string>& names) {
  std::string res;
  for (auto it = names.begin(); it != names.end(); ++it) {
    if (it != names.begin()) res += ", ";
    res += *it + " ";
  }
  return res;
}

} // namespace

// ---- Decl ----

std::string Decl::ToString() const { return name + " ( " + NameList(args) + ") "; }
Decl* Decl::Clone() const { return new Decl(*this); }
void Decl::Cleanup() { ZORVA_UNREACHABLE("a declaration owns no children to clean up"); }

// ---- Proc ----

Proc::Proc(const std::string& n, const std::list<std::string>& a,
           const std::list<std::string>& l, const CompStmt* b)
    : name(n), args(a), locals(l), body(b == nullptr ? nullptr : b->Clone()) {}

Proc::Proc(const Proc& o)
    : Node(), name(o.name), args(o.args), locals(o.locals),
      body(o.body == nullptr ? nullptr : o.body->Clone()) {}

Proc& Proc::operator=(const Proc& o) {
  if (this != &o) {
    // The new body is cloned before the old one is deleted, so a failing clone leaves this object
    // as it was.
    CompStmt* b = o.body == nullptr ? nullptr : o.body->Clone();
    delete body;
    body = b;
    name = o.name;
    args = o.args;
    locals = o.locals;
  }
  return *this;
}

Proc::~Proc() { delete body; }

// Needs a body: a default-built or cleaned Proc has none and must not be printed.
std::string Proc::ToString() const {
  return name + " ( " + NameList(args) + ") " + body->ToString();
}
Proc* Proc::Clone() const { return new Proc(*this); }
void Proc::Cleanup() {
  delete body;
  // The null lets the destructor delete body again without effect.
  body = nullptr;
}

// ---- StdcFile ----

StdcFile::~StdcFile() {
  for (Node* n : data) delete n;
}
std::string StdcFile::ToString() const {
  std::string res;
  for (const Node* n : data) res += n->ToString() + "\n";
  return res;
}
// The copy constructor is deleted, so the copy is built node by node, in order.
StdcFile* StdcFile::Clone() const {
  StdcFile* res = new StdcFile();
  for (const Node* n : data) {
    ZORVA_ASSERT(n != nullptr);
    res->data.push_back(n->Clone());
  }
  return res;
}
void StdcFile::Cleanup() {
  for (Node* n : data) delete n;
  data.clear();
}

} // namespace zorva
