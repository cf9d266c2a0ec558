// The request to drop the subscriptions with one identifier.
#ifndef PELKO_UNSUBSCRIPTION_H
#define PELKO_UNSUBSCRIPTION_H

#include <cstdio>
#include <string>

namespace pelko {

class PelkoSocket;

class PelkoUnsubscription {
 public:
  PelkoUnsubscription() {}
  PelkoUnsubscription(const PelkoUnsubscription&) = delete;
  PelkoUnsubscription& operator=(const PelkoUnsubscription&) = delete;

  // Reads a length and then the identifier.
  bool ReadFromSocket(PelkoSocket& sock);
  void SetSubId(const std::string& value) { subId = value; }
  std::string GetSubId() const { return subId; }
  void Display(FILE* out) const;

 private:
  std::string subId;
};

}  // namespace pelko

#endif
