/*
 * Keeps a subscription's text together with the tree and atom set parsed from it, which are either
 * owned or lent by another holder. One flag covers both pointers, so the freeing methods test it
 * before deleting and clear it once neither pointer is left. Setting the text does not touch the
 * parse; Parse must run again to match it.
 */
#include "PelkoSubscription.h"

#include "PelkoAtomicQuery.h"
#include "PelkoBddNode.h"
#include "PelkoDefaults.h"
#include "PelkoParser.h"
#include "PelkoSocket.h"

namespace pelko {

PelkoSubscription::PelkoSubscription()
    : sub(nullptr), root(nullptr), notifyPort(0), expiryTime(0),
      atomics(new std::set<PelkoAtomicQuery>()), lent(false), diagramNodes(-1) {}

PelkoSubscription::~PelkoSubscription() {
  ClearSub();
  FreeParseTree();
  FreeAtomics();
}

bool PelkoSubscription::ReadFromSocket(PelkoSocket& sock) {
  int32_t len = 0;
  if (!sock.ReadInt(&len) || len < 0 || len > MAX_TEXT_LEN) return false;
  std::string text;
  if (!sock.ReadString(text, len)) return false;
  SetSub(text);
  return true;
}

void PelkoSubscription::SetSub(const std::string& value) {
  // Copied before the old text is deleted, since value may refer to that very text.
  std::string* text = new std::string(value);
  delete sub;
  sub = text;
}

void PelkoSubscription::SetSub(const char* data, size_t len) {
  std::string* text = new std::string(data, len);
  delete sub;
  sub = text;
}

bool PelkoSubscription::Parse() {
  FreeParseTree();
  attributes.clear();
  // The measured size and the diagram belong to the previous parse.
  diagramNodes = -1;
  diagram.reset();
  // A lent set must be dropped, not cleared, or its owner would lose the atoms. Afterwards lent is
  // false and the new set is owned.
  if (lent) FreeAtomics();
  if (atomics == nullptr)
    atomics = new std::set<PelkoAtomicQuery>();
  else
    atomics->clear();
  // One parser per thread, so that its stack keeps its storage.
  thread_local PelkoParser parser;
  return parser.ParseSub(sub, root, attributes, atomics);
}

void PelkoSubscription::Display(FILE* out) const {
  if (root != nullptr)
    root->Display(out);
  else if (sub != nullptr)
    fprintf(out, "%s", sub->c_str());
}

void PelkoSubscription::ClearSub() {
  delete sub;
  sub = nullptr;
}

std::string PelkoSubscription::TakeSub() {
  std::string text;
  if (sub != nullptr) text.swap(*sub);
  ClearSub();
  return text;
}

void PelkoSubscription::FreeParseTree() {
  if (root == nullptr) return;
  if (!lent) {
    root->DeleteTree();
    delete root;
  }
  root = nullptr;
  // While lent atoms remain the flag must stay set, or FreeAtomics would delete another owner's
  // set.
  lent = lent && atomics != nullptr;
}

void PelkoSubscription::FreeAtomics() {
  if (!lent) delete atomics;
  atomics = nullptr;
  lent = lent && root != nullptr;
}

void PelkoSubscription::LendParse(PelkoParseTreeNode* tree, std::set<PelkoAtomicQuery>* atoms,
                                  const std::map<std::string, int>* attrs) {
  // Own parts are freed while the flag still says owned; setting it earlier would leak them.
  FreeParseTree();
  FreeAtomics();
  root = tree;
  atomics = atoms;
  if (attrs != nullptr) attributes = *attrs;
  lent = true;
}

void PelkoSubscription::ReleaseParse(PelkoParseTreeNode*& tree,
                                     std::set<PelkoAtomicQuery>*& atoms) {
  if (lent) {
    // Lent parts are not the caller's to free, so it receives null for both.
    tree = nullptr;
    atoms = nullptr;
    FreeParseTree();
    FreeAtomics();
    return;
  }
  tree = root;
  atoms = atomics;
  // Without this the destructor would delete what the caller now owns.
  root = nullptr;
  atomics = nullptr;
}

}  // namespace pelko
