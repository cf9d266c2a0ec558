// The learning mode: is a new component substitutable for an old one?
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include "AngluinLearn.h"
#include "FAUtils.h"
#include "Util.h"

namespace zorva {

namespace {

void Say(const std::string& line) { Util::Message(0, line + "\n"); }

// Holds an exclusive lock on the working directory: the run and its
// children share fixed file names there.
class DirectoryLock {
 public:
  DirectoryLock() {
    // O_CLOEXEC keeps the descriptor out of executed children. An flock lock lasts until every
    // copy of the descriptor is closed, so an inherited one could keep the directory locked after
    // this object is gone.
    fd_ = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0)
      Util::Error("ERROR: cannot open the working directory: %s ...\n", strerror(errno));
    // LOCK_NB makes a held lock fail with EWOULDBLOCK instead of waiting. An interrupted call is
    // retried, but only after pending signals were looked at.
    while (flock(fd_, LOCK_EX | LOCK_NB) != 0) {
      if (errno == EINTR) {
        Util::CheckPendingSignal();
        continue;
      }
      // Saved first, because close may overwrite errno.
      int err = errno;
      close(fd_);
      if (err == EWOULDBLOCK)
        Util::Error("ERROR: another learning run is using this directory; "
                    "only one may run in a directory at a time ...\n");
      Util::Error("ERROR: cannot lock the working directory: %s ...\n", strerror(err));
    }
  }
  ~DirectoryLock() { close(fd_); }
  // A copy would close the same descriptor a second time.
  DirectoryLock(const DirectoryLock&) = delete;
  DirectoryLock& operator=(const DirectoryLock&) = delete;

 private:
  int fd_;
};

// A counterexample without actions cannot be learned from.
void RefuseEmpty(const path& ce, const CheckerCommand& cmd) {
  // The throw ends the learning phase; CheckSubstitutability turns it into kUndecided.
  if (!ce.empty()) return;
  Say("checker run gave a counterexample without actions: " + cmd.Text() + " ...");
  throw CheckerUndecided{cmd.Text()};
}

void Banner() {
  Util::Message(0, std::string(59, '*') + "\n" + std::string(16, '*') +
                       "Compatibility check starts" + std::string(11, '*') + "\n" +
                       std::string(57, '*') + "\n");
}

// Learns from the automata in memory. The candidate question is asked
// once: either answer ends the phase.
void LearnFromAutomata(FA* startFA, FA* toLearn) {
  FAUtils::ClearCache();
  MATeacher teacher(0);
  if (startFA != nullptr) teacher.AddUnknown(startFA, true);
  AngluinLearn learner(startFA, &teacher);
  // AddUnknown puts the newest automaton in front, and the candidate question looks only at the
  // front one. Adding toLearn last therefore makes it the automaton that the candidate is compared
  // with.
  teacher.AddUnknown(toLearn, true);
  path ce;
  teacher.CheckIfCandidate(*learner.GetCandidate(), ce);
  std::fputs("ce is EPSILON. Learning finished.\n", stdout);
  Banner();
}

SubstitutabilityResult LearnAssumption(FA* toLearn) {
  MATeacher teacher(1);
  teacher.AddUnknown(toLearn, true);
  AngluinLearn learner(nullptr, &teacher);
  path ce;
  for (;;) {
    for (;;) {
      Say("writing DFA _A to zorva files");
      learner.GetCandidate()->writeToZorvaFiles("_A");
      // ReadCEFromFile appends, so an old word must go first: "a b" followed by "c" would
      // otherwise be learned as "a b c".
      ce.clear();
      // In this overload true means that a counterexample was found; the overload for a candidate
      // in memory returns true when the candidate passes.
      if (!teacher.CheckIfCandidate(CandidateCheckCommand(), ce)) break;
      RefuseEmpty(ce, CandidateCheckCommand());
      Say("***learning from ce=$" + ce + "$");
      learner.LearnCE(ce);
    }
    Say("Finished learning Assumptions");
    learner.CurrentCandidate()->writeToZorvaFiles("_A");

    ce.clear();
    RunChecker(CompatibilityCheckCommand());
    if (!ReadCEFromFile("ce.out", ce)) {
      Say("New component is substitutable. Compositional verification over.");
      return SubstitutabilityResult::kSubstitutable;
    }
    RefuseEmpty(ce, CompatibilityCheckCommand());

    // Is the counterexample a behaviour of the component?
    WriteGeneratedFile("_tr.spec", TrSpecText(ce, nullptr));
    Say("checking if [" + ce + "] is correct");
    // The run reads the _tr.spec just written. RunChecker removes the compatibility verdict before
    // it starts the child, so the line read below belongs to this run.
    RunChecker(MembershipCheckCommand());
    std::ifstream in("ce.out");
    std::string first;
    std::getline(in, first);
    if (first != "1") {
      Say("counterexample [" + ce + "] found");
      return SubstitutabilityResult::kCounterexample;
    }
    learner.LearnCE(ce);
    ce.clear();
  }
}

}  // namespace

// The lock comes before the file check and is held until return, since both phases work under it.
// startFA may be null, toLearn may not.
SubstitutabilityResult AngluinLearn::CheckSubstitutability(FA* startFA, FA* toLearn) {
  ZORVA_ASSERT(toLearn != nullptr);
  DirectoryLock lock;
  CheckLearningUserFiles();
  LearnFromAutomata(startFA, toLearn);
  // Only this phase needs the handler: the automata phase uses mode 0, which starts no child run.
  try {
    return LearnAssumption(toLearn);
  } catch (const CheckerUndecided&) {
    return SubstitutabilityResult::kUndecided;
  }
}

}  // namespace zorva
