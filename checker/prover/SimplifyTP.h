// Driver of the Simplify prover: a child process fed over two pipes, with
// background axioms, definition axioms of enumeration constants, pointer
// facts, query caches and restarts.
#ifndef ZORVA_SIMPLIFYTP_H
#define ZORVA_SIMPLIFYTP_H

#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <list>
#include <map>
#include <set>
#include <string>
#include <unordered_map>

#include "GenericTP.h"
#include "LiteralDecision.h"

namespace zorva {

class BasicExpr;

class SimplifyTP : public GenericTP {
 public:
  enum SimplifyException { NOT_HANDLED = 0 };

  // Query bytes after which the process is replaced.
  static constexpr uint32_t RESTART_BYTES = 100000000;
  // Bounds of one reply; beyond either the process is restarted and the
  // query is not proved.
  static constexpr size_t MAX_REPLY_BYTES = 1 << 20;
  static constexpr int REPLY_TIMEOUT_MS = 300000;
  // How long a reply is polled for before the driver blocks on it.
  static constexpr int SPIN_US = 1000;

  static const std::string VAL, EXTRACT, DEREF, ADDRESS, BWNOT, BWAND, BWXOR, BWOR, LSH,
      RSH, PROC, CDIV, CMOD;
  static const std::string USCORE_PREFIX, DCOLON_WORD, HASH_WORD, VALID_PTR;

  SimplifyTP();
  ~SimplifyTP() override;

  void Initialise() override;
  void Shutdown() override;
  bool ProveImplies(const std::list<const BasicExpr*>& antecedents,
                    const std::list<const BasicExpr*>& consequents) override;
  void AddAxiom(const BasicExpr* e) override;

  std::string CreateConjunction(const std::list<const BasicExpr*>& l);
  std::string CreateDisjunction(const std::list<const BasicExpr*>& l);
  static void MangleName(std::string& name);
  // The int value of a C character constant such as 'a', '\n' or '\x41'
  // (char is signed); false for any other constant text.
  static bool CharConstant(const std::string& text, long long* value);

  // Term translation.
  std::string ExprToValue(const BasicExpr* e);
  std::string ExprToLocation(const BasicExpr* e);
  std::string ValueToFormula(const std::string& t) const;
  // True when the translation t can only be 0 or 1.
  bool IsTruthValue(const std::string& t) const;

  void SendLine(const std::string& line);
  std::string ReadReply();
  void PushBackgroundAxioms();
  void PushDefinitionAxioms(const std::list<const BasicExpr*>& antecedents,
                            const std::list<const BasicExpr*>& consequents);
  int LookupCache(const std::string& query);
  void StoreInCache(const std::string& query, bool valid);

  // 1 for a verdict line "Valid." (optionally numbered), 0 for "Invalid.",
  // -1 when the reply holds no verdict line.
  static int ClassifyReply(const std::string& reply);

  // Queries decided without the prover: literal questions, and the
  // run-wide memo of answered query texts. On by default; tests of the
  // exchange itself turn them off.
  static bool decideLiterals;
  static bool memoise;

  // Test settings: the restart threshold and the reply bounds.
  void SetRestartLimit(uint32_t bytes) { restartLimit = bytes; }
  void SetReplyLimits(size_t bytes, int timeoutMs) {
    replyMaxBytes = bytes;
    replyTimeoutMs = timeoutMs;
  }
  pid_t GetPid() const { return pid; }
  uint32_t GetBytesSent() const { return bytesSent; }

 private:
  pid_t pid;
  FILE* toProver;
  FILE* fromProver;
  std::map<std::string, std::string> fieldNumbers;
  std::set<std::string> definedNames;
  std::set<std::string> provenCache;
  std::set<std::string> refutedCache;
  // Every query text the prover answered in this run, with its answer;
  // emptied only when the background grows.
  std::unordered_map<std::string, bool> memo;
  LiteralDecision literals;
  // An "Invalid." that took this long may be a time-out.
  long long slowReplyMs;
  uint32_t bytesSent;

  // Lines of AddAxiom, sent again to every new process.
  std::list<std::string> axiomLines;
  uint32_t restartLimit;
  size_t replyMaxBytes;
  int replyTimeoutMs;
  // Bytes read past the last reply.
  std::string pending;
  // Set when a line could not be delivered or its reply overran a bound.
  bool replyLost;
  bool starting;

  void Restart();
  // One read of the reply pipe into pending (empty when nothing came);
  // fatal at end of file or on a read error.
  void ReadSome(int fd);
  // Sends a line whose reply is not examined.
  void Exchange(const std::string& line);
  void PushAxiom(const BasicExpr* e, bool record);
  // The formulas of l under op; empty when l is, the one formula alone.
  std::string Connect(const std::list<const BasicExpr*>& l, const char* empty, const char* op);
  std::string NumberOfField(const std::string& field);
};

}  // namespace zorva

#endif
