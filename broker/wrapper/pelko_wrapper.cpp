#include "pelko_wrapper.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "PelkoParams.h"
#include "PelkoUtil.h"

namespace {

// The leading decimal integer, 0 when there is none, clamped to int.
int ToInt(const char* text) {
  errno = 0;
  long long value = strtoll(text, nullptr, 10);
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return (int)value;
}

double ToDouble(const char* text) { return strtod(text, nullptr); }

bool ToBool(const char* text) { return strcmp(text, "false") != 0; }

unsigned short ToPort(const char* text) {
  return (unsigned short)(unsigned)ToInt(text);
}

}  // namespace

void InitNetwork() {}

void ExtractParams(int argc, char** argv, PelkoParams& params) {
  static const char* const names[] = {
      "--matchSem",     "--defaultInt",    "--defaultDbl",   "--defaultStr",
      "--subUpdateInterval", "--minSubUpdate", "--minUnsubUpdate", "--notify",
      "--port",         "--backlog",       "--maxPubQLen",   "--maxSubQLen",
      "--maxUnsubQLen", "--maxNotQLen",    "--maxNotTQLen",  "--currSubFile",
      "--notThreadNum", "--maxClients",    "--connectAnyAddress"};
  const int count = (int)(sizeof names / sizeof names[0]);
  for (int i = 1; i < argc; ++i) {
    int which = -1;
    for (int k = 0; k < count; ++k) {
      if (strcmp(argv[i], names[k]) == 0) {
        which = k;
        break;
      }
    }
    if (which < 0) continue;
    if (i + 1 >= argc) PelkoError("missing value for option %s ... exiting!\n", argv[i]);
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
    }
  }
}
