// Which action names can be written into a generated specification file.
#ifndef ZORVA_SPECACTION_H
#define ZORVA_SPECACTION_H

#include <string>

namespace zorva {

// True when text reads back from a specification file as exactly one
// action: a lower-case name (qualified or not, neither a keyword nor
// reserved), name![...], name?[...], name!![...], return{...}, {...=[...]}
// or epsilon. Brackets balance; no blank, control character, quote,
// backslash or comment opener anywhere.
bool IsSpecAction(const std::string& text);

// Fatal (Util::Error) unless IsSpecAction(text).
void CheckSpecAction(const std::string& text);

// Creates or truncates file (not through a symbolic link) with text;
// failures are fatal.
void WriteGeneratedFile(const std::string& file, const std::string& text);

}  // namespace zorva

#endif
