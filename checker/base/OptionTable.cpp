/*
 * Turns the option rows into a table of Option records and answers lookups and range checks on it.
 * The macros expand each row into one record that holds the addresses of the Database members it
 * sets, so a check reads a member's current value through that pointer. FindSwitch leads from a
 * command-line word to its row, FindOption from a member's address; CheckValue hands a value
 * outside its range to Util::Error.
 */
#include "OptionTable.h"

#include <climits>

#include "Database.h"
#include "Util.h"

namespace zorva {

// Ranges and targets in parentheses: they pass through ZORVA_ROW as one
// argument each.
#define ZO_ANY (OptionRange{INT_MIN, INT_MAX, nullptr, nullptr})
#define ZO_AT_LEAST(min, refusal) (OptionRange{min, INT_MAX, nullptr, refusal})
#define ZO_ENDS_WITH(suffix, refusal) \
  (OptionRange{INT_MIN, INT_MAX, suffix, refusal})
#define ZO_TARGETS(...) (std::vector<void*>{__VA_ARGS__})
#define ZO_FLAG(word, value, section, rank, ...)                      \
  OptionSwitch{word, nullptr, SwitchAction::Set, nullptr, value,      \
               OptionSection::section, rank, {__VA_ARGS__}}
#define ZO_VALUE(word, argument, section, rank, ...)                  \
  OptionSwitch{word, nullptr, SwitchAction::Read, argument, 0,        \
               OptionSection::section, rank, {__VA_ARGS__}}
#define ZO_HELP(word, alias, section, rank, ...)                      \
  OptionSwitch{word, alias, SwitchAction::Help, nullptr, 0,           \
               OptionSection::section, rank, {__VA_ARGS__}}
#define ZORVA_ROW(saved, KIND, MEMBER, DEFAULT, RANGE, ...)               \
  Option{#MEMBER, saved, BK_KIND_##KIND, {&MEMBER}, OptionValue(DEFAULT), \
         RANGE, {__VA_ARGS__}},
#define ZORVA_OPTION(KIND, MEMBER, DEFAULT, RANGE, ...) \
  ZORVA_ROW(true, KIND, MEMBER, DEFAULT, RANGE, __VA_ARGS__)
#define ZORVA_RUN_OPTION(KIND, MEMBER, DEFAULT, RANGE, ...) \
  ZORVA_ROW(false, KIND, MEMBER, DEFAULT, RANGE, __VA_ARGS__)
#define ZORVA_WORDS(KIND, TARGETS, RANGE, ...)                       \
  Option{"", false, BK_KIND_##KIND, TARGETS, OptionValue(0), RANGE, \
         {__VA_ARGS__}},

// A member function, so that the rows name members and codes unqualified.
const std::vector<Option>& Database::Options() {
  // Built on the first call and kept until the program ends, so the rows and switches that the
  // lookups point into stay valid.
  static const std::vector<Option> rows = {
#include "OptionRows.h"
  };
  return rows;
}

#undef ZORVA_ROW
#undef ZO_ANY
#undef ZO_AT_LEAST
#undef ZO_ENDS_WITH
#undef ZO_TARGETS
#undef ZO_FLAG
#undef ZO_VALUE
#undef ZO_HELP

const Option* FindSwitch(const std::string& word, const OptionSwitch** sw) {
  for (const Option& o : Database::Options())
    for (const OptionSwitch& s : o.switches)
      if (word == s.word || (s.alias != nullptr && word == s.alias)) {
        *sw = &s;
        return &o;
      }
  // sw is written only on a match, so the caller must test the result before using it.
  return nullptr;
}

const Option* FindOption(const void* member) {
  // Rows from ZORVA_WORDS have an empty name and are skipped. The name test comes first because
  // front() must not be called on an empty member list, as --seed has.
  for (const Option& o : Database::Options())
    if (*o.name != '\0' && o.members.front() == member) return &o;
  return nullptr;
}

bool InRange(const OptionRange& range, int value) {
  return range.min <= value && value <= range.max;
}

bool InRange(const OptionRange& range, const std::string& value) {
  if (range.suffix == nullptr) return true;
  std::string suffix = range.suffix;
  // The size test must come first: for "a" and ".ps", 1 - 3 would wrap to a huge unsigned position
  // and compare would throw.
  return value.size() >= suffix.size() &&
         value.compare(value.size() - suffix.size(), suffix.size(), suffix) == 0;
}

bool IsText(BackupKind kind) {
  return kind == BK_KIND_NAME || kind == BK_KIND_FILE;
}

// Refuses the value of the members of o when it is out of range.
void CheckValue(const Option& o) {
  if (o.range.refusal == nullptr || o.members.empty()) return;
  if (IsText(o.kind)) {
    const std::string& v = *static_cast<std::string*>(o.members.front());
    if (!InRange(o.range, v)) Util::Error(o.range.refusal, v.c_str());
  } else if (!InRange(o.range, *static_cast<int*>(o.members.front()))) {
    // The refusal is passed as an argument and not as the format, so a percent sign in it prints
    // as it stands.
    Util::Error("%s", o.range.refusal);
  }
}

void Database::CheckOptionRanges() {
  // The rows of a restored file; words without a member of their own (as
  // --onlyIter) set members that have their own row.
  for (const Option& o : Options())
    if (o.saved) CheckValue(o);
}

}  // namespace zorva
