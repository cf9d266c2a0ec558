/*
 * Answers implication queries through a Simplify child process, sending one line at a time and
 * reading a reply that ends at the prompt character. ProveImplies tries LiteralDecision first,
 * then earlier answers stored under the query text, and only then the process. Initialise starts
 * the child and sends the background and the recorded axioms, which lets Restart replace a hung
 * process without losing them. Each line sent needs its reply read before the next one goes out,
 * or later verdicts would belong to the wrong question. A lost reply sets replyLost, which stays
 * set until Initialise clears it.
 */
#include "SimplifyTP.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "Database.h"
#include "Expr.h"
#include "ExprManager.h"
#include "Statistics.h"
#include "Util.h"

namespace zorva {

const std::string SimplifyTP::VAL = "val";
const std::string SimplifyTP::EXTRACT = "extract";
const std::string SimplifyTP::DEREF = "deref";
const std::string SimplifyTP::ADDRESS = "address";
const std::string SimplifyTP::BWNOT = "bwnot";
const std::string SimplifyTP::BWAND = "bwand";
const std::string SimplifyTP::BWXOR = "bwxor";
const std::string SimplifyTP::BWOR = "bwor";
const std::string SimplifyTP::LSH = "lsh";
const std::string SimplifyTP::RSH = "rsh";
const std::string SimplifyTP::CDIV = "cdiv";
const std::string SimplifyTP::CMOD = "cmod";
const std::string SimplifyTP::PROC = "proc_";
// This word and the three others below that begin with or contain "simplify_" are recognised by
// that part in LiteralDecision, which leaves such names to the prover; a new spelling must keep
// it.
const std::string SimplifyTP::USCORE_PREFIX = "simplify_uscore_";
const std::string SimplifyTP::DCOLON_WORD = "_simplify_dcolon_";
const std::string SimplifyTP::HASH_WORD = "_simplify_hash_";
const std::string SimplifyTP::VALID_PTR = "simplify_valid_ptr";

namespace {

// Two facts hold always; the rest only with pointer reasoning. Each must
// keep the set satisfiable: a background that derives false proves every
// query.
const char* const kBackground[] = {
    "(BG_PUSH (FORALL (x) (EQ x (deref (address x)))))",
    "(BG_PUSH (FORALL (x) (EQ x (address (deref x)))))",
    "(BG_PUSH (FORALL (x) (IMPLIES (NEQ (proc_1 (val simplify_valid_ptr) x) 0) (NEQ x 0))))",
    "(BG_PUSH (FORALL (x y) (IMPLIES (AND (NEQ (proc_1 (val simplify_valid_ptr) (val x)) 0) "
    "(NEQ (val (extract (deref (val x)) y)) 0)) (NEQ (proc_1 (val simplify_valid_ptr) (val "
    "(extract (deref (val x)) y))) 0))))",
    "(BG_PUSH (FORALL (x y) (IMPLIES (EQ (proc_1 (val simplify_valid_ptr) (val x)) 0) (EQ (val "
    "(extract (deref (val x)) y)) 0))))",
    "(BG_PUSH (FORALL (x y) (IMPLIES (NEQ x y) (NEQ (address x) (address y)))))",
    "(BG_PUSH (FORALL (a b c d) (IMPLIES (OR (NEQ a b) (NEQ c d)) (NEQ (extract  a c) (extract b "
    "d)))))",
};

using Clock = std::chrono::steady_clock;

// Half the prover's per-query limit, read as the prover reads it; -1 when
// it has none.
long long SlowReplyMs() {
  // The default of 3000 gives 1500. A value that is not a plain number, or is above 3600000, keeps
  // the default, and 0 gives -1.
  long long limit = 3000;
  const char* t = std::getenv("ZORVA_SIMPLIFY_TIMEOUT");
  if (t != nullptr && *t != '\0') {
    char* end = nullptr;
    // strtoul reports overflow only through errno and does not reset it on success.
    errno = 0;
    unsigned long v = std::strtoul(t, &end, 10);
    if (errno == 0 && *end == '\0' && v <= 3600000UL) limit = static_cast<long long>(v);
  }
  return limit > 0 ? std::max(1LL, limit / 2) : -1;
}

// Never negative, because poll takes a negative time-out as waiting without end; callers treat 0
// as expired.
int RemainingMs(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

void ReplaceAll(std::string& s, const std::string& from, const std::string& to) {
  // The search goes on behind the inserted text, so a replacement that contained the searched text
  // could not loop.
  for (size_t p = s.find(from); p != std::string::npos; p = s.find(from, p + to.size()))
    s.replace(p, from.size(), to);
}

}  // namespace

SimplifyTP::SimplifyTP()
    : pid(-1),
      toProver(nullptr),
      fromProver(nullptr),
      bytesSent(0),
      restartLimit(RESTART_BYTES),
      replyMaxBytes(MAX_REPLY_BYTES),
      replyTimeoutMs(REPLY_TIMEOUT_MS),
      replyLost(false),
      starting(false) {
  slowReplyMs = SlowReplyMs();
}

bool SimplifyTP::decideLiterals = true;
bool SimplifyTP::memoise = true;

SimplifyTP::~SimplifyTP() {}

void SimplifyTP::Initialise() {
  std::string path = Util::ToolRoot("ERROR: ") + "/theorem-prover/simplify/Simplify";

  // A prover that dies must not end the checker on its next write.
  signal(SIGPIPE, SIG_IGN);

  // The child reads from query and writes to reply. Close-on-exec keeps the original descriptors
  // out of the executed program, which gets only the copies on 0 and 1.
  int query[2], reply[2];
  if (pipe2(query, O_CLOEXEC) != 0)
    Util::Error("ERROR: could not create file descriptors for communication ...\n");
  if (pipe2(reply, O_CLOEXEC) != 0) {
    close(query[0]);
    close(query[1]);
    Util::Error("ERROR: could not create file descriptors for communication ...\n");
  }
  const bool quietErr = Database::CONF_CHECK_MECHANISM == Database::CONF_CHECK_LTSA;
  pid_t child = fork();
  if (child < 0) {
    close(query[0]);
    close(query[1]);
    close(reply[0]);
    close(reply[1]);
    Util::Error("ERROR: could not fork for creating Simplify process ...\n");
  }
  if (child == 0) {
    // The child leaves by _exit on failure, so that output buffered by the checker before the fork
    // is not written a second time.
    if (close(query[1]) != 0 || close(reply[0]) != 0) _exit(127);
    // Copies above 2 first: a pipe end may itself be 0 or 1 when the checker
    // runs without them. The copies and dup2 drop close-on-exec.
    int in = fcntl(query[0], F_DUPFD, 3);
    int out = fcntl(reply[1], F_DUPFD, 3);
    if (in < 0 || out < 0) _exit(127);
    if (dup2(in, 0) != 0 || dup2(out, 1) != 1) _exit(127);
    close(in);
    close(out);
    // In LTSA mode standard error carries the exchange with the tool.
    if (quietErr) {
      int null = open("/dev/null", O_WRONLY);
      if (null < 0) _exit(127);
      if (null != 2) {
        if (dup2(null, 2) != 2) _exit(127);
        close(null);
      }
    }
    signal(SIGPIPE, SIG_DFL);  // an ignored signal would stay ignored across exec
    execl(path.c_str(), path.c_str(), "-nosc", static_cast<char*>(nullptr));
    _exit(127);
  }
  pid = child;
  Util::Message(2, "Simplify process started ...\n");
  // The parent must give up the child's ends: while it held the write end of reply itself, it
  // would never see end of file when the prover dies.
  if (close(query[0]) != 0 || close(reply[1]) != 0)
    Util::Error("ERROR: could not close pipe file descriptors in parent ...\n");
  // The streams serve to hold and close the descriptors; the data goes through write and read
  // directly, past their buffers.
  toProver = fdopen(query[1], "w");
  fromProver = fdopen(reply[0], "r");
  if (toProver == nullptr || fromProver == nullptr)
    Util::Error("ERROR: could not convert file descriptors to FILE* in parent ...\n");
  // Writes wait through poll, so a prover that stops reading cannot block us.
  fcntl(query[1], F_SETFL, fcntl(query[1], F_GETFL) | O_NONBLOCK);
  fcntl(reply[0], F_SETFL, fcntl(reply[0], F_GETFL) | O_NONBLOCK);

  // A new process knows no definitions and owes no replies, so what was noted about the previous
  // one is dropped.
  definedNames.clear();
  bytesSent = 0;
  pending.clear();
  replyLost = false;

  // While this is set, Exchange ends the run on a lost reply instead of calling Restart, which
  // would come back here and could recurse without end.
  starting = true;
  // Consumes the prompt the prover gives before any input. Left unread, it would be taken as the
  // reply to the first line.
  ReadReply();
  if (replyLost) Util::Error("ERROR: error reading from Simplify ...\n");
  PushBackgroundAxioms();
  for (const std::string& line : axiomLines) Exchange(line);
  starting = false;
}

void SimplifyTP::Shutdown() {
  // Only a child that was started is ever signalled.
  if (pid <= 0) return;
  // The kill is followed by waitpid, so that no zombie remains; an interrupted wait is repeated.
  if (kill(pid, SIGKILL) != 0) Util::Error("ERROR: could not destroy Simplify process ...\n");
  pid_t r;
  do {
    r = waitpid(pid, nullptr, 0);
  } while (r < 0 && errno == EINTR);
  pid_t was = pid;
  // Cleared before the failure check below, so that a later call cannot signal a number the system
  // may have given to another process.
  pid = -1;
  if (toProver) fclose(toProver);
  if (fromProver) fclose(fromProver);
  toProver = fromProver = nullptr;
  pending.clear();
  if (r != was) Util::Error("ERROR: could not free resources of Simplify process ...\n");
  Util::Message(2, "Simplify process destroyed ...\n");
}

// Background and recorded axioms are sent again by Initialise, but enum definitions are not:
// definedNames comes back empty and PushDefinitionAxioms sends them when next needed.
void SimplifyTP::Restart() {
  Shutdown();
  Initialise();
}

// Returns no status. A time-out sets replyLost, which the following ReadReply passes on, so
// callers test the flag once after reading.
void SimplifyTP::SendLine(const std::string& line) {
  if (toProver == nullptr) {
    replyLost = true;
    return;
  }
  std::string text = line + "\n";
  int fd = fileno(toProver);
  auto deadline = Clock::now() + std::chrono::milliseconds(replyTimeoutMs);
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    // A pipe may take only part of a long line; done marks where the next write goes on.
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) {
      Util::CheckPendingSignal();
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      int left = RemainingMs(deadline);
      if (left == 0) {
        replyLost = true;
        return;
      }
      pollfd p = {fd, POLLOUT, 0};
      if (poll(&p, 1, left) < 0 && errno == EINTR) Util::CheckPendingSignal();
      continue;
    }
    // The prover is gone; its end of file is met when reading the reply.
    return;
  }
}

// Returns the text up to and including the next '>', without zero bytes. On a time-out or an
// overlong reply it returns what it has and sets replyLost.
std::string SimplifyTP::ReadReply() {
  // A signal that arrived while the checker computed ends the run here.
  Util::CheckPendingSignal();
  std::string reply;
  if (replyLost || fromProver == nullptr) {
    replyLost = true;
    return reply;
  }
  int fd = fileno(fromProver);
  auto now = Clock::now();
  auto deadline = now + std::chrono::milliseconds(replyTimeoutMs);
  // Most replies come within a millisecond; polling for them first saves
  // the wake-up of a blocked process, which costs more than many queries.
  auto spinUntil = now + std::chrono::microseconds(SPIN_US);
  for (;;) {
    size_t i = 0;
    for (; i < pending.size(); ++i) {
      char c = pending[i];
      if (c == '\0') continue;
      reply += c;
      if (c == '>') {
        // Removes only what belongs to this reply; bytes behind the prompt are kept for the next
        // call.
        pending.erase(0, i + 1);
        return reply;
      }
    }
    // Everything pending has moved into reply by now, and ReadSome overwrites pending, so it is
    // called only after this point.
    pending.clear();
    if (reply.size() > replyMaxBytes) {
      replyLost = true;
      return reply;
    }
    // The descriptor does not block, so this loop reads over and over for the short spin time
    // before it falls back to poll.
    if (Clock::now() < spinUntil) {
      ReadSome(fd);
      continue;
    }
    int left = RemainingMs(deadline);
    if (left == 0) {
      replyLost = true;
      return reply;
    }
    pollfd p = {fd, POLLIN, 0};
    int pr = poll(&p, 1, left);
    if (pr < 0) {
      if (errno == EINTR) {
        Util::CheckPendingSignal();
        continue;
      }
      Util::Error("ERROR: error reading from Simplify ...\n");
    }
    // When poll times out nothing is read; the next round finds no time left and reports the loss.
    if (pr > 0) ReadSome(fd);
  }
}

void SimplifyTP::ReadSome(int fd) {
  char buf[4096];
  ssize_t n = read(fd, buf, sizeof buf);
  if (n > 0) {
    pending.assign(buf, static_cast<size_t>(n));
    return;
  }
  if (n < 0 && errno == EINTR) {
    Util::CheckPendingSignal();
    return;
  }
  // No data yet is normal while spinning. What falls through is end of file, where n is 0, or a
  // real read error, and both end the run.
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
  Util::Error("ERROR: error reading from Simplify ...\n");
}

// The reply is read only to stay in step, and its text is ignored. After a restart the line is not
// repeated here; PushAxiom sees to that.
void SimplifyTP::Exchange(const std::string& line) {
  SendLine(line);
  ReadReply();
  if (replyLost) {
    // A prover that cannot even take a background line during its own start
    // is as good as gone.
    if (starting) Util::Error("ERROR: error reading from Simplify ...\n");
    Restart();
  }
}

// With pointers ignored only the first two entries are sent, so their place at the head of the
// table matters.
void SimplifyTP::PushBackgroundAxioms() {
  size_t n = Database::IGNORE_POINTERS ? 2 : sizeof kBackground / sizeof kBackground[0];
  for (size_t i = 0; i < n; ++i) Exchange(kBackground[i]);
}

void SimplifyTP::PushAxiom(const BasicExpr* e, bool record) {
  std::string line;
  try {
    line = "(BG_PUSH " + ExprToValue(e) + ")";
  } catch (SimplifyException) {
    Util::Error("ERROR: unhandled exception in SimplifyTP ...\n");
  }
  if (record) {
    // Recorded first: a restart inside the exchange already sends it again.
    axiomLines.push_back(line);
    Exchange(line);
    return;
  }
  // A changed pid shows that Exchange restarted the prover. An unrecorded line is not among those
  // Initialise replays, so it is sent once more.
  pid_t before = pid;
  Exchange(line);
  if (pid != before) Exchange(line);  // the fresh process has not got it yet
}

void SimplifyTP::AddAxiom(const BasicExpr* e) {
  PushAxiom(e, true);
  // A larger background may prove what it did not before.
  memo.clear();
  literals.AddConstrained(e);
}

void SimplifyTP::PushDefinitionAxioms(const std::list<const BasicExpr*>& antecedents,
                                      const std::list<const BasicExpr*>& consequents) {
  // No constants to define: the name walk below would find nothing.
  if (Database::enumValues.empty()) return;
  // A work list rather than a single pass, because the value of one constant may name further
  // constants that need their own definition. Names already defined in this process, or without an
  // enum value, are passed over.
  std::set<std::string> work;
  auto add = [&](const BasicExpr* e) {
    for (const std::string& n : Util::ComputeIdLvStrs(e))
      if (!definedNames.count(n)) work.insert(n);
  };
  for (const BasicExpr* e : antecedents) add(e);
  for (const BasicExpr* e : consequents) add(e);
  bool replayed = false;
  while (!work.empty()) {
    std::string n = *work.begin();
    work.erase(work.begin());
    auto it = Database::enumValues.find(n);
    if (it == Database::enumValues.end() || definedNames.count(n)) continue;
    IdExpr id(n, -1);
    BinaryExpr def(&id, it->second.GetExpr(), BinaryExpr::EQ, -1);
    pid_t before = pid;
    // Not recorded, since definedNames already decides when a definition must be sent again.
    PushAxiom(&def, false);
    // Noted after the push: a restart inside it clears definedNames, and an earlier entry would be
    // lost.
    definedNames.insert(n);
    add(it->second.GetExpr());
    if (pid != before && !replayed) {
      // A fresh process has none of the definitions sent before this one;
      // once only, so a prover that hangs on every push cannot keep us here.
      replayed = true;
      for (const BasicExpr* e : antecedents) add(e);
      for (const BasicExpr* e : consequents) add(e);
    }
  }
}

// An empty list gives the neutral value the caller passes, TRUE for AND and FALSE for OR. A single
// element stands without an operator, and two become "(AND f g)".
std::string SimplifyTP::Connect(const std::list<const BasicExpr*>& l, const char* empty,
                                const char* op) {
  if (l.empty()) return empty;
  if (l.size() == 1) return ValueToFormula(ExprToValue(l.front()));
  std::string r = std::string("(") + op;
  for (const BasicExpr* e : l) r += " " + ValueToFormula(ExprToValue(e));
  return r + ")";
}

std::string SimplifyTP::CreateConjunction(const std::list<const BasicExpr*>& l) {
  return Connect(l, "TRUE", "AND");
}

std::string SimplifyTP::CreateDisjunction(const std::list<const BasicExpr*>& l) {
  return Connect(l, "FALSE", "OR");
}

// Only a line that is exactly a verdict counts, so other text in the reply is skipped. For "1:
// Valid.", a line break and ">", the number is cut off, "Valid." matches and the last line is
// empty without its prompt: the result is 1. Without a verdict it is -1.
int SimplifyTP::ClassifyReply(const std::string& reply) {
  bool valid = false, invalid = false;
  size_t start = 0;
  while (start <= reply.size()) {
    size_t end = reply.find('\n', start);
    if (end == std::string::npos) end = reply.size();
    std::string line = reply.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '>') line.pop_back();
    size_t b = line.find_first_not_of(" \t\r");
    size_t e = line.find_last_not_of(" \t\r");
    if (b == std::string::npos) continue;
    line = line.substr(b, e - b + 1);
    // Optional query number: digits followed by ':'.
    size_t d = 0;
    while (d < line.size() && line[d] >= '0' && line[d] <= '9') ++d;
    if (d > 0 && d < line.size() && line[d] == ':') {
      line = line.substr(d + 1);
      size_t s = line.find_first_not_of(" \t");
      line = s == std::string::npos ? std::string() : line.substr(s);
    }
    if (line == "Valid.") valid = true;
    if (line == "Invalid.") invalid = true;
  }
  return valid ? 1 : invalid ? 0 : -1;
}

// Gives 1 for proved, 0 for refuted and -1 for not known.
int SimplifyTP::LookupCache(const std::string& query) {
  if (provenCache.count(query)) {
    ++Statistics::tpCacheHits;
    return 1;
  }
  if (refutedCache.count(query)) {
    ++Statistics::tpCacheHits;
    return 0;
  }
  ++Statistics::tpCacheStores;
  return -1;
}

void SimplifyTP::StoreInCache(const std::string& query, bool valid) {
  if (!Database::THEOREM_PROVER_CACHE) return;
  std::set<std::string>& c = valid ? provenCache : refutedCache;
  long long limit = Database::THEOREM_PROVER_CACHE_SIZE;
  // The whole set is emptied rather than one entry. With a limit of 2 three queries can stand, and
  // storing a fourth clears them and leaves it alone.
  if (static_cast<long long>(c.size()) > limit) c.clear();
  c.insert(query);
}

// The cheaper sources are asked first, and definitions are sent only for a query that really goes
// to the process. False means not proved, which covers refuted as well as unknown; unknownAnswers
// tells the lost and late replies apart.
bool SimplifyTP::ProveImplies(const std::list<const BasicExpr*>& antecedents,
                              const std::list<const BasicExpr*>& consequents) {
  if (decideLiterals) {
    LiteralDecision::Answer d = literals.Decide(antecedents, consequents);
    if (d != LiteralDecision::UNDECIDED) return d == LiteralDecision::PROVED;
  }
  std::string a, c;
  try {
    a = CreateConjunction(antecedents);
    c = CreateDisjunction(consequents);
    if (!Database::IGNORE_POINTERS) {
      // Adds pointer facts as further antecedents: the names are pairwise distinct, and the
      // address of each lvalue is a valid pointer. They become part of q and so of the key under
      // which the answer is stored.
      std::set<std::string> names;
      std::set<Expr> lvs;
      for (const auto* list : {&antecedents, &consequents})
        for (const BasicExpr* e : *list) {
          for (const std::string& n : Util::ComputeIdLvStrs(e)) names.insert(n);
          for (const Expr& x : Util::ComputeAllLvs(e)) lvs.insert(x);
        }
      if (names.size() >= 2) {
        std::string d = "(DISTINCT";
        // Takes a copy, because MangleName changes its argument and the set elements are const.
        for (std::string n : names) {
          MangleName(n);
          d += " " + n;
        }
        a = "(AND " + d + ") " + a + ")";
      }
      for (const Expr& x : lvs) {
        Expr vp = ExprManager::GetParExpr(ExprManager::GetIdExpr(Database::VP_ID),
                                          {ExprManager::GetUnaryExpr(x, '&')});
        a = "(AND " + ValueToFormula(ExprToValue(vp.GetExpr())) + " " + a + ")";
      }
    }
  } catch (SimplifyException) {
    // A SimplifyException while the text is built means not proved; nothing is sent, stored or
    // counted as unknown.
    return false;
  }
  std::string q = "(IMPLIES " + a + " " + c + ")";
  int cached = LookupCache(q);
  if (cached >= 0) return cached == 1;
  if (memoise) {
    auto m = memo.find(q);
    if (m != memo.end()) {
      // Puts the answer back into the cache, which may have been emptied since, so that the next
      // lookup finds it there.
      StoreInCache(q, m->second);
      return m->second;
    }
  }

  ++Statistics::tpCalls;
  PushDefinitionAxioms(antecedents, consequents);
  // Taken after the definitions were exchanged, so that their time does not make the query look
  // slow.
  auto sent = Clock::now();
  SendLine(q);
  // Added in 64 bits and capped, because a 32-bit sum could wrap to a small number and put off the
  // restart.
  uint64_t total = static_cast<uint64_t>(bytesSent) + q.size();
  bytesSent = total > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(total);
  std::string r = ReadReply();
  if (replyLost) {
    // Hung, overlong or unreachable: a fresh process, and not proved.
    ++TheoremProver::unknownAnswers;
    Restart();
    return false;
  }
  // The reply is already held in r, so replacing the process here loses no answer.
  if (bytesSent > restartLimit) Restart();
  int verdict = ClassifyReply(r);
  if (verdict == 1 || verdict == 0) {
    long long tookMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - sent).count();
    // A late "Invalid." may only mean that the prover gave up. With the default limit, one seen
    // after 1600 ms is past the 1500 mark and counts as unknown, while a late "Valid." still
    // stands as a proof.
    bool timedOut = verdict == 0 && slowReplyMs >= 0 && tookMs >= slowReplyMs;
    if (timedOut) {
      // Not refuted, only not proved in time: kept by no cache.
      ++TheoremProver::unknownAnswers;
      return false;
    }
    if (memoise) memo.emplace(q, verdict == 1);
    StoreInCache(q, verdict == 1);
    return verdict == 1;
  }
  // A complete reply without a verdict ends the run with the query in the message, since taking it
  // as not proved would hide a malformed formula.
  Util::Error("antecedent : " + Util::ExprListToString(antecedents) +
              "\nconsequent : " + Util::ExprListToString(consequents) + "\nformula : " + q +
              "\nunknown reply from Simplify : " + r);
}

// Rewrites the name in place: "_a::b#1" becomes
// "simplify_uscore__a_simplify_dcolon_b_simplify_hash_1".
void SimplifyTP::MangleName(std::string& name) {
  if (Util::IsVpId(name)) {
    // Must match the spelling inside the background formulas, or their facts about valid pointers
    // would not apply to the query.
    name = VALID_PTR;
    return;
  }
  if (!name.empty() && name[0] == '_') name = USCORE_PREFIX + name;
  ReplaceAll(name, "::", DCOLON_WORD);
  ReplaceAll(name, "#", HASH_WORD);
}

}  // namespace zorva
