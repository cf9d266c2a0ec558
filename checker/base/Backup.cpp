// The backup file: its keys (the saved options) and code names, the writer
// and the restore entry.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "BackupTable.h"
#include "Database.h"
#include "OptionTable.h"
#include "Util.h"

// Declared at global scope, outside the namespace, because the parser is a global function.
// RestoreBackup calls it once the scanner has its input.
int Backupparse();

namespace zorva {

namespace {

typedef Database D;

// One identifier yields both the text in the file and the constant, so the two cannot drift apart:
// CODE(IMPL_C, BK_KIND_IMPL) becomes {"IMPL_C", BK_KIND_IMPL, 2800}.
#define CODE(name, kind) {#name, kind, D::name}
const BackupCode kCodes[] = {
    CODE(IMPL_C, BK_KIND_IMPL),
    CODE(IMPL_PACC, BK_KIND_IMPL),
    CODE(CONF_SIMUL, BK_KIND_CONF),
    CODE(CONF_REACH, BK_KIND_CONF),
    CODE(CONF_TRACE, BK_KIND_CONF),
    CODE(CONF_LTL, BK_KIND_CONF),
    CODE(CONF_DLOCK, BK_KIND_CONF),
    CODE(CONF_SEAW, BK_KIND_CONF),
    // Not among the names of older files; a learning run writes it.
    CODE(CONF_LEARN, BK_KIND_CONF),
    CODE(CONF_CHECK_EXPLICIT, BK_KIND_CHECK),
    CODE(CONF_CHECK_SAT, BK_KIND_CHECK),
    CODE(CONF_CHECK_LTSA, BK_KIND_CHECK),
    CODE(C_PARSER_DEFAULT, BK_KIND_PARSER),
    CODE(C_PARSER_CTOOL, BK_KIND_PARSER),
    CODE(THEOREM_PROVER_SIMPLIFY, BK_KIND_PROVER),
    CODE(THEOREM_PROVER_CPROVER, BK_KIND_PROVER),
    CODE(THEOREM_PROVER_CVC, BK_KIND_PROVER),
    CODE(THEOREM_PROVER_ICS, BK_KIND_PROVER),
    CODE(THEOREM_PROVER_SVC, BK_KIND_PROVER),
    CODE(THEOREM_PROVER_CVCL, BK_KIND_PROVER),
    CODE(SAT_SOLVER_CHAFF, BK_KIND_SAT),
    CODE(SAT_SOLVER_SATO, BK_KIND_SAT),
    CODE(SAT_SOLVER_GRASP, BK_KIND_SAT),
    CODE(SAT_SOLVER_HORN_AI, BK_KIND_SAT),
    CODE(PATTERN_MATCHER_NAIVE, BK_KIND_MATCHER),
    CODE(CEGAR_ELIMINATE_PRED, BK_KIND_CEGAR),
    CODE(CEGAR_USEFUL_PRED, BK_KIND_CEGAR),
    CODE(CEGAR_OPTIMIZE_PRED, BK_KIND_CEGAR),
    CODE(CEGAR_GREEDY_PRED, BK_KIND_CEGAR),
    CODE(PATH_CHECK_FORWARD, BK_KIND_PATH),
    CODE(PATH_CHECK_BACKWARD, BK_KIND_PATH),
    CODE(CE_LOC_ONLY, BK_KIND_CE),
    CODE(CE_LOC_ACT, BK_KIND_CE),
    CODE(CE_LOC_CONS, BK_KIND_CE),
    CODE(CE_LOC_CONS_ACT, BK_KIND_CE),
    CODE(OUTPUT_MODEL_FSP, BK_KIND_MODEL),
};
#undef CODE

// Needs both kind and code to match, so a code is named only within its own option's group; null
// when no row fits.
const char* CodeName(BackupKind kind, int code) {
  for (const BackupCode& c : kCodes)
    if (c.kind == kind && c.code == code) return c.name;
  return nullptr;
}

// A C string literal, for texts that would not read back as one token.
std::string Quote(const std::string& s) {
  std::string r = "\"";
  // Unsigned, so that bytes from 0x80 up are not negative and escape the control-character test
  // below; they are copied unchanged.
  for (unsigned char c : s) {
    switch (c) {
      case '"': r += "\\\""; break;
      case '\\': r += "\\\\"; break;
      case '\n': r += "\\n"; break;
      case '\t': r += "\\t"; break;
      default:
        if (c < 0x20 || c == 0x7f) {
          // Three octal digits, always, keep a following digit apart: byte 1 before the character
          // 7 gives \0017, which a C reader splits after \001.
          char buf[8];
          snprintf(buf, sizeof buf, "\\%03o", c);
          r += buf;
        } else {
          r += static_cast<char>(c);
        }
    }
  }
  return r + "\"";
}

// Names stay verbatim; the empty text stays empty.
std::string NameText(const std::string& s, bool file) {
  if (s.empty() || BackupTextIsPlain(s, file)) return s;
  return Quote(s);
}

// The saved rows of the option table, in their order.
const std::vector<BackupKey>& Keys() {
  // Built on the first call and never changed after, so the row pointers handed out by BackupKeys
  // and FindBackupKey stay valid.
  static const std::vector<BackupKey> keys = [] {
    std::vector<BackupKey> r;
    // Each key holds the address of the live option, not a copy of its value. A row with several
    // members is saved through its first one.
    for (const Option& o : Database::Options())
      if (o.saved) r.push_back({o.name, o.kind, o.members.front()});
    return r;
  }();
  return keys;
}

}  // namespace

const BackupKey* BackupKeys(int* count) {
  *count = static_cast<int>(Keys().size());
  return Keys().data();
}

const BackupKey* FindBackupKey(const char* text) {
  for (const BackupKey& k : Keys())
    if (strcmp(k.key, text) == 0) return &k;
  return nullptr;
}

// Searches by name alone, across all groups; the row's kind tells the caller which group the name
// belongs to.
const BackupCode* FindBackupCode(const char* text) {
  for (const BackupCode& c : kCodes)
    if (strcmp(c.name, text) == 0) return &c;
  return nullptr;
}

void Backup() {
  const std::string& name = Database::BACKUP_FILE;
  FILE* out = fopen(name.c_str(), "w");
  // Util::Error does not come back: it ends the process or, inside the exit sequence, throws to
  // end that step. So out is not null below.
  if (out == nullptr)
    Util::Error("ERROR: could not create backup file \"%s\" ...\n",
                name.c_str());
  std::string text = "options {\n";
  for (const BackupKey& k : Keys()) {
    text += "    ";
    text += k.key;
    text += " = ";
    switch (k.kind) {
      case BK_KIND_NAME:
      case BK_KIND_FILE:
        text += NameText(*static_cast<std::string*>(k.member),
                         k.kind == BK_KIND_FILE);
        break;
      case BK_KIND_BOOL:
        text += *static_cast<bool*>(k.member) ? "true" : "false";
        break;
      case BK_KIND_INT:
        text += std::to_string(*static_cast<int*>(k.member));
        break;
      // The remaining kinds are the code groups, whose members are ints. The file gets the name,
      // not the number.
      default: {
        int code = *static_cast<int*>(k.member);
        const char* cn = CodeName(k.kind, code);
        // Every code member holds one of its names; anything else is a
        // fault of the code that set it.
        ZORVA_ASSERT(cn != nullptr);
        text += cn;
      }
    }
    text += "\n";
  }
  text += "}\n\ninput_files {\n";
  for (const std::string& f : Database::inputFiles)
    text += "    " + NameText(f, true) + "\n";
  text += "}\n";
  bool ok = fwrite(text.data(), 1, text.size(), out) == text.size();
  // Buffered data may fail to reach the disk only at fclose, so its result counts too. It stands
  // left of && so that the file is closed even after a short write.
  ok = (fclose(out) == 0) && ok;
  if (!ok)
    Util::Error("ERROR: could not write backup file \"%s\" ...\n",
                name.c_str());
}

// The scanner must be reset to the new file before the parser runs, and the range tests must come
// last, when all values are in place.
void RestoreBackup(const std::string& fileName) {
  Database::inputFiles.clear();
  FILE* in;
  // A signal can interrupt the open. CheckPendingSignal then leaves through the exit sequence if
  // one was recorded; otherwise the open is tried again.
  while ((in = fopen(fileName.c_str(), "r")) == nullptr && errno == EINTR)
    Util::CheckPendingSignal();
  if (in == nullptr)
    Util::Error("ERROR: could not open backup file \"%s\" for reading: %s ...\n",
                fileName.c_str(), strerror(errno));
  BackupResetScanner(in, fileName);
  Backupparse();
  fclose(in);
  // Values from the file have not passed the command line's tests, so they are applied here; a
  // refused value is fatal.
  Database::CheckOptionRanges();
}

}  // namespace zorva
