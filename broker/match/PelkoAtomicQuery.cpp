#include "PelkoAtomicQuery.h"

#include <atomic>
#include <cstring>

#include "PelkoBddManager.h"
#include "PelkoBddNode.h"
#include "PelkoUtil.h"

namespace pelko {

namespace {

std::atomic<unsigned long long> nextStamp{1};

}  // namespace

PelkoAtomicQuery::PelkoAtomicQuery()
    : type(0), op(0), num(), val(nullptr), implies(nullptr), impliesNot(nullptr),
      bddNodes(nullptr), startIndex(0), endIndex(-1), stamp(nextStamp++) {}

PelkoAtomicQuery::PelkoAtomicQuery(const PelkoAtomicQuery& rhs)
    : type(rhs.type), op(rhs.op), var(rhs.var), num(), val(nullptr), implies(nullptr),
      impliesNot(nullptr), bddNodes(nullptr), startIndex(0), endIndex(-1),
      stamp(nextStamp++) {
  SetVal(rhs);
  SetImplies(rhs.implies);
  SetImpliesNot(rhs.impliesNot);
  SetBddNodes(rhs.bddNodes);
}

PelkoAtomicQuery& PelkoAtomicQuery::operator=(const PelkoAtomicQuery& rhs) {
  if (this == &rhs) return *this;
  stamp = nextStamp++;
  FreeVal();
  type = rhs.type;
  op = rhs.op;
  var = rhs.var;
  SetVal(rhs);
  SetImplies(rhs.implies);
  SetImpliesNot(rhs.impliesNot);
  SetBddNodes(rhs.bddNodes);
  return *this;
}

PelkoAtomicQuery::~PelkoAtomicQuery() {
  FreeVal();
  FreeImplications();
  FreeBddNodes();
}

void PelkoAtomicQuery::SetVal(const std::string& V) {
  FreeVal();
  switch (type) {
    case ATTR_TYPE_INT:
      num.i = PelkoTextToInt(V.c_str());
      val = &num;
      break;
    case ATTR_TYPE_DBL:
      num.d = PelkoTextToDbl(V.c_str());
      val = &num;
      break;
    case ATTR_TYPE_STR:
      val = new std::string(V);
      break;
    default:
      break;
  }
}

void PelkoAtomicQuery::SetVal(const PelkoAtomicQuery& rhs) {
  if (&rhs == this) return;
  FreeVal();
  if (rhs.val == nullptr) return;
  switch (rhs.type) {
    case ATTR_TYPE_INT:
      num.i = *static_cast<const int*>(rhs.val);
      val = &num;
      break;
    case ATTR_TYPE_DBL:
      num.d = *static_cast<const double*>(rhs.val);
      val = &num;
      break;
    case ATTR_TYPE_STR:
      val = new std::string(*static_cast<const std::string*>(rhs.val));
      break;
    default:
      break;
  }
}

void PelkoAtomicQuery::FreeVal() {
  // Only a string lives on the heap.
  if (val != nullptr && val != &num) delete static_cast<std::string*>(val);
  val = nullptr;
}

namespace {

// -1, 0 or 1 for the values of two atoms of one type; a missing value sorts
// first.
int CompareValues(unsigned char type, const void* a, const void* b) {
  if (a == nullptr || b == nullptr) return (a != nullptr) - (b != nullptr);
  switch (type) {
    case ATTR_TYPE_INT: {
      int x = *static_cast<const int*>(a), y = *static_cast<const int*>(b);
      return (x > y) - (x < y);
    }
    case ATTR_TYPE_DBL: {
      double x = *static_cast<const double*>(a), y = *static_cast<const double*>(b);
      return (x > y) - (x < y);
    }
    case ATTR_TYPE_STR: {
      int c = static_cast<const std::string*>(a)->compare(*static_cast<const std::string*>(b));
      return (c > 0) - (c < 0);
    }
    default:
      return 0;
  }
}

const char* OpText(unsigned char op) {
  switch (op) {
    case EQ: return " = ";
    case NEQ: return " != ";
    case LTH: return " < ";
    case LEQ: return " <= ";
    case GTH: return " > ";
    case GEQ: return " >= ";
    case SUBSTR: return " SUBSTR ";
    case SUPSTR: return " SUPSTR ";
    case PREFIX: return " PREFIX ";
    case STARTS: return " STARTS ";
    case SUFFIX: return " SUFFIX ";
    case ENDS: return " ENDS ";
    default: return "";
  }
}

template <typename T>
bool CompareNumbers(unsigned char op, T v, T c) {
  switch (op) {
    case EQ: return v == c;
    case NEQ: return v != c;
    case LTH: return v < c;
    case LEQ: return v <= c;
    case GTH: return v > c;
    case GEQ: return v >= c;
    default: return false;
  }
}

}  // namespace

bool PelkoAtomicQuery::operator<(const PelkoAtomicQuery& rhs) const {
  // Most comparisons in a set of atoms meet the same name.
  if (var.size() != rhs.var.size() || memcmp(var.data(), rhs.var.data(), var.size()) != 0) {
    int c = var.compare(rhs.var);
    if (c != 0) return c < 0;
  }
  if (type != rhs.type) return type < rhs.type;
  if (op != rhs.op) return op < rhs.op;
  return CompareValues(type, val, rhs.val) < 0;
}

bool PelkoAtomicQuery::operator==(const PelkoAtomicQuery& rhs) const {
  if (type != rhs.type || op != rhs.op || var != rhs.var) return false;
  if (type != ATTR_TYPE_INT && type != ATTR_TYPE_DBL && type != ATTR_TYPE_STR)
    PelkoError("uknown type while comparing two atomic queries ... exiting!\n");
  return CompareValues(type, val, rhs.val) == 0;
}

void PelkoAtomicQuery::Display(FILE* out) const {
  fprintf(out, "(%s", var.c_str());
  fputs(OpText(op), out);
  if (val == nullptr) return;
  switch (type) {
    case ATTR_TYPE_INT:
      fprintf(out, "%d)", *static_cast<const int*>(val));
      break;
    case ATTR_TYPE_DBL:
      fprintf(out, "%f)", *static_cast<const double*>(val));
      break;
    case ATTR_TYPE_STR:
      fprintf(out, "'%s')", static_cast<const std::string*>(val)->c_str());
      break;
    default:
      break;
  }
}

bool PelkoAtomicQuery::EvaluateForPublication(const PelkoPubValues* pub,
                                              const PelkoValueDefaults* defaults) const {
  switch (type) {
    case ATTR_TYPE_INT: return EvaluateForInt(pub, defaults);
    case ATTR_TYPE_DBL: return EvaluateForDbl(pub, defaults);
    case ATTR_TYPE_STR: return EvaluateForStr(pub, defaults);
    default: return false;
  }
}

namespace {

// The publication's value of the attribute, else the default.
template <class T>
const T& ValueOr(const std::map<std::string, T>& values, const std::string& var, const T& other) {
  auto it = values.find(var);
  return it == values.end() ? other : it->second;
}

}  // namespace

bool PelkoAtomicQuery::EvaluateForInt(const PelkoPubValues* pub,
                                      const PelkoValueDefaults* defaults) const {
  return val != nullptr &&
         HoldsForInt(ValueOr(pub->GetIntAssigns(), var, defaults->GetDefaultInt()));
}

bool PelkoAtomicQuery::EvaluateForDbl(const PelkoPubValues* pub,
                                      const PelkoValueDefaults* defaults) const {
  return val != nullptr &&
         HoldsForDbl(ValueOr(pub->GetDblAssigns(), var, defaults->GetDefaultDbl()));
}

bool PelkoAtomicQuery::EvaluateForStr(const PelkoPubValues* pub,
                                      const PelkoValueDefaults* defaults) const {
  return val != nullptr &&
         HoldsForStr(ValueOr(pub->GetStrAssigns(), var, defaults->GetDefaultStr()));
}

bool PelkoAtomicQuery::HoldsForInt(int v) const {
  return CompareNumbers<int>(op, v, *static_cast<const int*>(val));
}

bool PelkoAtomicQuery::HoldsForDbl(double v) const {
  return CompareNumbers<double>(op, v, *static_cast<const double*>(val));
}

bool PelkoAtomicQuery::HoldsForStr(const std::string& v) const {
  const std::string& c = *static_cast<const std::string*>(val);
  switch (op) {
    case EQ: return v == c;
    case NEQ: return v != c;
    case SUBSTR: return StringSub(v, c);
    case SUPSTR: return StringSub(c, v);
    case PREFIX: return StringPrefix(v, c);
    case STARTS: return StringPrefix(c, v);
    case SUFFIX: return StringSuffix(v, c);
    case ENDS: return StringSuffix(c, v);
    default: return false;
  }
}

bool PelkoAtomicQuery::StringSub(const std::string& str1, const std::string& str2) const {
  return str2.find(str1) != std::string::npos;
}

bool PelkoAtomicQuery::StringPrefix(const std::string& str1, const std::string& str2) const {
  return str1.size() <= str2.size() && str2.compare(0, str1.size(), str1) == 0;
}

bool PelkoAtomicQuery::StringSuffix(const std::string& str1, const std::string& str2) const {
  return str1.size() <= str2.size() &&
         str2.compare(str2.size() - str1.size(), str1.size(), str1) == 0;
}

void PelkoAtomicQuery::InsertBddNode(PelkoBddRef d) {
  if (bddNodes == nullptr) bddNodes = new std::set<PelkoBddRef>;
  // Nodes mostly arrive in order; the hint makes those inserts constant time.
  bddNodes->insert(bddNodes->end(), d);
}

void PelkoAtomicQuery::FreeBddNodes() {
  delete bddNodes;
  bddNodes = nullptr;
}

void PelkoAtomicQuery::CopySet(std::set<int>*& to, const std::set<int>* from) {
  if (from == nullptr) {
    delete to;
    to = nullptr;
    return;
  }
  if (to == nullptr) to = new std::set<int>;
  *to = *from;
}

void PelkoAtomicQuery::SetBddNodes(const std::set<PelkoBddRef>* s) { CopySet(bddNodes, s); }

void PelkoAtomicQuery::AssignIndices(int& bddNodeNum) {
  startIndex = bddNodeNum;
  if (bddNodes != nullptr) bddNodeNum += (int)bddNodes->size();
  endIndex = bddNodeNum - 1;
}

void PelkoAtomicQuery::ExtendIndices(int& bddNodeNum, int nodeNum) {
  bddNodeNum += nodeNum;
  endIndex = bddNodeNum - 1;
}

void PelkoAtomicQuery::PutNodesInArray(PelkoBddNode* bddNodeArray, PelkoBddNodeMap& nodeList) {
  if (bddNodes == nullptr) return;
  int index = startIndex;
  for (PelkoBddRef d : *bddNodes) {
    PelkoBddRef t = PelkoBddManager::High(d), e = PelkoBddManager::Low(d);
    if (d < 0 || (size_t)d >= nodeList.size() || (size_t)t >= nodeList.size() ||
        (size_t)e >= nodeList.size() || nodeList[t] == nullptr || nodeList[e] == nullptr)
      PelkoError("no global index for BDD child node ... exiting!\n");
    bddNodeArray[index].tChild = nodeList[t];
    bddNodeArray[index].eChild = nodeList[e];
    nodeList[d] = &bddNodeArray[index];
    ++index;
  }
}

}  // namespace pelko
