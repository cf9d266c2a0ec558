// Translation of C expressions into the prover's terms and formulas.
#include <memory>
#include <string>

#include "Expr.h"
#include "SimplifyTP.h"
#include "Util.h"

namespace zorva {

namespace {

// Texts that head a value term rather than a formula.
const std::string kValuePrefixes[] = {"(+",     "(-",     "(*",    "(val", "(address", "(bwnot",
                                      "(bwand", "(bwxor", "(bwor", "(lsh", "(rsh",     "(proc_",
                                      "(cdiv",  "(cmod"};

std::string Printed(const BasicExpr* e) { return e->ToString(); }

[[noreturn]] void NoValue(const BasicExpr* e) {
  Util::Error("ERROR: cannot convert expression " + Printed(e) + "to a value\n");
}

}  // namespace

// Only text between two single quotes with at least one character inside is taken. On false, value
// is left untouched, so the caller must test the result before reading it.
bool SimplifyTP::CharConstant(const std::string& text, long long* value) {
  if (text.size() < 3 || text.front() != '\'' || text.back() != '\'') return false;
  const std::string body = text.substr(1, text.size() - 2);
  long long v = 0;
  if (body[0] != '\\') {
    if (body.size() != 1) return false;
    // The cast gives bytes above 127 the range 128 to 255 first, so the wrap at the end treats
    // them just like escapes.
    v = static_cast<unsigned char>(body[0]);
  } else if (body.size() == 2 && std::string("ntrabfv\\'\"?").find(body[1]) != std::string::npos) {
    static const std::string from = "ntrabfv\\'\"?";
    static const char to[] = {'\n', '\t', '\r', '\a', '\b', '\f', '\v', '\\', '\'', '"', '?'};
    v = to[from.find(body[1])];
  } else {
    const bool hex = body[1] == 'x';
    size_t i = hex ? 2 : 1;
    // An octal escape has at most three digits, four characters with its backslash. A hex one may
    // have any number of digits but needs at least one.
    if (i >= body.size() || (!hex && body.size() > 4)) return false;
    for (; i < body.size(); ++i) {
      const char d = body[i];
      int digit = -1;
      if (d >= '0' && d <= (hex ? '9' : '7')) digit = d - '0';
      if (hex && d >= 'a' && d <= 'f') digit = d - 'a' + 10;
      if (hex && d >= 'A' && d <= 'F') digit = d - 'A' + 10;
      // Testing v before it grows keeps it at or below 255 * 16 + 15 = 4095, so a long run of hex
      // digits cannot overflow.
      if (digit < 0 || v > 0xff) return false;
      v = v * (hex ? 16 : 8) + digit;
    }
    // An escape has to fit in one byte: '\x41' gives 4 * 16 + 1 = 65, '\377' gives 255 and wraps
    // to -1, and '\400' gives 256 and is refused.
    if (v > 0xff) return false;
  }
  // char is signed: values from 128 on wrap to negative ones.
  *value = v >= 128 ? v - 256 : v;
  return true;
}

// Numbers are given out in order of first use, from 0, and kept in fieldNumbers. The key is the
// mangled field name alone, so fields of the same name in different structs share a number.
std::string SimplifyTP::NumberOfField(const std::string& field) {
  std::string f = field;
  MangleName(f);
  auto it = fieldNumbers.find(f);
  if (it != fieldNumbers.end()) return it->second;
  std::string n = std::to_string(fieldNumbers.size());
  fieldNumbers[f] = n;
  return n;
}

// Gives the place an expression denotes, not what is stored there. It and ExprToValue call each
// other: a pointer or index is needed as a value, the object before a dot as a location.
std::string SimplifyTP::ExprToLocation(const BasicExpr* e) {
  if (const auto* id = TryAs<IdExpr>(e)) {
    std::string n = Util::TrimString(id->ToString());
    MangleName(n);
    return n;
  }
  if (const auto* u = TryAs<UnaryExpr>(e)) {
    if (u->op == '*') return "(" + DEREF + " " + ExprToValue(u->expr) + ")";
  } else if (const auto* b = TryAs<BrackExpr>(e)) {
    std::string a = ExprToValue(b->array);
    std::string i = ExprToValue(b->index);
    // This is the same text that *(a + i) gets, so the prover sees both spellings as one location.
    return "(" + DEREF + " (+ " + a + " " + i + "))";
  } else if (const auto* d = TryAs<DotExpr>(e)) {
    std::string s = ExprToLocation(d->expr);
    return "(" + EXTRACT + " " + s + " " + NumberOfField(d->id) + ")";
  } else if (const auto* r = TryAs<ArrowExpr>(e)) {
    std::string p = ExprToValue(r->expr);
    // A dot applied to *p yields the same text, so p->f and (*p).f are one location too.
    return "(" + EXTRACT + " (" + DEREF + " " + p + ") " + NumberOfField(r->id) + ")";
  }
  Util::Error("ERROR: cannot convert expression " + Printed(e) + "to a location\n");
}

std::string SimplifyTP::ExprToValue(const BasicExpr* e) {
  if (TryAs<IdExpr>(e) || TryAs<BrackExpr>(e) ||
      TryAs<DotExpr>(e) || TryAs<ArrowExpr>(e))
    return "(" + VAL + " " + ExprToLocation(e) + ")";
  if (TryAs<IntConstExpr>(e)) return Util::TrimString(e->ToString());
  long long c = 0;
  // Character constants become plain numbers, 'a' being 97. This has to come before the throw
  // below, which catches the constants that are left.
  if (const auto* k = TryAs<ConstExpr>(e))
    if (CharConstant(Util::TrimString(k->ToString()), &c)) return std::to_string(c);
  if (TryAs<ConstExpr>(e) || TryAs<StrExpr>(e) ||
      TryAs<StrStrExpr>(e))
    throw NOT_HANDLED;
  // A call becomes a term whose head carries the argument count and whose first operand is the
  // value of the called expression. For f(x, y) that is the head with 2, then f, x and y; without
  // an argument list the count is 0.
  if (const auto* p = TryAs<ParExpr>(e)) {
    std::string f = ExprToValue(p->proc);
    size_t n = p->args ? p->args->data.size() : 0;
    std::string r = "(" + PROC + std::to_string(n) + " " + f;
    if (p->args)
      for (const BasicExpr* a : p->args->data) r += " " + ExprToValue(a);
    return r + ")";
  }
  if (const auto* u = TryAs<UnaryExpr>(e)) {
    switch (u->op) {
      case '*': return "(" + VAL + " " + ExprToLocation(e) + ")";
      case '&': return "(" + ADDRESS + " " + ExprToLocation(u->expr) + ")";
      case '-': return "(- 0 " + ExprToValue(u->expr) + ")";
      case '+': return "(+ 0 " + ExprToValue(u->expr) + ")";
      case '~': return "(" + BWNOT + " " + ExprToValue(u->expr) + ")";
      // The operand is made a formula first: !x becomes (NOT (NEQ x 0)), with x standing for its
      // value term.
      case '!': return "(NOT " + ValueToFormula(ExprToValue(u->expr)) + ")";
      default: NoValue(e);
    }
  }
  if (const auto* b = TryAs<BinaryExpr>(e)) {
    // Operands first: a failure inside one is the one reported, and a
    // constant there that cannot be expressed only throws.
    std::string l = ExprToValue(b->lhs);
    std::string r = ExprToValue(b->rhs);
    auto two = [&](const std::string& head) { return "(" + head + " " + l + " " + r + ")"; };
    switch (b->op) {
      case '+': return two("+");
      case '-': return two("-");
      case '*': return two("*");
      // C's division, which truncates toward zero, and its remainder.
      case '/': return two(CDIV);
      case '%': return two(CMOD);
      case BinaryExpr::SHL: return two(LSH);
      case BinaryExpr::SHR: return two(RSH);
      case '&': return two(BWAND);
      case '^': return two(BWXOR);
      case '|': return two(BWOR);
      // From here on the results are formulas, not numbers. Their heads are absent from
      // kValuePrefixes, so ValueToFormula hands them back unchanged.
      case '<': return two("<");
      case '>': return two(">");
      case BinaryExpr::LE: return two("<=");
      case BinaryExpr::GE: return two(">=");
      case BinaryExpr::EQ: return two("EQ");
      case BinaryExpr::NE: return two("NEQ");
      case BinaryExpr::AND: return "(AND " + ValueToFormula(l) + " " + ValueToFormula(r) + ")";
      case BinaryExpr::OR: return "(OR " + ValueToFormula(l) + " " + ValueToFormula(r) + ")";
      default: NoValue(e);
    }
  }
  if (const auto* q = TryAs<QuestExpr>(e)) {
    std::string c = ExprToValue(q->cond);
    std::string a = ExprToValue(q->tval);
    std::string b = ExprToValue(q->eval);
    // One numeric branch is enough for the arithmetic form: c ? 5 : 0 takes it because 5 is not a
    // truth value, while c ? 1 : 0 goes on to the logical form.
    if (!IsTruthValue(a) || !IsTruthValue(b)) {
      // A number: c * a + (1 - c) * b, with c as 1 or 0.
      c = ValueToFormula(c);
      return "(+ (* " + c + " " + a + ") (* (- 1 " + c + ") " + b + "))";
    }
    // Both branches 0 or 1: c ? a : b is (c && a) || (!c && b).
    BinaryExpr x(q->cond, q->tval, BinaryExpr::AND, -1);
    // The negated condition is owned here and lives until z has been turned into text.
    std::unique_ptr<BasicExpr> notC(q->cond->Negate());
    BinaryExpr y(notC.get(), q->eval, BinaryExpr::AND, -1);
    BinaryExpr z(&x, &y, BinaryExpr::OR, -1);
    return ExprToValue(&z);
  }
  // The text keeps just the left side; neither the right side nor the store shows in it.
  if (const auto* a = TryAs<AssignExpr>(e)) return ExprToValue(a->lhs);
  NoValue(e);
}

// A parenthesised text counts when ValueToFormula has nothing to add to it. The literals 0 and 1
// are tested apart, since that function would wrap them.
bool SimplifyTP::IsTruthValue(const std::string& t) const {
  if (t == "0" || t == "1") return true;
  return !t.empty() && t[0] == '(' && ValueToFormula(t) == t;
}

// Applies C's truth test to a number: 5 becomes (NEQ 5 0), and a comparison stays as it is.
// Matching is by the start of the text, so a new value operator must also enter kValuePrefixes or
// its terms would pass for formulas.
std::string SimplifyTP::ValueToFormula(const std::string& t) const {
  if (t.empty() || t[0] != '(') return "(NEQ " + t + " 0)";
  for (const std::string& p : kValuePrefixes)
    if (t.compare(0, p.size(), p) == 0) return "(NEQ " + t + " 0)";
  return t;
}

}  // namespace zorva
