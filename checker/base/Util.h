// Messages, fatal errors, temporary-variable names and small text queries.
#ifndef ZORVA_UTIL_H
#define ZORVA_UTIL_H

#include <list>
#include <set>
#include <string>
#include <utility>

// Internal invariant, checked in every build type: names the file, the line
// and the function, then aborts (which ends in the exit handler).
#define ZORVA_ASSERT(cond) \
  ((cond) ? (void)0 : ::zorva::AssertFail(#cond, __FILE__, __LINE__, __func__))

// A place the code never reaches: fails as ZORVA_ASSERT(false) does, then
// gives the reason on a line of its own.
#define ZORVA_UNREACHABLE(reason) \
  ::zorva::UnreachableFail(reason, __FILE__, __LINE__, __func__)

namespace zorva {

[[noreturn]] void AssertFail(const char* cond, const char* file, int line,
                             const char* func);
[[noreturn]] void UnreachableFail(const char* reason, const char* file, int line,
                                  const char* func);

class BasicExpr;
class Expr;

class Util {
 public:
  // Fatal error: prints the text on standard output whatever the verbosity
  // and leaves through the exit handler (defined there). Never returns.
  [[noreturn]] static void Error(const char* format, ...)
      __attribute__((format(printf, 1, 2)));
  [[noreturn]] static void Error(const std::string& text);

  // The folder of the outside tools, from ZORVAROOT. Unset, it is a fatal
  // error whose text begins with prefix.
  static std::string ToolRoot(const char* prefix = "");

  // Prints when level <= Database::VERBOSITY_LEVEL and flushes standard
  // output. Texts above the verbosity level are not formatted.
  static void Message(int level, const char* format, ...)
      __attribute__((format(printf, 2, 3)));
  static void Message(int level, const std::string& text);

  // Drops leading blanks and the text from the last blank on (see Util.cpp).
  static std::string TrimString(const std::string& s);

  // "temp_var_%d" from an ever-growing counter, starting at 1.
  static std::string NewTempVar();
  static bool IsTempVar(const std::string& name);

  // (is a call, indirect-call key of the dereferenced callee or -1).
  // Defined next to the expression classes (UtilExpr.cpp).
  static std::pair<bool, int> IsProcCall(const BasicExpr* e);

  // A copy of s with a backslash before every occurrence of c.
  static std::string EscapeChar(const std::string& s, char c);
  // True when name equals Database::VP_ID.
  static bool IsVpId(const std::string& name);

  // Token-collector queries. Defined with the token collector.
  static std::set<Expr> ComputeAllLvs(const BasicExpr* e);
  static std::set<std::string> ComputeAllLvStrs(const BasicExpr* e);
  static std::set<Expr> ComputeDerefLvs(const BasicExpr* e);
  static std::set<std::string> ComputeIdLvStrs(const BasicExpr* e);
  static std::set<std::string> ComputeAllIdStrs(const BasicExpr* e);
  // "[" + trimmed texts joined by "," + "]". Defined with the token collector.
  static std::string ExprListToString(const std::list<const BasicExpr*>& l);

  // Runs the exit sequence for a signal that the handler recorded, if any.
  // Called at every message; long loops and interrupted system calls (EINTR)
  // may call it too. Does nothing inside the exit sequence.
  static void CheckPendingSignal();

 private:
  static int tempVarCounter;
};

}  // namespace zorva

#endif
