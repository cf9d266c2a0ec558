// The teacher of the observation-table learner: membership and candidate
// questions, answered from automata in memory (mode 0) or by runs of the
// checker itself on the files of the working directory (mode 1).
#ifndef ZORVA_TEACHER_H
#define ZORVA_TEACHER_H

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "DFA.h"
#include "FA.h"
#include "SpecAction.h"

namespace zorva {

// A child run of the checker: its arguments after argv[0].
struct CheckerCommand {
  std::vector<std::string> args;
  // "zorva" and the arguments, separated by blanks.
  std::string Text() const;
};

// The three child runs of the learning mode.
const CheckerCommand& CandidateCheckCommand();
const CheckerCommand& CompatibilityCheckCommand();
// Membership questions and the counterexample check.
const CheckerCommand& MembershipCheckCommand();

// The user's files that the three commands read, in the order of first
// use (membership, candidate, compatibility), each once.
std::vector<std::string> LearningUserFiles();
// Fatal unless every one of them exists in the working directory; names
// the first missing one.
void CheckLearningUserFiles();

// Thrown when a child run ended normally without leaving "ce.out": the
// checker could not decide, so neither can the question that ran it.
struct CheckerUndecided {
  std::string command;
};

// The program that child runs execute; "/proc/self/exe" (this checker)
// unless set otherwise, for instance to a stand-in in tests.
extern std::string checkerProgram;

// Removes "ce.out", runs the command with the checker's standard output
// and waits. A pending signal ends the run as that signal; a child that
// fails is fatal; a child that leaves no "ce.out" prints a line naming the
// command and throws CheckerUndecided.
void RunChecker(const CheckerCommand& cmd);


// The "_tr.spec" text for word: the process DoTr runs the word's actions,
// then return{} and STOP. With a non-empty alphabet it is extended by
// those names. Every name is checked to read back as one action.
std::string TrSpecText(const path& word, const std::set<std::string>* alphabet);

// Appends the counterexample in ceFile to ce; false when the file's first
// line is "1" (the relation holds). An unopenable file is fatal.
bool ReadCEFromFile(const std::string& ceFile, path& ce);

class MATeacher {
 public:
  // The union of the alphabets of the automata added.
  std::set<std::string> Sigma;
  // Newest first; not owned. The flag tells whether a word the automaton
  // accepts counts as accepted.
  std::vector<std::pair<FA*, bool>> UnknownNFAList;
  // 0: answers from UnknownNFAList; 1: answers by checker runs.
  int mode;

  explicit MATeacher(int mode);

  void AddUnknown(FA* fa, bool accepting);
  void GetSigma(std::set<std::string>& out) const { out = Sigma; }

  // Membership: true when word is accepted.
  bool CheckIfUnknownAccepts(path& word);
  // Mode 0: true when candidate admits every word of the newest automaton
  // (an NFA); else the offending word goes in front of ce.
  bool CheckIfCandidate(DFA& candidate, path& ce);
  // Mode 1: runs cmd; true when it found a counterexample, which is then
  // appended to ce.
  bool CheckIfCandidate(const CheckerCommand& cmd, path& ce);
};

}  // namespace zorva

#endif
