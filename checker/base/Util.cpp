/*
 * Gives the rest of the program its messages, assertion failures and small text helpers. Both
 * Message forms first look for a recorded signal and then compare the level with the verbosity.
 * The assertion functions write to standard error and abort.
 */
#include "Util.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "Database.h"

namespace zorva {

int Util::tempVarCounter = 0;

namespace {

void PrintAssertion(const char* cond, const char* file, int line, const char* func) {
  // Pending normal output goes first, so that it is not lost in the abort.
  fflush(stdout);
  fprintf(stderr, "%s:%d: %s: Assertion `%s' failed.\n", file, line, func,
          cond);
}

}  // namespace

void AssertFail(const char* cond, const char* file, int line,
                const char* func) {
  PrintAssertion(cond, file, line, func);
  fflush(stderr);
  abort();
}

void UnreachableFail(const char* reason, const char* file, int line,
                     const char* func) {
  PrintAssertion("false", file, line, func);
  fprintf(stderr, "%s\n", reason);
  fflush(stderr);
  abort();
}

std::string Util::ToolRoot(const char* prefix) {
  const char* root = getenv("ZORVAROOT");
  if (root == nullptr) Error(std::string(prefix) + "ZORVAROOT not set ... Aborting ...\n");
  return root;
}

void Util::Message(int level, const char* format, ...) {
  // Comes before the level test, so suppressed messages serve as signal checkpoints too.
  CheckPendingSignal();
  if (level > Database::VERBOSITY_LEVEL) return;
  va_list ap;
  va_start(ap, format);
  vprintf(format, ap);
  va_end(ap);
  fflush(stdout);
}

void Util::Message(int level, const std::string& text) {
  CheckPendingSignal();
  if (level > Database::VERBOSITY_LEVEL) return;
  // Printed as it stands; a percent sign has no special meaning here.
  fputs(text.c_str(), stdout);
  fflush(stdout);
}

// "  ab" gives "ab", "a b" gives "a", and " x y " gives "x y". A text of blanks only loses just
// one of them.
std::string Util::TrimString(const std::string& s) {
  std::string::size_type last = s.rfind(' ');
  if (last == std::string::npos) return s;
  std::string::size_type first = s.find_first_not_of(' ');
  if (first == std::string::npos) return s.substr(0, s.size() - 1);
  if (last < first) return s.substr(first);
  return s.substr(first, last - first);
}

std::string Util::NewTempVar() {
  ++tempVarCounter;
  return "temp_var_" + std::to_string(tempVarCounter);
}

bool Util::IsTempVar(const std::string& name) {
  // A name shorter than the prefix compares unequal.
  return name.compare(0, 9, "temp_var_") == 0;
}

std::string Util::EscapeChar(const std::string& s, char c) {
  std::string r;
  r.reserve(s.size());
  for (char x : s) {
    if (x == c) r += '\\';
    r += x;
  }
  return r;
}

bool Util::IsVpId(const std::string& name) { return name == Database::VP_ID; }

}  // namespace zorva
