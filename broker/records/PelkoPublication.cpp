/*
 * Reads a publication's text from a socket and parses it into typed values. Reading leaves the
 * values alone, so Parse must follow it.
 */
#include "PelkoPublication.h"

#include "PelkoDefaults.h"
#include "PelkoParser.h"
#include "PelkoSocket.h"

namespace pelko {

PelkoPublication::PelkoPublication() : timeStamp(0) {}

PelkoPublication::~PelkoPublication() {}

bool PelkoPublication::ReadFromSocket(PelkoSocket& sock) {
  int32_t len = 0;
  if (!sock.ReadInt(&len) || len < 0 || len > MAX_TEXT_LEN) return false;
  std::string text;
  // Read into a local first, so a failed read keeps the old text.
  if (!sock.ReadString(text, len)) return false;
  pub = text;
  return true;
}

bool PelkoPublication::Parse() {
  // Values of an earlier parse would otherwise mix with the new ones.
  GetIntAssigns().clear();
  GetDblAssigns().clear();
  GetStrAssigns().clear();
  PelkoParser parser;
  return parser.ParsePub(pub, GetIntAssigns(), GetDblAssigns(), GetStrAssigns());
}

void PelkoPublication::Display(FILE* out) const { fprintf(out, "%s", pub.c_str()); }

}  // namespace pelko
