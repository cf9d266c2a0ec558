// FSP definitions to transitions, the transition systems of processes
// and their complements, and the specification lookups.
#include <cstdio>
#include <string>

#include "FspInfo.h"
#include "LtsTrans.h"
#include "SpecTestUtil.h"
#include "Statistics.h"

namespace zorva {
namespace test {
namespace {

// The action of a silent step. A definition such as "Ga = Gb." puts it on the transition from Ga
// to Gb, and the action name epsilon in a prefix gives the same action.
Action Eps() { return ActionManager::GetSpecEpsilonAction(); }
Action A(const std::string& n) { return Action(n); }

// The transitions of the table leaving the given states.
std::set<LtsTrans> Leaving(const std::set<std::string>& states) {
  // Database::fspInfo is one static table and the fixture has no step that empties it, so a test
  // picks out its own transitions by their source state. That is why the tests use process names
  // with different first letters: reusing a name would add its old transitions to the result.
  std::set<LtsTrans> r;
  for (const LtsTrans& t : Database::fspInfo.trans)
    if (states.count(t.initState)) r.insert(t);
  return r;
}

using Fsp = SpecTest;

TEST_F(Fsp, BuiltInProcesses) {
  // The walk from DefaultSpec meets one transition, the bang return to STOP, which gives two
  // states and an alphabet of one action. EpsilonSpec also ends in STOP, but on the empty return,
  // while the two error specifications lead to ERROR.
  LtsInfo d = Database::fspInfo.ComputeLts("DefaultSpec");
  EXPECT_EQ(d.states, (std::set<std::string>{"DefaultSpec", "STOP"}));
  EXPECT_EQ(d.acts, (std::set<Action>{ActionManager::GetBangReturnAction()}));
  EXPECT_EQ(d.trans.size(), 1u);
  EXPECT_EQ(Leaving({"EpsilonSpec"}),
            (std::set<LtsTrans>{LtsTrans("EpsilonSpec", "STOP", ActionManager::GetEmptyReturnAction())}));
  EXPECT_EQ(Leaving({"InvalidPtrDerefSpec", "AssertionFailureSpec"}),
            (std::set<LtsTrans>{
                LtsTrans("InvalidPtrDerefSpec", "ERROR", ActionManager::GetInvalidPtrDerefAction()),
                LtsTrans("AssertionFailureSpec", "ERROR",
                         ActionManager::GetAssertionFailureAction())}));
}

TEST_F(Fsp, PrefixesAndChoice) {
  // NextTempNumber draws a name itself and returns the number after it: if it draws temp_var_7,
  // the next fresh state is temp_var_8. It must therefore come directly before the Parse whose
  // states are checked, because a name drawn in between would shift the numbers.
  int t = NextTempNumber();
  // A fresh state is needed just for the point between two actions. After fa_a the process is in
  // Temp(t), and fa_b goes straight back to Fa because a name follows it. The second alternative
  // starts from Fa again and needs no fresh state.
  Parse("Fa = (fa_a -> fa_b -> Fa | fa_c -> STOP).");
  EXPECT_EQ(Leaving({"Fa", Temp(t)}),
            (std::set<LtsTrans>{LtsTrans("Fa", Temp(t), A("fa_a")),
                                LtsTrans(Temp(t), "Fa", A("fa_b")),
                                LtsTrans("Fa", "STOP", A("fa_c"))}));
  // Fresh states in the order the prefix steps are read.
  t = NextTempNumber();
  Parse("Fb = (fb_a -> fb_b -> fb_c -> Fb).");
  EXPECT_EQ(Leaving({"Fb", Temp(t), Temp(t + 1)}),
            (std::set<LtsTrans>{LtsTrans("Fb", Temp(t), A("fb_a")),
                                LtsTrans(Temp(t), Temp(t + 1), A("fb_b")),
                                LtsTrans(Temp(t + 1), "Fb", A("fb_c"))}));
  // A parenthesised body gets a fresh state when its alternative is done.
  t = NextTempNumber();
  Parse("Fc = (fc_a -> (fc_b -> FcQ | fc_c -> ERROR)).");
  EXPECT_EQ(Leaving({"Fc", Temp(t)}),
            (std::set<LtsTrans>{LtsTrans("Fc", Temp(t), A("fc_a")),
                                LtsTrans(Temp(t), "FcQ", A("fc_b")),
                                LtsTrans(Temp(t), "ERROR", A("fc_c"))}));
  t = NextTempNumber();
  // Temp(t) is the state after fd_a. Temp(t + 1) is both the target of fd_b and the start of the
  // parenthesised body, so fd_c leaves from it and no further silent step joins the two.
  Parse("Fd = (fd_a -> fd_b -> (fd_c -> STOP)).");
  EXPECT_EQ(Leaving({"Fd", Temp(t), Temp(t + 1)}),
            (std::set<LtsTrans>{LtsTrans("Fd", Temp(t), A("fd_a")),
                                LtsTrans(Temp(t), Temp(t + 1), A("fd_b")),
                                LtsTrans(Temp(t + 1), "STOP", A("fd_c"))}));
}

TEST_F(Fsp, NamesGuardsLocalsAndExtensions) {
  // A process defined by a bare name gets an epsilon transition to that name. Gb has no definition
  // here and the text is still accepted, so parsing does not depend on the target being defined.
  Parse("Ga = Gb. Gc = STOP.");
  EXPECT_EQ(Leaving({"Ga", "Gc"}),
            (std::set<LtsTrans>{LtsTrans("Ga", "Gb", Eps()), LtsTrans("Gc", "STOP", Eps())}));
  // The guard leaves no trace in the table: the transition equals the one that "gd_a -> Gd" would
  // give without the condition x > 0.
  Parse("Gd = (when x > 0 gd_a -> Gd).");
  EXPECT_EQ(Leaving({"Gd"}), (std::set<LtsTrans>{LtsTrans("Gd", "Gd", A("gd_a"))}));
  // The extension is written after the body of Gf but is stored under Ge, the first name of the
  // whole definition. It adds ge_c to extAct and no transition.
  Parse("Ge = (ge_a -> Gf), Gf = (ge_b -> Ge) + {ge_c}.");
  EXPECT_EQ(Leaving({"Ge", "Gf"}), (std::set<LtsTrans>{LtsTrans("Ge", "Gf", A("ge_a")),
                                                       LtsTrans("Gf", "Ge", A("ge_b"))}));
  EXPECT_EQ(Database::fspInfo.extAct.at("Ge"), (std::set<Action>{A("ge_c")}));
  EXPECT_EQ(Database::fspInfo.extAct.count("Gf"), 0u);
  // Local names are not scoped: two processes share the state Gl.
  Parse("Gg = (gg_a -> Gl), Gl = (gg_b -> STOP). Gh = (gh_a -> Gl), Gl = (gh_b -> STOP).");
  EXPECT_EQ(Leaving({"Gl"}), (std::set<LtsTrans>{LtsTrans("Gl", "STOP", A("gg_b")),
                                                 LtsTrans("Gl", "STOP", A("gh_b"))}));
  // The keyword property changes nothing in the transitions leaving Gp: there is the written loop
  // on gp_a and no added step to ERROR.
  Parse("property Gp = (gp_a -> Gp).");
  EXPECT_EQ(Leaving({"Gp"}), (std::set<LtsTrans>{LtsTrans("Gp", "Gp", A("gp_a"))}));
}

TEST_F(Fsp, EveryActionForm) {
  // One chain holds a constrained return, an assignment, a send with two arguments, a receive
  // without arguments, a broadcast and an empty return. Comparing the printed texts also fixes the
  // normal form of the spacing, and shows that "return {}" prints as "return { () }".
  Parse("Ha = (return {$0 == 1} -> {ha_x = [$0 > 2]} -> ha_s![ha_p->next, 2] -> ha_r?[] "
        "-> ha_b!![1] -> return {} -> STOP).");
  LtsInfo l = Database::fspInfo.ComputeLts("Ha");
  std::set<std::string> texts;
  for (const Action& a : l.acts) texts.insert(a.ToString());
  EXPECT_EQ(texts, (std::set<std::string>{"return { $0 == 1 }", "{ha_x = [ $0 > 2 ]}",
                                           "ha_s! [ ha_p -> next , 2 ]", "ha_r? [ ]",
                                           "ha_b!! [ 1 ]", "return { () }"}));
}

TEST_F(Fsp, ComputeLtsReachesWhatTheNameReaches) {
  Parse("Ia = (ia_a -> STOP).");
  // At level 3 the walk prints a line for a transition it adds. The whole output is compared, so
  // an extra message at this level would fail the test. The level is static and is put back to 2
  // before the next parse.
  Database::VERBOSITY_LEVEL = 3;
  testing::internal::CaptureStdout();
  LtsInfo l = Database::fspInfo.ComputeLts("Ia");
  std::string out = testing::internal::GetCapturedStdout();
  Database::VERBOSITY_LEVEL = 2;
  EXPECT_EQ(out, "adding transition : Ia -> ia_a -> STOP\n");
  EXPECT_EQ(l.name, "Ia");
  EXPECT_EQ(l.GetStateId("Ia"), 0);
  EXPECT_EQ(l.GetStateId("STOP"), 1);
  EXPECT_EQ(l.acts, (std::set<Action>{A("ia_a")}));
  // Ib reaches Ic by a silent step and Ic loops on ib_b, so STOP is not among the states. The
  // action ib_c is in the alphabet although no transition carries it, because it comes from the
  // extension stored for Ib.
  Parse("Ib = Ic, Ic = (ib_b -> Ic) + {ib_c}. Id = (id_d -> Ib).");
  l = Database::fspInfo.ComputeLts("Ib");
  EXPECT_EQ(l.states, (std::set<std::string>{"Ib", "Ic"}));
  EXPECT_EQ(l.trans, (std::set<LtsTrans>{LtsTrans("Ib", "Ic", Eps()),
                                         LtsTrans("Ic", "Ic", A("ib_b"))}));
  EXPECT_EQ(l.acts, (std::set<Action>{Eps(), A("ib_b"), A("ib_c")}));
  // The extension of Ib also counts for a system that reaches Ib.
  EXPECT_EQ(Database::fspInfo.ComputeLts("Id").acts.count(A("ib_c")), 1u);
}

TEST_F(Fsp, UndefinedProcessesAreFatal) {
  // Three ways of having no definition are refused alike: Jb is the target of a transition, STOP
  // is a state that nothing leaves, and Jnone occurs nowhere. EXPECT_EXIT runs its statement in a
  // child process, so the exit and the redirected output do not touch this one.
  Parse("Ja = (ja_a -> Jb).");
  for (const char* name : {"Jb", "STOP", "Jnone"})
    EXPECT_EXIT(FatalOnStdout([&] { Database::fspInfo.ComputeLts(name); }),
                testing::ExitedWithCode(1),
                std::string("ERROR: undefined FSP process or LTL formula ") + name + " ...");
  EXPECT_EXIT(FatalOnStdout([] { Database::fspInfo.ComputeLtsNeg("STOP"); }),
              testing::ExitedWithCode(1), "undefined FSP process STOP ...");
}

TEST_F(Fsp, ComplementOfADeterministicProcess) {
  Parse("Ka = (ka_a -> STOP).");
  // Read directly before the call, because ComputeLtsNeg takes its state names from the same
  // counter as the parser. The initial state of the complement gets the first name, Temp(k), which
  // is also the name of the system.
  int k = NextTempNumber();
  LtsInfo n = Database::fspInfo.ComputeLtsNeg("Ka");
  Action bang = ActionManager::GetBangReturnAction(), a = A("ka_a");
  EXPECT_EQ(n.name, Temp(k));
  EXPECT_EQ(n.states, (std::set<std::string>{Temp(k), Temp(k + 1), "ERROR"}));
  EXPECT_EQ(n.acts, (std::set<Action>{Eps(), a}));
  // Temp(k) stands for Ka: epsilon stays there, ka_a moves on to Temp(k + 1), and the bang return
  // goes to ERROR. In Temp(k + 1) the process has stopped, so ka_a, epsilon and the bang return
  // all lead to ERROR. The bang return labels transitions but is not in acts, which is why the set
  // above holds two actions.
  EXPECT_EQ(n.trans, (std::set<LtsTrans>{
                         LtsTrans(Temp(k), Temp(k), Eps()), LtsTrans(Temp(k), Temp(k + 1), a),
                         LtsTrans(Temp(k), "ERROR", bang), LtsTrans(Temp(k + 1), "ERROR", Eps()),
                         LtsTrans(Temp(k + 1), "ERROR", a), LtsTrans(Temp(k + 1), "ERROR", bang)}));
  // The new transitions join the table.
  EXPECT_EQ(Leaving({Temp(k), Temp(k + 1)}), n.trans);
}

TEST_F(Fsp, ComplementJoinsNondeterministicSuccessors) {
  // After la_a the process may be in Lq or in Lr. The complement has one successor for la_a that
  // stands for both, and this state must answer la_b, known from Lq, as well as la_c, known from
  // Lr. GetSuccs replaces the contents of succ, so the set can be reused without clearing it.
  Parse("La = (la_a -> Lq | la_a -> Lr), Lq = (la_b -> STOP), Lr = (la_c -> Lr).");
  int k = NextTempNumber();
  LtsInfo n = Database::fspInfo.ComputeLtsNeg("La");
  std::set<std::string> succ;
  n.GetSuccs(Temp(k), A("la_a"), succ);
  ASSERT_EQ(succ.size(), 1u);
  std::string qr = *succ.begin();
  n.GetSuccs(qr, A("la_b"), succ);
  EXPECT_EQ(succ.size(), 1u);
  n.GetSuccs(qr, A("la_c"), succ);
  EXPECT_EQ(succ.size(), 1u);
  // Every action of the alphabet leaves every state exactly once, apart
  // from ERROR.
  for (const std::string& s : n.states) {
    if (s == "ERROR") continue;
    for (const Action& x : n.acts) {
      n.GetSuccs(s, x, succ);
      EXPECT_EQ(succ.size(), 1u) << s << " " << x.ToString();
    }
  }
}

TEST_F(Fsp, ComplementHasASizeBound) {
  // Subsets of (a|b)* a (a|b) (a|b): eight subsets, more than the bound.
  Parse("Ma = (ma_a -> Ma | ma_b -> Ma | ma_a -> Mb), Mb = (ma_a -> Mc | ma_b -> Mc), "
        "Mc = (ma_a -> STOP | ma_b -> STOP).");
  EXPECT_EXIT(FatalOnStdout([] {
                // This assignment runs in the child process of the death test, so the bound of 4
                // is not seen by the calls below. The parent sets its own bound after it.
                FspInfo::maxNegStates = 4;
                Database::fspInfo.ComputeLtsNeg("Ma");
              }),
              testing::ExitedWithCode(1),
              "ERROR: the complement of FSP process Ma has more than 4 states ...");
  FspInfo::maxNegStates = 100;
  // Ma loops on both actions and so is in every subset reached; Mb, Mc and STOP may each be in or
  // out. That makes 2 * 2 * 2 = 8 subsets, and ERROR is the ninth state. The static bound is then
  // put back to 100000 for the tests that follow.
  EXPECT_EQ(Database::fspInfo.ComputeLtsNeg("Ma").states.size(), 9u);
  FspInfo::maxNegStates = 100000;
}

TEST_F(Fsp, LookupsCacheEverySystemOnce) {
  Parse("Na = (na_a -> Na).");
  // The cache is static and may already hold systems from earlier tests, so positions and sizes
  // are checked relative to this value. The complement is asked for first and takes position
  // before; the plain system takes the next one.
  size_t before = Database::specLtsCache.size();
  const LtsInfo& neg = Database::GetSpecLtsNeg("Na");
  const LtsInfo& plain = Database::GetSpecLts("Na");
  EXPECT_EQ(Database::specLtsCache.size(), before + 2);
  EXPECT_EQ(&Database::specLtsCache[before], &neg);
  EXPECT_EQ(&Database::GetSpecLtsNeg("Na"), &neg);
  EXPECT_EQ(&Database::GetSpecLts("Na"), &plain);
  // The complement can also be looked up by its own generated name through the plain lookup. It
  // returns the cached system instead of computing one, and negSpecNames keeps the way from Na to
  // that name.
  EXPECT_EQ(&Database::GetSpecLts(neg.name), &neg);
  EXPECT_EQ(Database::negSpecNames.at("Na"), neg.name);
  // Each system knows its position, which implementation states record.
  EXPECT_EQ(neg.specInfo, static_cast<short>(before));
  EXPECT_EQ(plain.specInfo, static_cast<short>(before + 1));
  // References stay valid while the cache grows.
  for (int i = 0; i < 50; ++i) {
    Parse("Nb" + std::to_string(i) + " = (nb_a -> STOP).");
    Database::GetSpecLts("Nb" + std::to_string(i));
  }
  // A container that moves its elements when it grows, such as std::vector, would leave plain
  // dangling at this point.
  EXPECT_EQ(plain.name, "Na");
  EXPECT_EQ(&Database::GetSpecLts("Na"), &plain);
}

TEST_F(Fsp, LookupDrawsANewSystemOnce) {
  Parse("Oa = (oa_a -> STOP).");
  FILE* f = std::tmpfile();
  Database::dotFilePtr = f;
  Database::DRAW_LTS = true;
  Database::GetSpecLts("Oa");
  Database::GetSpecLts("Oa");
  Database::GetSpecLtsNeg("Oa");
  Database::DRAW_LTS = false;
  Database::dotFilePtr = nullptr;
  std::string s = TakeText(f);
  // The first and last positions agree when the heading occurs once, so neither the repeated
  // lookup nor the complement wrote a second one. They would also agree if it were missing,
  // because both searches would give npos; the next check rules that out.
  EXPECT_EQ(s.find("//FSP process"), s.rfind("//FSP process"));
  EXPECT_NE(s.find("  //FSP process Oa\n"), std::string::npos);
}

TEST_F(Fsp, SpecificationQuestionsByKind) {
  // The chain needs two fresh states besides Pa, which gives the 3 states expected below. Its
  // alphabet has four actions: pa_a, the return, the assignment, and pa_e from the extension. For
  // deadlock and CONF_SEAW runs the state count is 1 whatever specName says.
  Parse("Pa = (pa_a -> return {$0 == 0} -> {pa_x = [$0 > 0]} -> Pa) + {pa_e}.");
  Database::specName = "Pa";
  for (int kind : {Database::CONF_SIMUL, Database::CONF_REACH, Database::CONF_LEARN}) {
    Database::CONF_TYPE = kind;
    EXPECT_EQ(Database::GetSpecStateNum(), 3);
  }
  for (int kind : {Database::CONF_DLOCK, Database::CONF_SEAW}) {
    Database::CONF_TYPE = kind;
    EXPECT_EQ(Database::GetSpecStateNum(), 1);
  }
  Database::CONF_TYPE = Database::CONF_SIMUL;
  EXPECT_EQ(Database::GetSpecActions().size(), 4u);
  std::set<Action> out;
  Database::GetSpecReturnActions(Id("pa_r"), {}, {}, out);
  EXPECT_EQ(out.size(), 1u);
  // The assigned value 1 satisfies $0 > 0, so the assignment is found. The result joins the return
  // action already in out, which is why the size goes from 1 to 2: these queries add to the set
  // and do not replace it.
  Database::GetSpecAssignActions(Id("pa_x"), C(1), {}, {}, out);
  EXPECT_EQ(out.size(), 2u);
  std::set<Expr> rets;
  Database::GetSpecRetActExprs(rets);
  EXPECT_EQ(rets.size(), 1u);
  std::set<std::pair<Expr, Expr>> asg;
  Database::GetSpecAssignActExprs(asg);
  EXPECT_EQ(asg.size(), 1u);
}

TEST_F(Fsp, RelevanceToTheSpecification) {
  Parse("Qs = (qs_a -> qs_ch -> Qs). Qb = (qb_a -> STOP). Qc = (qs_a -> STOP). "
        "Qd = (qs_ch![] -> STOP). Qe = (qb_a -> {qe_x = [1]} -> STOP). "
        "Qg = (return {$0 == 1} -> STOP).");
  // The name must be set before ComputeLts, since specRelevant compares a system with the
  // specification Qs. Qc shares the action qs_a and Qd uses the channel qs_ch. Qe and Qg share no
  // name but count because of their assignment and constrained return, while Qb and the bang
  // return of DefaultSpec do not count.
  Database::specName = "Qs";
  Database::CONF_TYPE = Database::CONF_SIMUL;
  struct { const char* name; bool relevant; } cases[] = {
      {"Qs", true}, {"Qb", false}, {"Qc", true}, {"Qd", true},
      {"Qe", true}, {"DefaultSpec", false}, {"Qg", true}};
  for (const auto& c : cases)
    EXPECT_EQ(Database::fspInfo.ComputeLts(c.name).specRelevant, c.relevant) << c.name;
}

TEST_F(Fsp, StatisticsShowTheSpecificationDetails) {
  Parse("Ua = (ua_a -> ua_b -> STOP).");
  // Display is switched on just for the call, so the captured text is this block alone and later
  // tests print no statistics. The 3 states expected for Ua are Ua, the fresh state after ua_a,
  // and STOP.
  auto block = [] {
    testing::internal::CaptureStdout();
    Database::DISPLAY_STATISTICS = true;
    Statistics::Display();
    Database::DISPLAY_STATISTICS = false;
    return testing::internal::GetCapturedStdout();
  };
  Database::specName = "Ua";
  EXPECT_NE(block().find("specification details : 3 states 2 transitions\n"), std::string::npos);
  // A name that no process defines has no details, and is no fatal error.
  Database::specName = "Unone";
  EXPECT_EQ(block().find("specification details"), std::string::npos);
  // Ua is defined, so the missing line here comes from the LTL setting and not from a failed
  // lookup.
  Database::CONF_TYPE = Database::CONF_LTL;
  Database::specName = "Ua";
  EXPECT_EQ(block().find("specification details"), std::string::npos);
}

using SpecRefusals = Fsp;

TEST_F(SpecRefusals, ReservedAndRepeatedNames) {
  struct { const char* text; const char* message; } cases[] = {
      {"Ra = (invalid_ptr_deref -> STOP).", "action name invalid_ptr_deref is reserved"},
      {"Rb = (epsilon_3 -> STOP).", "action name epsilon_3 is reserved"},
      {"Rc = (invalid_ptr_deref![] -> STOP).", "action name invalid_ptr_deref is reserved"},
      {"EpsilonSpec = (rd_a -> STOP).", "process name EpsilonSpec is reserved for a built-in process"},
      {"Re = (re_a -> DefaultSpec), DefaultSpec = STOP.",
       "process name DefaultSpec is reserved for a built-in process"},
      {"AssertionFailureSpec = STOP.",
       "process name AssertionFailureSpec is reserved for a built-in process"},
      {"Rf = STOP + {rf_a}. Rf = STOP + {rf_b}.", "second alphabet extension of process Rf"},
  };
  for (const auto& c : cases) {
    bool ok = true;
    std::string out = Spec(c.text, &ok);
    EXPECT_FALSE(ok) << c.text;
    EXPECT_NE(out.find(std::string(c.message) + " ...\n"), std::string::npos) << out;
    // Position 0 means that the message starts the output, with nothing printed before it. The
    // column is left open here, since it differs between the cases.
    EXPECT_EQ(out.find("ERROR: at line number 1 column"), 0u) << out;
  }
  // The refused definition of EpsilonSpec above must not have added rd_a to the table: the
  // built-in transition is still the single one.
  EXPECT_EQ(Leaving({"EpsilonSpec"}).size(), 1u);
  // Reaching a built-in process is fine; so is the name epsilon.
  Parse("Rg = (epsilon -> EpsilonSpec).");
  EXPECT_EQ(Leaving({"Rg"}), (std::set<LtsTrans>{LtsTrans("Rg", "EpsilonSpec", Eps())}));
}

TEST(SpecRefusalsDeath, AreFatalOutsideTests) {
  // This is a plain TEST, so no fixture has installed a collecting sink, and with a null sink a
  // refusal ends the process. Column 26 in the second line is the end of the arrow: the name fills
  // columns 7 to 23 and the arrow 25 and 26, so the position is that of the token read after the
  // name.
  SetParseErrorSink(nullptr);
  const std::string text = "Sa = (sa_a -> STOP).\nSb = (invalid_ptr_deref -> STOP).";
  EXPECT_EXIT(FatalOnStdout([&] {
                ParseBuffer(text.data(), text.size(), FILE_TYPE_SPEC);
              }),
              testing::ExitedWithCode(1),
              "ERROR: at line number 2 column 26: action name invalid_ptr_deref is reserved ...");
}

}  // namespace
}  // namespace test
}  // namespace zorva
