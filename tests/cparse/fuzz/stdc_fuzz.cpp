// Fuzz target of the scanner and grammar. The first byte picks the file
// kind ('S' a specification file, anything else a C file); the rest is the
// file. Errors come back to the target instead of ending the run.
#include <cstddef>
#include <cstdint>

#include "Database.h"
#include "GenericTP.h"
#include "../NoProofTP.h"
#include "ParserSupport.h"
#include "StdcAst.h"

using namespace zorva;
using zorva::test::NoProofTP;

namespace {
CollectingErrorSink errors;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static NoProofTP tp;
  TheoremProver::instance = &tp;
  SetParseErrorSink(&errors);
  Database::PARSE_ECHO = false;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  errors.errors.clear();
  int kind = data[0] == 'S' ? FILE_TYPE_SPEC : FILE_TYPE_C;
  ParseBuffer(reinterpret_cast<const char*>(data + 1), size - 1, kind);
  delete CSymbolTable::ast;
  CSymbolTable::ast = nullptr;
  return 0;
}
