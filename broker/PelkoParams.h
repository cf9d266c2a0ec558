// The broker's options, each checked by its setter.
#ifndef PELKO_PARAMS_H
#define PELKO_PARAMS_H

#include <string>

// Plain value holder whose members all copy by value, so a copy of the object is an independent
// snapshot. It has no lock: a setter must not run while another thread may be reading the same
// object.
class PelkoParams {
 public:
  // Gives every option a value, so each getter can be used before any setter has been called.
  PelkoParams();

  // Setters taking text, bool, double or unsigned short store the value unchecked, as does
  // SetDefaultInt; the other int setters enforce a lower limit.
  void SetMatchSem(std::string value);
  void SetDefaultInt(int value);
  void SetDefaultDbl(double value);
  void SetDefaultStr(std::string value);
  void SetSubUpdateInterval(int value);
  void SetMinSubUpdate(int value);
  void SetMinUnsubUpdate(int value);
  void SetNotify(bool value);
  void SetPort(unsigned short value);
  void SetBacklog(int value);
  void SetMaxPubQLen(int value);
  void SetMaxSubQLen(int value);
  void SetMaxUnsubQLen(int value);
  void SetMaxNotQLen(int value);
  void SetMaxNotTQLen(int value);
  void SetCurrSubFile(std::string value);
  void SetNotThreadNum(int value);
  void SetMaxClients(int value);
  void SetConnectAnyAddress(bool value);
  void SetMaxInFlight(int value);
  void SetMaxDiagramNodes(int value);
  void SetMaxCycleNodes(int value);
  void SetHandshakeTimeout(int value);
  void SetMaxListenerBacklog(int value);
  void SetMaxClientsPerAddress(int value);
  void SetIdleTimeout(int value);
  void SetMaxDiagramMemory(int value);

  // Text getters return copies, which stay valid after a later setter call.
  std::string GetMatchSem() const { return matchSem; }
  int GetDefaultInt() const { return defaultInt; }
  double GetDefaultDbl() const { return defaultDbl; }
  std::string GetDefaultStr() const { return defaultStr; }
  int GetSubUpdateInterval() const { return subUpdateInterval; }
  int GetMinSubUpdate() const { return minSubUpdate; }
  int GetMinUnsubUpdate() const { return minUnsubUpdate; }
  bool GetNotify() const { return notify; }
  unsigned short GetPort() const { return port; }
  int GetBacklog() const { return backlog; }
  int GetMaxPubQLen() const { return maxPubQLen; }
  int GetMaxSubQLen() const { return maxSubQLen; }
  int GetMaxUnsubQLen() const { return maxUnsubQLen; }
  int GetMaxNotQLen() const { return maxNotQLen; }
  int GetMaxNotTQLen() const { return maxNotTQLen; }
  std::string GetCurrSubFile() const { return currSubFile; }
  int GetNotThreadNum() const { return notThreadNum; }
  int GetMaxClients() const { return maxClients; }
  bool GetConnectAnyAddress() const { return connectAnyAddress; }
  int GetMaxInFlight() const { return maxInFlight; }
  int GetMaxDiagramNodes() const { return maxDiagramNodes; }
  int GetMaxCycleNodes() const { return maxCycleNodes; }
  int GetHandshakeTimeout() const { return handshakeTimeout; }
  int GetMaxListenerBacklog() const { return maxListenerBacklog; }
  int GetMaxClientsPerAddress() const { return maxClientsPerAddress; }
  int GetIdleTimeout() const { return idleTimeout; }
  int GetMaxDiagramMemory() const { return maxDiagramMemory; }

 private:
  // The constructor's list follows this declaration order, which is the order of initialisation. A
  // new number or flag needs an entry there, or it starts out indeterminate.
  std::string matchSem;
  int defaultInt;
  double defaultDbl;
  std::string defaultStr;
  // Zero or more once set; the same goes for the two update minimums.
  int subUpdateInterval;
  int minSubUpdate;
  int minUnsubUpdate;
  bool notify;
  unsigned short port;
  // From here on, each int is at least 1 once it has gone through its setter.
  int backlog;
  int maxPubQLen;
  int maxSubQLen;
  int maxUnsubQLen;
  int maxNotQLen;
  int maxNotTQLen;
  std::string currSubFile;
  // At least 1 as soon as construction ends, because the constructor itself uses the setter.
  int notThreadNum;
  int maxClients;
  bool connectAnyAddress;
  int maxInFlight;
  int maxDiagramNodes;
  int maxCycleNodes;
  int handshakeTimeout;
  int maxListenerBacklog;
  int maxClientsPerAddress;
  int idleTimeout;
  int maxDiagramMemory;
};

#endif
