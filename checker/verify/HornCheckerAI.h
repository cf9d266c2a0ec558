// Satisfiability of propositional Horn clauses by forward propagation over
// a hypergraph. Clauses are added and removed one at a time between solves,
// so one hypergraph serves several checks. An unsatisfiable solve also gives
// the derived variables in the order in which they were derived.
#ifndef ZORVA_HORNCHECKERAI_H
#define ZORVA_HORNCHECKERAI_H

#include <cstddef>
#include <deque>
#include <list>
#include <map>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

struct HyperArc;

// One per variable, plus the FALSE and TRUE constants.
struct HornNode {
  // 1: not derived; 0: derived (true in the least model).
  unsigned char value = 1;
  // The variable number, or 0 / 1 for FALSE / TRUE.
  int key = 0;
  // Heads of the clauses whose body is this node alone; for FALSE, the
  // heads of the facts. In the order the clauses were added.
  std::vector<HornNode*> directHeads;
  // The arcs whose body holds this node, in the order they were added.
  std::vector<HyperArc*> bodyArcs;
};

// A clause whose body has two or more variables, or a goal clause.
struct HyperArc {
  // Body nodes not yet derived; set by Solve.
  int count = 0;
  // Exactly one node: the head variable, or TRUE for a goal clause.
  std::vector<HornNode*> heads;
};

// Literal L stands for variable L / 2 - 1: even L negative, odd L positive.
// All data and operations are static; nodes and arcs refer to each other by
// pointers into the containers' elements, which stay put while other
// elements come and go.
class HornCheckerAI {
 public:
  using Clause = std::set<int>;
  using VarSet = std::set<int>;
  // Mixes the variables of a body, in ascending order.
  struct BodyHash {
    std::size_t operator()(const VarSet& body) const;
  };

  HornCheckerAI() = delete;

  // 0: FALSE (value 0), 1: TRUE (value 1).
  static std::map<int, HornNode> specials;
  // One node per variable, indexed by the variable number; the variables
  // are always 0 .. size - 1, and growing keeps the nodes in place.
  static std::deque<HornNode> simples;
  // Arcs grouped by body; each added clause appends its own arc, also when
  // an equal one is there. Hashed: nothing walks it in an order that shows.
  static std::unordered_map<VarSet, std::list<HyperArc>, BodyHash> hyperArcs;

  // A fresh, empty solver.
  static void Initialize();
  // Makes sure the nodes 0 .. num - 1 exist; num never shrinks.
  static void SetVarNum(int num);
  // Every variable of the clause must lie below the last SetVarNum count.
  static void AddClause(const Clause& clause);
  // The clause must have been added and not yet removed.
  static void RemoveClause(const Clause& clause);
  // True when satisfiable. derived is emptied, then receives every variable
  // of the least model once, in derivation order (satisfiable or not).
  static bool Solve(std::vector<int>& derived);
  // Drops the variable nodes and arcs and empties the constants' lists;
  // Initialize comes before the next use.
  static void Reset();

  // Body variables into first, head variables into second; two heads is
  // an internal error.
  static void Split(const Clause& clause, std::pair<VarSet, VarSet>& dest);

  // Goal clauses: body -> TRUE.
  static void AddArcToTrue(const VarSet& body);
  static void RemoveArcToTrue(const VarSet& body);
  // Facts: FALSE -> head.
  static void AddArcFromFalse(int head);
  static void RemoveArcFromFalse(int head);
  // Clauses with a non-empty body and a head.
  static void AddHyperArc(const VarSet& body, int head);
  static void RemoveHyperArc(const VarSet& body, int head);

  // Propagation from one node or arc, depth first: a node is derived when
  // lowered to 0, then its direct heads are visited, then its arcs, each in
  // list order; an arc whose count reaches 0 visits its heads. Runs on an
  // explicit stack, so deep chains need no call stack.
  static void PropagateNode(HornNode& node, std::vector<int>& derived);
  static void PropagateArc(HyperArc& arc, std::vector<int>& derived);

 private:
  static HornNode& Special(int key);
  static HornNode& Simple(int var);
  static std::list<HyperArc>::iterator NewArc(const VarSet& body, HornNode& head);
  static void EraseArc(const VarSet& body, const HornNode& head);
  static void EraseFirst(std::vector<HornNode*>& heads, const HornNode* node);
};

#endif
