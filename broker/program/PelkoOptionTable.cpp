/*
 * Turns command-line words into parameter values through a table with one row per option. The
 * table is built once, on first use, and each row carries its limits and a function that converts
 * the text and calls the matching setter. Reading finds the row of a word, takes the next word as
 * its value, checks a number against the row and only then stores it. The setters check the range
 * again through PelkoCheckOptionRange, which needs the row only to word its message.
 */
#include "PelkoOptionTable.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "PelkoParams.h"
#include "PelkoUtil.h"

namespace pelko {

// The value of a word already checked against its row.
template <class T>
T Convert(const std::string& text);

template <>
int Convert<int>(const std::string& text) {
  return (int)strtoll(text.c_str(), nullptr, 10);
}
template <>
unsigned short Convert<unsigned short>(const std::string& text) {
  return (unsigned short)strtoll(text.c_str(), nullptr, 10);
}
template <>
double Convert<double>(const std::string& text) {
  return strtod(text.c_str(), nullptr);
}
template <>
std::string Convert<std::string>(const std::string& text) {
  return text;
}
template <>
bool Convert<bool>(const std::string& text) {
  // Only the exact word false turns an option off; 0 or no reads as true.
  return text != "false";
}

namespace {

// The outer macro expands its argument before the inner one makes text of it, so a default given
// as a macro shows its value in the usage text.
#define PELKO_STRING2(x) #x
#define PELKO_STRING(x) PELKO_STRING2(x)

std::vector<PelkoOption> MakeRows() {
  std::vector<PelkoOption> rows;
// The lambda captures nothing, so it converts to the plain function pointer in set. KIND picks
// both the enum value and the Convert specialization.
#define PELKO_OPTION(KIND, NAME, MEMBER, DEFAULT, MIN, MAX, WORD, ARGUMENT, REFUSAL, USAGE)   \
  rows.push_back({PelkoOptionKind::KIND, WORD, ARGUMENT, REFUSAL, USAGE, PELKO_STRING(DEFAULT), \
                  (double)(MIN), (double)(MAX), [](PelkoParams& p, const std::string& v) {     \
                    p.Set##NAME(Convert<PELKO_OPTION_TYPE_##KIND>(v));                      \
                  }});
#include "PelkoOptionRows.h"
  return rows;
}

}  // namespace

const std::vector<PelkoOption>& PelkoOptions() {
  // Never changed after the first call, so the row pointers PelkoFindOption hands out stay valid
  // while options are read.
  static const std::vector<PelkoOption> rows = MakeRows();
  return rows;
}

const PelkoOption* PelkoFindOption(const std::string& word) {
  for (const PelkoOption& row : PelkoOptions())
    if (word == row.word) return &row;
  return nullptr;
}

namespace {

std::string RangeText(const PelkoOption& row) {
  char text[128];
  if (row.kind == PelkoOptionKind::DOUBLE)
    snprintf(text, sizeof text, "any number");
  else
    snprintf(text, sizeof text, "%.0f to %.0f", row.min, row.max);
  return text;
}

// The number a value word stands for; false when the word does not read
// whole as one.
bool ReadNumber(const PelkoOption& row, const char* text, double& number) {
  // strtoll and strtod would read an empty word as 0 with end on its terminator, which looks like
  // a whole number.
  if (*text == '\0') return false;
  char* end = nullptr;
  // The conversions set errno only on failure, so an old ERANGE would make a good number look out
  // of range.
  errno = 0;
  if (row.kind == PelkoOptionKind::DOUBLE) {
    number = strtod(text, &end);
    return *end == '\0' && std::isfinite(number);
  }
  // Reading stops at the first character that does not fit: 12x and 2.5 both leave end short of
  // the terminator and are refused.
  const long long value = strtoll(text, &end, 10);
  if (*end != '\0') return false;
  // Beyond 64 bits: as far outside the range as a number can be.
  number = errno == ERANGE ? (value < 0 ? -HUGE_VAL : HUGE_VAL) : (double)value;
  return true;
}

void Refuse(const PelkoOption& row, const std::string& value) {
  // PelkoError does not return, so the lines below run only for a row with its own refusal, which
  // is printed after the range.
  if (row.refusal == nullptr)
    PelkoError("value %s of option %s is outside its range (%s) ... exiting!\n", value.c_str(),
               row.word, RangeText(row).c_str());
  PelkoMessage("value %s of option %s is outside its range (%s) ...\n", value.c_str(), row.word,
               RangeText(row).c_str());
  PelkoError("%s", row.refusal);
}

}  // namespace

void PelkoCheckOptionRange(int value, double min, double max, const char* word,
                           const char* refusal) {
  // The cast selects the double overload; an int passed on unchanged would call this function
  // again.
  PelkoCheckOptionRange((double)value, min, max, word, refusal);
}

void PelkoCheckOptionRange(unsigned short value, double min, double max, const char* word,
                           const char* refusal) {
  PelkoCheckOptionRange((double)value, min, max, word, refusal);
}

void PelkoCheckOptionRange(double value, double min, double max, const char* word,
                           const char* refusal) {
  // A NaN fails both comparisons and so is refused too.
  if (value >= min && value <= max) return;
  if (refusal != nullptr) PelkoError("%s", refusal);
  const PelkoOption* row = PelkoFindOption(word);
  char text[64];
  snprintf(text, sizeof text, "%g", value);
  PelkoError("value %s of option %s is outside its range (%s) ... exiting!\n", text, word,
             row != nullptr ? RangeText(*row).c_str() : "");
}

void PelkoPrintUsage() {
  printf("usage: pelko [--option value] ...\n");
  for (const PelkoOption& row : PelkoOptions())
    printf("  %-22s %-15s default %s   %s\n", row.word, row.argument, row.defaultText, row.usage);
  printf("  %-22s %-15s prints this list and exits\n", "--help", "");
}

void PelkoReadOptions(int argc, char** argv, PelkoParams& params) {
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    if (word == "--help") {
      PelkoPrintUsage();
      fflush(stdout);
      exit(0);
    }
    const PelkoOption* row = PelkoFindOption(word);
    if (row == nullptr) {
      // Only the word itself is skipped. A value after it is looked up as an option next and
      // reported as well.
      PelkoMessage("ignoring unknown option %s ...\n", argv[i]);
      continue;
    }
    // Another option is never taken as this one's value.
    if (i + 1 >= argc || PelkoFindOption(argv[i + 1]) != nullptr ||
        strcmp(argv[i + 1], "--help") == 0)
      PelkoError("missing value for option %s ... exiting!\n", argv[i]);
    // Steps i onto the value, so the loop goes on with the word behind it.
    const std::string value = argv[++i];
    if (row->kind != PelkoOptionKind::TEXT && row->kind != PelkoOptionKind::BOOL) {
      double number = 0;
      if (!ReadNumber(*row, value.c_str(), number))
        PelkoError("value %s of option %s is not a number ... exiting!\n", value.c_str(),
                   row->word);
      if (!(number >= row->min && number <= row->max)) Refuse(*row, value);
    }
    row->set(params, value);
  }
}

}  // namespace pelko
