// The keys and code names of the backup file, shared by its writer and its
// scanner.
#ifndef ZORVA_BACKUPTABLE_H
#define ZORVA_BACKUPTABLE_H

#include <cstdio>
#include <string>

namespace zorva {

// The form of a key's value. The code groups each have their own names.
enum BackupKind {
  BK_KIND_NAME,
  BK_KIND_FILE,
  BK_KIND_BOOL,
  BK_KIND_INT,
  BK_KIND_IMPL,
  BK_KIND_CONF,
  BK_KIND_CHECK,
  BK_KIND_PARSER,
  BK_KIND_PROVER,
  BK_KIND_SAT,
  BK_KIND_MATCHER,
  BK_KIND_CEGAR,
  BK_KIND_PATH,
  BK_KIND_CE,
  BK_KIND_MODEL,
};

struct BackupKey {
  const char* key;
  BackupKind kind;
  void* member;  // std::string*, bool* or int*, by kind
};

struct BackupCode {
  const char* name;
  BackupKind kind;
  int code;
};

// The keys (the saved rows of the option table) in the order written; null
// when the text is no key.
const BackupKey* BackupKeys(int* count);
const BackupKey* FindBackupKey(const char* text);
const BackupCode* FindBackupCode(const char* text);

// Scanner services (Backup.l).
// True when text reads back as exactly one token that a value of kind
// BK_KIND_NAME or BK_KIND_FILE (or an input file when file is true) takes.
bool BackupTextIsPlain(const std::string& text, bool file);
// Starts a new read of the file (name: for error messages): position 1:0,
// initial scanner state.
void BackupResetScanner(FILE* in, const std::string& name = "");

}  // namespace zorva

#endif
