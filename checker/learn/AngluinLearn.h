// The observation-table learner of candidate automata, and the learning
// mode that decides whether a new component can replace an old one.
#ifndef ZORVA_ANGLUINLEARN_H
#define ZORVA_ANGLUINLEARN_H

#include <map>
#include <set>
#include <string>
#include <vector>

#include "DFA.h"
#include "FA.h"
#include "Teacher.h"

namespace zorva {

// How a learning run ended.
enum class SubstitutabilityResult {
  kSubstitutable,   // the compatibility check holds
  kCounterexample,  // a counterexample was confirmed
  kUndecided,       // a checker run could not decide
};

class AngluinLearn {
 public:
  // Not owned.
  MATeacher* teacher;
  // The last candidate; owned; null until the first one is built.
  DFA* candidate;
  // Seeds the table with its access sequences; not owned; may be null.
  FA* startFA;
  // The table: rows of access words and of their extensions, one
  // character per column ('1' accepted, '0' not).
  std::map<std::string, std::string> rowS, rowSA;
  std::vector<std::string> cols;
  std::set<std::string> Sigma;
  int teacherMode;

  // Copies the teacher's alphabet (with '?' and '!' swapped in mode 1) and
  // fills the first, closed and consistent table.
  AngluinLearn(FA* startFA, MATeacher* teacher);
  ~AngluinLearn();
  AngluinLearn(const AngluinLearn&) = delete;
  AngluinLearn& operator=(const AngluinLearn&) = delete;

  // Stores the row of s in rows, asking one question per column.
  void AddRowByMembershipQuery(std::map<std::string, std::string>& rows, std::string s);
  // Appends the column distinguish to every row.
  void AddColByMembershipQuery(std::string distinguish);
  // One closedness pass; true when it changed the table.
  bool CheckClosedChange();
  // 0: consistent; 1: columns were added; 2: cells were corrected.
  int CheckConsistencyChange();
  void ComputeConsistentClosure();
  // Adds the prefixes of ce; a ce that adds nothing ends the process.
  void LearnCE(std::string ce);
  // ce and each of its prefixes that ends before a blank.
  static void GetPrefixes(const std::string& ce, std::set<std::string>& out);
  void ComputeCandidate();
  DFA* GetCandidate();
  DFA* CurrentCandidate() { return candidate; }
  void PrintTable();

  // The learning mode: learns from the automata in memory, then learns an
  // assumption with the checker as teacher and checks the rest of the
  // system against it. startFA may be null; neither automaton is owned.
  // Takes the working directory for the whole run and refuses a second.
  static SubstitutabilityResult CheckSubstitutability(FA* startFA, FA* toLearn);
};

}  // namespace zorva

#endif
