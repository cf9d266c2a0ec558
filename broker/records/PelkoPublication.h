// A published event: its text, identifier, time stamp and typed values.
#ifndef PELKO_PUBLICATION_H
#define PELKO_PUBLICATION_H

#include <cstdint>
#include <cstdio>
#include <string>

#include "PelkoPubValues.h"

namespace pelko {

class PelkoSocket;

class PelkoPublication : public PelkoPubValues {
 public:
  PelkoPublication();
  ~PelkoPublication();
  PelkoPublication(const PelkoPublication&) = delete;
  PelkoPublication& operator=(const PelkoPublication&) = delete;

  // Reads a length and then that many bytes into the text.
  bool ReadFromSocket(PelkoSocket& sock);
  bool Parse();
  void Display(FILE* out) const;

  void SetId(const std::string& value) { id = value; }
  std::string GetId() const { return id; }
  void SetTimeStamp(uint32_t value) { timeStamp = value; }
  uint32_t GetTimeStamp() const { return timeStamp; }
  void SetPub(const std::string& value) { pub = value; }
  const std::string& GetPub() const { return pub; }

 private:
  std::string pub;
  std::string id;
  uint32_t timeStamp;
};

}  // namespace pelko

#endif
