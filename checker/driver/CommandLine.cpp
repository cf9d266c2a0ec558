// Reading the command line into the option store, and the usage text.
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "Database.h"
#include "ExitHandler.h"
#include "OptionTable.h"
#include "Util.h"

namespace zorva {

namespace {

// A decimal number: an optional sign and digits, nothing else, within 32
// bits. Anything else is refused, naming the option.
int ReadNumber(const std::string& option, const std::string& word) {
  // Index of the first digit: 1 after a sign, else 0. A lone "-" has size 1, not more than 1, and
  // an empty word has size 0, so both fail the length test below.
  size_t digits = word.size() > 0 && (word[0] == '-' || word[0] == '+') ? 1 : 0;
  bool number = word.size() > digits &&
                word.find_first_not_of("0123456789", digits) == std::string::npos;
  if (!number)
    Util::Error("ERROR: option %s expects a number, not \"%s\" ...\n",
                option.c_str(), word.c_str());
  // strtoll reports overflow through errno but never clears it, so a stale ERANGE would make a
  // good number look out of range.
  errno = 0;
  long long v = strtoll(word.c_str(), nullptr, 10);
  // ERANGE catches words too long for a long long; the comparisons catch those that fit there but
  // not in an int, such as 2147483648.
  if (errno == ERANGE || v > INT_MAX || v < INT_MIN)
    Util::Error("ERROR: value %s of option %s is out of range ...\n",
                word.c_str(), option.c_str());
  return static_cast<int>(v);
}

// Checks the options against each other, then sets those that follow from others. The order
// matters: CEGAR is settled before the lines that read it, and INC_VERIFY before it overrides the
// mechanism and the solver.
void ComputeDerived() {
  if (Database::START_ITER > Database::END_ITER)
    Util::Error(
        "starting iteration cannot be greater than ending iteration ...\n");
  if (Database::USE_LTS_ABSTRACTION &&
      Database::CONF_TYPE == Database::CONF_SIMUL)
    Util::Error(
        "action-guided abstraction cannot be used for simulation checks "
        "...\n");
  if (Database::CHECK_INVALID_PTR_DEREF && Database::CHECK_ASSERTION_FAILURE)
    Util::Error(
        "invalid pointer dereference and assertion failure checks cannot be "
        "done together ...\n");
  // The explanation counts depths and tries, and sums weights, unsigned.
  if (Database::EXPLAIN_CE) {
    // Addresses rather than values, because FindOption looks the option up by its member, which
    // lets the message name the switch to change.
    const int* counts[] = {&Database::ADDITIONAL_UNWIND, &Database::MAX_UNWIND,
                           &Database::SPURIOUS_TRIES, &Database::ACTION_WEIGHT,
                           &Database::PRED_WEIGHT};
    for (const int* count : counts)
      if (*count < 0)
        Util::Error("%s cannot be negative with --explain ...\n",
                    FindOption(count)->switches.front().word);
  }
  // INC_VERIFY starts out true, so this is what confines it to action-guided abstraction. Below
  // the INC_VERIFY test it would come too late: other runs would already have had their mechanism
  // and solver replaced.
  if (!Database::USE_LTS_ABSTRACTION) Database::INC_VERIFY = false;
  if (Database::USE_RIX) Database::C_PARSER_TYPE = Database::C_PARSER_CTOOL;
  // Choosing another kind of refinement turns refinement on by itself.
  if (Database::CEGAR_TYPE != Database::CEGAR_ELIMINATE_PRED)
    Database::CEGAR = true;
  // Simulation keeps the chosen mechanism, reachability and trace checks keep only
  // CONF_CHECK_LTSA, and the remaining kinds get CONF_CHECK_SAT. A trace check with
  // CONF_CHECK_EXPLICIT thus becomes CONF_CHECK_SAT.
  switch (Database::CONF_TYPE) {
    case Database::CONF_SIMUL:
      break;
    case Database::CONF_REACH:
    case Database::CONF_TRACE:
      if (Database::CONF_CHECK_MECHANISM != Database::CONF_CHECK_LTSA)
        Database::CONF_CHECK_MECHANISM = Database::CONF_CHECK_SAT;
      break;
    default:
      Database::CONF_CHECK_MECHANISM = Database::CONF_CHECK_SAT;
      break;
  }
  // Comes after the switch so that it also overrides a CONF_CHECK_LTSA kept there.
  if (Database::INC_VERIFY) {
    Database::CONF_CHECK_MECHANISM = Database::CONF_CHECK_SAT;
    Database::SAT_SOLVER_USED = Database::SAT_SOLVER_HORN_AI;
  }
  if (Database::CEGAR) Database::SIM_REL_FROM_SAT = true;
  if (Database::CACHE_IMPL_TRANS) Database::PRECOMPUTE_IMPL_TRANS = true;
  // Each drawing brings in the next one down the chain, so one pass in this order is enough.
  // DRAW_CE_DAG alone turns on the composed, abstracted, predicate, CFG and LTS drawings, but
  // neither projection.
  Database::DRAW_CE_PROJ_LTS |= Database::DRAW_CE_PROJ_PRED;
  Database::DRAW_CE_DAG |= Database::DRAW_CE_PROJ_LTS;
  Database::DRAW_COMPOSED_LTS |= Database::DRAW_CE_DAG;
  Database::DRAW_LTS_ABS_LTS |= Database::DRAW_COMPOSED_LTS;
  Database::DRAW_PRED_ABS_LTS |= Database::DRAW_LTS_ABS_LTS;
  Database::DRAW_INFERRED_PREDS |= Database::DRAW_PRED_ABS_LTS;
  Database::DRAW_CFG |= Database::DRAW_INFERRED_PREDS;
  Database::DRAW_LTS |= Database::DRAW_CFG;
  // DRAW_LTS ends the chain, so by now it is true if any drawing was asked for.
  Database::CREATE_DOT_FILE = Database::DRAW_LTS;
  if (Database::IMPL_TYPE == Database::IMPL_PACC && Database::CEGAR)
    Util::Error("CEGAR cannot be done for PACC implementations ...\n");
  if (!(Database::CEGAR && Database::USE_PRED_ABSTRACTION))
    Database::INIT_SEEDS_FROM_SPEC = true;
}

// Stores the value of a switch that reads one, then checks it: a refused
// verbosity is in force for the closing line.
void StoreValue(const Option& o, const std::string& option,
                const std::string& value) {
  // The number is read once, ahead of the loop, so a malformed word is refused before a member
  // changes.
  bool text = IsText(o.kind);
  int number = text ? 0 : ReadNumber(option, value);
  for (void* m : o.members) {
    if (text)
      *static_cast<std::string*>(m) = value;
    else
      *static_cast<int*>(m) = number;
  }
  CheckValue(o);
}

// Stores the value of a flag: a code, or 0/1 for a bool.
void StoreFlag(const Option& o, int code) {
  // The pointers are untyped, so the kind in the option table must match the real type of each
  // member; a bool written as an int would spill into its neighbours.
  for (void* m : o.members) {
    if (o.kind == BK_KIND_BOOL)
      *static_cast<bool*>(m) = code != 0;
    else
      *static_cast<int*>(m) = code;
  }
}

}  // namespace

void Database::ParseCommandLine() {
  // Works on a copy, so cmdLineArgs still holds the words afterwards.
  std::list<std::string> words = cmdLineArgs;
  while (!words.empty()) {
    std::string word = words.front();
    words.pop_front();
    const OptionSwitch* sw = nullptr;
    if (const Option* o = FindSwitch(word, &sw)) {
      // Unlike an empty command line in InputProcessor::Run, asking for help does not mark the run
      // as failed.
      if (sw->action == SwitchAction::Help) {
        PrintUsage();
        SignalHandler(-1);
      }
      if (sw->action == SwitchAction::Set) {
        StoreFlag(*o, sw->value);
        continue;
      }
      // The value is the next word, never another option.
      const OptionSwitch* next = nullptr;
      // A single dash is allowed, so "-5" can be a value unless it is itself a switch, while "--5"
      // is refused.
      if (words.empty() || words.front().compare(0, 2, "--") == 0 ||
          FindSwitch(words.front(), &next) != nullptr)
        Util::Error("ERROR: option %s expects a value ...\n", word.c_str());
      std::string value = words.front();
      words.pop_front();
      StoreValue(*o, word, value);
      continue;
    }
    if (!word.empty() && word[0] != '-') {
      inputFiles.push_back(word);
      continue;
    }
    // An empty word is refused like an unknown option.
    Util::Error(
        "ERROR : unknown option %s ...\nuse zorva --help for usage "
        "information ...\n",
        word.c_str());
  }
  // Runs after the last word, so the checks and derived values do not depend on the order of the
  // options.
  ComputeDerived();
}

void Database::PrintUsage() {
  // The switches of every row, by section and rank.
  std::vector<const OptionSwitch*> entries;
  for (const Option& o : Options())
    for (const OptionSwitch& s : o.switches) entries.push_back(&s);
  // Sorting by section first lets the loop below print each heading once; switches of equal rank
  // keep their order in the table.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const OptionSwitch* a, const OptionSwitch* b) {
                     if (a->section != b->section) return a->section < b->section;
                     return a->rank < b->rank;
                   });
  Util::Message(1, "\n");
  Util::Message(1, "Usage: zorva <option | input file> <option | input file> ...\n");
  for (size_t i = 0; i < entries.size(); ++i) {
    const OptionSwitch& e = *entries[i];
    if (i == 0 || e.section != entries[i - 1]->section) {
      Util::Message(1, "\n");
      Util::Message(1, e.section == OptionSection::Common
                           ? "Common options:\n"
                           : "Less used options:\n");
    }
    std::string head = e.word;
    if (e.alias != nullptr) head = head + " or " + e.alias;
    if (e.argument != nullptr) head = head + " " + e.argument;
    Util::Message(1, "  %s:\n", head.c_str());
    for (const char* line : e.usage)
      if (line != nullptr) Util::Message(1, "\t%s\n", line);
  }
  Util::Message(1, "\n");
}

}  // namespace zorva
