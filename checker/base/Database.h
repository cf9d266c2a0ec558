// The model checker's store of options and run-wide state (static only).
#ifndef ZORVA_DATABASE_H
#define ZORVA_DATABASE_H

#include <cstdio>
#include <deque>   // specification tables and lookups
#include <utility> // specification tables and lookups
#include <list>
#include <map>     // input files and specification lookups
#include <set>     // input files and specification lookups
#include <string>
#include <vector>

namespace zorva {

class Component;
struct Option;
class Expr;        // input files and specification lookups
class StdcFile;    // input files and specification lookups
// ---- specification tables and lookups ----
class Action;
class FspInfo;
class LtlFormula;
class LtsInfo;
class ProcAddInfo;
class ProcInfo;
class ProgInfo;
// ---- end specification tables and lookups ----

class Database {
 public:
  Database() = delete;

  // ---- enumerated codes ----
  static constexpr short PRE_INC = 6000;
  static constexpr short PRE_DEC = 6010;
  static constexpr short POST_INC = 6020;
  static constexpr short POST_DEC = 6030;

  static constexpr int IMPL_C = 2800;
  static constexpr int IMPL_PACC = 2810;

  static constexpr int CONF_SIMUL = 2500;
  static constexpr int CONF_REACH = 2510;
  static constexpr int CONF_TRACE = 2520;
  static constexpr int CONF_LTL = 2530;
  static constexpr int CONF_DLOCK = 2540;
  static constexpr int CONF_SEAW = 2550;
  static constexpr int CONF_LEARN = 2560;

  static constexpr int CONF_CHECK_EXPLICIT = 1000;
  static constexpr int CONF_CHECK_SAT = 1010;
  static constexpr int CONF_CHECK_LTSA = 1020;

  static constexpr int C_PARSER_DEFAULT = 8000;
  static constexpr int C_PARSER_CTOOL = 8010;

  static constexpr int THEOREM_PROVER_SIMPLIFY = 5000;
  static constexpr int THEOREM_PROVER_CPROVER = 5010;
  static constexpr int THEOREM_PROVER_CVC = 5020;
  static constexpr int THEOREM_PROVER_ICS = 5030;
  static constexpr int THEOREM_PROVER_SVC = 5040;
  static constexpr int THEOREM_PROVER_CVCL = 5050;

  static constexpr int SAT_SOLVER_CHAFF = 5500;
  static constexpr int SAT_SOLVER_SATO = 5510;
  static constexpr int SAT_SOLVER_GRASP = 5520;
  static constexpr int SAT_SOLVER_HORN_AI = 5530;

  static constexpr int PATH_CHECK_FORWARD = 5700;
  static constexpr int PATH_CHECK_BACKWARD = 5710;

  static constexpr int CE_LOC_ONLY = 5800;
  static constexpr int CE_LOC_ACT = 5810;
  static constexpr int CE_LOC_CONS = 5820;
  static constexpr int CE_LOC_CONS_ACT = 5830;

  static constexpr int PATTERN_MATCHER_NAIVE = 7000;

  static constexpr int CEGAR_ELIMINATE_PRED = 7100;
  static constexpr int CEGAR_USEFUL_PRED = 7110;
  static constexpr int CEGAR_OPTIMIZE_PRED = 7120;
  static constexpr int CEGAR_GREEDY_PRED = 7130;

  static constexpr int OUTPUT_MODEL_FSP = 9500;

  static constexpr int REF_NONE = 9900;
  static constexpr int REF_PRED = 9910;
  static constexpr int REF_LTS = 9920;

  // ---- options: one member per row of OptionRows.h ----
#define ZORVA_OPTION(KIND, MEMBER, ...) static ZORVA_OPTION_TYPE_##KIND MEMBER;
#define ZORVA_RUN_OPTION ZORVA_OPTION
#define ZORVA_WORDS(...)
#include "OptionRows.h"

  // ---- settings without an option ----
  static double CE_NEW_NODE_PROB;
  static std::string DOT_FILE;
  static FILE* dotFilePtr;
  static FILE* modelFilePtr;

  // ---- reserved names ----
  static const std::string VERSION;
  static const std::string EPSILON;
  static const std::string EPSILON_SPEC;
  static const std::string INVALID_PTR_DEREF;
  static const std::string INVALID_PTR_DEREF_SPEC;
  static const std::string VP_ID;
  static const std::string ASSERTION_FAILURE;
  static const std::string ASSERTION_FAILURE_SPEC;
  static const std::string EPSILON_PROC_ABS;
  static const std::string DEFAULT_SPEC;
  static const std::string STOP_STATE;
  static const std::string ERROR_STATE;
  static const std::string DUMMY_C_PROC;
  static const std::string EXIT_PROC;
  static const std::string MALLOC_PROC;
  static const std::string FREE_PROC;
  static const std::string ASSERT_PROC;

  // ---- run-wide state ----
  // Command-line words after the program name, in order.
  static std::list<std::string> cmdLineArgs;
  static std::list<std::string> inputFiles;
  static std::string specName;
  static std::string implName;
  static std::vector<std::string> rootProcNames;
  // One per root procedure, owned; deleted by the exit handler.
  static std::vector<Component*> components;
  static int lastRefType;
  static int lastRefComp;

  // ---- command line (CommandLine.cpp) ----
  // The option table (OptionTable.cpp).
  static const std::vector<Option>& Options();
  static void ParseCommandLine();
  static void PrintUsage();
  // The command line's value tests of the numeric options, applied to the
  // current values (after a restore); Util::Error on a refused value.
  static void CheckOptionRanges();

  // ==== BEGIN input files and specification lookups ====
  // (file-parsing members: declared and defined by the input-file code,
  // DatabaseFiles.cpp)
  // Syntax tree of every parsed ".pp" file, by file name.
  static std::map<std::string, StdcFile*> fileAsts;
  // Names of the parsed ".spec" files.
  static std::set<std::string> specFiles;
  // Value of every C enumeration constant, by name (filled by the grammar).
  static std::map<std::string, Expr> enumValues;
  // Parses every input file in order; ".pp" files become syntax trees,
  // ".spec" files fill the specification tables.
  static void ParseFiles();
  // Whether the file was parsed already; a name without the ".pp" or
  // ".spec" suffix is fatal.
  static bool IsFileParsed(const std::string& name);
  // Stores the tree of a ".pp" file, replacing an earlier one.
  static void AddFileAst(const std::string& name, StdcFile* ast);
  // ==== END input files and specification lookups ====

  // ==== BEGIN specification tables and lookups ====
  // (declared here, defined by the specification code, DatabaseSpec.cpp)
  // Procedure blocks ("cproc") and program blocks ("cprog"), by name.
  static std::map<std::string, ProcAddInfo> procAddInfos;
  static std::map<std::string, ProgInfo> progInfos;
  // Every FSP transition of the specification files.
  static FspInfo fspInfo;
  // Per-procedure information of the program model, by name.
  static std::map<std::string, ProcInfo> procInfos;
  // Every specification system built so far; entries never move.
  static std::deque<LtsInfo> specLtsCache;
  // Process name -> name of its negated system in specLtsCache.
  static std::map<std::string, std::string> negSpecNames;
  // Builds procInfos from the parsed procedures and the procedure blocks.
  static void ComputeProcInfos();
  // Warns of each procedure block whose name is neither defined (defined)
  // nor called by a defined procedure.
  static void WarnUnusedBlocks(const std::set<std::string>& defined);
  // The system of the named process, and its negated system, built once.
  static const LtsInfo& GetSpecLts(const std::string& name);
  static const LtsInfo& GetSpecLtsNeg(const std::string& name);
  static LtlFormula GetLtlFormula(const std::string& name);
  // Questions about the specification specName, by CONF_TYPE.
  static const std::set<Action>& GetSpecActions();
  static void GetSpecAssignActions(const Expr& lhs, const Expr& rhs,
                                   const std::list<std::string>& params,
                                   const std::set<Expr>& facts,
                                   std::set<Action>& out);
  static void GetSpecReturnActions(const Expr& retExpr,
                                   const std::list<std::string>& params,
                                   const std::set<Expr>& facts,
                                   std::set<Action>& out);
  static void GetSpecAssignActExprs(std::set<std::pair<Expr, Expr> >& out);
  static void GetSpecRetActExprs(std::set<Expr>& out);
  static int GetSpecStateNum();
  // ==== END specification tables and lookups ====
};

// Writes Database::BACKUP_FILE (Backup.cpp).
void Backup();
// Empties Database::inputFiles and reads options and input files back from
// fileName; a file that cannot be opened is a fatal error (Backup.cpp).
void RestoreBackup(const std::string& fileName);

}  // namespace zorva

#endif
