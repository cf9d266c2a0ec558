// Omega expression nodes and their translation to LTL.
#include "OmegaExpr.h"

#include <climits>
#include <cstdio>

#include "ExprManager.h"
#include "LtlFormula.h"
#include "SeawFormula.h"
#include "Util.h"

namespace zorva {

namespace {

// The two kind tests decide which constructor accepts a kind, and ToLtl uses the binary one to
// tell whether a right operand is expected. OMEGA_REGULAR is in neither, because its left operand
// may be missing.
bool IsUnaryKind(int t) {
  return t == OmegaExpr::REGULAR_PLUS || t == OmegaExpr::REGULAR_STAR ||
         t == OmegaExpr::REGULAR_NOT || t == OmegaExpr::OMEGA_NOT || t == OmegaExpr::OMEGA_X ||
         t == OmegaExpr::OMEGA_G || t == OmegaExpr::OMEGA_F;
}

bool IsBinaryKind(int t) {
  return t == OmegaExpr::REGULAR_OR || t == OmegaExpr::REGULAR_AND ||
         t == OmegaExpr::REGULAR_DOT || t == OmegaExpr::OMEGA_OR ||
         t == OmegaExpr::OMEGA_AND || t == OmegaExpr::OMEGA_U || t == OmegaExpr::OMEGA_R;
}

// Copies the whole tree, since the copy constructor comes back here for each operand. A missing
// operand stays null.
OmegaExpr* CopyOf(const OmegaExpr* e) { return e ? new OmegaExpr(*e) : nullptr; }

// A working LTL node that adopts its operands (r null for one operand).
BasicLtl* Adopt(int t, BasicLtl* l, BasicLtl* r) {
  BasicLtl* n = new BasicLtl(Expr());
  n->type = t;
  n->lhs = l;
  n->rhs = r;
  // The depth is computed from the operands, so it must come after they are attached.
  n->SetDepth();
  return n;
}

// An action set: the disjunction of its actions, in action order.
BasicLtl* ActsLtl(const BasicSeaw* a) {
  // An empty set would leave no disjunct and return null, which callers do not expect.
  ZORVA_ASSERT(!a->acts.empty());
  BasicLtl* res = nullptr;
  for (const Action& act : a->acts) {
    BasicLtl* leaf = new BasicLtl(act);
    // Nests to the left: the actions a, b and c give (a | b) | c, and a single action stays a
    // plain leaf.
    res = res == nullptr ? leaf : Adopt(BasicLtl::LTL_OR, res, leaf);
  }
  return res;
}

// A state formula node by node: its propositions and actions are read
// on each step of the path.
BasicLtl* StateLtl(const BasicSeaw* a) {
  switch (a->GetType()) {
    case BasicSeaw::SEAW_PROP: return new BasicLtl(a->expr);
    case BasicSeaw::SEAW_ACTS: return ActsLtl(a);
    case BasicSeaw::SEAW_NOT: return Adopt(BasicLtl::LTL_NOT, StateLtl(a->args[0]), nullptr);
    case BasicSeaw::SEAW_AND:
    case BasicSeaw::SEAW_OR:
      return Adopt(a->GetType() == BasicSeaw::SEAW_AND ? BasicLtl::LTL_AND : BasicLtl::LTL_OR,
                   StateLtl(a->args[0]), StateLtl(a->args[1]));
    default: break;
  }
  ZORVA_ASSERT(false);
  return nullptr;
}

// The leaf of one argument: a state formula that names actions is
// translated whole (an action set becomes the disjunction of its
// actions); anything else is the proposition prop_k.
BasicLtl* MarkerLtl(int k, const BasicSeaw* a) {
  ZORVA_ASSERT(a->GetType() != BasicSeaw::SEAW_NONE);
  if (a->IsMoveFormula()) return StateLtl(a);
  char name[32];
  // The number is the position of the argument counted from 1, so the third one becomes prop_3.
  // The buffer holds the prefix and the longest int with room to spare.
  std::snprintf(name, sizeof name, "prop_%d", k);
  return new BasicLtl(ExprManager::GetIdExpr(name));
}

}  // namespace

OmegaExpr::OmegaExpr() : type(OMEGA_NONE), lhs(nullptr), rhs(nullptr) {}

OmegaExpr::OmegaExpr(int k) : type(OMEGA_MARKER), lhs(nullptr), rhs(nullptr), markers{k} {}

OmegaExpr::OmegaExpr(const std::set<int>& m)
    : type(REGULAR_MARKERS), lhs(nullptr), rhs(nullptr), markers(m) {}

// The operand is copied, so the caller keeps ownership of e and may change or delete it
// afterwards.
OmegaExpr::OmegaExpr(int t, const OmegaExpr* e) : type(t), lhs(nullptr), rhs(nullptr) {
  ZORVA_ASSERT(IsUnaryKind(t));
  ZORVA_ASSERT(e != nullptr);
  lhs = new OmegaExpr(*e);
  SetDepth();
}

OmegaExpr::OmegaExpr(int t, const OmegaExpr* a, const OmegaExpr* b)
    : type(t), lhs(nullptr), rhs(nullptr) {
  ZORVA_ASSERT(IsBinaryKind(t));
  ZORVA_ASSERT(a != nullptr && b != nullptr);
  lhs = new OmegaExpr(*a);
  rhs = new OmegaExpr(*b);
  SetDepth();
}

// The prefix may be null, but the repeated part is required.
OmegaExpr::OmegaExpr(const OmegaExpr* prefix, const OmegaExpr* part)
    : type(OMEGA_REGULAR), lhs(nullptr), rhs(nullptr) {
  ZORVA_ASSERT(part != nullptr);
  lhs = CopyOf(prefix);
  rhs = new OmegaExpr(*part);
  SetDepth();
}

// Accepts any kind and null operands without the checks of the constructors above, so the caller
// must pass a fitting combination.
OmegaExpr::OmegaExpr(int t, const OmegaExpr* a, const OmegaExpr* b, const std::set<int>& m)
    : type(t), lhs(CopyOf(a)), rhs(CopyOf(b)), markers(m) {
  SetDepth();
}

OmegaExpr::OmegaExpr(const OmegaExpr& o)
    : type(o.type), lhs(CopyOf(o.lhs)), rhs(CopyOf(o.rhs)), markers(o.markers), depth(o.depth) {}

OmegaExpr& OmegaExpr::operator=(const OmegaExpr& o) {
  // Without this test a self-assignment would read the depth after Cleanup has reset it to 1.
  if (this == &o) return *this;
  // Copying comes before Cleanup, so if an allocation throws, the object still has its old
  // operands.
  OmegaExpr* l = CopyOf(o.lhs);
  OmegaExpr* r = CopyOf(o.rhs);
  Cleanup();
  type = o.type;
  lhs = l;
  rhs = r;
  markers = o.markers;
  depth = o.depth;
  return *this;
}

OmegaExpr::~OmegaExpr() { Cleanup(); }

// Deleting an operand runs its destructor and so frees the whole subtree. The pointers are reset
// so that a second call does no harm; kind and markers are left alone.
void OmegaExpr::Cleanup() {
  delete lhs;
  delete rhs;
  lhs = nullptr;
  rhs = nullptr;
  depth = 1;
}

// A node without operands has depth 1, and operands of depth 1 and 3 give 4. The operands must
// have their own depth already, as it is not recomputed below.
void OmegaExpr::SetDepth() {
  int d = 0;
  if (lhs != nullptr) d = lhs->depth;
  if (rhs != nullptr && rhs->depth > d) d = rhs->depth;
  depth = d + 1;
}

// Builds a new tree that the caller owns. It returns null if any part has no counterpart in LTL,
// such as a regular expression. G over marker 1 gives G prop_1 when the first argument names no
// actions.
BasicLtl* OmegaExpr::ToLtl(const std::vector<BasicSeaw*>& args) const {
  int ltlKind = 0;
  switch (type) {
    case OMEGA_X: ltlKind = BasicLtl::LTL_X; break;
    case OMEGA_G: ltlKind = BasicLtl::LTL_G; break;
    case OMEGA_F: ltlKind = BasicLtl::LTL_F; break;
    case OMEGA_NOT: ltlKind = BasicLtl::LTL_NOT; break;
    case OMEGA_U: ltlKind = BasicLtl::LTL_U; break;
    case OMEGA_R: ltlKind = BasicLtl::LTL_R; break;
    case OMEGA_OR: ltlKind = BasicLtl::LTL_OR; break;
    case OMEGA_AND: ltlKind = BasicLtl::LTL_AND; break;
    case OMEGA_MARKER: {
      ZORVA_ASSERT(!markers.empty());
      // Markers count from 1 while args is indexed from 0, hence the range check and the k - 1
      // below. If there are several markers, the smallest is taken.
      const int k = *markers.begin();
      ZORVA_ASSERT(k >= 1 && static_cast<size_t>(k) <= args.size());
      ZORVA_ASSERT(args[k - 1] != nullptr);
      return MarkerLtl(k, args[k - 1]);
    }
    default: return nullptr;
  }
  ZORVA_ASSERT(lhs != nullptr);
  BasicLtl* l = lhs->ToLtl(args);
  if (l == nullptr) return nullptr;
  if (!IsBinaryKind(type)) return Adopt(ltlKind, l, nullptr);
  ZORVA_ASSERT(rhs != nullptr);
  BasicLtl* r = rhs->ToLtl(args);
  if (r == nullptr) {
    // The left tree is already built when the right side fails and nobody has adopted it yet, so
    // it must be freed here.
    delete l;
    return nullptr;
  }
  return Adopt(ltlKind, l, r);
}

// Reads the digits after an optional $ and stops at the first other character: $12 gives 12, $3x
// gives 3, and text without leading digits gives 0, which ToLtl does not accept as a marker.
int OmegaExpr::MarkerNumber(const std::string& text) {
  long long v = 0;
  for (size_t i = text.empty() || text[0] != '$' ? 0 : 1; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') break;
    v = v * 10 + (text[i] - '0');
    // Checked after each digit, so v stays far below the limit of long long however long the text
    // is. For example $2147483648 yields INT_MAX.
    if (v > INT_MAX) return INT_MAX;
  }
  return static_cast<int>(v);
}

}  // namespace zorva
