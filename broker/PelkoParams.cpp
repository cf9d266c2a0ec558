/*
 * Fills the option object with its defaults and controls later changes to it. The constructor
 * takes its starting values from constants, while a setter for a bounded number passes the new
 * value through AtLeast before storing it. AtLeast stops the broker on a value below the limit, so
 * a bad option ends the run instead of being clamped or ignored. Texts, flags, the port and the
 * default attribute values are stored as given.
 */
#include "PelkoParams.h"

#include "PelkoDefaults.h"
#include "PelkoUtil.h"

namespace {

// The value, after stopping the broker with message when it is below min.
int AtLeast(int value, int min, const char* message) {
  // The limit itself is accepted: with min 1, a value of 1 is returned and 0 stops the broker. The
  // "%s" keeps a percent sign in message from being read as a format.
  if (value < min) PelkoError("%s", message);
  return value;
}

}  // namespace

// The values in this list bypass the setters, so each constant must itself respect the limit that
// the matching setter enforces.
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
      connectAnyAddress(DEFAULT_CONNECT_ANY_ADDRESS),
      maxInFlight(DEFAULT_MAX_IN_FLIGHT),
      maxDiagramNodes(DEFAULT_MAX_DIAGRAM_NODES),
      maxCycleNodes(DEFAULT_MAX_CYCLE_NODES),
      handshakeTimeout(DEFAULT_HANDSHAKE_TIMEOUT),
      maxListenerBacklog(DEFAULT_MAX_LISTENER_BACKLOG),
      maxClientsPerAddress(DEFAULT_MAX_CLIENTS_PER_ADDRESS),
      idleTimeout(DEFAULT_IDLE_TIMEOUT),
      maxDiagramMemory(DEFAULT_MAX_DIAGRAM_MEMORY) {
  // Replaces the 0 from the list above through the checked setter, so a constant below one stops
  // the broker during construction.
  SetNotThreadNum(NOT_THREAD_NUM);
}

// The name is not checked here; PelkoPubMatcher::Start accepts only "default".
void PelkoParams::SetMatchSem(std::string value) { matchSem = value; }
void PelkoParams::SetDefaultInt(int value) { defaultInt = value; }
void PelkoParams::SetDefaultDbl(double value) { defaultDbl = value; }
void PelkoParams::SetDefaultStr(std::string value) { defaultStr = value; }

void PelkoParams::SetSubUpdateInterval(int value) {
  // Zero passes for the interval and the two update minimums; only negative numbers are refused.
  subUpdateInterval = AtLeast(value, 0,
      "subscription update interval cannot be negative ... exiting!\n");
}

void PelkoParams::SetMinSubUpdate(int value) {
  minSubUpdate = AtLeast(value, 0,
      "minimum number of subscriptions updated cannot be negative ... "
      "exiting!\n");
}

void PelkoParams::SetMinUnsubUpdate(int value) {
  minUnsubUpdate = AtLeast(value, 0,
      "minimum number of unsubscriptions updated cannot be negative ... "
      "exiting!\n");
}

void PelkoParams::SetNotify(bool value) { notify = value; }
// The type alone limits the range, and a wider argument is converted before the call: with a
// 16-bit short, 70000 would arrive as 4464.
void PelkoParams::SetPort(unsigned short value) { port = value; }

void PelkoParams::SetBacklog(int value) {
  backlog = AtLeast(value, 1,
      "backlog of broker socket must be positive ... exiting!\n");
}

void PelkoParams::SetMaxPubQLen(int value) {
  // The queue bounds start at 1, since a bound of 0 would leave no room for a single entry.
  maxPubQLen = AtLeast(value, 1,
      "maximum length of publication queue must be positive ... exiting!\n");
}

void PelkoParams::SetMaxSubQLen(int value) {
  maxSubQLen = AtLeast(value, 1,
      "maximum length of subscription queue must be positive ... exiting!\n");
}

void PelkoParams::SetMaxUnsubQLen(int value) {
  maxUnsubQLen = AtLeast(value, 1,
      "maximum length of unsubscription queue must be positive ... exiting!\n");
}

void PelkoParams::SetMaxNotQLen(int value) {
  maxNotQLen = AtLeast(value, 1,
      "maximum length of notification queue must be positive ... exiting!\n");
}

void PelkoParams::SetMaxNotTQLen(int value) {
  maxNotTQLen = AtLeast(value, 1,
      "maximum length of notification thread queue must be positive ... "
      "exiting!\n");
}

void PelkoParams::SetCurrSubFile(std::string value) { currSubFile = value; }

void PelkoParams::SetNotThreadNum(int value) {
  notThreadNum = AtLeast(value, 1,
      "number of notifier threads cannot be less than one ... exiting!\n");
}

void PelkoParams::SetMaxClients(int value) {
  maxClients = AtLeast(value, 1,
      "maximum number of clients must be positive ... exiting!\n");
}

void PelkoParams::SetConnectAnyAddress(bool value) { connectAnyAddress = value; }

void PelkoParams::SetMaxInFlight(int value) {
  // One is the smallest useful value: a single notification is then written before its reply is
  // read.
  maxInFlight = AtLeast(value, 1,
      "maximum number of notifications in flight must be positive ... "
      "exiting!\n");
}

void PelkoParams::SetMaxDiagramNodes(int value) {
  // This budget and the one for an update cycle are checked separately; nothing here requires the
  // cycle's budget to be the larger one.
  maxDiagramNodes = AtLeast(value, 1,
      "node budget of a subscription must be positive ... exiting!\n");
}

void PelkoParams::SetMaxCycleNodes(int value) {
  maxCycleNodes = AtLeast(value, 1,
      "node budget of an update cycle must be positive ... exiting!\n");
}

void PelkoParams::SetHandshakeTimeout(int value) {
  // Zero is refused as well, so it cannot be used to mean "no time-out"; the same holds for the
  // idle time-out.
  handshakeTimeout = AtLeast(value, 1,
      "handshake time-out must be positive ... exiting!\n");
}

void PelkoParams::SetMaxListenerBacklog(int value) {
  maxListenerBacklog = AtLeast(value, 1,
      "backlog bound of a listener must be positive ... exiting!\n");
}

void PelkoParams::SetMaxClientsPerAddress(int value) {
  maxClientsPerAddress = AtLeast(value, 1,
      "maximum number of clients of one address must be positive ... exiting!\n");
}

void PelkoParams::SetIdleTimeout(int value) {
  idleTimeout = AtLeast(value, 1, "idle time-out must be positive ... exiting!\n");
}

void PelkoParams::SetMaxDiagramMemory(int value) {
  maxDiagramMemory = AtLeast(value, 1, "diagram memory bound must be positive ... exiting!\n");
}
