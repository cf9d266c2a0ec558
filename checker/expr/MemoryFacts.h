// What the program says about its objects, for deciding which lvalues may
// denote the same object: names whose address is taken, names declared as
// arrays, and the targets that alias entries give to pointer expressions.
#ifndef ZORVA_MEMORYFACTS_H
#define ZORVA_MEMORYFACTS_H

#include <map>
#include <set>
#include <string>

namespace zorva {

class BasicExpr;

class MemoryFacts {
 public:
  // The operand of a unary '&': the name at the root of its chain of
  // fields and elements, if any, has its address taken.
  static void NoteAddressTaken(const BasicExpr* operand);
  // A declared variable or parameter; isArray for an array declarator,
  // isFunction for a function's declaration.
  static void NoteDeclared(const std::string& name, bool isArray, bool isFunction = false);
  // An alias entry: a write through the lvalue printed as lvText hits
  // one of targets (texts of lvalues).
  static void NoteAliasTargets(const std::string& lvText, const std::set<std::string>& targets);

  // Names are compared without namespace and inlining prefixes ("P0::x"
  // and "g#1::x" are both x), which over-approximates.
  static bool AddressTaken(const std::string& name);
  // Declared as an array and never as anything else.
  static bool KnownArray(const std::string& name);
  // Declared as a variable (a function pointer, when called) and never
  // as a function.
  static bool KnownVariable(const std::string& name);
  // The alias targets of lvText, or null when it has no alias entry.
  static const std::set<std::string>* AliasTargets(const std::string& lvText);

  static void Clear();

  static std::string PlainName(const std::string& name);

 private:
  static std::set<std::string>& addressTaken();
  static std::set<std::string>& arrays();
  static std::set<std::string>& nonArrays();
  static std::set<std::string>& functions();
  static std::map<std::string, std::set<std::string>>& aliasTargets();
};

}  // namespace zorva

#endif
