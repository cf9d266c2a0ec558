/*
 * Keeps facts about names and aliases in static sets shared by the whole process. The Note
 * functions fill them, the queries read them, and they only grow until Clear empties them, so an
 * answer can change while declarations are still being noted. Names pass through PlainName both
 * when stored and when looked up; alias entries are keyed by the lvalue's exact text instead.
 */
#include "MemoryFacts.h"

#include "Expr.h"

namespace zorva {

std::set<std::string>& MemoryFacts::addressTaken() {
  static std::set<std::string> s;
  return s;
}

std::set<std::string>& MemoryFacts::arrays() {
  static std::set<std::string> s;
  return s;
}

std::set<std::string>& MemoryFacts::nonArrays() {
  static std::set<std::string> s;
  return s;
}

std::set<std::string>& MemoryFacts::functions() {
  static std::set<std::string> s;
  return s;
}

std::map<std::string, std::set<std::string>>& MemoryFacts::aliasTargets() {
  static std::map<std::string, std::set<std::string>> m;
  return m;
}

// Cuts after the last "::", so "g#1::P0::x" gives "x"; a name without it comes back whole.
std::string MemoryFacts::PlainName(const std::string& name) {
  size_t pos = name.rfind("::");
  return pos == std::string::npos ? name : name.substr(pos + 2);
}

void MemoryFacts::NoteAddressTaken(const BasicExpr* operand) {
  const BasicExpr* e = operand;
  while (e != nullptr) {
    if (const auto* id = TryAs<IdExpr>(e)) {
      addressTaken().insert(PlainName(id->id));
      return;
    }
    // Walks inwards to the root name: for &s.f[2] it goes from the element to s.f, then to s, and
    // records s.
    if (const auto* d = TryAs<DotExpr>(e)) {
      e = d->expr;
    } else if (const auto* b = TryAs<BrackExpr>(e)) {
      e = b->array;
    } else {
      // Through a pointer: the object was reachable by address already.
      return;
    }
  }
}

void MemoryFacts::NoteDeclared(const std::string& name, bool isArray, bool isFunction) {
  // isFunction wins over isArray, and a function enters neither variable set.
  if (isFunction) {
    functions().insert(PlainName(name));
    return;
  }
  (isArray ? arrays() : nonArrays()).insert(PlainName(name));
}

void MemoryFacts::NoteAliasTargets(const std::string& lvText,
                                   const std::set<std::string>& targets) {
  // Targets from repeated entries are merged. Even an empty set creates the entry, so AliasTargets
  // then returns an empty set, not null.
  aliasTargets()[lvText].insert(targets.begin(), targets.end());
}

bool MemoryFacts::AddressTaken(const std::string& name) {
  return addressTaken().count(PlainName(name)) != 0;
}

bool MemoryFacts::KnownArray(const std::string& name) {
  std::string n = PlainName(name);
  // A name declared as an array in one place and as a plain variable in another gives false, since
  // both share one plain name.
  return arrays().count(n) != 0 && nonArrays().count(n) == 0;
}

bool MemoryFacts::KnownVariable(const std::string& name) {
  std::string n = PlainName(name);
  return (arrays().count(n) != 0 || nonArrays().count(n) != 0) && functions().count(n) == 0;
}

const std::set<std::string>* MemoryFacts::AliasTargets(const std::string& lvText) {
  auto it = aliasTargets().find(lvText);
  return it == aliasTargets().end() ? nullptr : &it->second;
}

void MemoryFacts::Clear() {
  addressTaken().clear();
  arrays().clear();
  nonArrays().clear();
  functions().clear();
  aliasTargets().clear();
}

}  // namespace zorva
