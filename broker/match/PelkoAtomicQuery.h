// One comparison of one attribute with one constant: its order, printed
// form, evaluation on publications, implications between atoms and the
// diagram nodes that test it.
#ifndef PELKO_ATOMIC_QUERY_H
#define PELKO_ATOMIC_QUERY_H

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "PelkoBddNode.h"
#include "PelkoPubValues.h"

namespace pelko {

enum PredicateVarTypes { ATTR_TYPE_INT = 1, ATTR_TYPE_DBL = 2, ATTR_TYPE_STR = 3 };

enum OperatorType {
  EQ = 20,
  NEQ = 21,
  LTH = 22,
  LEQ = 23,
  GTH = 24,
  GEQ = 25,
  SUBSTR = 26,
  SUPSTR = 27,
  PREFIX = 28,
  STARTS = 29,
  SUFFIX = 30,
  ENDS = 31
};

enum ImplicationTypes { IMPLIES = 100, IMPLIES_NOT = 101, NO_IMPLICATION = 102 };

class PelkoAtomicQuery {
 public:
  PelkoAtomicQuery();
  PelkoAtomicQuery(const PelkoAtomicQuery& rhs);
  PelkoAtomicQuery& operator=(const PelkoAtomicQuery& rhs);
  ~PelkoAtomicQuery();

  void SetType(unsigned char t) { type = t; }
  void SetOp(unsigned char o) { op = o; }
  void SetVar(const std::string& v) { var = v; }
  // Converts the text by the current type: set the type first.
  void SetVal(const std::string& V);
  void SetVal(const PelkoAtomicQuery& rhs);
  void FreeVal();

  unsigned char GetType() const { return type; }
  unsigned char GetOp() const { return op; }
  const std::string& GetVar() const { return var; }
  // The constant: an int, double or std::string by type; null before SetVal.
  const void* GetVal() const { return val; }

  bool operator<(const PelkoAtomicQuery& rhs) const;
  bool operator==(const PelkoAtomicQuery& rhs) const;

  // "(var OP value)" without a newline.
  void Display(FILE* out) const;

  // Evaluation on a publication's values; missing attributes take the
  // defaults (the database's). One character per publication, '1' where
  // the atom holds; Pub is any type whose values these are.
  template <class Pub>
  std::string EvaluateForPublications(Pub* const* pubs, int pubNum,
                                      const PelkoValueDefaults* defaults) const {
    std::string result;
    for (int i = 0; i < pubNum; ++i)
      result += EvaluateForPublication(pubs[i], defaults) ? '1' : '0';
    return result;
  }
  bool EvaluateForPublication(const PelkoPubValues* pub, const PelkoValueDefaults* defaults) const;
  bool EvaluateForInt(const PelkoPubValues* pub, const PelkoValueDefaults* defaults) const;
  bool EvaluateForDbl(const PelkoPubValues* pub, const PelkoValueDefaults* defaults) const;
  bool EvaluateForStr(const PelkoPubValues* pub, const PelkoValueDefaults* defaults) const;
  // Whether the atom holds for the attribute value v (its constant set).
  bool HoldsForInt(int v) const;
  bool HoldsForDbl(double v) const;
  bool HoldsForStr(const std::string& v) const;

  // str1 occurs in str2 / str2 begins with str1 / str2 ends with str1.
  bool StringSub(const std::string& str1, const std::string& str2) const;
  bool StringPrefix(const std::string& str1, const std::string& str2) const;
  bool StringSuffix(const std::string& str1, const std::string& str2) const;
  // The first / last character of str2 occurs in str1 (true when str2 is
  // empty).
  bool StringSubPrefix(const std::string& str1, const std::string& str2) const;
  bool StringSubSuffix(const std::string& str1, const std::string& str2) const;

  // Implications: whether this atom's truth decides rhs for every value.
  bool Comparable(const PelkoAtomicQuery& rhs) const;
  int GetImplication(const PelkoAtomicQuery& rhs) const;
  int GetIntImplication(const PelkoAtomicQuery& rhs) const;
  int GetDblImplication(const PelkoAtomicQuery& rhs) const;
  int GetStrImplication(const PelkoAtomicQuery& rhs) const;
  void AddImplication(int atomicId, int implicationType);
  void FreeImplications();
  void SetImplies(const std::set<int>* s);
  void SetImpliesNot(const std::set<int>* s);
  const std::set<int>* GetImplies() const { return implies; }
  const std::set<int>* GetImpliesNot() const { return impliesNot; }

  // Diagram nodes labelled with this atom, and its range in the flattened
  // node array (endIndex is startIndex - 1 when it owns no node).
  void InsertBddNode(PelkoBddRef d);
  void FreeBddNodes();
  void SetBddNodes(const std::set<PelkoBddRef>* s);
  const std::set<PelkoBddRef>* GetBddNodes() const { return bddNodes; }
  void AssignIndices(int& bddNodeNum);
  // Widens the range just assigned by nodeNum more nodes, which come after
  // those of the node set.
  void ExtendIndices(int& bddNodeNum, int nodeNum);
  void PutNodesInArray(PelkoBddNode* bddNodeArray, PelkoBddNodeMap& nodeList);
  int GetStartIndex() const { return startIndex; }
  int GetEndIndex() const { return endIndex; }

  // Differs between any two atom objects made in one run (copies included),
  // so a cache built for one vector of atoms can tell a new vector apart.
  unsigned long long GetStamp() const { return stamp; }

 private:
  // to becomes a copy of from, or null when from is.
  static void CopySet(std::set<int>*& to, const std::set<int>* from);

  unsigned char type;
  unsigned char op;
  std::string var;
  // An int or double constant is kept in num, so val points at num; a string
  // constant is a heap string.
  union Number {
    int i;
    double d;
  } num;
  void* val;
  std::set<int>* implies;
  std::set<int>* impliesNot;
  std::set<PelkoBddRef>* bddNodes;
  int startIndex;
  int endIndex;
  unsigned long long stamp;
};

}  // namespace pelko

#endif
