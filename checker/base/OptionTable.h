// The option table: one row per option of OptionRows.h, read by the command
// line, the usage text, the backup file and the range checks.
#ifndef ZORVA_OPTIONTABLE_H
#define ZORVA_OPTIONTABLE_H

#include <string>
#include <vector>

#include "BackupTable.h"

namespace zorva {

enum class OptionSection { Common, LessUsed };

enum class SwitchAction {
  Set,   // the members take the switch's value
  Read,  // the next word is the members' value
  Help,  // print the usage text and end the run
};

// One command-line word of an option, with its usage entry.
struct OptionSwitch {
  const char* word;
  const char* alias;     // another word for the switch, or null
  SwitchAction action;
  const char* argument;  // shown after the word in the usage text, or null
  int value;             // what Set stores: a code, or 0/1 for a flag
  OptionSection section;
  int rank;              // place in the section of the usage text
  const char* usage[4];  // lines of the usage entry; the unused ones null
};

// The values an option takes. Numbers from min to max; texts that end with
// suffix (null: any text). refusal is the message of a value outside; null
// when every value is taken.
struct OptionRange {
  int min;
  int max;
  const char* suffix;
  const char* refusal;
};

// A member's default: a number (bool, int or code) or a text.
struct OptionValue {
  constexpr OptionValue(bool b) : number(b), text(nullptr) {}
  constexpr OptionValue(int n) : number(n), text(nullptr) {}
  constexpr OptionValue(const char* t) : number(0), text(t) {}
  int number;
  const char* text;
};

struct Option {
  const char* name;  // the member's name; the backup key when saved
  bool saved;        // written to the backup file
  BackupKind kind;   // the members' form: std::string, bool or int
  // The members the switches set: one for an option, none or several for
  // words without a member of their own.
  std::vector<void*> members;
  OptionValue defaultValue;  // unused without a member of its own
  OptionRange range;
  std::vector<OptionSwitch> switches;
};

// The rows are Database::Options(), in the order of OptionRows.h (the saved
// rows in the order of the backup file).

// The row and switch of a command-line word; null when the word is none.
const Option* FindSwitch(const std::string& word, const OptionSwitch** sw);

// The row whose own member is member; null when none.
const Option* FindOption(const void* member);

// Whether a number or a text lies in the range.
bool InRange(const OptionRange& range, int value);
bool InRange(const OptionRange& range, const std::string& value);

// Whether the row's members hold text (a name or a file).
bool IsText(BackupKind kind);

// Refuses the value of the members of o when it is out of range.
void CheckValue(const Option& o);

}  // namespace zorva

#endif
