#ifndef ZORVA_NODE_H
#define ZORVA_NODE_H

#include <list>
#include <string>

#include "Util.h"

namespace zorva {

class DFSAdapter;

// Root of the C syntax tree. A node owns its children; Clone copies deeply.
class Node {
public:
  virtual ~Node() {}
  // Text form; every piece ends in one blank.
  virtual std::string ToString() const = 0;
  // Calls the visitor's walk operation of the node's own kind.
  virtual void Apply(DFSAdapter& a) const = 0;
  virtual Node* Clone() const = 0;
  // Deletes the children and sets the pointers to null (lists: deletes and
  // empties). Leaf kinds must never be cleaned.
  virtual void Cleanup() = 0;
};

// Ordered list of owned nodes of type T (T has Clone). Copies are deep;
// Cleanup deletes the elements and empties the list.
template <class T>
class OwnedList : public Node {
public:
  std::list<T*> data;

  OwnedList() {}
  OwnedList(const OwnedList& o) : Node() { AppendClonesOf(o); }
  OwnedList& operator=(const OwnedList& o) {
    if (this != &o) {
      Cleanup();
      AppendClonesOf(o);
    }
    return *this;
  }
  ~OwnedList() override {
    for (T* e : data) delete e;
  }

  void Cleanup() override {
    for (T* e : data) delete e;
    data.clear();
  }

private:
  void AppendClonesOf(const OwnedList& o) {
    for (const T* e : o.data) {
      ZORVA_ASSERT(e != nullptr);
      data.push_back(e->Clone());
    }
  }
};

// Checked casts of a kind-tagged base class B (BasicExpr, Stmt), whose
// kinds are named K##Suffix: IsK() compares the tag and AsK() casts after
// checking it. Declared in B, defined once the kinds are complete.
#define ZORVA_KIND_QUERY(Enum, K, Suffix)                 \
  bool Is##K() const { return Kind() == Enum::k##K; }    \
  const K##Suffix* As##K() const;                         \
  K##Suffix* As##K();
#define ZORVA_KIND_CASTS(B, K, Suffix)                    \
  inline const K##Suffix* B::As##K() const {              \
    ZORVA_ASSERT(Is##K());                                \
    return static_cast<const K##Suffix*>(this);           \
  }                                                       \
  inline K##Suffix* B::As##K() {                          \
    ZORVA_ASSERT(Is##K());                                \
    return static_cast<K##Suffix*>(this);                 \
  }

// n as the kind T when it is of that kind, else null (also for a null n).
template <class T, class B>
const T* TryAs(const B* n) {
  return n != nullptr && n->Kind() == T::kKind ? static_cast<const T*>(n) : nullptr;
}
template <class T, class B>
T* TryAs(B* n) {
  return n != nullptr && n->Kind() == T::kKind ? static_cast<T*>(n) : nullptr;
}

} // namespace zorva

#endif
