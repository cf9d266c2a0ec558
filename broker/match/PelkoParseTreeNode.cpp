/*
 * Creates a node's atom on first use, frees trees and prints them. Deleting a node frees its atom
 * but leaves its children, so DeleteTree has to run on a root before the root itself is deleted.
 * Freeing and printing loop instead of recursing, so a deep tree cannot exhaust the call stack.
 */
#include "PelkoParseTreeNode.h"

#include <utility>
#include <vector>

#include "PelkoAtomicQuery.h"

namespace pelko {

PelkoParseTreeNode::~PelkoParseTreeNode() { delete Atomic; }

PelkoAtomicQuery& PelkoParseTreeNode::OwnAtomic() {
  if (Atomic == nullptr) Atomic = new PelkoAtomicQuery;
  return *Atomic;
}

void PelkoParseTreeNode::SetAtomicOp(unsigned char op) { OwnAtomic().SetOp(op); }

void PelkoParseTreeNode::SetAtomicVar(const std::string& var) { OwnAtomic().SetVar(var); }

void PelkoParseTreeNode::SetAtomicType(unsigned char type) { OwnAtomic().SetType(type); }

void PelkoParseTreeNode::SetAtomicVal(const std::string& val) { OwnAtomic().SetVal(val); }

void PelkoParseTreeNode::SetAtomic(const PelkoAtomicQuery* atom) {
  if (atom == nullptr) {
    delete Atomic;
    // Cleared so that a later setter creates a new atom and the destructor does not delete the old
    // one again.
    Atomic = nullptr;
    return;
  }
  OwnAtomic() = *atom;
}

void PelkoParseTreeNode::DeleteTree() {
  // Rotates left children up until a node has none, then deletes it and
  // goes on with its right child: no stack, whatever the depth.
  auto deleteAll = [](PelkoParseTreeNode* n) {
    while (n != nullptr) {
      PelkoParseTreeNode* l = n->Left;
      if (l != nullptr) {
        n->Left = l->Right;
        // For A AND B, A comes up with the AND as its right child; the deletions then run A, AND,
        // B.
        l->Right = n;
        n = l;
      } else {
        PelkoParseTreeNode* next = n->Right;
        delete n;
        n = next;
      }
    }
  };
  deleteAll(Left);
  deleteAll(Right);
  // The children are gone, so a second call finds nothing to delete.
  Left = Right = nullptr;
}

void PelkoParseTreeNode::Display(FILE* out) const {
  // A work list of nodes to print and literal texts, in reverse order.
  std::vector<std::pair<const PelkoParseTreeNode*, const char*>> work;
  work.emplace_back(this, nullptr);
  while (!work.empty()) {
    std::pair<const PelkoParseTreeNode*, const char*> item = work.back();
    work.pop_back();
    if (item.first == nullptr) {
      // Both parts are null for a missing child, which prints nothing.
      if (item.second != nullptr) fputs(item.second, out);
      continue;
    }
    const PelkoParseTreeNode* n = item.first;
    switch (n->Type) {
      case AND:
      case OR:
        // Pushed last to first, since the back of the list is printed next.
        work.emplace_back(nullptr, ")");
        work.emplace_back(n->Right, nullptr);
        work.emplace_back(nullptr, n->Type == AND ? " AND " : " OR ");
        work.emplace_back(n->Left, nullptr);
        work.emplace_back(nullptr, "(");
        break;
      case NOT:
        work.emplace_back(nullptr, ")");
        work.emplace_back(n->Left, nullptr);
        work.emplace_back(nullptr, "( NOT ");
        break;
      case ATOMIC:
        if (n->Atomic != nullptr) n->Atomic->Display(out);
        break;
      default:
        break;
    }
  }
}

}  // namespace pelko
