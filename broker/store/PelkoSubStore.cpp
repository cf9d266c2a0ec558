// The subscription store: records of PelkoSubscription in a text file, kept
// as two copies "<base>-1" and "<base>-2" so that a complete copy exists at
// every moment once the first write has finished.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <ctime>
#include <utility>
#include <vector>

#include "PelkoDatabase.h"
#include "PelkoParallel.h"
#include "PelkoSubUpdater.h"
#include "PelkoSubscription.h"
#include "PelkoUtil.h"
#include "PelkoProtocol.h"

namespace pelko {

namespace {

// Only the updater thread uses the store's streams, so they are read and
// written without stream locking.

// Reads a decimal number the way "%d" does (leading white space skipped,
// optional sign, digits), clamped to [lo, hi]. The character behind the
// number is left in the stream.
bool ReadNumber(FILE* in, long long lo, long long hi, long long& value) {
  int c;
  do {
    c = getc_unlocked(in);
  } while (c != EOF && isspace(c));
  bool negative = false;
  if (c == '-' || c == '+') {
    negative = (c == '-');
    c = getc_unlocked(in);
  }
  if (c == EOF || !isdigit(c)) {
    if (c != EOF) ungetc(c, in);
    return false;
  }
  long long v = 0;
  for (; c != EOF && isdigit(c); c = getc_unlocked(in)) {
    if (v < (1LL << 40)) v = v * 10 + (c - '0');
  }
  if (c != EOF) ungetc(c, in);
  if (negative) v = -v;
  value = v < lo ? lo : (v > hi ? hi : v);
  return true;
}

// One text field: its length, the one character behind it, then exactly
// that many characters.
bool ReadText(FILE* in, std::string& text) {
  long long len;
  if (!ReadNumber(in, -1, (long long)PELKO_MAX_STRING_LEN + 1, len)) return false;
  if (len < 0 || len > PELKO_MAX_STRING_LEN) return false;
  if (getc_unlocked(in) == EOF) return false;
  std::string buf((size_t)len, '\0');
  if (len > 0 && fread_unlocked(&buf[0], 1, (size_t)len, in) != (size_t)len) return false;
  text.swap(buf);
  return true;
}

// One line: the bytes, then a newline; true when all of them were written.
bool PutLine(FILE* out, const char* data, size_t len) {
  return fwrite_unlocked(data, 1, len, out) == len && putc_unlocked('\n', out) != EOF;
}

// A decimal number on its own line, as "%d", "%hd" or "%lu" print it.
bool PutNumber(FILE* out, long long value) {
  char buf[24];
  char* end = buf + sizeof buf;
  char* p = end;
  unsigned long long v = value < 0 ? 0ULL - (unsigned long long)value : (unsigned long long)value;
  do {
    *--p = (char)('0' + v % 10);
    v /= 10;
  } while (v != 0);
  if (value < 0) *--p = '-';
  return PutLine(out, p, (size_t)(end - p));
}

bool WriteText(FILE* out, const std::string& text) {
  return PutNumber(out, (long long)text.size()) && PutLine(out, text.data(), text.size());
}

// stat of one copy: true when it exists, false when it does not; any other
// failure is fatal with msg.
bool CopyExists(const std::string& name, struct stat& st, const char* msg) {
  if (stat(name.c_str(), &st) == 0) return true;
  if (errno == ENOENT) return false;
  PelkoError("%s", msg);
}

bool NewerThan(const struct stat& a, const struct stat& b) {
  if (a.st_mtim.tv_sec != b.st_mtim.tv_sec) return a.st_mtim.tv_sec > b.st_mtim.tv_sec;
  return a.st_mtim.tv_nsec > b.st_mtim.tv_nsec;
}

// A new file beside name with an unpredictable name, opened for writing
// with the permissions that fopen would give; null when it cannot be made.
FILE* OpenTemporary(const std::string& name, std::string& tempName) {
  std::vector<char> path(name.begin(), name.end());
  static const char kSuffix[] = ".tmpXXXXXX";
  path.insert(path.end(), kSuffix, kSuffix + sizeof kSuffix);
  int fd = mkostemp(path.data(), O_CLOEXEC);
  if (fd < 0) return nullptr;
  tempName.assign(path.data());
  // Only this thread creates files, so reading the mask is safe.
  const mode_t mask = umask(0);
  umask(mask);
  FILE* out = fchmod(fd, 0666 & ~mask) == 0 ? fdopen(fd, "w") : nullptr;
  if (out == nullptr) {
    close(fd);
    unlink(tempName.c_str());
  }
  return out;
}

// Makes a rename in the directory of name durable.
bool SyncDirectoryOf(const std::string& name) {
  const size_t slash = name.rfind('/');
  std::string dir = ".";
  if (slash != std::string::npos) dir = slash == 0 ? "/" : name.substr(0, slash);
  int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = fsync(fd) == 0;
  close(fd);
  return ok;
}

// The rest of a store copy in memory, read the way ReadNumber and ReadText
// read the stream: the same characters taken, the same results.
struct StoreText {
  const char* p;
  const char* end;
  int Get() { return p < end ? (unsigned char)*p++ : EOF; }
  void Unget() { --p; }
};

bool ReadNumber(StoreText& in, long long lo, long long hi, long long& value) {
  int c;
  do {
    c = in.Get();
  } while (c != EOF && isspace(c));
  bool negative = false;
  if (c == '-' || c == '+') {
    negative = (c == '-');
    c = in.Get();
  }
  if (c == EOF || !isdigit(c)) {
    if (c != EOF) in.Unget();
    return false;
  }
  long long v = 0;
  for (; c != EOF && isdigit(c); c = in.Get()) {
    if (v < (1LL << 40)) v = v * 10 + (c - '0');
  }
  if (c != EOF) in.Unget();
  if (negative) v = -v;
  value = v < lo ? lo : (v > hi ? hi : v);
  return true;
}

// A text field as ReadText reads it, left in place: its start and length.
bool ReadText(StoreText& in, const char*& data, size_t& size) {
  long long len;
  if (!ReadNumber(in, -1, (long long)PELKO_MAX_STRING_LEN + 1, len)) return false;
  if (len < 0 || len > PELKO_MAX_STRING_LEN) return false;
  if (in.Get() == EOF) return false;
  if ((long long)(in.end - in.p) < len) return false;
  data = in.p;
  size = (size_t)len;
  in.p += len;
  return true;
}

// One record as PelkoSubscription::ReadFromFile reads it.
struct StoredRecord {
  const char* text;
  size_t textLen;
  const char* id;
  size_t idLen;
  const char* address;
  size_t addressLen;
  int16_t port;
  uint32_t expiry;
};

bool ReadRecord(StoreText& in, StoredRecord& r) {
  long long value;
  if (!ReadText(in, r.text, r.textLen) || !ReadText(in, r.id, r.idLen) ||
      !ReadText(in, r.address, r.addressLen) || !ReadNumber(in, INT16_MIN, INT16_MAX, value))
    return false;
  r.port = (int16_t)value;
  if (!ReadNumber(in, 0, UINT32_MAX, value)) return false;
  r.expiry = (uint32_t)value;
  return true;
}

FILE* OpenExistingCopy(const std::string& name) {
  FILE* in = fopen(name.c_str(), "r");
  if (in == nullptr) PelkoError("error opening curr sub file for reading ... exiting!\n");
  return in;
}

}  // namespace

bool PelkoSubscription::ReadFromFile(FILE* in) {
  std::string text, newId, address;
  if (!ReadText(in, text)) return false;
  ClearSub();
  sub = new std::string(std::move(text));
  if (!ReadText(in, newId)) return false;
  id = newId;
  if (!ReadText(in, address)) return false;
  notifyIPAddress = address;
  long long value;
  if (!ReadNumber(in, INT16_MIN, INT16_MAX, value)) return false;
  notifyPort = (int16_t)value;
  if (!ReadNumber(in, 0, UINT32_MAX, value)) return false;
  expiryTime = (uint32_t)value;
  return true;
}

bool PelkoSubscription::WriteToFile(FILE* out) {
  if (sub == nullptr) return false;
  if (!WriteText(out, *sub)) return false;
  if (!WriteText(out, id)) return false;
  if (!WriteText(out, notifyIPAddress)) return false;
  return PutNumber(out, notifyPort) && PutNumber(out, expiryTime);
}

bool PelkoSubUpdater::ParseRecords(const std::vector<PelkoSubscription*>& records, size_t n) {
  std::atomic<bool> ok(true);
  PelkoParallelChunks(n, 512, [&](size_t start, size_t end) {
    for (size_t i = start; i < end; i++)
      if (!records[i]->Parse()) ok = false;
  });
  return ok;
}

std::string PelkoSubUpdater::FirstCopyName() const { return database->GetCurrSubFile() + "-1"; }

std::string PelkoSubUpdater::SecondCopyName() const { return database->GetCurrSubFile() + "-2"; }

bool PelkoSubUpdater::CopyReadsCompletely(const std::string& name, bool lastNewline) {
  FILE* in = OpenExistingCopy(name);
  bool complete = false;
  long long count;
  if (ReadNumber(in, INT_MIN, INT_MAX, count)) {
    complete = true;
    for (long long i = 0; i < count && complete; i++) {
      PelkoSubscription sub;
      complete = sub.ReadFromFile(in) && sub.Parse();
    }
    // Without its final newline the last number may have been cut short.
    if (lastNewline) complete = complete && fgetc(in) == '\n';
  }
  fclose(in);
  return complete;
}

FILE* PelkoSubUpdater::GetCurrSubFileToRead() {
  const std::string first = FirstCopyName(), second = SecondCopyName();
  struct stat st1, st2;
  if (!CopyExists(first, st1,
                  "unknown error while stat-ing first copy of sub file to read ... exiting!\n")) {
    struct stat ignored;
    if (!CopyExists(second, ignored,
                    "unknown error while stat-ing second copy of sub file to read ... exiting!\n"))
      return nullptr;
    return OpenExistingCopy(second);
  }
  if (!CopyExists(second, st2,
                  "unknown error while stat-ing second copy of sub file to read ... exiting!\n"))
    return OpenExistingCopy(first);

  // Both copies: a write was not followed by the removal of the other copy.
  // The newer one is kept when it is complete; otherwise the older one. On
  // equal times the second copy counts as the newer.
  const bool firstNewer = NewerThan(st1, st2);
  const std::string& newer = firstNewer ? first : second;
  const std::string& older = firstNewer ? second : first;
  const bool useNewer = CopyReadsCompletely(newer, true);
  const std::string& keep = useNewer ? newer : older;
  const std::string& drop = useNewer ? older : newer;
  if (!useNewer && !CopyReadsCompletely(older, false)) {
    // Neither copy is complete: remove nothing and let the read report it.
    return OpenExistingCopy(older);
  }
  if (unlink(drop.c_str()) != 0 && errno != ENOENT) {
    if (&drop == &first)
      PelkoError("could not remove first copy of sub file to read ... exiting!\n");
    PelkoError("could not remove second copy of sub file to read ... exiting!\n");
  }
  return OpenExistingCopy(keep);
}

FILE* PelkoSubUpdater::GetCurrSubFileToWrite(std::string& name, std::string& tempName) {
  const std::string first = FirstCopyName(), second = SecondCopyName();
  struct stat st;
  if (!CopyExists(first, st,
                  "unknown error while stat-ing first copy of sub file to write ... exiting!\n"))
    name = first;
  else if (!CopyExists(second, st,
                       "unknown error while stat-ing second copy of sub file to write ... "
                       "exiting!\n"))
    name = second;
  else
    PelkoError("both copies of curr sub file present at time of writing ... exiting!\n");
  return OpenTemporary(name, tempName);
}

void PelkoSubUpdater::RemoveStaleTemporaries() {
  const std::string base = database->GetCurrSubFile();
  const size_t slash = base.rfind('/');
  const std::string dir =
      slash == std::string::npos ? "." : (slash == 0 ? "/" : base.substr(0, slash));
  const std::string stem = slash == std::string::npos ? base : base.substr(slash + 1);
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return;
  // Exactly the names OpenTemporary makes: "<stem>-1.tmp" or "<stem>-2.tmp"
  // and six more characters.
  const size_t tail = std::string("-1.tmpXXXXXX").size();
  std::vector<std::string> stale;
  while (struct dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    if (name.size() != stem.size() + tail || name.compare(0, stem.size(), stem) != 0) continue;
    const std::string rest = name.substr(stem.size());
    if (rest.compare(0, 6, "-1.tmp") != 0 && rest.compare(0, 6, "-2.tmp") != 0) continue;
    stale.push_back(name);
  }
  closedir(d);
  std::sort(stale.begin(), stale.end());
  for (const std::string& name : stale) {
    const std::string path = (dir == "/" ? "/" : dir + "/") + name;
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    if (unlink(path.c_str()) == 0)
      PelkoMessage("stale temporary copy %s removed ...\n", path.c_str());
  }
}

void PelkoSubUpdater::RemoveOldCurrSubFile(const std::string& written) {
  const std::string first = FirstCopyName();
  const bool wroteFirst = (written == first);
  const std::string other = wroteFirst ? SecondCopyName() : first;
  if (unlink(other.c_str()) == 0 || errno == ENOENT) return;
  if (wroteFirst) PelkoError("could not remove second copy of old sub file ... exiting!\n");
  PelkoError("could not remove first copy of old sub file ... exiting!\n");
}

void PelkoSubUpdater::GetSubscriptionsFromFile(SubList& subs, const std::set<std::string>& unsubs,
                                               AttrMap& attributes, AtomSet& atomics) {
  const unsigned long now = (unsigned long)(uint32_t)time(nullptr);
  FILE* in = GetCurrSubFileToRead();
  if (in == nullptr) return;
  long long count;
  if (!ReadNumber(in, INT_MIN, INT_MAX, count))
    PelkoError("error reading number of subscriptions from file ... exiting!\n");
  // Read every record, then parse them on several threads, then admit them
  // in stored order. The first record that fails to read or parse stops the
  // broker with its message, as a record-by-record pass would.
  // The rest of the copy is read at once and split into records here; the
  // subscriptions are then made, and lent the parses the last cycle kept
  // for their texts, on several threads, each record by one of them.
  std::vector<char> rest;
  {
    char chunk[1 << 16];
    size_t got;
    while ((got = fread_unlocked(chunk, 1, sizeof chunk, in)) > 0)
      rest.insert(rest.end(), chunk, chunk + got);
  }
  StoreText text{rest.data(), rest.data() + rest.size()};
  std::vector<StoredRecord> stored;
  bool readFailed = false;
  for (long long i = 0; i < count; i++) {
    StoredRecord r;
    if (!ReadRecord(text, r)) {
      readFailed = true;
      break;
    }
    stored.push_back(r);
  }
  const size_t parsed = stored.size();
  std::vector<PelkoSubscription*> records(parsed, nullptr);
  std::vector<KeptParse*> lentFrom(parsed, nullptr);
  PelkoParallelChunks(parsed, 1024, [&](size_t begin, size_t end) {
    for (size_t i = begin; i < end; i++) {
      const StoredRecord& r = stored[i];
      PelkoSubscription* sub = new PelkoSubscription();
      records[i] = sub;
      sub->SetSub(r.text, r.textLen);
      sub->SetId(std::string(r.id, r.idLen));
      sub->SetNotifyIPAddress(std::string(r.address, r.addressLen));
      sub->SetNotifyPort(r.port);
      sub->SetExpiryTime(r.expiry);
      auto kept = keptParses.find(*sub->GetSub());
      if (kept == keptParses.end() || kept->second.root == nullptr) continue;
      sub->LendParse(kept->second.root, kept->second.atomics, &kept->second.attributes);
      sub->SetDiagramNodes(kept->second.diagramNodes);
      sub->SetDiagram(kept->second.diagram);
      lentFrom[i] = &kept->second;
    }
  });
  std::vector<PelkoSubscription*> fresh;
  for (size_t i = 0; i < parsed; i++) {
    // A lent parse is kept for the next cycle too, admitted or not.
    if (lentFrom[i] != nullptr)
      lentFrom[i]->cycle = keepCycle;
    else
      fresh.push_back(records[i]);
  }
  if (!ParseRecords(fresh, fresh.size()))
    PelkoError("error parsing subscription read from file ... exiting!\n");
  if (readFailed) PelkoError("error reading subscription from file ... exiting!\n");
  for (PelkoSubscription* sub : records) AdmitSubscription(sub, now, subs, unsubs, attributes, atomics);
  if (fclose(in) != 0) PelkoError("error closing curr sub file for reading ... exiting!\n");
}

void PelkoSubUpdater::PutSubscriptionsToFile(const SubList& subs) {
  // The copy is written under a temporary name and renamed once it is on
  // disk, so a copy's name never stands for an incomplete file.
  std::string name, tempName;
  FILE* out = GetCurrSubFileToWrite(name, tempName);
  if (out == nullptr) PelkoError("error opening curr sub file for writing ... exiting!\n");
  if (fprintf(out, "%d\n", (int)subs.size()) < 0) {
    unlink(tempName.c_str());
    PelkoError("error writing number of subscriptions to file ... exiting!\n");
  }
  for (PelkoSubscription* sub : subs) {
    if (!sub->WriteToFile(out)) {
      unlink(tempName.c_str());
      PelkoError("error writing subscription to file ... exiting!\n");
    }
  }
  const bool synced = fflush(out) == 0 && fsync(fileno(out)) == 0;
  const bool closed = fclose(out) == 0;
  if (!synced || !closed || rename(tempName.c_str(), name.c_str()) != 0) {
    unlink(tempName.c_str());
    PelkoError("error closing curr sub file for writing ... exiting!\n");
  }
  // The new name must be on disk before the other copy goes.
  if (!SyncDirectoryOf(name)) PelkoError("error closing curr sub file for writing ... exiting!\n");
  RemoveOldCurrSubFile(name);
}

}  // namespace pelko
