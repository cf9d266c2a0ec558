#include "SpecAction.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "Util.h"

namespace zorva {

namespace {

bool IsLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
bool IsLetterOrDigit(char c) { return IsLetter(c) || (c >= '0' && c <= '9'); }

// Lower-case words that the specification lexer reads as keywords.
bool IsKeyword(const std::string& w) {
  static const char* const kWords[] = {
      "return", "predicate", "fair_loop", "auxiliary", "inline",
      "alias",  "abstract",  "range",     "set",       "when",
      "property", "cprog",   "cproc",     "context"};
  for (const char* k : kWords)
    if (w == k) return true;
  return false;
}

// Names that the grammar refuses as actions.
bool IsReserved(const std::string& w) {
  return w == "invalid_ptr_deref" || w.compare(0, 8, "epsilon_") == 0;
}

// The length of the lower-case name (qualifiers "Ab::" of two or more
// characters, then [a-z] and letters or digits) that starts at pos, or 0.
size_t NameLength(const std::string& t, size_t pos) {
  size_t p = pos;
  for (;;) {
    // A qualifier is a letter, one or more letters or digits, then "::".
    size_t q = p;
    if (q < t.size() && IsLetter(t[q])) {
      ++q;
      size_t start = q;
      while (q < t.size() && IsLetterOrDigit(t[q])) ++q;
      if (q > start && t.compare(q, 2, "::") == 0) {
        p = q + 2;
        continue;
      }
    }
    break;
  }
  if (p >= t.size() || t[p] < 'a' || t[p] > 'z') return 0;
  ++p;
  while (p < t.size() && IsLetterOrDigit(t[p])) ++p;
  std::string name = t.substr(pos, p - pos);
  if (IsKeyword(name) || IsReserved(name)) return 0;
  return p - pos;
}

// The position of the bracket that closes the one at open, with proper
// nesting of (), [] and {}; npos when it is not closed.
size_t Closing(const std::string& t, size_t open) {
  std::vector<char> want;
  for (size_t i = open; i < t.size(); ++i) {
    char c = t[i];
    if (c == '(') want.push_back(')');
    else if (c == '[') want.push_back(']');
    else if (c == '{') want.push_back('}');
    else if (c == ')' || c == ']' || c == '}') {
      if (want.empty() || want.back() != c) return std::string::npos;
      want.pop_back();
      if (want.empty()) return i;
    }
  }
  return std::string::npos;
}

// {lhs=[rhs]}: both sides non-empty, the "=[" outside inner brackets.
bool IsAssignment(const std::string& t) {
  if (t.empty() || t[0] != '{' || Closing(t, 0) != t.size() - 1) return false;
  size_t i = 1;
  while (i < t.size() - 1) {
    char c = t[i];
    if (c == '(' || c == '[' || c == '{') {
      size_t close = Closing(t, i);
      if (close == std::string::npos) return false;
      i = close + 1;
      continue;
    }
    if (c == '=' && t[i + 1] == '[') {
      size_t close = Closing(t, i + 1);
      return i > 1 && close == t.size() - 2 && close > i + 2;
    }
    ++i;
  }
  return false;
}

}  // namespace

bool IsSpecAction(const std::string& t) {
  if (t.empty()) return false;
  for (char c : t) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u <= ' ' || u >= 0x7f || c == '"' || c == '\'' || c == '\\')
      return false;
  }
  // Comment openers, and the digraphs that the lexer reads as brackets.
  for (const char* bad : {"/*", "//", "<:", ":>", "<%", "%>"})
    if (t.find(bad) != std::string::npos) return false;
  if (t[0] == '{') return IsAssignment(t);
  if (t.compare(0, 7, "return{") == 0) return Closing(t, 6) == t.size() - 1;
  size_t n = NameLength(t, 0);
  if (n == 0) return false;
  if (n == t.size()) return true;
  size_t p = n;
  bool bcast = t.compare(p, 2, "!!") == 0;
  if (bcast) p += 2;
  else if (t[p] == '!' || t[p] == '?') p += 1;
  else return false;
  if (p >= t.size() || t[p] != '[' || Closing(t, p) != t.size() - 1)
    return false;
  // A broadcast needs at least one argument.
  return !bcast || t.size() - p > 2;
}

void CheckSpecAction(const std::string& text) {
  if (!IsSpecAction(text))
    Util::Error("ERROR: action %s cannot be written to a specification file ...\n",
                text.c_str());
}

void WriteGeneratedFile(const std::string& file, const std::string& text) {
  int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC,
                0644);
  if (fd < 0)
    Util::Error("ERROR: cannot create %s: %s ...\n", file.c_str(), strerror(errno));
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) {
      Util::CheckPendingSignal();
      continue;
    }
    if (n <= 0) {
      int err = errno;
      close(fd);
      Util::Error("ERROR: cannot write %s: %s ...\n", file.c_str(), strerror(err));
    }
    done += static_cast<size_t>(n);
  }
  if (close(fd) != 0)
    Util::Error("ERROR: cannot write %s: %s ...\n", file.c_str(), strerror(errno));
}

}  // namespace zorva
