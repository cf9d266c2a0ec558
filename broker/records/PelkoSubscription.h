// A standing query: its text, parse tree, atoms, and where and until when
// to notify.
#ifndef PELKO_SUBSCRIPTION_H
#define PELKO_SUBSCRIPTION_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>

namespace pelko {

class PelkoSocket;
class PelkoParseTreeNode;
class PelkoAtomicQuery;
struct PelkoOwnDiagram;

class PelkoSubscription {
 public:
  PelkoSubscription();
  ~PelkoSubscription();
  PelkoSubscription(const PelkoSubscription&) = delete;
  PelkoSubscription& operator=(const PelkoSubscription&) = delete;

  // Reads a length and a text; on success the text replaces the old one.
  bool ReadFromSocket(PelkoSocket& sock);
  bool Parse();
  void Display(FILE* out) const;

  void ClearSub();
  // Moves the text out (empty without one) and frees it, as ClearSub.
  std::string TakeSub();
  // With a lent parse (LendParse), these only drop the pointers.
  void FreeParseTree();
  void FreeAtomics();

  // Takes a tree, atom set and attribute types that another owner keeps
  // alive, in place of parsing the same text again. The subscription does
  // not free them. Null attrs leaves the attribute types as they are.
  void LendParse(PelkoParseTreeNode* tree, std::set<PelkoAtomicQuery>* atoms,
                 const std::map<std::string, int>* attrs);
  bool HoldsLentParse() const { return lent; }
  // Hands the own tree and atom set to the caller, who frees them; the
  // subscription keeps neither.
  void ReleaseParse(PelkoParseTreeNode*& tree, std::set<PelkoAtomicQuery>*& atoms);
  // Nodes of the subscription's own diagram once measured, else -1.
  long GetDiagramNodes() const { return diagramNodes; }
  void SetDiagramNodes(long nodes) { diagramNodes = nodes; }
  // Its own diagram once built within the budget, else null.
  const std::shared_ptr<const PelkoOwnDiagram>& GetDiagram() const { return diagram; }
  void SetDiagram(std::shared_ptr<const PelkoOwnDiagram> d) { diagram = std::move(d); }

  // The store's record form.
  bool ReadFromFile(FILE* in);
  bool WriteToFile(FILE* out);

  void SetSub(const std::string& value);
  void SetSub(const char* data, size_t len);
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
  // Whether root and atomics are lent (LendParse) rather than owned.
  bool lent;
  long diagramNodes;
  std::shared_ptr<const PelkoOwnDiagram> diagram;
};

}  // namespace pelko

#endif
