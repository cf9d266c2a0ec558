// The peer's FSP reader, its composition and error search, its answers and
// the splitting of the checked program's standard error into rounds.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Fsp.h"

namespace {

using ltsa::Check;
using ltsa::Parse;
using ltsa::ParseError;
using ltsa::RoundReader;
using ltsa::Verdict;

// A round as the checker writes it: two components and a property.
const char* const kRound =
    "INIT_1 = ( initial_act_9 -> State_0x5581a0 | initial_act_9 -> State_0x5581f0 ),\n"
    "State_0x5581a0 = ( act_3 -> State_0x5581f0 | act_-4 -> State_0x5581a0 ),\n"
    "State_0x5581f0 = ( act_9 -> STOP ).\n"
    "\n"
    "INIT_2 = ( initial_act_10 -> STOP ).\n"
    "\n"
    "property State_Spec = ( act_3 -> State_S1 | act_-4 -> ERROR ) ,\n"
    "State_S1 = ( STOP ) \n"
    " + {act_3 , act_-4 }.\n"
    "\n"
    "|| M1 = (INIT_1).\n"
    "|| M2 = (INIT_2).\n"
    "|| P1 = (State_Spec).\n";

// Works on the parsed structure alone, without Check, so a failure here points at the reader and
// not at the composition or the search.
TEST(FspParse, RoundOfTheChecker) {
  ltsa::Text t = Parse(kRound);
  // A full stop ends a definition while a comma only separates its local states, so the seven
  // states written in kRound fall into three definitions. The sizes are asserted, not just
  // expected, because the lines below index into these vectors and would read out of range.
  ASSERT_EQ(t.defs.size(), 3u);
  EXPECT_FALSE(t.defs[0].property);
  EXPECT_TRUE(t.defs[2].property);

  const ltsa::Definition& m1 = t.defs[0];
  ASSERT_EQ(m1.locals.size(), 3u);
  EXPECT_EQ(m1.locals[0].name, "INIT_1");
  ASSERT_EQ(m1.locals[1].choices.size(), 2u);
  // Actions are a vector because a choice may be a chain such as a -> b -> c; a single arrow gives
  // one element. The minus sign belongs to the action name, so act_-4 stays one token.
  EXPECT_EQ(m1.locals[1].choices[1].actions, std::vector<std::string>{"act_-4"});
  EXPECT_EQ(m1.locals[1].choices[1].target, "State_0x5581a0");
  EXPECT_EQ(m1.locals[2].choices[0].target, "STOP");
  // Lines are counted from 1 and belong to the local state, not to the whole definition: the third
  // state of INIT_1 stands on the third line of kRound.
  EXPECT_EQ(m1.locals[2].line, 3);

  const ltsa::Definition& p = t.defs[2];
  ASSERT_EQ(p.locals.size(), 2u);
  EXPECT_EQ(p.locals[0].choices[1].target, "ERROR");
  // A body without an arrow, here ( STOP ), is stored as an alias of its target and not as a
  // choice with no actions. Code that walks only the choices would therefore see nothing in this
  // state.
  EXPECT_EQ(p.locals[1].alias, "STOP");
  EXPECT_TRUE(p.locals[1].choices.empty());
  // The extension belongs to the whole definition even though it is written after the last local
  // state. It keeps the order of the text and drops the blank before the comma.
  EXPECT_EQ(p.extension, (std::vector<std::string>{"act_3", "act_-4"}));

  // The || lines are kept apart from the definitions, with their parts still as names.
  ASSERT_EQ(t.composites.size(), 3u);
  EXPECT_EQ(t.composites[1].name, "M2");
  EXPECT_EQ(t.composites[1].parts, std::vector<std::string>{"INIT_2"});
  EXPECT_EQ(t.composites[2].parts, std::vector<std::string>{"State_Spec"});
}

// Forms the reader accepts beyond the checker's exact text; each case names
// the verdict it leads to, which shows how the form was read.
TEST(FspParse, LenientForms) {
  struct Case {
    const char* name;
    const char* text;
    Verdict::Kind kind;
    std::vector<std::string> trace;
  };
  // Several cases have no || line and still expect a violation, so without one the definitions
  // themselves are composed. In the first case P may do b at once while Q lists b in its alphabet
  // but offers only a, which gives the one-action trace b. In the last, SYS names AB before AB is
  // defined, and A and B take their shared a together as a single step.
  const std::vector<Case> cases = {
      {"bar before the closing parenthesis",
       "P = ( a -> P | b -> STOP | ).\nproperty Q = ( a -> Q | ) + {a, b}.\n",
       Verdict::kViolated, {"b"}},
      {"comma before the alphabet",
       "P = ( a -> STOP ).\nproperty State_S = ( a -> State_T ),\nState_T = ( STOP ),\n\n + {a}.\n",
       Verdict::kHolds, {}},
      {"empty alphabet", "P = ( act_1 -> STOP ).\nproperty State_S = ( STOP )\n + {}.\n", Verdict::kHolds, {}},
      {"no blanks around arrows and signs",
       "INIT_1=(initial_act_2->State_0xab),State_0xab=(act_-4->STOP).\n"
       "property State_S=(STOP)+{act_-4}.\n||M1=(INIT_1).\n||P1=(State_S).\n",
       Verdict::kViolated, {"initial_act_2", "act_-4"}},
      {"names with dashes and hex digits",
       "P-1 = ( a-b -> State_0xDEADbeef ),\nState_0xDEADbeef = ( c -> STOP ).\n"
       "property S-2 = ( a-b -> S-2 ) + {a-b, c}.\n",
       Verdict::kViolated, {"a-b", "c"}},
      {"comments", "// model\nP = ( a /* first */ -> STOP ).\nproperty S = ( STOP ) + {b}.\n", Verdict::kHolds, {}},
      {"action chain", "P = ( a -> b -> c -> STOP ).\nproperty S = ( a -> b -> S ) + {a, b, c}.\n",
       Verdict::kViolated, {"a", "b", "c"}},
      {"alias and reference to another definition",
       "P = Q.\nQ = ( a -> R ),\nR = T.\nT = ( b -> STOP ).\nproperty S = ( a -> S ) + {a, b}.\n|| M = (P).\n|| X = (S).\n",
       Verdict::kViolated, {"a", "b"}},
      {"composite of composites",
       "A = ( a -> STOP ).\nB = ( a -> STOP ).\nproperty S = ( STOP ) + {a}.\n"
       "|| SYS = (AB || S).\n|| AB = (A || B).\n",
       Verdict::kViolated, {"a"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Verdict v;
    // A form that is rejected stops the test here, since v would hold no result worth comparing.
    // The bound of 1000 is far above what these small models need, so kBound cannot hide a
    // verdict.
    ASSERT_NO_THROW(v = Check(Parse(c.text), 1000));
    EXPECT_EQ(v.kind, c.kind);
    // Cases that hold expect an empty trace.
    EXPECT_EQ(v.trace, c.trace);
  }
}

TEST(FspParse, ErrorsNameTheLine) {
  struct Case {
    const char* text;
    int line;
    const char* what;
  };
  const std::vector<Case> cases = {
      {"P = ( a -> STOP )\n\n|| M = (P).\n", 3, "expected '.'"},
      {"P = ( a -> STOP ),\nQ = ( b -> STOP \n.\n", 3, "expected ')'"},
      {"P = ( a -> STOP ),\nP = ( b -> STOP ).\n", 2, "defined twice"},
      {"P = ( a -> STOP ).\nP = ( b -> STOP ).\n", 2, "defined twice"},
      {"P = ( a -> Q ).\n", 1, "undefined process Q"},
      {"P = ( a -> STOP ).\n|| M = (P || R).\n", 2, "undefined process R"},
      {"P = ( a -> # ).\n", 1, "unexpected character '#'"},
      {"P = ( a ->\n", 2, "expected action or process name, found end of text"},
      {"P = Q,\nQ = P.\n|| M = (P).\n", 1, "refers to itself"},
      {"STOP = ( a -> STOP ).\n", 1, "cannot define STOP"},
      {"P = ( a -> STOP ).\n|| M = (N).\n|| N = (M).\n", 2, "contains itself"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      // Parse and Check share one try block, so the test accepts the error from either of them.
      Check(Parse(c.text), 100);
      ADD_FAILURE() << "no error";
    } catch (const ParseError& e) {
      EXPECT_EQ(e.line, c.line);
      // Only a part of the message is compared, so its wording around that part may change; the
      // full message is printed on a mismatch.
      EXPECT_NE(std::string(e.what()).find(c.what), std::string::npos) << e.what();
    }
  }
}

// One model with its expected outcome; trace stays empty where kind is kHolds.
struct CheckCase {
  const char* name;
  const char* text;
  Verdict::Kind kind;
  std::vector<std::string> trace;
};

// The property watches and does not block: an action in its alphabet that its current state does
// not offer is a violation, and an action outside the alphabet leaves its state alone. Such free
// actions still appear in the trace, which is why the violations here begin with initial_act_9.
TEST(FspCheck, ComposedWithTheProperty) {
  // Neighbouring cases often differ in one detail. Adding act_7 to the alphabet turns a model that
  // holds into a violation after initial_act_9, act_7. A component that reaches STOP is no error,
  // but one that reaches ERROR is, even by act_6, which the property does not know. In the
  // nondeterministic case both targets of act_1 must be explored, because only State_0x12 can do
  // the act_3 that the property refuses.
  const std::vector<CheckCase> cases = {
      {"alphabet action the property state does not offer",
       "INIT_1 = ( initial_act_9 -> State_0x10 ),\n"
       "State_0x10 = ( act_3 -> State_0x20 ),\n"
       "State_0x20 = ( act_4 -> State_0x10 ).\n\n"
       "property State_Spec = ( act_4 -> State_Spec ) \n + {act_3 , act_4 }.\n\n"
       "|| M1 = (INIT_1).\n|| P1 = (State_Spec).\n",
       Verdict::kViolated, {"initial_act_9", "act_3"}},
      {"explicit move to ERROR",
       "INIT_1 = ( initial_act_9 -> State_0x10 ),\n"
       "State_0x10 = ( act_3 -> State_0x20 ),\n"
       "State_0x20 = ( act_-4 -> State_0x10 ).\n\n"
       "property State_Spec = ( act_3 -> State_A ) ,\n"
       "State_A = ( act_-4 -> ERROR | act_3 -> State_Spec ) \n + {act_3 , act_-4 }.\n\n"
       "|| M1 = (INIT_1).\n|| P1 = (State_Spec).\n",
       Verdict::kViolated, {"initial_act_9", "act_3", "act_-4"}},
      {"actions outside the property's alphabet are free",
       "INIT_1 = ( initial_act_9 -> State_0x10 ),\n"
       "State_0x10 = ( act_7 -> State_0x20 ),\n"
       "State_0x20 = ( act_3 -> State_0x10 ).\n\n"
       "property State_Spec = ( act_3 -> State_Spec ) \n + {act_3 }.\n\n"
       "|| M1 = (INIT_1).\n|| P1 = (State_Spec).\n",
       Verdict::kHolds, {}},
      {"the same with the action in the alphabet",
       "INIT_1 = ( initial_act_9 -> State_0x10 ),\n"
       "State_0x10 = ( act_7 -> State_0x20 ),\n"
       "State_0x20 = ( act_3 -> State_0x10 ).\n\n"
       "property State_Spec = ( act_3 -> State_Spec ) \n + {act_3 , act_7 }.\n\n"
       "|| M1 = (INIT_1).\n|| P1 = (State_Spec).\n",
       Verdict::kViolated, {"initial_act_9", "act_7"}},
      {"an action only the property has never happens",
       "INIT_1 = ( initial_act_9 -> State_0x10 ),\n"
       "State_0x10 = ( act_4 -> State_0x10 ).\n\n"
       "property State_Spec = ( act_4 -> State_Spec ) \n + {act_3 , act_4 }.\n\n"
       "|| M1 = (INIT_1).\n|| P1 = (State_Spec).\n",
       Verdict::kHolds, {}},
      {"stopped property state refuses its whole alphabet",
       "INIT_1 = ( initial_act_9 -> State_0x10 ),\n"
       "State_0x10 = ( act_3 -> State_0x10 ).\n\n"
       "property State_Spec = ( act_3 -> State_Done ) ,\nState_Done = ( STOP ) \n + {act_3 }.\n\n"
       "|| M1 = (INIT_1).\n|| P1 = (State_Spec).\n",
       Verdict::kViolated, {"initial_act_9", "act_3", "act_3"}},
      {"property move to STOP",
       "INIT_1 = ( initial_act_9 -> State_0x10 ),\n"
       "State_0x10 = ( act_3 -> State_0x10 ).\n\n"
       "property State_Spec = ( act_3 -> STOP ) \n + {act_3 }.\n\n"
       "|| M1 = (INIT_1).\n|| P1 = (State_Spec).\n",
       Verdict::kViolated, {"initial_act_9", "act_3", "act_3"}},
      {"traces contained in the property",
       "INIT_1 = ( initial_act_9 -> State_0x10 ),\n"
       "State_0x10 = ( act_3 -> State_0x20 ),\n"
       "State_0x20 = ( act_4 -> State_0x10 | act_9 -> STOP ).\n\n"
       "property State_Spec = ( act_3 -> State_A ) ,\nState_A = ( act_4 -> State_Spec ) \n + {act_3 , act_4 }.\n\n"
       "|| M1 = (INIT_1).\n|| P1 = (State_Spec).\n",
       Verdict::kHolds, {}},
      {"nondeterministic component",
       "INIT_1 = ( initial_act_9 -> State_0x10 ),\n"
       "State_0x10 = ( act_1 -> State_0x11 | act_1 -> State_0x12 ),\n"
       "State_0x11 = ( act_2 -> STOP ),\nState_0x12 = ( act_3 -> STOP ).\n\n"
       "property State_Spec = ( act_1 -> State_B ) ,\nState_B = ( act_2 -> STOP ) \n + {act_1 , act_2 , act_3 }.\n\n"
       "|| M1 = (INIT_1).\n|| P1 = (State_Spec).\n",
       Verdict::kViolated, {"initial_act_9", "act_1", "act_3"}},
      {"ERROR reached by a component",
       "INIT_1 = ( initial_act_9 -> State_0x10 ),\nState_0x10 = ( act_6 -> ERROR ).\n\n"
       "property State_Spec = ( STOP ) \n + {act_3 }.\n\n"
       "|| M1 = (INIT_1).\n|| P1 = (State_Spec).\n",
       Verdict::kViolated, {"initial_act_9", "act_6"}},
      {"component without initial states",
       "INIT_1 = ( initial_act_2 -> STOP ).\n\n"
       "property State_Spec = ( STOP ) \n + {act_3 }.\n\n"
       "|| M1 = (INIT_1).\n|| P1 = (State_Spec).\n",
       Verdict::kHolds, {}},
      {"the checker's two-component round", kRound, Verdict::kViolated,
       {"initial_act_9", "act_-4"}},
  };
  for (const CheckCase& c : cases) {
    SCOPED_TRACE(c.name);
    Verdict v = Check(Parse(c.text), 1000);
    EXPECT_EQ(v.kind, c.kind);
    EXPECT_EQ(v.trace, c.trace);
  }
}

TEST(FspCheck, SharedNamesSynchronise) {
  // M2 can do act_5 at once, but M1 has act_5 in its alphabet as well, so
  // act_5 waits for M1 to reach it after act_1.
  const char* const base =
      "INIT_1 = ( initial_act_7 -> State_0xa0 ),\n"
      "State_0xa0 = ( act_1 -> State_0x%s ),\n"
      "State_0xa1 = ( act_5 -> STOP ).\n\n"
      "INIT_2 = ( initial_act_8 -> State_0xb0 ),\n"
      "State_0xb0 = ( act_5 -> STOP ).\n\n"
      "property State_Spec = ( act_1 -> State_Spec ) \n + {act_1 , act_5 }.\n\n"
      "|| M1 = (INIT_1).\n|| M2 = (INIT_2).\n|| P1 = (State_Spec).\n";
  // Puts the target's last digits in place of the only %s in base; the 2 is the length of that
  // marker. With a1, M1 moves on to the state that offers act_5, and with a0 it loops on act_1 for
  // good.
  auto text = [&](const char* target) {
    std::string s = base;
    s.replace(s.find("%s"), 2, target);
    return s;
  };
  Verdict v = Check(Parse(text("a1")), 1000);
  EXPECT_EQ(v.kind, Verdict::kViolated);
  // initial_act_8 could also come first or second, giving other traces of the same length. The
  // expected one takes M1's moves first, so a change in the order in which successors are explored
  // can break this line while the verdict stays right.
  EXPECT_EQ(v.trace, (std::vector<std::string>{"initial_act_7", "act_1", "initial_act_8", "act_5"}));

  // M1 never reaches its act_5: the shared action stays blocked.
  v = Check(Parse(text("a0")), 1000);
  // State_0xa1 is now unreachable, yet its act_5 still counts towards M1's alphabet. An alphabet
  // built from reachable states only would let M2 do act_5 alone and report a violation.
  EXPECT_EQ(v.kind, Verdict::kHolds);

  // Without M1 in the composition act_5 is M2's alone.
  std::string alone = text("a1");
  // 18 is the length of the erased line with its newline and must change with it. INIT_1 stays
  // defined in the text, but no composite names it any more, so its alphabet no longer restrains
  // M2.
  alone.erase(alone.find("|| M1 = (INIT_1).\n"), 18);
  v = Check(Parse(alone), 1000);
  EXPECT_EQ(v.kind, Verdict::kViolated);
  EXPECT_EQ(v.trace, (std::vector<std::string>{"initial_act_8", "act_5"}));
}

TEST(FspCheck, ShortestTrace) {
  // The first choice leads to the error in three moves, the second in two.
  const char* const text =
      "INIT_1 = ( initial_act_9 -> State_0x10 ),\n"
      "State_0x10 = ( act_1 -> State_0x11 | act_2 -> State_0x20 ),\n"
      "State_0x11 = ( act_1 -> State_0x12 ),\n"
      "State_0x12 = ( act_3 -> STOP ),\n"
      "State_0x20 = ( act_3 -> STOP ).\n\n"
      "property State_Spec = ( act_1 -> State_Spec | act_2 -> State_Spec ) \n + {act_1 , act_2 , act_3 }.\n\n"
      "|| M1 = (INIT_1).\n|| P1 = (State_Spec).\n";
  Verdict v = Check(Parse(text), 1000);
  EXPECT_EQ(v.kind, Verdict::kViolated);
  // Following the first choice to its end would give the four actions initial_act_9, act_1, act_1,
  // act_3. The expected trace has three, so the search has to go by length and not by the order of
  // the choices.
  EXPECT_EQ(v.trace, (std::vector<std::string>{"initial_act_9", "act_2", "act_3"}));
}

TEST(FspCheck, StateBound) {
  // A ring of 12 states: 13 composite states with the initial one.
  std::string text = "INIT_1 = ( initial_act_1 -> State_0 )";
  // The remainder closes the ring: State_11 leads back to State_0, so no further states appear
  // however long act_2 repeats.
  for (int i = 0; i < 12; ++i)
    text += ",\nState_" + std::to_string(i) + " = ( act_2 -> State_" + std::to_string((i + 1) % 12) + " )";
  // The property loops on its single state and so does not multiply the count, which stays at 12 +
  // 1.
  text += ".\n\nproperty State_Spec = ( act_2 -> State_Spec ) \n + {act_2 }.\n\n|| M1 = (INIT_1).\n|| P1 = (State_Spec).\n";
  ltsa::Text t = Parse(text);
  // The bound is inclusive: exactly 13 states still give a full verdict.
  Verdict v = Check(t, 13);
  EXPECT_EQ(v.kind, Verdict::kHolds);
  EXPECT_EQ(v.states, 13u);
  // One state fewer must give kBound and not kHolds, since a search that was cut short proves
  // nothing. The same parsed text is checked again, so Check must leave it usable.
  v = Check(t, 12);
  EXPECT_EQ(v.kind, Verdict::kBound);
}

// A default Verdict has to mean that the property holds, as the first expectation sets no field. A
// violation prints one action per line between the verdict line and the closing marker.
TEST(FspAnswer, Format) {
  Verdict holds;
  EXPECT_EQ(ltsa::FormatAnswer(holds), "LTSA_PROPERTY_HOLDS\n");
  Verdict bad;
  bad.kind = Verdict::kViolated;
  bad.trace = {"initial_act_2", "act_5", "act_-7"};
  EXPECT_EQ(ltsa::FormatAnswer(bad),
            "LTSA_PROPERTY_DOES_NOT_HOLD\ninitial_act_2\nact_5\nact_-7\nEND_COUNTEREXAMPLE\n");
}

// One reader takes all the lines in order and remembers whether it is inside a round, so the steps
// depend on each other and cannot be reordered.
TEST(FspRounds, SplitsStandardError) {
  RoundReader r;
  struct Step {
    const char* line;
    RoundReader::Event::Kind kind;
    const char* text;
  };
  using E = RoundReader::Event;
  // Outside a round a blank line is dropped and other text is a message; x = 5 shows that an
  // equals sign alone does not open a round. From the first model line on, everything is
  // collected, blank lines included, until END_ZORVA_OUTPUT, which itself becomes the last line of
  // the round. That is why the final ERROR line, arriving inside an open round, yields kNone and
  // no message.
  const std::vector<Step> steps = {
      {"Simplify process started ...", E::kMessage, "Simplify process started ..."},
      {"", E::kNone, ""},
      {"x = 5", E::kMessage, "x = 5"},
      {"INIT_1 = ( initial_act_2 -> STOP ).", E::kNone, ""},
      {"", E::kNone, ""},
      {"property State_S = ( STOP ) ", E::kNone, ""},
      {" + {}.", E::kNone, ""},
      {"|| M1 = (INIT_1).", E::kNone, ""},
      {"END_ZORVA_OUTPUT", E::kRound,
       "INIT_1 = ( initial_act_2 -> STOP ).\n\nproperty State_S = ( STOP ) \n + {}.\n|| M1 = (INIT_1).\n"
       "END_ZORVA_OUTPUT\n"},
      {"COUNTEREXAMPLE_VALID", E::kValid, "COUNTEREXAMPLE_VALID"},
      {"property   State_S = (STOP).", E::kNone, ""},
      {"END_ZORVA_OUTPUT", E::kRound, "property   State_S = (STOP).\nEND_ZORVA_OUTPUT\n"},
      {"|| P1 = (State_S).", E::kNone, ""},
      {"ERROR: something", E::kNone, ""},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.line);
    // Lines are fed without their newline; the reader adds one to each line it collects and keeps
    // trailing blanks as they are.
    E ev = r.Feed(s.line);
    EXPECT_EQ(ev.kind, s.kind);
    EXPECT_EQ(ev.text, s.text);
  }
  // The last two steps left a round open, and Finish hands over what was collected, without an end
  // marker. It also empties the reader, so the second call has nothing to return.
  EXPECT_EQ(r.Finish(), std::optional<std::string>("|| P1 = (State_S).\nERROR: something\n"));
  EXPECT_EQ(r.Finish(), std::nullopt);
}

}  // namespace
