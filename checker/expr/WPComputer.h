#ifndef ZORVA_WPCOMPUTER_H
#define ZORVA_WPCOMPUTER_H

#include <list>

namespace zorva {

class BasicExpr;

// Simultaneous, top-down substitution of expressions by text.
class WPComputer {
public:
  // Returns a new tree owned by the caller. Each node whose trimmed text
  // equals that of an element of lhs is replaced by a copy of the rhs
  // element at the same position. *&x, &*x and (&s)->f are simplified on
  // the way.
  //
  // With wpMode the substitution is the weakest precondition of the
  // simultaneous assignment lhs = rhs: the operand of a unary '&' is left
  // alone, and every other lvalue M that may denote the same object as an
  // lhs element L becomes (&M == &L ? r : M), innermost first. The result
  // may hold such conditionals inside atoms; LiftCases turns them into
  // case splits of the atoms.
  static BasicExpr* Replace(const std::list<const BasicExpr*>& lhs,
                            const std::list<const BasicExpr*>& rhs, const BasicExpr* e,
                            bool wpMode);
  static BasicExpr* Replace(const std::list<const BasicExpr*>& lhs,
                            const std::list<const BasicExpr*>& rhs, const BasicExpr* e);
  static BasicExpr* Replace(const BasicExpr* l, const BasicExpr* r, const BasicExpr* e,
                            bool wpMode);
  static BasicExpr* Replace(const BasicExpr* l, const BasicExpr* r, const BasicExpr* e);

  // The condition under which lvalues m and l denote the same object: a
  // new tree, or null when they never do. *same is set when they always
  // do (the tree is then null too).
  static BasicExpr* SameObject(const BasicExpr* m, const BasicExpr* l, bool* same);

  // Formula f with every conditional inside an atom split at the atom:
  // A[c ? a : b] becomes (c && A[a]) || (!c && A[b]). A new tree.
  static BasicExpr* LiftCases(const BasicExpr* f);
  // Whether e holds a conditional anywhere.
  static bool HasCases(const BasicExpr* e);
};

} // namespace zorva

#endif
