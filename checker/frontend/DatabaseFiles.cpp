// Input files: parsing every ".pp" and ".spec" file of the command line.
#include <cstdio>
#include <map>
#include <set>
#include <string>

#include "Database.h"
#include "Expr.h"
#include "ParserSupport.h"
#include "SeawManager.h"
#include "StdcAst.h"
#include "Util.h"

namespace zorva {

// Keyed by the name as given, so two spellings of one path count as two files.
std::map<std::string, StdcFile*> Database::fileAsts;
std::set<std::string> Database::specFiles;

namespace {

bool EndsWith(const std::string& s, const std::string& suffix) {
  // The size test must come first: for a name shorter than the suffix the unsigned subtraction
  // would wrap around.
  return s.size() >= suffix.size() &&
         s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace

bool Database::IsFileParsed(const std::string& name) {
  if (EndsWith(name, ".pp")) return fileAsts.count(name) != 0;
  if (EndsWith(name, ".spec")) return specFiles.count(name) != 0;
  Util::Error("ERROR: supplied file %s is of unknown type ...\n", name.c_str());
}

void Database::AddFileAst(const std::string& name, StdcFile* ast) {
  ZORVA_ASSERT(EndsWith(name, ".pp"));
  fileAsts[name] = ast;
}

void Database::ParseFiles() {
  for (const std::string& name : inputFiles) {
    // A name listed twice is parsed once. The call also reports an unknown suffix before anything
    // is opened, so below, a name without ".pp" is handled as a specification.
    if (IsFileParsed(name)) continue;
    bool isC = EndsWith(name, ".pp");
    if (isC)
      Util::Message(2, "parsing preprocessed C file %s ...\n", name.c_str());
    else
      Util::Message(2, "parsing specification file %s ...\n", name.c_str());
    // There is one C parser; it also serves C_PARSER_CTOOL.
    FILE* in = std::fopen(name.c_str(), "r");
    if (in == nullptr)
      Util::Error("could not open file %s for parsing ...\n", name.c_str());
    // The parser leaves its tree in the shared CSymbolTable::ast; the return value is only a
    // status.
    int res = ParseStream(in, isC ? FILE_TYPE_C : FILE_TYPE_SPEC, name);
    std::fclose(in);
    ZORVA_ASSERT(res == 0);
    if (isC) {
      ZORVA_ASSERT(CSymbolTable::ast != nullptr);
      AddFileAst(name, CSymbolTable::ast);
      // Cleared once the map holds the tree, because a specification parsed next asserts that none
      // is left here.
      CSymbolTable::ast = nullptr;
    } else {
      ZORVA_ASSERT(CSymbolTable::ast == nullptr);
      // A specification leaves no tree, so its name alone marks it as parsed.
      specFiles.insert(name);
    }
  }
  // Every SE-AW formula against the omega operators, once all are read.
  SeawManager::CheckFormulas();
}

}  // namespace zorva
