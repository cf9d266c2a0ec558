// Small builders of uninterned expression trees for the prover tests.
#ifndef ZORVA_TEST_EXPRBUILD_H
#define ZORVA_TEST_EXPRBUILD_H

#include <initializer_list>
#include <memory>
#include <string>

#include "Expr.h"

namespace zt {

using zorva::BasicExpr;
using P = std::shared_ptr<BasicExpr>;

// Wraps the zorva expression constructors in short functions that take and return shared pointers,
// so that a test can write a tree as nested calls. The functions pass operands on as raw pointers
// and hand the new node to a P, which deletes it when the last copy goes.
inline P Id(const std::string& n) { return P(new zorva::IdExpr(n, -1)); }
inline P Num(long long v) { return P(new zorva::IntConstExpr(v, -1)); }
inline P Un(char op, const P& e) { return P(new zorva::UnaryExpr(e.get(), op, -1)); }
// op is a short, so it takes a character such as '<' as well as the named constants below, such as
// EQ.
inline P Bin(const P& l, short op, const P& r) {
  return P(new zorva::BinaryExpr(l.get(), r.get(), op, -1));
}
inline P Dot(const P& e, const std::string& f) { return P(new zorva::DotExpr(e.get(), f, -1)); }
inline P Arrow(const P& e, const std::string& f) {
  return P(new zorva::ArrowExpr(e.get(), f, -1));
}
inline P Brack(const P& a, const P& i) { return P(new zorva::BrackExpr(a.get(), i.get(), -1)); }
// The list is filled with clones, so its entries are separate from the nodes that the callers'
// shared pointers still own.
inline P Call(const P& f, std::initializer_list<P> args) {
  zorva::ExprList l;
  for (const P& a : args) l.AddExpr(a->Clone());
  return P(new zorva::ParExpr(f.get(), &l, -1));
}
inline P Quest(const P& c, const P& a, const P& b) {
  return P(new zorva::QuestExpr(c.get(), a.get(), b.get(), -1));
}
inline P Assign(const P& l, const P& r) { return P(new zorva::AssignExpr(l.get(), r.get(), -1)); }

constexpr short EQ = zorva::BinaryExpr::EQ;
constexpr short NE = zorva::BinaryExpr::NE;
constexpr short AND = zorva::BinaryExpr::AND;
constexpr short OR = zorva::BinaryExpr::OR;
constexpr short LE = zorva::BinaryExpr::LE;
constexpr short GE = zorva::BinaryExpr::GE;
constexpr short SHL = zorva::BinaryExpr::SHL;
constexpr short SHR = zorva::BinaryExpr::SHR;

}  // namespace zt

#endif
