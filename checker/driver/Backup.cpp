// The backup file: its key table, the writer and the restore entry.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "BackupTable.h"
#include "Database.h"
#include "Util.h"

// The parser's entry point, declared at global scope because it lies outside the namespace.
// RestoreBackup calls it once the scanner has its stream.
int Backupparse();

namespace zorva {

namespace {

typedef Database D;

// The key written to the file is the member's own name, so renaming a Database member also changes
// the file format. The kind must agree with the member's type, since Backup casts the stored
// address by the kind alone and nothing checks the match.
#define KEY(member, kind) {#member, kind, &D::member}
// Backup writes the options in this order, and FindBackupKey searches the same table, so one new
// row serves both directions.
const BackupKey kKeys[] = {
    KEY(ABSTRACTION_NAME, BK_KIND_NAME),
    KEY(SIM_REL_FILE, BK_KIND_FILE),
    KEY(PARSE_ONLY, BK_KIND_BOOL),
    KEY(PARSE_ECHO, BK_KIND_BOOL),
    KEY(DISPLAY_STATISTICS, BK_KIND_BOOL),
    KEY(IMPL_TYPE, BK_KIND_IMPL),
    KEY(CONF_TYPE, BK_KIND_CONF),
    KEY(CONF_CHECK_MECHANISM, BK_KIND_CHECK),
    KEY(C_PARSER_TYPE, BK_KIND_PARSER),
    KEY(THEOREM_PROVER_USED, BK_KIND_PROVER),
    KEY(SAT_SOLVER_USED, BK_KIND_SAT),
    KEY(PATTERN_MATCHER_USED, BK_KIND_MATCHER),
    KEY(IGNORE_POINTERS, BK_KIND_BOOL),
    KEY(USE_SYNTACTIC_CHECKS, BK_KIND_BOOL),
    KEY(THEOREM_PROVER_CACHE, BK_KIND_BOOL),
    KEY(THEOREM_PROVER_CACHE_SIZE, BK_KIND_INT),
    KEY(USE_RIX, BK_KIND_BOOL),
    KEY(PREDS_FROM_SPEC, BK_KIND_BOOL),
    KEY(INIT_SEEDS_FROM_SPEC, BK_KIND_BOOL),
    KEY(PREDS_FROM_CE, BK_KIND_BOOL),
    KEY(VERBOSITY_LEVEL, BK_KIND_INT),
    KEY(HANDLE_DATA_COMM, BK_KIND_BOOL),
    KEY(USE_LIVE_VARS, BK_KIND_BOOL),
    KEY(INLINE_LIBS, BK_KIND_BOOL),
    KEY(CHECK_INVALID_PTR_DEREF, BK_KIND_BOOL),
    KEY(CHECK_ASSERTION_FAILURE, BK_KIND_BOOL),
    KEY(START_ITER, BK_KIND_INT),
    KEY(END_ITER, BK_KIND_INT),
    KEY(USE_REACH_IMPL, BK_KIND_BOOL),
    KEY(PRECOMPUTE_IMPL_TRANS, BK_KIND_BOOL),
    KEY(CACHE_IMPL_TRANS, BK_KIND_BOOL),
    KEY(SIM_REL_FROM_SAT, BK_KIND_BOOL),
    KEY(PREOPTIMIZE, BK_KIND_BOOL),
    KEY(PREOPTVISIT, BK_KIND_BOOL),
    KEY(PREOPTVISITS, BK_KIND_INT),
    KEY(PREOPTMINDEPTH, BK_KIND_INT),
    KEY(PREOPTMINCES, BK_KIND_INT),
    KEY(PREOPTMAXDEPTH, BK_KIND_INT),
    KEY(PREOPTMAXCES, BK_KIND_INT),
    KEY(COVERAGE, BK_KIND_BOOL),
    KEY(COVERCONT, BK_KIND_BOOL),
    KEY(SHOWCOVER, BK_KIND_BOOL),
    KEY(CEGAR, BK_KIND_BOOL),
    KEY(CEGAR_TYPE, BK_KIND_CEGAR),
    KEY(INC_VERIFY, BK_KIND_BOOL),
    KEY(PATH_CHECK_TYPE, BK_KIND_PATH),
    KEY(CE_DISPLAY_TYPE, BK_KIND_CE),
    KEY(MAX_ADD_PRED, BK_KIND_INT),
    KEY(CHECK_CE_BRANCHING, BK_KIND_BOOL),
    KEY(CHECK_CE_VALIDITY, BK_KIND_BOOL),
    KEY(USE_PATTERN_MATCHER, BK_KIND_BOOL),
    KEY(MAX_GLOBAL_CE, BK_KIND_INT),
    KEY(MAX_CE_LOOP, BK_KIND_INT),
    KEY(CNF_NO_NEW_VARS, BK_KIND_BOOL),
    KEY(LARGEST_SUBSET, BK_KIND_INT),
    KEY(SMALLEST_SUBSET, BK_KIND_INT),
    KEY(SUBSET_CUTOFF, BK_KIND_INT),
    KEY(CONSTRAINT_CUTOFF, BK_KIND_INT),
    KEY(STOP_OPT_AFTER_ELIM, BK_KIND_BOOL),
    KEY(USE_PRED_ABSTRACTION, BK_KIND_BOOL),
    KEY(USE_LTS_ABSTRACTION, BK_KIND_BOOL),
    KEY(NO_USELESS_LOCS, BK_KIND_BOOL),
    KEY(NO_SILENT_TRANS, BK_KIND_BOOL),
    KEY(MAX_PRED_INFER_LOOP, BK_KIND_INT),
    KEY(MAX_TIME_LIMIT, BK_KIND_INT),
    KEY(LTL_TO_BUCHI, BK_KIND_BOOL),
    KEY(CREATE_DOT_FILE, BK_KIND_BOOL),
    KEY(DRAW_LTS, BK_KIND_BOOL),
    KEY(DRAW_CFG, BK_KIND_BOOL),
    KEY(DRAW_INFERRED_PREDS, BK_KIND_BOOL),
    KEY(DRAW_PRED_ABS_LTS, BK_KIND_BOOL),
    KEY(DRAW_LTS_ABS_LTS, BK_KIND_BOOL),
    KEY(DRAW_COMPOSED_LTS, BK_KIND_BOOL),
    KEY(DRAW_CE_DAG, BK_KIND_BOOL),
    KEY(DRAW_CE_PROJ_LTS, BK_KIND_BOOL),
    KEY(DRAW_CE_PROJ_PRED, BK_KIND_BOOL),
    KEY(OUTPUT_MODELS, BK_KIND_BOOL),
    KEY(OUTPUT_MODEL_TYPE, BK_KIND_MODEL),
    KEY(EXPLAIN_CE, BK_KIND_BOOL),
    KEY(ADDITIONAL_UNWIND, BK_KIND_INT),
    KEY(MAX_UNWIND, BK_KIND_INT),
    KEY(MORE_UNWIND, BK_KIND_BOOL),
    KEY(SPURIOUS_TRIES, BK_KIND_INT),
    KEY(ACTION_WEIGHT, BK_KIND_INT),
    KEY(PRED_WEIGHT, BK_KIND_INT),
    KEY(LTL_NEG, BK_KIND_BOOL),
};
#undef KEY

// Takes both the text and the number from one constant, so the two cannot drift apart.
#define CODE(name, kind) {#name, kind, D::name}
// A value that a code member can hold needs a row here under the same kind, or Backup stops at its
// assertion when it meets that value.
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

// The kind is part of the search because constants of different kinds may share a number. Without
// it, a code could be written under the name of another option's constant. Null means that the
// pair is not in the table.
const char* CodeName(BackupKind kind, int code) {
  for (const BackupCode& c : kCodes)
    if (c.kind == kind && c.code == code) return c.name;
  return nullptr;
}

// A C string literal, for texts that would not read back as one token.
std::string Quote(const std::string& s) {
  std::string r = "\"";
  // Unsigned, so that bytes from 0x80 up do not turn negative and pass for control characters.
  // They are copied unchanged.
  for (unsigned char c : s) {
    switch (c) {
      case '"': r += "\\\""; break;
      case '\\': r += "\\\\"; break;
      case '\n': r += "\\n"; break;
      case '\t': r += "\\t"; break;
      default:
        if (c < 0x20 || c == 0x7f) {
          char buf[8];
          // Always three octal digits, the most that a C escape takes, so a digit that follows
          // stays separate: byte 1 followed by the character 2 becomes \0012, which reads back as
          // \001 and then 2. The buffer needs five bytes with the final null.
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
  // For an empty text the option line ends after the equals sign, with no pair of quotes. The file
  // flag goes on to the plainness test, so file names and other names can follow different rules.
  if (s.empty() || BackupTextIsPlain(s, file)) return s;
  return Quote(s);
}

}  // namespace

// Hands out the table itself, not a copy. It has static storage, so the pointer stays valid for
// the whole run.
const BackupKey* BackupKeys(int* count) {
  *count = sizeof kKeys / sizeof kKeys[0];
  return kKeys;
}

// Exact, case-sensitive match by linear search; an unknown key gives null, which the caller has to
// test.
const BackupKey* FindBackupKey(const char* text) {
  for (const BackupKey& k : kKeys)
    if (strcmp(k.key, text) == 0) return &k;
  return nullptr;
}

// Searches by name alone, without a kind, so a name may stand only once in the table. The entry
// returned carries its kind, by which a caller can tell whether the code fits the option.
const BackupCode* FindBackupCode(const char* text) {
  for (const BackupCode& c : kCodes)
    if (strcmp(c.name, text) == 0) return &c;
  return nullptr;
}

// Builds the whole text in memory and writes it in one go. The file is opened first, so one that
// cannot be created is reported before any work, but an existing file is already emptied at that
// point.
void Backup() {
  const std::string& name = Database::BACKUP_FILE;
  FILE* out = fopen(name.c_str(), "w");
  if (out == nullptr)
    Util::Error("ERROR: could not create backup file \"%s\" ...\n",
                name.c_str());
  std::string text = "options {\n";
  for (const BackupKey& k : kKeys) {
    text += "    ";
    text += k.key;
    text += " = ";
    switch (k.kind) {
      case BK_KIND_NAME:
      case BK_KIND_FILE:
        // Both kinds are strings and differ only in the flag given to NameText.
        text += NameText(*static_cast<std::string*>(k.member),
                         k.kind == BK_KIND_FILE);
        break;
      case BK_KIND_BOOL:
        text += *static_cast<bool*>(k.member) ? "true" : "false";
        break;
      case BK_KIND_INT:
        text += std::to_string(*static_cast<int*>(k.member));
        break;
      // All remaining kinds are codes held in an int and written by name, so the file does not
      // depend on the numeric values of the constants.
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
  // One file per line, in the order of the list, and quoted only where the plainness test asks for
  // it.
  for (const std::string& f : Database::inputFiles)
    text += "    " + NameText(f, true) + "\n";
  text += "}\n";
  // A short write counts as a failure, just like an error.
  bool ok = fwrite(text.data(), 1, text.size(), out) == text.size();
  // Buffered text may reach the disk only on closing, so a full disk can first show here. The call
  // stands on the left of && so that the file is closed even after a failed write.
  ok = (fclose(out) == 0) && ok;
  if (!ok)
    Util::Error("ERROR: could not write backup file \"%s\" ...\n",
                name.c_str());
}

// Replaces the current settings by those of a backup file. The steps depend on their order: the
// scanner needs the open stream before the parser starts, and the ranges are checked only once the
// whole file has been read.
void RestoreBackup(const std::string& fileName) {
  // Files named before the restore are dropped, so they do not mix with those of the backup.
  Database::inputFiles.clear();
  FILE* in;
  // An open interrupted by a signal is tried again, after a recorded signal has had its chance to
  // end the run. Any other error leaves the loop with errno still set for the message below.
  while ((in = fopen(fileName.c_str(), "r")) == nullptr && errno == EINTR)
    Util::CheckPendingSignal();
  if (in == nullptr)
    Util::Error("ERROR: could not open backup file \"%s\" for reading: %s ...\n",
                fileName.c_str(), strerror(errno));
  BackupResetScanner(in);
  Backupparse();
  fclose(in);
  Database::CheckOptionRanges();
}

}  // namespace zorva
