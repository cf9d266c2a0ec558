// FSP subset read by the peer, the composition of its processes and the
// search for the error state.
#ifndef ZORVA_TOOLS_LTSA_FSP_H
#define ZORVA_TOOLS_LTSA_FSP_H

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace ltsa {

// One choice "action -> target" of a local process. A chain
// "a -> b -> P" is kept as actions {a, b} and target P.
struct Choice {
  std::vector<std::string> actions;
  std::string target;  // a process name, "STOP" or "ERROR"
  int line = 0;
};

// "NAME = ( choices )" or "NAME = TARGET".
struct LocalProc {
  std::string name;
  std::vector<Choice> choices;
  std::string alias;  // set for "NAME = TARGET"
  int line = 0;
};

// Local processes up to '.', the first naming the whole definition.
struct Definition {
  bool property = false;
  std::vector<LocalProc> locals;
  std::vector<std::string> extension;  // "+ {...}"
};

// "|| NAME = (A || B ...)."
struct Composite {
  std::string name;
  std::vector<std::string> parts;
  int line = 0;
};

struct Text {
  std::vector<Definition> defs;
  std::vector<Composite> composites;
};

struct ParseError : std::runtime_error {
  ParseError(int line, const std::string& what);
  int line;
};

// Reads the text; throws ParseError.
Text Parse(const std::string& text);

struct Verdict {
  enum Kind { kHolds, kViolated, kBound } kind = kHolds;
  std::vector<std::string> trace;  // actions up to the error, when violated
  std::size_t states = 0;          // composite states visited
};

// Composes the "||" lines (every definition when there are none) and
// searches breadth-first for a state where some process is in ERROR.
// Shared action names synchronise; a property process moves to ERROR on an
// action of its alphabet that its state does not offer. Properties never
// move on their own: an action no other process has never happens. Stops
// with kBound once more than maxStates states were found. Throws
// ParseError for unresolved names.
Verdict Check(const Text& text, std::size_t maxStates);

// The answer lines for a verdict other than kBound.
std::string FormatAnswer(const Verdict& v);

// Splits the lines of the checked program's standard error into rounds (up
// to "END_ZORVA_OUTPUT"), "COUNTEREXAMPLE_VALID" lines and other messages.
class RoundReader {
 public:
  struct Event {
    enum Kind { kNone, kRound, kValid, kMessage } kind = kNone;
    std::string text;  // the round with its end line, or the message line
  };
  // line without its newline.
  Event Feed(const std::string& line);
  // The text of an unfinished round at end of input.
  std::optional<std::string> Finish();

 private:
  bool inRound_ = false;
  std::string round_;
};

}  // namespace ltsa

#endif
