// The broker's options, one row each. This file is included several times:
// PelkoParams.h declares the members with their getters and setters,
// PelkoParams.cpp defines the defaults and the setters' range checks, and
// PelkoOptionTable.cpp builds the table that the command line and the usage
// text read. Each includer defines PELKO_OPTION; it is undefined at the end.
//
// PELKO_OPTION(KIND, NAME, MEMBER, DEFAULT, MIN, MAX, WORD, ARGUMENT, REFUSAL,
//              USAGE)
//   PelkoParams::MEMBER, read by GetNAME and set by SetNAME.
//   KIND: INT (int), PORT (unsigned short), DOUBLE, TEXT (std::string) or
//   BOOL (every word but "false" is true).
//   MIN, MAX: the numbers taken (ignored for TEXT and BOOL).
//   REFUSAL: the message of a number below MIN or above MAX; null for the
//   generic one that names the option and its range.

#ifndef PELKO_OPTION_TYPES
#define PELKO_OPTION_TYPES
#define PELKO_OPTION_TYPE_INT int
#define PELKO_OPTION_TYPE_PORT unsigned short
#define PELKO_OPTION_TYPE_DOUBLE double
#define PELKO_OPTION_TYPE_TEXT std::string
#define PELKO_OPTION_TYPE_BOOL bool
#define PELKO_INT_MAX 2147483647
#define PELKO_INT_MIN (-2147483647 - 1)
#endif

PELKO_OPTION(TEXT, MatchSem, matchSem, "default", 0, 0, "--matchSem", "default|strict", nullptr,
             "matching semantics")
PELKO_OPTION(INT, DefaultInt, defaultInt, 10, PELKO_INT_MIN, PELKO_INT_MAX, "--defaultInt",
             "int", nullptr, "value of a missing int attribute")
PELKO_OPTION(DOUBLE, DefaultDbl, defaultDbl, 10.0, -1.7976931348623157e308,
             1.7976931348623157e308, "--defaultDbl", "double", nullptr,
             "value of a missing double attribute")
PELKO_OPTION(TEXT, DefaultStr, defaultStr, "default", 0, 0, "--defaultStr", "string", nullptr,
             "value of a missing string attribute")
PELKO_OPTION(INT, SubUpdateInterval, subUpdateInterval, 15, 0, PELKO_INT_MAX,
             "--subUpdateInterval", "seconds",
             "subscription update interval cannot be negative ... exiting!\n",
             "seconds between subscription updates")
PELKO_OPTION(INT, MinSubUpdate, minSubUpdate, 0, 0, PELKO_INT_MAX, "--minSubUpdate", "int",
             "minimum number of subscriptions updated cannot be negative ... exiting!\n",
             "queued subscriptions an update waits for")
PELKO_OPTION(INT, MinUnsubUpdate, minUnsubUpdate, 0, 0, PELKO_INT_MAX, "--minUnsubUpdate", "int",
             "minimum number of unsubscriptions updated cannot be negative ... exiting!\n",
             "queued unsubscriptions an update waits for")
PELKO_OPTION(BOOL, Notify, notify, false, 0, 0, "--notify", "bool", nullptr,
             "notification delivery (anything but false turns it on)")
PELKO_OPTION(PORT, Port, port, 0, 0, 65535, "--port", "port", nullptr,
             "listening port (0: chosen by the system)")
PELKO_OPTION(INT, Backlog, backlog, 10, 1, PELKO_INT_MAX, "--backlog", "int",
             "backlog of broker socket must be positive ... exiting!\n",
             "listen backlog (the system's largest when that is more)")
PELKO_OPTION(INT, MaxPubQLen, maxPubQLen, 10000, 1, PELKO_INT_MAX, "--maxPubQLen", "int",
             "maximum length of publication queue must be positive ... exiting!\n",
             "capacity of the publication queue")
PELKO_OPTION(INT, MaxSubQLen, maxSubQLen, 250000, 1, PELKO_INT_MAX, "--maxSubQLen", "int",
             "maximum length of subscription queue must be positive ... exiting!\n",
             "capacity of the subscription queue")
PELKO_OPTION(INT, MaxUnsubQLen, maxUnsubQLen, 200, 1, PELKO_INT_MAX, "--maxUnsubQLen", "int",
             "maximum length of unsubscription queue must be positive ... exiting!\n",
             "capacity of the unsubscription queue")
PELKO_OPTION(INT, MaxNotQLen, maxNotQLen, 500, 1, PELKO_INT_MAX, "--maxNotQLen", "int",
             "maximum length of notification queue must be positive ... exiting!\n",
             "capacity of the notification queue")
PELKO_OPTION(INT, MaxNotTQLen, maxNotTQLen, 100, 1, PELKO_INT_MAX, "--maxNotTQLen", "int",
             "maximum length of notification thread queue must be positive ... exiting!\n",
             "capacity of each notifier thread's queue")
PELKO_OPTION(TEXT, CurrSubFile, currSubFile, "curr_subs.quarn", 0, 0, "--currSubFile", "path",
             nullptr, "base name of the subscription store")
PELKO_OPTION(INT, NotThreadNum, notThreadNum, 5, 1, PELKO_INT_MAX, "--notThreadNum", "int",
             "number of notifier threads cannot be less than one ... exiting!\n",
             "number of notifier threads")
PELKO_OPTION(INT, MaxClients, maxClients, 256, 1, PELKO_INT_MAX, "--maxClients", "int",
             "maximum number of clients must be positive ... exiting!\n",
             "clients served at once")
PELKO_OPTION(INT, MaxClientsPerAddress, maxClientsPerAddress, 128, 1, PELKO_INT_MAX,
             "--maxClientsPerAddress", "int", nullptr, "clients of one address served at once")
PELKO_OPTION(INT, IdleTimeout, idleTimeout, 60, 1, PELKO_INT_MAX, "--idleTimeout", "seconds",
             nullptr, "silence between requests after which a client is closed")
PELKO_OPTION(INT, HandshakeTimeout, handshakeTimeout, 5, 1, PELKO_INT_MAX, "--handshakeTimeout",
             "seconds", "handshake time-out must be positive ... exiting!\n",
             "time a client has for the version handshake")
PELKO_OPTION(INT, IoTimeout, ioTimeout, 30000, 0, PELKO_INT_MAX, "--ioTimeout", "ms", nullptr,
             "longest transfer of one unit on a client connection (0: no limit)")
PELKO_OPTION(BOOL, ConnectAnyAddress, connectAnyAddress, false, 0, 0, "--connectAnyAddress",
             "bool", nullptr, "connect requests may name another address")
PELKO_OPTION(INT, MaxInFlight, maxInFlight, 64, 1, PELKO_INT_MAX, "--maxInFlight", "int",
             "maximum number of notifications in flight must be positive ... exiting!\n",
             "notifications in flight on one listener connection")
PELKO_OPTION(INT, MaxListenerBacklog, maxListenerBacklog, 8192, 1, PELKO_INT_MAX,
             "--maxListenerBacklog", "int", nullptr,
             "notifications waiting for one listener; a full backlog closes it")
PELKO_OPTION(INT, MaxDiagramNodes, maxDiagramNodes, 4096, 1, PELKO_INT_MAX, "--maxDiagramNodes",
             "int", "node budget of a subscription must be positive ... exiting!\n",
             "diagram nodes one subscription may take")
PELKO_OPTION(INT, MaxCycleNodes, maxCycleNodes, 16777216, 1, PELKO_INT_MAX, "--maxCycleNodes",
             "int", "node budget of an update cycle must be positive ... exiting!\n",
             "diagram nodes of all subscriptions of one update")
PELKO_OPTION(INT, MaxDiagramMemory, maxDiagramMemory, 256, 1, 1048576, "--maxDiagramMemory",
             "MiB", nullptr, "memory the diagrams of all subscriptions may take")

#undef PELKO_OPTION
