/*
 * Turns the broker's command line into calls on the setters of PelkoParams. ExtractParams walks
 * argv once from left to right, looks each option up in a name table and uses its position there
 * to pick both the converter and the setter, so table and switch must agree. The converters report
 * nothing themselves: a malformed number becomes whatever leading part can be read. Asking for
 * help prints a table built from the default macros and ends the process. main runs InitNetwork,
 * then ExtractParams, and only then creates the broker from the filled params.
 */
#include "pelko_wrapper.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "PelkoDefaults.h"
#include "PelkoParams.h"
#include "PelkoUtil.h"

namespace {

// The leading decimal integer, 0 when there is none, clamped to int.
int ToInt(const char* text) {
  errno = 0;
  // Parsing in long long leaves room to see values outside int: "3000000000" becomes INT_MAX
  // instead of wrapping to a negative number. Text too long even for long long is saturated by
  // strtoll and then clamped the same way. Trailing text is dropped, so "12abc" gives 12.
  long long value = strtoll(text, nullptr, 10);
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return (int)value;
}

// Reads the leading number like ToInt: 0 when there is none, and anything after it is ignored.
double ToDouble(const char* text) { return strtod(text, nullptr); }

// The comparison is exact and case-sensitive, so "False", "0" and "no" all count as true.
bool ToBool(const char* text) { return strcmp(text, "false") != 0; }

unsigned short ToPort(const char* text) {
  return (unsigned short)(unsigned)ToInt(text);
}

// Two levels are needed because # does not expand its argument. PELKO_STR expands the macro first
// and PELKO_STR2 then quotes the result, so a default defined as 5 prints as 5 and not as the
// macro's name.
#define PELKO_STR2(x) #x
#define PELKO_STR(x) PELKO_STR2(x)

// Every option with its value's kind, its default and its meaning.
void PrintHelp() {
  // The third column joins adjacent string literals at compile time. The text defaults must
  // therefore be macros that expand to literals, and the numeric ones go through PELKO_STR.
  static const char* const lines[][3] = {
      {"--matchSem", "default|strict", "\"" DEFAULT_MATCH_SEM "\"   matching semantics"},
      {"--defaultInt", "int", PELKO_STR(DEFAULT_INT_VAL) "   value of a missing int attribute"},
      {"--defaultDbl", "double", PELKO_STR(DEFAULT_DBL_VAL) "   value of a missing double attribute"},
      {"--defaultStr", "string", "\"" DEFAULT_STR_VAL "\"   value of a missing string attribute"},
      {"--subUpdateInterval", "int", PELKO_STR(DEFAULT_SUB_UPDATE_INTERVAL)
       "   seconds between subscription updates"},
      {"--minSubUpdate", "int", PELKO_STR(DEFAULT_MIN_SUB_UPDATE)
       "   queued subscriptions an update waits for"},
      {"--minUnsubUpdate", "int", PELKO_STR(DEFAULT_MIN_UNSUB_UPDATE)
       "   queued unsubscriptions an update waits for"},
      {"--notify", "bool", "false   notification delivery (anything but false turns it on)"},
      {"--port", "port", "0   listening port (0: chosen by the system)"},
      {"--backlog", "int", PELKO_STR(DEFAULT_BACKLOG) "   listen backlog"},
      {"--maxPubQLen", "int", PELKO_STR(MAX_PUBQ_LEN) "   capacity of the publication queue"},
      {"--maxSubQLen", "int", PELKO_STR(MAX_SUBQ_LEN) "   capacity of the subscription queue"},
      {"--maxUnsubQLen", "int", PELKO_STR(MAX_UNSUBQ_LEN)
       "   capacity of the unsubscription queue"},
      {"--maxNotQLen", "int", PELKO_STR(MAX_NOTQ_LEN) "   capacity of the notification queue"},
      {"--maxNotTQLen", "int", PELKO_STR(MAX_NOTTQ_LEN)
       "   capacity of each notifier thread's queue"},
      {"--currSubFile", "path", "\"" DEFAULT_CURR_SUB_FILE "\"   base name of the subscription store"},
      {"--notThreadNum", "int", PELKO_STR(NOT_THREAD_NUM) "   number of notifier threads"},
      {"--maxClients", "int", PELKO_STR(DEFAULT_MAX_CLIENTS) "   clients served at once"},
      {"--connectAnyAddress", "bool", "false   connect requests may name another address"},
      {"--maxInFlight", "int", PELKO_STR(DEFAULT_MAX_IN_FLIGHT)
       "   notifications in flight on one listener connection"},
      {"--maxDiagramNodes", "int", PELKO_STR(DEFAULT_MAX_DIAGRAM_NODES)
       "   diagram nodes one subscription may take"},
      {"--maxCycleNodes", "int", PELKO_STR(DEFAULT_MAX_CYCLE_NODES) "   diagram nodes of all subscriptions of one update"},
      {"--handshakeTimeout", "int", PELKO_STR(DEFAULT_HANDSHAKE_TIMEOUT)
       "   seconds a client has for the version handshake"},
  };
  printf("usage: pelko [--option value] ...\n");
  for (const auto& line : lines) printf("  %-20s %-15s default %s\n", line[0], line[1], line[2]);
  printf("  %-20s %-15s prints this list and exits\n", "--help", "");
}

}  // namespace

void InitNetwork() {}

void ExtractParams(int argc, char** argv, PelkoParams& params) {
  // The position of a name is its case number in the switch below: "--port" stands at 8 and is
  // handled by case 8. Add new options at the end of both, since inserting one in the middle
  // shifts every later case.
  static const char* const names[] = {
      "--matchSem",     "--defaultInt",    "--defaultDbl",   "--defaultStr",
      "--subUpdateInterval", "--minSubUpdate", "--minUnsubUpdate", "--notify",
      "--port",         "--backlog",       "--maxPubQLen",   "--maxSubQLen",
      "--maxUnsubQLen", "--maxNotQLen",    "--maxNotTQLen",  "--currSubFile",
      "--notThreadNum", "--maxClients",    "--connectAnyAddress", "--maxInFlight",
      "--maxDiagramNodes", "--maxCycleNodes", "--handshakeTimeout", "--maxListenerBacklog", "--maxClientsPerAddress", "--idleTimeout", "--maxDiagramMemory"};
  const int count = (int)(sizeof names / sizeof names[0]);
  for (int i = 1; i < argc; ++i) {
    int which = -1;
    for (int k = 0; k < count; ++k) {
      // Only the whole argument matches, so a joined form such as "--port=80" is an unknown
      // option.
      if (strcmp(argv[i], names[k]) == 0) {
        which = k;
        break;
      }
    }
    // Only the unknown word itself is skipped, because nothing tells whether it takes a value. For
    // "--foo 5 --port 80" both "--foo" and "5" are reported, and the port is still set.
    if (which < 0) {
      if (strcmp(argv[i], "--help") == 0) {
        PrintHelp();
        fflush(stdout);
        exit(0);
      }
      printf("ignoring unknown option %s ...\n", argv[i]);
      fflush(stdout);
      continue;
    }
    // The process has to end here: going on would read argv[argc], which is null, as the value.
    if (i + 1 >= argc) PelkoError("missing value for option %s ... exiting!\n", argv[i]);
    // Steps past the value so that the loop's own increment lands on the next option. The value is
    // taken whatever it looks like, even when it starts with two dashes. A repeated option calls
    // its setter again, in command-line order.
    const char* value = argv[++i];
    switch (which) {
      case 0: params.SetMatchSem(value); break;
      case 1: params.SetDefaultInt(ToInt(value)); break;
      case 2: params.SetDefaultDbl(ToDouble(value)); break;
      case 3: params.SetDefaultStr(value); break;
      case 4: params.SetSubUpdateInterval(ToInt(value)); break;
      case 5: params.SetMinSubUpdate(ToInt(value)); break;
      case 6: params.SetMinUnsubUpdate(ToInt(value)); break;
      case 7: params.SetNotify(ToBool(value)); break;
      case 8: params.SetPort(ToPort(value)); break;
      case 9: params.SetBacklog(ToInt(value)); break;
      case 10: params.SetMaxPubQLen(ToInt(value)); break;
      case 11: params.SetMaxSubQLen(ToInt(value)); break;
      case 12: params.SetMaxUnsubQLen(ToInt(value)); break;
      case 13: params.SetMaxNotQLen(ToInt(value)); break;
      case 14: params.SetMaxNotTQLen(ToInt(value)); break;
      case 15: params.SetCurrSubFile(value); break;
      case 16: params.SetNotThreadNum(ToInt(value)); break;
      case 17: params.SetMaxClients(ToInt(value)); break;
      case 18: params.SetConnectAnyAddress(ToBool(value)); break;
      case 19: params.SetMaxInFlight(ToInt(value)); break;
      case 20: params.SetMaxDiagramNodes(ToInt(value)); break;
      case 21: params.SetMaxCycleNodes(ToInt(value)); break;
      case 22: params.SetHandshakeTimeout(ToInt(value)); break;
      case 23: params.SetMaxListenerBacklog(ToInt(value)); break;
      case 24: params.SetMaxClientsPerAddress(ToInt(value)); break;
      case 25: params.SetIdleTimeout(ToInt(value)); break;
      case 26: params.SetMaxDiagramMemory(ToInt(value)); break;
    }
  }
}
