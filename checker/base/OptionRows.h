// The checker's options, one row each. This file is included several times:
// Database.h declares the members, Database.cpp defines them with their
// defaults, OptionTable.cpp builds the table that the command line, the
// usage text, the backup file and the range checks read. Each includer
// defines the three row macros; they are undefined again at the end.
//
// ZORVA_OPTION(KIND, MEMBER, DEFAULT, RANGE, SWITCHES...)
//   Database::MEMBER, written to the backup file under its own name; the
//   backup file lists these rows in the order below.
// ZORVA_RUN_OPTION(KIND, MEMBER, DEFAULT, RANGE, SWITCHES...)
//   Database::MEMBER, left out of the backup file.
// ZORVA_WORDS(KIND, TARGETS, RANGE, SWITCHES...)
//   Words without a member of their own: they set the members in TARGETS
//   (the members' own ranges are checked on a restore).
//
// KIND: BOOL, INT, NAME or FILE (texts), or a code group (IMPL, CONF, ...).
// RANGE: ZO_ANY, ZO_AT_LEAST(min, refusal) or ZO_ENDS_WITH(suffix, refusal
//   with one %s for the value).
// SWITCHES: ZO_FLAG(word, value, section, rank, usage lines...)
//           ZO_VALUE(word, argument, section, rank, usage lines...)
//           ZO_HELP(word, alias, section, rank, usage lines...)
//   The usage text lists the switches of each section (Common, LessUsed)
//   by rank; a ZO_VALUE reads the next word, its argument is shown in the
//   usage text (null: not shown).

#ifndef ZORVA_OPTION_TYPES
#define ZORVA_OPTION_TYPES
// These type macros are not undefined at the end as the row macros are, so the guard defines them
// on the first inclusion only, while the rows below expand on each one. A kind needs a line here
// and a BK_KIND_ constant with the same ending, since OptionTable.cpp pastes KIND onto that
// prefix. A BOOL row must keep ZO_ANY: once a range has a refusal, CheckValue reads a member that
// is not text as an int, and a bool may be narrower. A flag may also store false, as --pointers
// does for IGNORE_POINTERS.
#define ZORVA_OPTION_TYPE_BOOL bool
// Both ends of an INT range are included. ZO_AT_LEAST(1, ...) on START_ITER gives 1 to INT_MAX, so
// 0 is refused and 1 is taken; VERBOSITY_LEVEL starts at 0, so 0 is taken and -1 is refused.
// ZO_ANY has no refusal text, and CheckValue then returns before it looks at the number.
// THEOREM_PROVER_CACHE_SIZE is such a row, so the table sets no lower bound for it.
#define ZORVA_OPTION_TYPE_INT int
// IsText must name each kind that holds a std::string: CheckValue picks its cast from that answer,
// and a string taken for an int would be read through the wrong type. NAME and FILE share the type
// and the range test, and only the kind stored in the row keeps them apart for its readers. The
// default is a literal, which OptionValue keeps as a pointer in text, with number set to 0.
#define ZORVA_OPTION_TYPE_NAME std::string
// A FILE row may demand an ending, as DRAW_FILE does with ".ps". "zorva.ps" has 8 characters and
// the suffix 3, so the comparison starts at 8 - 3 = 5 and matches; "zorva.ps.txt" ends in "txt"
// and is refused, and so is "zorva.PS", because case counts. CheckValue uses this refusal as a
// format with the value as its argument, so it must keep exactly one %s, unlike the refusal of a
// number, which is printed as it stands.
#define ZORVA_OPTION_TYPE_FILE std::string
// The code groups from here on are plain int, because OptionSwitch::value holds an int and
// CheckValue reads members that are not text through an int pointer. A member declared with an
// enumeration type would no longer fit that cast once its row had a range with a refusal. The
// group name still counts, as it selects the BK_KIND_ constant of the row. IMPL_TYPE starts as
// IMPL_C, which no switch stores; --pacc replaces it with IMPL_PACC.
#define ZORVA_OPTION_TYPE_IMPL int
// CONF_TYPE holds one code, so the six switches of its row exclude each other: storing CONF_LTL
// for --ltl overwrites a CONF_REACH left by --reach. The default CONF_SIMUL has no word of its
// own. A further mode belongs in the same row as another ZO_FLAG. Its rank, not its position in
// the row, places it in the usage text, where these words hold ranks 60 to 110 in steps of 10,
// which leaves room to insert one.
#define ZORVA_OPTION_TYPE_CONF int
// This kind is separate from CONF although its codes begin with CONF_CHECK_: one becomes
// BK_KIND_CHECK, the other BK_KIND_CONF. The members are separate as well, so a choice in one row
// leaves the other alone. With --ltsa and --learn together, CONF_CHECK_MECHANISM holds
// CONF_CHECK_LTSA and CONF_TYPE holds CONF_LEARN, which is the pairing that the usage entry of
// --ltsa speaks of.
#define ZORVA_OPTION_TYPE_CHECK int
// Codes are ints by the time they reach an Option, so the compiler does not notice a code from the
// wrong group. A THEOREM_PROVER_ code written beside --ctool would build and then be stored in
// C_PARSER_TYPE as if it named a parser. Whoever edits a row must therefore match the kind, the
// default and the value of each switch by hand; here they are PARSER, C_PARSER_DEFAULT and
// C_PARSER_CTOOL.
#define ZORVA_OPTION_TYPE_PARSER int
// FindSwitch compares whole words, so --cvc and --cvcl in this row stay distinct although one
// begins the other, and their order does not matter. A word must occur only once in the whole
// table, though: the search returns the first match in row order, and a second switch with the
// same word in a later row would not be reached. The default, THEOREM_PROVER_SIMPLIFY, has no
// switch that stores it.
#define ZORVA_OPTION_TYPE_PROVER int
// SAT_SOLVER_USED starts as SAT_SOLVER_HORN_AI, and --sato, --grasp and --chaff each replace it.
// The usage entry of --sato describes that default in words, and nothing ties those words to the
// DEFAULT argument of the row, so a new default has to be written in both places. The same goes
// for --cprover, which names Simplify, and for numbers such as the 2 in the entry of --verbose.
#define ZORVA_OPTION_TYPE_SAT int
// The one row of this kind, PATTERN_MATCHER_USED, lists no switches, so its switch list is empty
// and FindSwitch cannot return it. FindOption still finds it by the member's address, and as a
// saved row it takes its place in the backup file. The word --patMatch does not choose a matcher:
// it belongs to the separate BOOL row USE_PATTERN_MATCHER and leaves this code as it is.
#define ZORVA_OPTION_TYPE_MATCHER int
// CEGAR is both a kind and the name of a BOOL member. The two do not clash, because the kind is
// only pasted onto a prefix while the member is used by its own name. The rows are separate too:
// --cegar targets the flag CEGAR, whereas --optPred, --usefulPred and --greedy target CEGAR_TYPE
// alone. Code that relies on both members must not take a code in CEGAR_TYPE as proof that the
// flag is set.
#define ZORVA_OPTION_TYPE_CEGAR int
// The switch of this kind, --pathBack, has one usage line and leaves the other three places of
// OptionSwitch::usage null. Four lines is the limit for a switch, and a fifth would not compile.
// Only a comma starts a new line: literals that merely follow each other are joined, so the three
// literals of --onlyIter make two lines, the first ending in "dereference or".
#define ZORVA_OPTION_TYPE_PATH int
// A switch stores its code and does not add to what is there, so --ceShowAct followed by
// --ceShowCons cannot yield both displays: the member would hold CE_LOC_CONS alone. That is why
// the combination has a code of its own, CE_LOC_CONS_ACT, and its own word, --ceShowAll. A further
// kind of detail would need a code for each combination that should be selectable.
#define ZORVA_OPTION_TYPE_CE int
// OUTPUT_MODEL_TYPE has no switch, while --outputModels sets the flag OUTPUT_MODELS and
// --modelFile sets MODEL_FILE, a run option. Being a saved row, it is tied to the backup file in
// two ways: its position fixes its place there, and the spelling of the member is its key.
// Renaming a saved member or moving its row therefore changes the file that is written, even when
// no default or code changes.
#define ZORVA_OPTION_TYPE_MODEL int
#endif

// ---- written to the backup file, in this order ----
ZORVA_OPTION(NAME, ABSTRACTION_NAME, "", ZO_ANY,
  ZO_VALUE("--abstraction", "<name>", Common, 250,
           "the name of the abstraction to be verified.",
           "in case of SE-LTL model checking this is the name",
           "of the formula to be verified."))
ZORVA_OPTION(FILE, SIM_REL_FILE, "zorva.sim", ZO_ANY,
  ZO_VALUE("--simFile", "<file name>", Common, 50,
           "name of file to output the computed maximal simulation",
           "relation. this could be broken."))
ZORVA_OPTION(BOOL, PARSE_ONLY, false, ZO_ANY,
  ZO_FLAG("--parse", true, Common, 20, "only parse input files and exit."))
ZORVA_OPTION(BOOL, PARSE_ECHO, false, ZO_ANY,
  ZO_FLAG("--echo", true, Common, 30,
          "print characters as they are being parsed.",
          "this is helpful for debugging parse errors."))
ZORVA_OPTION(BOOL, DISPLAY_STATISTICS, false, ZO_ANY,
  ZO_FLAG("--stat", true, Common, 40, "display statistics at the end."))
ZORVA_OPTION(IMPL, IMPL_TYPE, IMPL_C, ZO_ANY,
  ZO_FLAG("--pacc", IMPL_PACC, LessUsed, 10, "this option is meaningless."))
ZORVA_OPTION(CONF, CONF_TYPE, CONF_SIMUL, ZO_ANY,
  ZO_FLAG("--reach", CONF_REACH, Common, 60,
          "check ERROR state reachability instead of simulation."),
  ZO_FLAG("--trace", CONF_TRACE, Common, 70,
          "check trace containment instead of simulation."),
  ZO_FLAG("--ltl", CONF_LTL, Common, 80,
          "do SE-LTL model checking. this is experimental."),
  ZO_FLAG("--deadlock", CONF_DLOCK, Common, 90,
          "do deadlock detection. this is experimental."),
  ZO_FLAG("--seaw", CONF_SEAW, Common, 100,
          "do SE-A-Omega model checking. this is experimental."),
  ZO_FLAG("--learn", CONF_LEARN, Common, 110,
          "do angluin learning. this is experimental."))
ZORVA_OPTION(CHECK, CONF_CHECK_MECHANISM, CONF_CHECK_SAT, ZO_ANY,
  ZO_FLAG("--explicit", CONF_CHECK_EXPLICIT, Common, 120,
          "do not use HORNSAT for verification. this could be broken."),
  ZO_FLAG("--ltsa", CONF_CHECK_LTSA, Common, 130,
          "use the LTSA tool for verification. this lets us do "
          "assume-guarantee",
          "style reasoning along with learning."))
ZORVA_OPTION(PARSER, C_PARSER_TYPE, C_PARSER_DEFAULT, ZO_ANY,
  ZO_FLAG("--ctool", C_PARSER_CTOOL, LessUsed, 350,
          "use CTOOL as the C parser. this might be broken."))
ZORVA_OPTION(PROVER, THEOREM_PROVER_USED, THEOREM_PROVER_SIMPLIFY, ZO_ANY,
  ZO_FLAG("--cprover", THEOREM_PROVER_CPROVER, LessUsed, 60,
          "use CProver as the theorem prover. default is Simplify."),
  ZO_FLAG("--cvc", THEOREM_PROVER_CVC, LessUsed, 70,
          "use CVC as the theorem prover."),
  ZO_FLAG("--ics", THEOREM_PROVER_ICS, LessUsed, 80,
          "use ICS as the theorem prover."),
  ZO_FLAG("--svc", THEOREM_PROVER_SVC, LessUsed, 90,
          "use SVC as the theorem prover."),
  ZO_FLAG("--cvcl", THEOREM_PROVER_CVCL, LessUsed, 100,
          "use CVC Lite as the theorem prover."))
ZORVA_OPTION(SAT, SAT_SOLVER_USED, SAT_SOLVER_HORN_AI, ZO_ANY,
  ZO_FLAG("--sato", SAT_SOLVER_SATO, LessUsed, 110,
          "use Sato as the SAT solver. default is the internal HORNSAT "
          "solver."),
  ZO_FLAG("--grasp", SAT_SOLVER_GRASP, LessUsed, 120,
          "use FGrasp as the SAT solver."),
  ZO_FLAG("--chaff", SAT_SOLVER_CHAFF, LessUsed, 130,
          "use ZChaff as the SAT solver."))
ZORVA_OPTION(MATCHER, PATTERN_MATCHER_USED, PATTERN_MATCHER_NAIVE, ZO_ANY)
ZORVA_OPTION(BOOL, IGNORE_POINTERS, true, ZO_ANY,
  ZO_FLAG("--pointers", false, LessUsed, 330,
          "handle aliasing due to pointers."))
ZORVA_OPTION(BOOL, USE_SYNTACTIC_CHECKS, true, ZO_ANY,
  ZO_FLAG("--noSyntactic", false, LessUsed, 340,
          "no syntactic checks before calling theorem prover."))
ZORVA_OPTION(BOOL, THEOREM_PROVER_CACHE, false, ZO_ANY,
  ZO_FLAG("--TPCache", true, Common, 260,
          "cache theorem prover queries and their results.",
          "this could increase memory requirement."))
ZORVA_OPTION(INT, THEOREM_PROVER_CACHE_SIZE, 100000, ZO_ANY,
  ZO_VALUE("--TPCacheSize", "<size>", Common, 270,
           "the size of the theorem prover cache. the cache is cleared",
           "if this size is exceeded."))
ZORVA_OPTION(BOOL, USE_RIX, false, ZO_ANY,
  ZO_FLAG("--rix", true, LessUsed, 360,
          "use RIX for alias analysis. this is experimental."))
ZORVA_OPTION(BOOL, PREDS_FROM_SPEC, true, ZO_ANY,
  ZO_FLAG("--autoPred", false, Common, 140,
          "automatically add all branches in the code as seed predicates.",
          "normally there are no predicates in the first iteration."))
ZORVA_OPTION(BOOL, INIT_SEEDS_FROM_SPEC, false, ZO_ANY,
  ZO_FLAG("--specSeed", true, Common, 150,
          "obtain initial seed predicates from spec files."))
ZORVA_OPTION(BOOL, PREDS_FROM_CE, false, ZO_ANY,
  ZO_FLAG("--cePred", true, LessUsed, 20, "this option is meaningless."))
ZORVA_OPTION(INT, VERBOSITY_LEVEL, 2,
  ZO_AT_LEAST(0, "verbosity level cannot be negative ...\n"),
  ZO_VALUE("--verbose", "<level>", Common, 160,
           "set the verbosity level. default is 2."))
ZORVA_OPTION(BOOL, HANDLE_DATA_COMM, false, ZO_ANY,
  ZO_FLAG("--dataComm", true, Common, 170,
          "analyse shared memory based communication between components."))
ZORVA_OPTION(BOOL, USE_LIVE_VARS, false, ZO_ANY,
  ZO_FLAG("--liveVars", true, LessUsed, 30,
          "do live variable analysis for better predicate discovery.",
          "this could be broken."))
ZORVA_OPTION(BOOL, INLINE_LIBS, false, ZO_ANY,
  ZO_FLAG("--inline", true, Common, 180,
          "inline all library routines whose code is available."))
ZORVA_OPTION(BOOL, CHECK_INVALID_PTR_DEREF, false, ZO_ANY,
  ZO_FLAG("--invalidPtr", true, Common, 190,
          "check for possible invalid pointer dereferences."))
ZORVA_OPTION(BOOL, CHECK_ASSERTION_FAILURE, false, ZO_ANY,
  ZO_FLAG("--assert", true, Common, 200,
          "check for possible assertion failures."))
ZORVA_OPTION(INT, START_ITER, 1,
  ZO_AT_LEAST(1, "starting iteration cannot be less than 1 ...\n"),
  ZO_VALUE("--startIter", "<iteration number>", Common, 210,
           "starting iteration for invalid pointer dereference or assertion",
           "failure check. default is 1."))
ZORVA_OPTION(INT, END_ITER, 99999999,
  ZO_AT_LEAST(1, "ending iteration cannot be less than 1 ...\n"),
  ZO_VALUE("--endIter", "<iteration number>", Common, 220,
           "ending iteration for invalid pointer dereference or assertion",
           "failure check."))
ZORVA_OPTION(BOOL, USE_REACH_IMPL, true, ZO_ANY,
  ZO_FLAG("--noReachImpl", false, Common, 240,
          "do not perform reachability implicitly. create all possible",
          "states. this could increase memory requirement."))
ZORVA_OPTION(BOOL, PRECOMPUTE_IMPL_TRANS, true, ZO_ANY,
  ZO_FLAG("--noImplTrans", false, LessUsed, 40,
          "do not precompute the transitions of the implementation "
          "machine."))
ZORVA_OPTION(BOOL, CACHE_IMPL_TRANS, true, ZO_ANY,
  ZO_FLAG("--noTransCache", false, LessUsed, 320,
          "do not cache transitions of predicate abstraction models."))
ZORVA_OPTION(BOOL, SIM_REL_FROM_SAT, false, ZO_ANY,
  ZO_FLAG("--satSimRel", true, LessUsed, 50,
          "construct the simulation relation from the HORNSAT solver's",
          "internal data structures. this is automatically set to true",
          "if some abstraction refinement is to be done."))
ZORVA_OPTION(BOOL, PREOPTIMIZE, false, ZO_ANY,
  ZO_FLAG("--preOpt", true, LessUsed, 150, "this option is meaningless."))
ZORVA_OPTION(BOOL, PREOPTVISIT, false, ZO_ANY,
  ZO_FLAG("--preOptVisit", true, LessUsed, 160,
          "this option is meaningless."))
ZORVA_OPTION(INT, PREOPTVISITS, 5, ZO_ANY)
ZORVA_OPTION(INT, PREOPTMINDEPTH, 50, ZO_ANY)
ZORVA_OPTION(INT, PREOPTMINCES, 100, ZO_ANY)
ZORVA_OPTION(INT, PREOPTMAXDEPTH, 500, ZO_ANY)
ZORVA_OPTION(INT, PREOPTMAXCES, 2000, ZO_ANY)
ZORVA_OPTION(BOOL, COVERAGE, false, ZO_ANY,
  ZO_FLAG("--coverage", true, LessUsed, 250, "this option is meaningless."))
ZORVA_OPTION(BOOL, COVERCONT, false, ZO_ANY,
  ZO_FLAG("--coverCont", true, LessUsed, 260,
          "this option is meaningless."))
ZORVA_OPTION(BOOL, SHOWCOVER, false, ZO_ANY,
  ZO_FLAG("--showCoverage", true, LessUsed, 270,
          "this option is meaningless."))
ZORVA_OPTION(BOOL, CEGAR, false, ZO_ANY,
  ZO_FLAG("--cegar", true, Common, 290,
          "do CEGAR without predicate optimization."))
ZORVA_OPTION(CEGAR, CEGAR_TYPE, CEGAR_ELIMINATE_PRED, ZO_ANY,
  ZO_FLAG("--optPred", CEGAR_OPTIMIZE_PRED, Common, 280,
          "do pseudo-boolean constraint based predicate optimization."),
  ZO_FLAG("--usefulPred", CEGAR_USEFUL_PRED, LessUsed, 170,
          "use only useful predicates for predicate discovery."),
  ZO_FLAG("--greedy", CEGAR_GREEDY_PRED, LessUsed, 180,
          "do greedy predicate optimization."))
ZORVA_OPTION(BOOL, INC_VERIFY, true, ZO_ANY,
  ZO_FLAG("--noIncremental", false, Common, 300,
          "don't do incremental verification for two-level CEGAR."))
ZORVA_OPTION(PATH, PATH_CHECK_TYPE, PATH_CHECK_FORWARD, ZO_ANY,
  ZO_FLAG("--pathBack", PATH_CHECK_BACKWARD, LessUsed, 290,
          "validate counterexamples in a backward manner."))
ZORVA_OPTION(CE, CE_DISPLAY_TYPE, CE_LOC_ONLY, ZO_ANY,
  ZO_FLAG("--ceShowAct", CE_LOC_ACT, Common, 310,
          "show actions when displaying counterexamples."),
  ZO_FLAG("--ceShowCons", CE_LOC_CONS, Common, 320,
          "show propositional constraints when displaying counterexamples."),
  ZO_FLAG("--ceShowAll", CE_LOC_CONS_ACT, Common, 330,
          "show actions and propositional constraints when displaying "
          "counterexamples."))
ZORVA_OPTION(INT, MAX_ADD_PRED, 1, ZO_ANY)
ZORVA_OPTION(BOOL, CHECK_CE_BRANCHING, false, ZO_ANY,
  ZO_FLAG("--branching", true, LessUsed, 280,
          "consider branching when validating tree counterexamples."))
ZORVA_OPTION(BOOL, CHECK_CE_VALIDITY, false, ZO_ANY,
  ZO_FLAG("--checkCE", true, Common, 340,
          "check validity of counterexample if not doing CEGAR."))
ZORVA_OPTION(BOOL, USE_PATTERN_MATCHER, false, ZO_ANY,
  ZO_FLAG("--patMatch", true, LessUsed, 300, "this option is meaningless."))
ZORVA_OPTION(INT, MAX_GLOBAL_CE, 1,
  ZO_AT_LEAST(1, "max global CE dag cannot be less than 1 ...\n"),
  ZO_VALUE("--ceDag", "<number>", Common, 380,
           "use these many counterexamples in each iteration for "
           "refinement."))
ZORVA_OPTION(INT, MAX_CE_LOOP, 0, ZO_ANY)
ZORVA_OPTION(BOOL, CNF_NO_NEW_VARS, true, ZO_ANY,
  ZO_FLAG("--noNewVars", true, LessUsed, 240,
          "don't use new variable for PBS encoding during predicate "
          "minimization.",
          "this might be broken."))
ZORVA_OPTION(INT, LARGEST_SUBSET, 10,
  ZO_AT_LEAST(1, "largest subset cannot be less than 1 ...\n"),
  ZO_VALUE("--largestSubset", "<size>", LessUsed, 190,
           "the maximum size of subsets tried during predicate "
           "optimization."))
ZORVA_OPTION(INT, SMALLEST_SUBSET, 1,
  ZO_AT_LEAST(1, "smallest subset cannot be less than 1 ...\n"),
  ZO_VALUE("--smallestSubset", "<size>", LessUsed, 200,
           "the minimum size of subsets tried during predicate "
           "optimization."))
ZORVA_OPTION(INT, SUBSET_CUTOFF, 50,
  ZO_AT_LEAST(1, "subset cutoff cannot be less than 1 ...\n"),
  ZO_VALUE("--subsetCutoff", "<size>", LessUsed, 210,
           "the maximum number of subsets tried during predicate "
           "optimization."))
ZORVA_OPTION(INT, CONSTRAINT_CUTOFF, 20,
  ZO_AT_LEAST(1, "constraint cutoff cannot be less than 1 ...\n"),
  ZO_VALUE("--constraintCutoff", "<size>", LessUsed, 220,
           "the maximum number of constraints generated during predicate "
           "optimization."))
ZORVA_OPTION(BOOL, STOP_OPT_AFTER_ELIM, true, ZO_ANY,
  ZO_FLAG("--noStopAfterElim", false, LessUsed, 230,
          "do not stop generating constraints even if the counterexample",
          "has been eliminated during predicate optimization."))
ZORVA_OPTION(BOOL, USE_PRED_ABSTRACTION, true, ZO_ANY,
  ZO_FLAG("--noPredAbs", false, Common, 350,
          "do not do predicate refinement."))
ZORVA_OPTION(BOOL, USE_LTS_ABSTRACTION, false, ZO_ANY,
  ZO_FLAG("--ltsAbs", true, Common, 360,
          "do action-guided abstraction and refinement."))
ZORVA_OPTION(BOOL, NO_USELESS_LOCS, false, ZO_ANY,
  ZO_FLAG("--noUselessLocs", true, LessUsed, 310,
          "ignore useless control locations. this might be broken."))
ZORVA_OPTION(BOOL, NO_SILENT_TRANS, true, ZO_ANY,
  ZO_FLAG("--silentTrans", false, Common, 370,
          "don't eliminate silent transitions."))
ZORVA_OPTION(INT, MAX_PRED_INFER_LOOP, 1,
  ZO_AT_LEAST(1, "predicate inference loop cannot be less than 1 ...\n"),
  ZO_VALUE("--predLoop", "<number>", Common, 390,
           "number of times to go through a loop during predicate "
           "discovery.",
           "default value is 1."))
ZORVA_OPTION(INT, MAX_TIME_LIMIT, 36000000,
  ZO_AT_LEAST(0, "maximum time limit cannot be negative ...\n"),
  ZO_VALUE("--timeLimit", "<number>", Common, 400,
           "time limit in seconds. default value is 36000000."))
ZORVA_OPTION(BOOL, LTL_TO_BUCHI, false, ZO_ANY,
  ZO_FLAG("--ltlToBuchi", true, LessUsed, 370,
          "convert SE-LTL formula to Buchi automaton. no model checking."))
ZORVA_OPTION(BOOL, CREATE_DOT_FILE, false, ZO_ANY)
ZORVA_OPTION(BOOL, DRAW_LTS, false, ZO_ANY,
  ZO_FLAG("--drawLTS", true, Common, 410,
          "draw all FSP processes used during verification."))
ZORVA_OPTION(BOOL, DRAW_CFG, false, ZO_ANY,
  ZO_FLAG("--drawCFG", true, Common, 420,
          "draw control flow graph for each component. implies --drawLTS."))
ZORVA_OPTION(BOOL, DRAW_INFERRED_PREDS, false, ZO_ANY,
  ZO_FLAG("--drawInfPreds", true, Common, 430,
          "draw predicates used at each CFG node in each iteration.",
          "implies --drawLTS and --drawCFG."))
ZORVA_OPTION(BOOL, DRAW_PRED_ABS_LTS, false, ZO_ANY,
  ZO_FLAG("--drawPredAbsLTS", true, Common, 440,
          "draw LTS created by predicate abstraction in each iteration.",
          "implies --drawLTS, --drawCFG and --drawInfPreds."))
ZORVA_OPTION(BOOL, DRAW_LTS_ABS_LTS, false, ZO_ANY)
ZORVA_OPTION(BOOL, DRAW_COMPOSED_LTS, false, ZO_ANY)
ZORVA_OPTION(BOOL, DRAW_CE_DAG, false, ZO_ANY)
ZORVA_OPTION(BOOL, DRAW_CE_PROJ_LTS, false, ZO_ANY)
ZORVA_OPTION(BOOL, DRAW_CE_PROJ_PRED, false, ZO_ANY)
ZORVA_OPTION(BOOL, OUTPUT_MODELS, false, ZO_ANY,
  ZO_FLAG("--outputModels", true, Common, 460,
          "output models created in each iteration by predicate "
          "abstraction.",
          "by default, models are output as FSP processes."))
ZORVA_OPTION(MODEL, OUTPUT_MODEL_TYPE, OUTPUT_MODEL_FSP, ZO_ANY)
ZORVA_OPTION(BOOL, EXPLAIN_CE, false, ZO_ANY,
  ZO_FLAG("--explain", true, Common, 480,
          "do error explanation. this is experimental."))
ZORVA_OPTION(INT, ADDITIONAL_UNWIND, 5, ZO_ANY,
  ZO_VALUE("--unwind", "<depth>", LessUsed, 380,
           "unwind depth for error explanation."))
ZORVA_OPTION(INT, MAX_UNWIND, 50, ZO_ANY,
  ZO_VALUE("--maxUnwind", "<depth>", LessUsed, 390,
           "maximum unwind depth for error explanation."))
ZORVA_OPTION(BOOL, MORE_UNWIND, true, ZO_ANY,
  ZO_FLAG("--noMoreUnwind", false, LessUsed, 400,
          "stop unwinding during error explanation."))
ZORVA_OPTION(INT, SPURIOUS_TRIES, 50, ZO_ANY,
  ZO_VALUE("--spuriousTries", "<number>", LessUsed, 410,
           "number of attempts for spurious counterexamples during error "
           "explanation."))
ZORVA_OPTION(INT, ACTION_WEIGHT, 1, ZO_ANY,
  ZO_VALUE("--actionWeight", "<weight>", LessUsed, 420,
           "set weightage of actions for error explanation."))
ZORVA_OPTION(INT, PRED_WEIGHT, 1, ZO_ANY,
  ZO_VALUE("--predWeight", "<weight>", LessUsed, 430,
           "set weightage of predicates for error explanation."))
ZORVA_OPTION(BOOL, LTL_NEG, true, ZO_ANY,
  ZO_FLAG("--noLTLNeg", false, LessUsed, 440,
          "don't negate specification for error explanation."))

// ---- left out of the backup file ----
ZORVA_RUN_OPTION(FILE, DRAW_FILE, "zorva.ps",
  ZO_ENDS_WITH(".ps",
               "draw file name \"%s\" does not end with \".ps\" ...\n"),
  ZO_VALUE("--drawFile", "<file name>", Common, 450,
           "name of file where ZORVA will draw. file name must end with .ps.",
           "default is zorva.ps."))
ZORVA_RUN_OPTION(FILE, MODEL_FILE, "zorva.fsp", ZO_ANY,
  ZO_VALUE("--modelFile", "<file name>", Common, 470,
           "name of file where ZORVA will output models. default is "
           "zorva.fsp."))
ZORVA_RUN_OPTION(FILE, CE_FILE, "ce.out", ZO_ANY,
  ZO_VALUE("--ceFile", "<file name>", Common, 530,
           "name of file to output counterexample to.",
           "if name is empty then counterexample is output to stdout."))
ZORVA_RUN_OPTION(BOOL, BACKUP, false, ZO_ANY,
  ZO_FLAG("--backup", true, Common, 490,
          "backup ZORVA's state. this is experimental."))
ZORVA_RUN_OPTION(FILE, BACKUP_FILE, "zorva.backup", ZO_ANY,
  ZO_VALUE("--backupFile", "<file name>", Common, 500,
           "name of backup file. default is zorva.backup."))
ZORVA_RUN_OPTION(BOOL, RESTORE, false, ZO_ANY,
  ZO_FLAG("--restore", true, Common, 510,
          "restore ZORVA's state from backup file. this is experimental."))
ZORVA_RUN_OPTION(FILE, RESTORE_FILE, "zorva.backup", ZO_ANY,
  ZO_VALUE("--restoreFile", "<file name>", Common, 520,
           "name of backup file to restore from. default is zorva.backup."))

// ---- words without a member of their own ----
ZORVA_WORDS(BOOL, ZO_TARGETS(), ZO_ANY,
  ZO_HELP("--help", "-h", Common, 10, "generate this help message and exit."))
ZORVA_WORDS(INT, ZO_TARGETS(&START_ITER, &END_ITER),
  ZO_AT_LEAST(1, "starting and ending iteration cannot be less than 1 ...\n"),
  ZO_VALUE("--onlyIter", "<iteration number>", Common, 230,
           "starting and ending iteration for invalid pointer dereference "
           "or",
           "assertion failure check."))
// The value is read and dropped.
ZORVA_WORDS(INT, ZO_TARGETS(), ZO_ANY,
  ZO_VALUE("--seed", nullptr, LessUsed, 140, "this option is meaningless."))

#undef ZORVA_OPTION
#undef ZORVA_RUN_OPTION
#undef ZORVA_WORDS
