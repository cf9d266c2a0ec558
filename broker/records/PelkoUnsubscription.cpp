/*
 * Decodes an unsubscription's identifier from a socket and prints it.
 */
#include "PelkoUnsubscription.h"

#include "PelkoDefaults.h"
#include "PelkoSocket.h"

namespace pelko {

bool PelkoUnsubscription::ReadFromSocket(PelkoSocket& sock) {
  int32_t len = 0;
  if (!sock.ReadInt(&len) || len < 0 || len > MAX_ID_LEN) return false;
  std::string text;
  if (!sock.ReadString(text, len)) return false;
  // Assigned last, so a failed read leaves the old identifier intact.
  subId = text;
  return true;
}

void PelkoUnsubscription::Display(FILE* out) const { fprintf(out, "%s", subId.c_str()); }

}  // namespace pelko
