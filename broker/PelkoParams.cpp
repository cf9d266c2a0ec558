#include "PelkoParams.h"

#include "PelkoDefaults.h"
#include "PelkoUtil.h"

PelkoParams::PelkoParams()
    : matchSem(DEFAULT_MATCH_SEM), defaultInt(DEFAULT_INT_VAL),
      defaultDbl(DEFAULT_DBL_VAL), defaultStr(DEFAULT_STR_VAL),
      subUpdateInterval(DEFAULT_SUB_UPDATE_INTERVAL),
      minSubUpdate(DEFAULT_MIN_SUB_UPDATE),
      minUnsubUpdate(DEFAULT_MIN_UNSUB_UPDATE), notify(DEFAULT_NOTIFY),
      port(DEFAULT_PORT), backlog(DEFAULT_BACKLOG), maxPubQLen(MAX_PUBQ_LEN),
      maxSubQLen(MAX_SUBQ_LEN), maxUnsubQLen(MAX_UNSUBQ_LEN),
      maxNotQLen(MAX_NOTQ_LEN), maxNotTQLen(MAX_NOTTQ_LEN),
      currSubFile(DEFAULT_CURR_SUB_FILE), notThreadNum(0),
      maxClients(DEFAULT_MAX_CLIENTS),
      connectAnyAddress(DEFAULT_CONNECT_ANY_ADDRESS) {
  SetNotThreadNum(NOT_THREAD_NUM);
}

void PelkoParams::SetMatchSem(std::string value) { matchSem = value; }
void PelkoParams::SetDefaultInt(int value) { defaultInt = value; }
void PelkoParams::SetDefaultDbl(double value) { defaultDbl = value; }
void PelkoParams::SetDefaultStr(std::string value) { defaultStr = value; }

void PelkoParams::SetSubUpdateInterval(int value) {
  if (value < 0)
    PelkoError("subscription update interval cannot be negative ... exiting!\n");
  subUpdateInterval = value;
}

void PelkoParams::SetMinSubUpdate(int value) {
  if (value < 0)
    PelkoError(
        "minimum number of subscriptions updated cannot be negative ... "
        "exiting!\n");
  minSubUpdate = value;
}

void PelkoParams::SetMinUnsubUpdate(int value) {
  if (value < 0)
    PelkoError(
        "minimum number of unsubscriptions updated cannot be negative ... "
        "exiting!\n");
  minUnsubUpdate = value;
}

void PelkoParams::SetNotify(bool value) { notify = value; }
void PelkoParams::SetPort(unsigned short value) { port = value; }

void PelkoParams::SetBacklog(int value) {
  if (value < 1) PelkoError("backlog of broker socket must be positive ... exiting!\n");
  backlog = value;
}

void PelkoParams::SetMaxPubQLen(int value) {
  if (value < 1)
    PelkoError("maximum length of publication queue must be positive ... exiting!\n");
  maxPubQLen = value;
}

void PelkoParams::SetMaxSubQLen(int value) {
  if (value < 1)
    PelkoError("maximum length of subscription queue must be positive ... exiting!\n");
  maxSubQLen = value;
}

void PelkoParams::SetMaxUnsubQLen(int value) {
  if (value < 1)
    PelkoError(
        "maximum length of unsubscription queue must be positive ... exiting!\n");
  maxUnsubQLen = value;
}

void PelkoParams::SetMaxNotQLen(int value) {
  if (value < 1)
    PelkoError("maximum length of notification queue must be positive ... exiting!\n");
  maxNotQLen = value;
}

void PelkoParams::SetMaxNotTQLen(int value) {
  if (value < 1)
    PelkoError(
        "maximum length of notification thread queue must be positive ... "
        "exiting!\n");
  maxNotTQLen = value;
}

void PelkoParams::SetCurrSubFile(std::string value) { currSubFile = value; }

void PelkoParams::SetNotThreadNum(int value) {
  if (value < 1)
    PelkoError("number of notifier threads cannot be less than one ... exiting!\n");
  notThreadNum = value;
}

void PelkoParams::SetMaxClients(int value) {
  if (value < 1) PelkoError("maximum number of clients must be positive ... exiting!\n");
  maxClients = value;
}

void PelkoParams::SetConnectAnyAddress(bool value) { connectAnyAddress = value; }
