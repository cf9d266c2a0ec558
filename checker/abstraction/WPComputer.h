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
  // element at the same position. With wpMode the operand of a unary '&'
  // is left alone. *&x, &*x and (&s)->f are simplified on the way.
  static BasicExpr* Replace(const std::list<const BasicExpr*>& lhs,
                            const std::list<const BasicExpr*>& rhs, const BasicExpr* e,
                            bool wpMode);
  static BasicExpr* Replace(const std::list<const BasicExpr*>& lhs,
                            const std::list<const BasicExpr*>& rhs, const BasicExpr* e);
  static BasicExpr* Replace(const BasicExpr* l, const BasicExpr* r, const BasicExpr* e,
                            bool wpMode);
  static BasicExpr* Replace(const BasicExpr* l, const BasicExpr* r, const BasicExpr* e);
};

} // namespace zorva

#endif
