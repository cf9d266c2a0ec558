// The option table: one entry per row of PelkoOptionRows.h, read by the
// command line, the usage text and the setters' range checks.
#ifndef PELKO_OPTION_TABLE_H
#define PELKO_OPTION_TABLE_H

#include <string>
#include <vector>

namespace pelko {

class PelkoParams;

enum class PelkoOptionKind { INT, PORT, DOUBLE, TEXT, BOOL };

struct PelkoOption {
  PelkoOptionKind kind;
  const char* word;
  const char* argument;  // shown after the word in the usage text
  const char* refusal;   // message of a number outside the range, or null
  const char* usage;
  const char* defaultText;
  double min;
  double max;
  // Stores a value already checked against the row.
  void (*set)(PelkoParams& params, const std::string& value);
};

// The rows, in the order of PelkoOptionRows.h.
const std::vector<PelkoOption>& PelkoOptions();
// The row of a command-line word; null when the word is none.
const PelkoOption* PelkoFindOption(const std::string& word);

// Fills params from the command line. "--help" prints the usage text and
// ends the process with status 0; an option without a value (the next word
// missing, or another option), a number that does not read whole, or one
// outside the row's range ends it with status 1 and a message naming the
// option. Unknown words are reported and skipped.
void PelkoReadOptions(int argc, char** argv, PelkoParams& params);
void PelkoPrintUsage();

// Stops the broker when value lies outside [min, max]: with refusal when the
// row has one, else with a message naming the option.
void PelkoCheckOptionRange(int value, double min, double max, const char* word,
                           const char* refusal);
void PelkoCheckOptionRange(unsigned short value, double min, double max, const char* word,
                           const char* refusal);
void PelkoCheckOptionRange(double value, double min, double max, const char* word,
                           const char* refusal);
inline void PelkoCheckOptionRange(const std::string&, double, double, const char*, const char*) {}
inline void PelkoCheckOptionRange(bool, double, double, const char*, const char*) {}

}  // namespace pelko

#endif
