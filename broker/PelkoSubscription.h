// A standing query: its text, parse tree, atoms, and where and until when
// to notify.
#ifndef PELKO_SUBSCRIPTION_H
#define PELKO_SUBSCRIPTION_H

#include <cstdint>
#include <cstdio>
#include <map>
#include <set>
#include <string>

class QuarnSocket;
class PelkoParseTreeNode;
class PelkoAtomicQuery;

class PelkoSubscription {
 public:
  PelkoSubscription();
  ~PelkoSubscription();
  PelkoSubscription(const PelkoSubscription&) = delete;
  PelkoSubscription& operator=(const PelkoSubscription&) = delete;

  // Reads a length and a text; on success the text replaces the old one.
  bool ReadFromSocket(QuarnSocket& sock);
  bool Parse();
  void Display(FILE* out) const;

  void ClearSub();
  void FreeParseTree();
  void FreeAtomics();

  // The store's record form.
  bool ReadFromFile(FILE* in);
  bool WriteToFile(FILE* out);

  void SetSub(const std::string& value);
  const std::string* GetSub() const { return sub; }
  void SetId(const std::string& value) { id = value; }
  std::string GetId() const { return id; }
  void SetNotifyIPAddress(std::string value) { notifyIPAddress = value; }
  std::string GetNotifyIPAddress() const { return notifyIPAddress; }
  void SetNotifyPort(int value) { notifyPort = (int16_t)(uint16_t)value; }
  int16_t GetNotifyPort() const { return notifyPort; }
  void SetExpiryTime(uint32_t value) { expiryTime = value; }
  uint32_t GetExpiryTime() const { return expiryTime; }
  PelkoParseTreeNode* GetRoot() const { return root; }
  std::map<std::string, int>& GetAttributes() { return attributes; }
  std::set<PelkoAtomicQuery>* GetAtomics() const { return atomics; }

 private:
  std::string* sub;
  std::string id;
  PelkoParseTreeNode* root;
  std::string notifyIPAddress;
  int16_t notifyPort;
  uint32_t expiryTime;
  std::map<std::string, int> attributes;
  std::set<PelkoAtomicQuery>* atomics;
};

#endif
