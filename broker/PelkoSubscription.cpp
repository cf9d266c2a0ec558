/*
 * Manages the text, parse tree and atom set of a subscription, three heap parts it owns and can
 * release separately. A text is stored first and Parse derives the rest from it; afterwards each
 * part can be freed as soon as it is no longer needed.
 */
#include "PelkoSubscription.h"

#include "PelkoAtomicQuery.h"
#include "PelkoDefaults.h"
#include "PelkoParser.h"
#include "QuarnSocket.h"

PelkoSubscription::PelkoSubscription()
    : sub(nullptr), root(nullptr), notifyPort(0), expiryTime(0),
      atomics(new std::set<PelkoAtomicQuery>()) {}

PelkoSubscription::~PelkoSubscription() {
  ClearSub();
  FreeParseTree();
  FreeAtomics();
}

bool PelkoSubscription::ReadFromSocket(QuarnSocket& sock) {
  int32_t len = 0;
  if (!sock.ReadInt(&len) || len < 0 || len > MAX_TEXT_LEN) return false;
  std::string text;
  if (!sock.ReadString(text, len)) return false;
  SetSub(text);
  return true;
}

void PelkoSubscription::SetSub(const std::string& value) {
  // Copied before the old text is deleted, so value may refer to that very text.
  std::string* text = new std::string(value);
  delete sub;
  sub = text;
}

bool PelkoSubscription::Parse() {
  FreeParseTree();
  attributes.clear();
  // FreeAtomics may have removed the set, so parsing again has to recreate it.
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

void PelkoSubscription::FreeParseTree() {
  if (root == nullptr) return;
  // The root is deleted separately, after DeleteTree has run on it.
  root->DeleteTree();
  delete root;
  root = nullptr;
}

void PelkoSubscription::FreeAtomics() {
  delete atomics;
  // The null lets the destructor call this again without harm.
  atomics = nullptr;
}
