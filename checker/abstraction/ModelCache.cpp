// The text of the model cache files, their writing through a temporary
// file and their opening for the reader.
#include "ModelCache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>

#include "ContLoc.h"
#include "Database.h"
#include "ExitHandler.h"
#include "LocState.h"
#include "Util.h"

namespace zorva {

namespace {

// As "%p" writes a non-null address.
void AppendPtr(std::string& out, const void* p) {
  // Two hexadecimal digits per byte always fit. They are produced from the lowest up, so the
  // buffer is filled from its end: 0x1f yields f, then 1.
  char buf[2 + 2 * sizeof(uintptr_t)];
  char* end = buf + sizeof buf;
  char* at = end;
  uintptr_t v = reinterpret_cast<uintptr_t>(p);
  // The body runs at least once, so a zero address still gets its digit and comes out as 0x0.
  do {
    *--at = "0123456789abcdef"[v & 15];
    v >>= 4;
  } while (v != 0);
  out += "0x";
  out.append(at, static_cast<size_t>(end - at));
}

void AppendShort(std::string& out, short v) {
  // The longest short, -32768, takes six characters, so the conversion cannot run out of room and
  // its error code is not looked at.
  char buf[8];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, static_cast<size_t>(r.ptr - buf));
}

// val st info, each followed by a blank. The valuation is the head of the
// state's key, which holds it in decimal.
void AppendStateFields(std::string& out, const ImplState& s) {
  // A key that starts with "12:", with specState 3 and specInfo 0, gives "<12> 3 0 " with the
  // trailing blank.
  const std::string& key = s.GetSpecInfoStr();
  out += '<';
  out.append(key, 0, key.find(':'));
  out += "> ";
  AppendShort(out, s.specState);
  out += ' ';
  AppendShort(out, s.specInfo);
  out += ' ';
}

uintptr_t Address(const void* p) { return reinterpret_cast<uintptr_t>(p); }

// The records of one location's explored states, then its closing group.
void AppendLocRecords(std::string& out, const ImplStateSet& states, const ContLoc& loc,
                      ModelCacheImage::Loc* image) {
  for (const ImplState* s : AbsOf(loc).implStates) {
    // Only sources are filtered by states. A target is written whether or not it is among them.
    if (states.count(s) == 0) continue;
    // Stored successors are read in place.
    ImplSuccMap computed;
    const ImplSuccMap* m = &computed;
    const ContLoc* at = s->GetContLoc();
    if (Database::PRECOMPUTE_IMPL_TRANS && at->HasSuccsAndActions(s->GetSpecInfoStr()))
      m = &at->GetSuccsAndActions(s->GetSpecInfoStr());
    else
      s->GetSuccsAndActions({}, {}, computed);
    for (const auto& [act, targets] : *m) {
      for (const ImplState* t : targets) {
        AppendStateFields(out, *s);
        AppendShort(out, act.GetIndex());
        out += " ";
        AppendPtr(out, t->GetContLoc());
        out += " ";
        AppendStateFields(out, *t);
        if (image)
          image->records.push_back({s->pval, s->specState, s->specInfo, act.GetIndex(),
                                    Address(t->GetContLoc()), t->pval, t->specState,
                                    t->specInfo});
      }
    }
  }
  // The closing group has the same fields as a record, with an empty valuation, () in place of the
  // action and 0x0 in place of the target location. It is written even when the location has no
  // records.
  out += "<> -1 -1 () 0x0 <> -1 -1 ";
}

}  // namespace

// Each state gives its location, its fields and its proposition addresses, ended by 0x0. A further
// 0x0 where the next location would stand ends the states, and () ends the action indices. The
// image's lists are appended to, so it should come in empty.
std::string ModelCacheStateText(const ImplStateSet& states, const std::set<Action>& alphabet,
                                ModelCacheImage* image) {
  std::string out = "#ZORVA_STATE_FILE#\n";
  for (const ImplState* s : states) {
    AppendPtr(out, s->GetContLoc());
    out += " ";
    AppendStateFields(out, *s);
    std::set<Expr> props;
    s->GetPropositions(props);
    // Pushed before the propositions are walked, so that back() below is this state's entry.
    if (image) image->states.push_back({Address(s->GetContLoc()), s->pval, s->specState,
                                        s->specInfo, {}});
    for (const Expr& e : props) {
      AppendPtr(out, e.GetExpr());
      out += " ";
      if (image) image->states.back().props.push_back(Address(e.GetExpr()));
    }
    out += "0x0 ";
  }
  out += "0x0 ";
  for (const Action& a : alphabet) {
    AppendShort(out, a.GetIndex());
    out += " ";
    if (image) image->actions.push_back(a.GetIndex());
  }
  out += "()\n";
  if (image) image->stateText = out;
  return out;
}

std::string ModelCacheTransText(const std::vector<ContLoc*>& usefulLocs,
                                const ImplStateSet& states, ModelCacheImage* image) {
  std::string out = "#ZORVA_TRANS_FILE#\n";
  for (const ContLoc* l : usefulLocs) {
    Util::Message(4, "backing up succs and actions for " + l->ToString() +
                         " with predicates : " + AbsOf(l).preds.ToString() + "\n");
    AppendPtr(out, l);
    out += " ";
    ModelCacheImage::Loc* li = nullptr;
    if (image) {
      image->locs.push_back({Address(l), {}});
      // The pointer is good only until the next push_back on locs, which may move the elements. It
      // is taken anew for each location, and AppendLocRecords grows only the records inside it.
      li = &image->locs.back();
    }
    AppendLocRecords(out, states, *l, li);
  }
  out += "0x0\n";
  if (image) image->transText = out;
  return out;
}

// A write may take only part of the text: if 4 of 10 bytes go out, the loop goes on at byte 4 with
// 6 left. An interrupted call is repeated, and empty text succeeds without a write.
bool ModelCacheWriteAll(int fd, const std::string& text) {
  const char* p = text.data();
  size_t left = text.size();
  while (left > 0) {
    ssize_t n = write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write of zero bytes sets no errno, so one is supplied for the caller's message.
      if (n == 0) errno = EIO;
      return false;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  return true;
}

// The text reaches name only through the final rename, so a reader finds either the old file or
// the complete new one. The temporary name is in the same directory, which keeps the rename within
// one file system.
bool ModelCacheWriteFile(const std::string& name, const std::string& text, std::string& why) {
  const int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
  std::string tmp;
  int fd = -1;
  // A name already taken (left by someone else) is skipped, never reused.
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    tmp = name + ".tmp-" + std::to_string(getpid()) + "-" + std::to_string(attempt);
    fd = open(tmp.c_str(), flags, 0600);
    // Only a taken name is worth another number; any other error would come back on each attempt.
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    why = std::string("cannot create a temporary file: ") + std::strerror(errno);
    return false;
  }
  if (!ModelCacheWriteAll(fd, text)) {
    // The reason is taken before close and unlink, since both may change errno.
    why = std::string("write failed: ") + std::strerror(errno);
    close(fd);
    unlink(tmp.c_str());
    return false;
  }
  // Some write errors are reported only by close, so its result decides whether the rename may go
  // ahead.
  if (close(fd) != 0) {
    why = std::string("close failed: ") + std::strerror(errno);
    unlink(tmp.c_str());
    return false;
  }
  if (rename(tmp.c_str(), name.c_str()) != 0) {
    why = std::string("rename failed: ") + std::strerror(errno);
    unlink(tmp.c_str());
    return false;
  }
  return true;
}

FILE* ModelCacheOpen(const std::string& name) {
  // Non-blocking, so that a FIFO at the name cannot hold the open.
  int fd = open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return nullptr;
  struct stat st;
  // The check is made on the open descriptor, so it concerns the file that will be read even if
  // the name changes meanwhile.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return nullptr;
  }
  int fl = fcntl(fd, F_GETFL);
  // Non-blocking mode was wanted for the open alone; the other status flags are kept.
  if (fl >= 0) fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
  FILE* f = fdopen(fd, "r");
  // On success the stream owns the descriptor; on failure it is still ours to close.
  if (f == nullptr) close(fd);
  return f;
}

void ModelCacheReject() {
  // Pending standard output is written out before the message and the exit.
  std::fflush(stdout);
  Util::Message(2, "\nERROR: ill-formed model file ...\nHINT: rm -f implstate* impltrans* and rerun zorva\n");
  FatalExit();
}

}  // namespace zorva
