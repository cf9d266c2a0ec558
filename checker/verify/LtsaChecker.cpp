#include "LtsaChecker.h"

#include <cctype>
#include <cerrno>
#include <list>

#include "Component.h"
#include "Database.h"
#include "LtsTrans.h"
#include "Util.h"

namespace zorva {

std::set<std::vector<Action>> LtsaChecker::ces;
std::string LtsaChecker::specName;

namespace {

const char kHolds[] = "LTSA_PROPERTY_HOLDS";
const char kFails[] = "LTSA_PROPERTY_DOES_NOT_HOLD";
const char kCeEnd[] = "END_COUNTEREXAMPLE";

// Write errors are ignored: a peer that closed its end shows up as end
// of input when the answer is read.
void Send(const std::string& s) { std::fputs(s.c_str(), stderr); }

void SendEchoed(const std::string& s) {
  Send(s);
  Util::Message(2, s);
}

bool IsFinal(const std::string& state) {
  return state == Database::STOP_STATE || state == Database::ERROR_STATE;
}

std::string Target(const std::string& state) { return IsFinal(state) ? state : "State_" + state; }

std::string Definition(const LtsInfo& spec, const std::string& state) {
  std::list<LtsTrans> out;
  spec.GetOutTrans(state, out);
  if (out.empty()) return "State_" + state + " = ( STOP )";
  std::string d = "State_" + state + " = ( ";
  for (auto t = out.begin(); t != out.end(); ++t) {
    if (t != out.begin()) d += "| ";
    d += "act_" + std::to_string(t->action.GetIndex()) + " -> " + Target(t->finalState) + " ";
  }
  return d + ") ";
}

[[noreturn]] void ProtocolError(const std::string& what) {
  Util::Error("ERROR: LTSA protocol error: " + what + " ...\n");
}

// A token as it may appear in a message: printable, and cut short.
std::string Shown(const std::string& tok) {
  const size_t kShown = 64;
  std::string s;
  for (size_t i = 0; i < tok.size() && i < kShown; ++i)
    s += std::isprint(static_cast<unsigned char>(tok[i])) ? tok[i] : '?';
  if (tok.size() > kShown) s += "...";
  return "\"" + s + "\"";
}

// One character; EOF at end of input or on a read error. A read that a
// signal interrupted is retried after the signal is served.
int Next(std::FILE* in) {
  for (;;) {
    int c = std::getc(in);
    if (c != EOF || !std::ferror(in) || errno != EINTR) return c;
    std::clearerr(in);
    Util::CheckPendingSignal();
  }
}

// The next whitespace-delimited token; false at end of input before one.
bool ReadToken(std::FILE* in, std::string& tok) {
  tok.clear();
  int c = Next(in);
  while (c != EOF && std::isspace(c)) c = Next(in);
  if (c == EOF) return false;
  while (c != EOF && !std::isspace(c)) {
    if (tok.size() == LtsaChecker::MAX_TOKEN)
      ProtocolError("a token longer than " + std::to_string(LtsaChecker::MAX_TOKEN) +
                    " characters");
    tok += static_cast<char>(c);
    c = Next(in);
  }
  return true;
}

// The action of "act_<n>", n a registered positive index.
bool ParseAction(const std::string& tok, Action& out) {
  if (tok.compare(0, 4, "act_") != 0 || tok.size() == 4) return false;
  const long count = ActionManager::GetActionCount();
  long n = 0;
  for (size_t i = 4; i < tok.size(); ++i) {
    if (tok[i] < '0' || tok[i] > '9') return false;
    n = n * 10 + (tok[i] - '0');
    if (n > count) return false;
  }
  if (n < 1) return false;
  out = Action(static_cast<short>(n));
  return true;
}

}  // namespace

bool LtsaChecker::Run() {
  ces.clear();
  WriteModel();
  std::fflush(stderr);
  return ReadAnswer(stdin);
}

void LtsaChecker::WriteModel() {
  for (Component* c : Database::components) c->OutputFsp();

  const LtsInfo& spec = Database::GetSpecLts(specName);
  Send("property ");
  // The process's own state first, then the others in name order; STOP
  // and ERROR are the tool's own. Separators only between definitions.
  std::set<std::string> work = spec.states;
  std::string cur = spec.name;
  bool written = false;
  while (!work.empty()) {
    work.erase(cur);
    if (!IsFinal(cur)) {
      if (written) SendEchoed(",\n");
      Send(Definition(spec, cur));
      written = true;
    }
    if (!work.empty()) cur = *work.begin();
  }
  SendEchoed("\n + {");

  std::string alpha;
  for (const Action& a : spec.acts) {
    if (!alpha.empty()) alpha += ", ";
    alpha += "act_" + std::to_string(a.GetIndex()) + " ";
  }
  Send(alpha + "}.\n\n");

  for (size_t i = 1; i <= Database::components.size(); ++i)
    SendEchoed("|| M" + std::to_string(i) + " = (INIT_" + std::to_string(i) + ").\n");
  SendEchoed("|| P1 = (State_" + spec.name + ").\n");
  SendEchoed("END_ZORVA_OUTPUT\n");
}

bool LtsaChecker::ReadAnswer(std::FILE* in) {
  std::string tok;
  if (!ReadToken(in, tok)) ProtocolError("end of input before the verdict");
  if (tok == kHolds) {
    Util::Message(2, "LTSA said ERROR state unreachable ...\n");
    return true;
  }
  if (tok != kFails) ProtocolError("unknown verdict " + Shown(tok));

  std::vector<Action> ce;
  for (;;) {
    if (!ReadToken(in, tok)) ProtocolError(std::string("end of input before ") + kCeEnd);
    if (tok == kCeEnd) break;
    if (tok.find("initial_") != std::string::npos) continue;
    Action a;
    if (!ParseAction(tok, a))
      ProtocolError("counterexample token " + Shown(tok) + " is not act_ with a registered action index");
    ce.push_back(a);
    Util::Message(2, "read action " + a.ToString() + "\n");
  }
  ces.insert(ce);
  Util::Message(2, "done reading ce ...\n");
  return false;
}

}  // namespace zorva
