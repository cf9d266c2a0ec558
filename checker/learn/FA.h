// Finite automata over action names: the common body of the candidate
// automata (DFA) and of the component automata (NFA).
#ifndef ZORVA_FA_H
#define ZORVA_FA_H

#include <map>
#include <memory>
#include <set>
#include <string>

namespace zorva {

// A state of one automaton: 1, 2, 3 ... in creation order; 0 is no state.
typedef int state;
// A word: action names separated by single blanks.
typedef std::string path;

// Kinds of automata.
enum { DFAt = 0, NFAt = 1 };

// The data of one automaton. Every container is ordered (states ascending,
// action names by string comparison).
struct FAImpl {
  int stateCount = 0;  // states created, also the last id handed out
  int type = DFAt;
  std::set<state> initStates;
  std::set<state> states;
  std::set<state> finalStates;
  // "epsilon" from the start, then every action given to new_trans.
  std::set<std::string> alphabet;
  // Printed names: "T" and a number.
  std::map<state, std::string> stateNames;
  int labelCounter = 0;  // number of the next "T" label
  std::map<std::string, state> nameToState;  // non-empty creation names
  std::map<state, std::map<std::string, std::set<state>>> trans;
};

class FA {
 public:
  // The body; the learner writes alphabet and finalStates through it.
  std::unique_ptr<FAImpl> I;
  // Working storage of the access-sequence walk.
  std::map<state, bool> visited;
  std::map<state, std::string> accessSeq;

  explicit FA(int type);
  virtual ~FA();
  FA(const FA&) = delete;
  FA& operator=(const FA&) = delete;

  virtual void new_trans(const state& from, const state& to,
                         const std::string& action) = 0;
  virtual bool accepts(path p) = 0;
  virtual void getAccessSeq(std::set<std::string>& seqs) = 0;
  // The state created under name, or a new one; an empty name always
  // creates a new state.
  virtual state new_state(const std::string& name) = 0;

  void init(int type);
  // Drops every state and transition; keeps the kind, visited and accessSeq.
  void clear();

  int getType() const { return I->type; }
  state newStateId() { return ++I->stateCount; }
  int getStateCount() const { return I->stateCount; }

  // new_state(from), new_state(to), then new_trans, all by the concrete kind.
  void addTrans(const std::string& from, const std::string& to,
                const std::string& action);
  void addInitState(const std::string& name);
  void addInitState(const state& s);
  std::set<state>& getInitStates() { return I->initStates; }
  bool isInitState(const state& s) const { return I->initStates.count(s) != 0; }
  bool isFinal(const state& s) const { return I->finalStates.count(s) != 0; }
  std::set<state>& finalStates() { return I->finalStates; }
  std::set<std::string>& alphabet() { return I->alphabet; }

  // A new state under a fresh "T" label; text is not kept. Uses up two
  // label numbers, so fresh automata get T1, T3, T5 ...
  state addState(const std::string& text);

  // Successors of s on action; creates the empty entries when missing.
  std::set<state>& succs(const state& s, const std::string& action);

  // False, turning the kind into NFAt, at the first state (ascending) with
  // two or more successors on one action; creates empty entries for states
  // without transitions.
  bool isDeterministic();

  // Traces on standard output at every verbosity.
  void printState(const state& s);
  void printStates(const std::set<state>& ss);
  void printTrans();
  void show(int);

  // The printed name of s and a blank, as printState prints it.
  std::string stateText(const state& s);
  std::string statesText(const std::set<state>& ss);

  // text with its first '.' and first '@' replaced by '_', and '_' in front
  // when it starts with a digit.
  static std::string toIdentifier(const std::string& text);

 protected:
  // The steps of new_state common to both kinds: lookUp finds a named
  // state, nextLabel forms and uses up a label, enter records a new state.
  bool lookUp(const std::string& name, state& s) const;
  std::string nextLabel();
  state enter(const std::string& name, const std::string& label);
};

}  // namespace zorva

#endif
