// Prints the option store as KEY=value lines, one per backup key, followed
// by the members that the backup file leaves out.
#ifndef ZORVA_TESTS_DUMP_H
#define ZORVA_TESTS_DUMP_H

#include <cstdio>
#include <list>
#include <string>

#include "BackupTable.h"
#include "Database.h"

namespace drvtest {

// Walks the table of backup keys, so a key added there is printed without a change here.
inline void DumpOptions() {
  using namespace zorva;
  int n = 0;
  const BackupKey* keys = BackupKeys(&n);
  for (int i = 0; i < n; ++i) {
    const BackupKey& k = keys[i];
    // The member is an untyped pointer, and the kind alone tells which type it is cast to. A kind
    // not listed here is read as an int, so a new kind of another type needs its own case.
    switch (k.kind) {
      case BK_KIND_NAME:
      case BK_KIND_FILE:
        printf("%s=[%s]\n", k.key, static_cast<std::string*>(k.member)->c_str());
        break;
      case BK_KIND_BOOL:
        printf("%s=%s\n", k.key, *static_cast<bool*>(k.member) ? "true" : "false");
        break;
      default:
        printf("%s=%d\n", k.key, *static_cast<int*>(k.member));
    }
  }
  printf("DRAW_FILE=[%s]\n", Database::DRAW_FILE.c_str());
  printf("MODEL_FILE=[%s]\n", Database::MODEL_FILE.c_str());
  printf("CE_FILE=[%s]\n", Database::CE_FILE.c_str());
  printf("BACKUP_FILE=[%s]\n", Database::BACKUP_FILE.c_str());
  printf("RESTORE_FILE=[%s]\n", Database::RESTORE_FILE.c_str());
  printf("BACKUP=%d RESTORE=%d\n", Database::BACKUP, Database::RESTORE);
  // Brackets keep the names apart: files a and b give inputFiles=[a][b], and an empty list gives
  // just inputFiles=.
  printf("inputFiles=");
  for (const std::string& f : Database::inputFiles) printf("[%s]", f.c_str());
  printf("\n");
}

// Replaces the whole list of words, so nothing from an earlier call remains.
inline void SetArgs(const std::list<std::string>& words) {
  zorva::Database::cmdLineArgs = words;
}

}  // namespace drvtest

#endif
