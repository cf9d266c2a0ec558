/*
 * Reads a publication's text from a socket and parses it into integer, double and string
 * assignments. ReadFromSocket must come before Parse, which works on the stored text.
 */
#include "PelkoPublication.h"

#include "PelkoDefaults.h"
#if __has_include("PelkoParser.h")
#include "PelkoParser.h"
#define PELKO_HAVE_PARSER 1
#endif
#include "QuarnSocket.h"

PelkoPublication::PelkoPublication() : timeStamp(0) {}

PelkoPublication::~PelkoPublication() {}

bool PelkoPublication::ReadFromSocket(QuarnSocket& sock) {
  int32_t len = 0;
  // The length is checked before any text is read; pub changes only after a complete read.
  if (!sock.ReadInt(&len) || len < 0 || len > MAX_TEXT_LEN) return false;
  std::string text;
  if (!sock.ReadString(text, len)) return false;
  pub = text;
  return true;
}

bool PelkoPublication::Parse() {
  intAssigns.clear();
  dblAssigns.clear();
  strAssigns.clear();
#ifdef PELKO_HAVE_PARSER
  PelkoParser parser;
  return parser.ParsePub(pub, intAssigns, dblAssigns, strAssigns);
#else
  return true;
#endif
}

void PelkoPublication::Display(FILE* out) const { fprintf(out, "%s", pub.c_str()); }
