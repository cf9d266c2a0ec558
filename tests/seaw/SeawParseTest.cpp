// Omega operator and SE-AW formula definitions read from specification
// files: the trees built, and the messages that refuse a definition.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "Database.h"
#include "ExprManager.h"
#include "LtlFormula.h"
#include "OmegaExpr.h"
#include "ParserSupport.h"
#include "SeawManager.h"
#include "SpecBuilder.h"

namespace zorva {
namespace {

using O = OmegaExpr;

class SeawParse : public testing::Test {
 protected:
  void SetUp() override {
    SetParseErrorSink(nullptr);
    Database::PARSE_ECHO = false;
    SeawManager::omegaOps.clear();
    SeawManager::seawFormulas.clear();
    SeawManager::seawProps.clear();
    SeawManager::seawActs.clear();
    LtlManager::formulaTable.clear();
    SeawManager::Initialise();
  }

  // Parses a specification file, then checks the formulas as the input
  // pipeline does after the last file.
  static void Read(const std::string& text) {
    ASSERT_EQ(ParseBuffer(text.data(), text.size(), FILE_TYPE_SPEC), 0) << text;
    SeawManager::CheckFormulas();
  }

  static std::string Formula(const std::string& name) {
    return SeawManager::GetSeawFormula(name).seaw->ToString();
  }
};

// Runs in a death test: standard output goes to standard error, where the
// message is matched.
void ReadFatally(const std::string& text) {
  dup2(2, 1);
  ParseBuffer(text.data(), text.size(), FILE_TYPE_SPEC);
  SeawManager::CheckFormulas();
}

TEST_F(SeawParse, FormulaTrees) {
  Read("AW::Safe : <A>OP::G([p != 0]);\n"
       "AW::Two : [x > 0] => <A>OP::Until2({lock, unlock, lock}, <A>OP::F([y]));\n"
       "AW::Mixed : ! {go} | [a] & <A>OP::X([b]) | [c];\n"
       "AW::Paren : <A>OP::G([c]) & (! [c]);\n"
       "AW::Right : [a] => [b] => <A>OP::F([c]);\n"
       "OP::Until2 : $1 U $2;\n");
  EXPECT_EQ(Formula("AW::Safe"), "<A>OP::G([ p != 0 ])");
  EXPECT_EQ(Formula("AW::Two"), "! [ x > 0 ] | <A>OP::Until2({lock,unlock},<A>OP::F([ y ]))");

  const BasicSeaw* two = SeawManager::GetSeawFormula("AW::Two").seaw;
  ASSERT_EQ(two->type, BasicSeaw::SEAW_OR);
  EXPECT_EQ(two->args[0]->type, BasicSeaw::SEAW_NOT);
  const BasicSeaw* app = two->args[1];
  ASSERT_EQ(app->type, BasicSeaw::SEAW_OMEGA_OP);
  EXPECT_EQ(app->opName, "OP::Until2");
  ASSERT_EQ(app->args.size(), 2u);
  EXPECT_EQ(app->args[0]->acts.size(), 2u);  // a set: lock counts once
  EXPECT_EQ(app->args[1]->opName, "OP::F");

  // "&" binds tighter than "|"; "!" applies to the atom.
  const BasicSeaw* mixed = SeawManager::GetSeawFormula("AW::Mixed").seaw;
  ASSERT_EQ(mixed->type, BasicSeaw::SEAW_OR);
  EXPECT_EQ(mixed->args[1]->ToString(), "[ c ]");
  ASSERT_EQ(mixed->args[0]->type, BasicSeaw::SEAW_OR);
  EXPECT_EQ(mixed->args[0]->args[0]->ToString(), "! {go}");
  EXPECT_EQ(mixed->args[0]->args[1]->type, BasicSeaw::SEAW_AND);

  const BasicSeaw* paren = SeawManager::GetSeawFormula("AW::Paren").seaw;
  ASSERT_EQ(paren->type, BasicSeaw::SEAW_AND);
  EXPECT_EQ(paren->args[1]->type, BasicSeaw::SEAW_NOT);

  // "=>" is right-associative.
  const BasicSeaw* right = SeawManager::GetSeawFormula("AW::Right").seaw;
  ASSERT_EQ(right->type, BasicSeaw::SEAW_OR);
  EXPECT_EQ(right->args[0]->ToString(), "! [ a ]");
  EXPECT_EQ(right->args[1]->ToString(), "! [ b ] | <A>OP::F([ c ])");

  // The tables of propositions and actions include the arguments.
  EXPECT_EQ(SeawManager::GetProps("AW::Two").size(), 2u);
  EXPECT_EQ(SeawManager::GetActions("AW::Two").size(), 2u);
  EXPECT_EQ(SeawManager::GetActions("AW::Mixed").size(), 1u);
}

TEST_F(SeawParse, OperatorTrees) {
  Read("OP::Imp : $1 => $2 => $3;\n"
       "OP::Prec : $1 R $2 U $3 | $1 & X $2;\n"
       "OP::Neg : [! G $1] U $002;\n"
       "OP::Reg : {$1} {$2} | ! {$3} [% * + {$2, $1}] & X $3;\n"
       "OP::Bare : [% {$1} => {} ];\n");
  const O* imp = SeawManager::omegaOps.at("OP::Imp").omega;
  ASSERT_EQ(imp->type, O::OMEGA_OR);
  EXPECT_EQ(imp->lhs->type, O::OMEGA_NOT);
  EXPECT_EQ(imp->lhs->lhs->markers, std::set<int>{1});
  EXPECT_EQ(imp->rhs->type, O::OMEGA_OR);

  // R looser than U, U looser than |, | looser than &.
  const O* prec = SeawManager::omegaOps.at("OP::Prec").omega;
  ASSERT_EQ(prec->type, O::OMEGA_R);
  ASSERT_EQ(prec->rhs->type, O::OMEGA_U);
  ASSERT_EQ(prec->rhs->rhs->type, O::OMEGA_OR);
  ASSERT_EQ(prec->rhs->rhs->rhs->type, O::OMEGA_AND);
  EXPECT_EQ(prec->rhs->rhs->rhs->rhs->type, O::OMEGA_X);

  const O* neg = SeawManager::omegaOps.at("OP::Neg").omega;
  ASSERT_EQ(neg->type, O::OMEGA_U);
  EXPECT_EQ(neg->lhs->type, O::OMEGA_NOT);
  EXPECT_EQ(neg->lhs->lhs->type, O::OMEGA_G);
  EXPECT_EQ(neg->rhs->markers, std::set<int>{2});

  // Juxtaposition binds tighter than "|"; the prefix is the whole regular
  // expression before "[%".
  const O* reg = SeawManager::omegaOps.at("OP::Reg").omega;
  ASSERT_EQ(reg->type, O::OMEGA_AND);
  const O* omegaReg = reg->lhs;
  ASSERT_EQ(omegaReg->type, O::OMEGA_REGULAR);
  ASSERT_EQ(omegaReg->lhs->type, O::REGULAR_OR);
  EXPECT_EQ(omegaReg->lhs->lhs->type, O::REGULAR_DOT);
  EXPECT_EQ(omegaReg->lhs->rhs->type, O::REGULAR_NOT);
  ASSERT_EQ(omegaReg->rhs->type, O::REGULAR_STAR);
  ASSERT_EQ(omegaReg->rhs->lhs->type, O::REGULAR_PLUS);
  EXPECT_EQ(omegaReg->rhs->lhs->lhs->markers, (std::set<int>{1, 2}));

  const O* bare = SeawManager::omegaOps.at("OP::Bare").omega;
  ASSERT_EQ(bare->type, O::OMEGA_REGULAR);
  EXPECT_EQ(bare->lhs, nullptr);
  ASSERT_EQ(bare->rhs->type, O::REGULAR_OR);
  EXPECT_EQ(bare->rhs->lhs->type, O::REGULAR_NOT);
  EXPECT_EQ(bare->rhs->rhs->type, O::REGULAR_MARKERS);
  EXPECT_TRUE(bare->rhs->rhs->markers.empty());
}

TEST_F(SeawParse, AcceptedDefinitions) {
  // Operators may follow the formulas that use them; a marker used twice
  // is one argument; the built-ins take one or two.
  Read("AW::Early : <A>OP::Late([x], {a});\n"
       "AW::Twice : <A>OP::Once(<A>OP::R([x], [y]));\n"
       "AW::Plain : [x] & {a};\n"
       "OP::Late : $1 U $2;\n"
       "OP::Once : $1 U X $1;\n"
       "OP::Until2 : $1 U $2;\n");
  EXPECT_EQ(SeawManager::omegaOps.size(), 8u);
  EXPECT_EQ(SeawManager::seawFormulas.size(), 3u);
}

struct ErrorCase {
  const char* text;
  const char* message;
};

TEST_F(SeawParse, RefusedDefinitions) {
  const ErrorCase cases[] = {
      // Reserved names, refused by the grammar with the position after ";".
      {"OP::X : X $1;", "ERROR: at line number 1 column 13: operator name OP::X reserved for the "
                        "next-time \\(X\\) operator \\.\\.\\.\n"},
      {"OP::G : G $1;", "operator name OP::G reserved for the globally \\(G\\) operator \\.\\.\\.\n"},
      {"OP::F : F $1;", "operator name OP::F reserved for the future \\(F\\) operator \\.\\.\\.\n"},
      {"OP::Ok : $1;\nOP::U : $1 U $2;",
       "ERROR: at line number 2 column 16: operator name OP::U reserved for the until \\(U\\) "
       "operator \\.\\.\\.\n"},
      {"OP::R : $1 R $2;", "operator name OP::R reserved for the release \\(R\\) operator \\.\\.\\.\n"},
      // Marker checks of the operator table.
      {"OP::Gap : $1 U $3;", "ERROR: non-contiguous markers in omega expression OP::Gap \\.\\.\\.\n"},
      {"OP::Two : X $2;", "ERROR: non-contiguous markers in omega expression OP::Two \\.\\.\\.\n"},
      {"OP::RegGap : {$1} [% {$3}];",
       "ERROR: non-contiguous markers in omega expression OP::RegGap \\.\\.\\.\n"},
      {"OP::Zero : $0 U $1;",
       "ERROR: invalid index in omega expression OP::Zero \\.\\.\\.\nCOMMENT: marker indices must "
       "be greater than zero \\.\\.\\.\n"},
      {"OP::None : [% {}];", "ERROR: no markers in omega expression OP::None \\.\\.\\.\n"},
      {"OP::A : $1;\nOP::A : X $1;", "ERROR: omega operator OP::A multiply defined \\.\\.\\.\n"},
      // Formula table and the check after the last file.
      {"AW::A : [x];\nAW::A : [x];", "ERROR: SE-AW formula AW::A multiply defined \\.\\.\\.\n"},
      {"AW::A : <A>OP::U([x]);",
       "ERROR: incorrect number of arguments passed to omega operator OP::U in SE-AW formula "
       "AW::A \\.\\.\\.\n"},
      {"AW::A : [x] => <A>OP::G([y], [z]);",
       "ERROR: incorrect number of arguments passed to omega operator OP::G in SE-AW formula "
       "AW::A \\.\\.\\.\n"},
      {"AW::A : <A>OP::G(<A>OP::Nope([x]));",
       "ERROR: undefined omega operator OP::Nope used in SE-AW formula AW::A \\.\\.\\.\n"},
      {"AW::B : <A>OP::Mine([x]);\nOP::Mine : $1 U $2;",
       "ERROR: incorrect number of arguments passed to omega operator OP::Mine in SE-AW formula "
       "AW::B \\.\\.\\.\n"},
      // Formulas of the LTL table.
      {"A : G [x];\nA : F [y];", "ERROR: LTL formula with name A multiply defined \\.\\.\\.\n"},
      // A compound state formula right of "&" after an application needs
      // parentheses.
      {"AW::P : <A>OP::G([c]) & ! [c];", "ERROR: at line number 1 column 25: parse error"},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EXIT(ReadFatally(c.text), testing::ExitedWithCode(1), c.message);
  }
}

// With a collecting sink, table errors come back through the
// parser instead of ending the run.
TEST_F(SeawParse, CollectedTableErrors) {
  CollectingErrorSink errors;
  SetParseErrorSink(&errors);
  const char* texts[] = {"OP::Gap : $1 U $3;", "OP::Zero : $0;", "OP::X : X $1;",
                         "AW::A : [x];\nAW::A : [y];"};
  for (const char* t : texts) {
    SCOPED_TRACE(t);
    testing::internal::CaptureStdout();
    const int r = ParseBuffer(t, std::string(t).size(), FILE_TYPE_SPEC);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(r, 0);
    EXPECT_NE(out.find("ERROR: at line number"), std::string::npos) << out;
  }
  EXPECT_EQ(SeawManager::omegaOps.count("OP::Gap"), 0u);
  EXPECT_EQ(SeawManager::omegaOps.count("OP::Zero"), 0u);
  SetParseErrorSink(nullptr);
}

// "left op right op right ..." with n operands.
std::string Chain(const std::string& first, const std::string& op, const std::string& next, int n) {
  std::string s = first;
  for (int i = 1; i < n; ++i) s += op + next;
  return s;
}

// Trees as deep as the bound are read and walked (copies, texts, atoms,
// markers, the LTL form of an operator) within the stack.
TEST_F(SeawParse, DeepestTreesAreRead) {
  const int n = SpecBuilder::kMaxDepth;
  Read("AW::Deep : " + Chain("[x]", " & ", "{go}", n) + ";\n" +
       "AW::App : <A>OP::G(" + Chain("[y]", " | ", "[y]", n - 1) + ");\n" +
       "OP::Deep : " + Chain("$1", " U ", "$2", n) + ";\n" +
       "OP::Reg : " + Chain("{$1}", " ", "{$1}", n - 1) + " [% {$1}];\n");
  const SeawFormula deep = SeawManager::GetSeawFormula("AW::Deep");
  EXPECT_EQ(deep.seaw->depth, n);
  EXPECT_TRUE(deep.seaw->ToString() == "[ x ]" + Chain("", " & ", "{go}", n));  // too long to print
  EXPECT_EQ(SeawManager::GetProps("AW::Deep").size(), 1u);
  EXPECT_EQ(SeawManager::GetActions("AW::Deep").size(), 1u);
  EXPECT_EQ(SeawManager::GetSeawFormula("AW::App").seaw->depth, n);

  const OmegaOp op = SeawManager::omegaOps.at("OP::Deep");
  std::set<int> markers;
  op.ComputeMarkers(markers);
  EXPECT_EQ(markers, (std::set<int>{1, 2}));
  BasicSeaw p(ExprManager::GetIdExpr("p")), q(ExprManager::GetIdExpr("q"));
  BasicLtl* ltl = op.omega->ToLtl({&p, &q});
  ASSERT_NE(ltl, nullptr);
  EXPECT_EQ(ltl->depth, n);
  EXPECT_TRUE(LtlFormula(ltl).ToString() == "prop_1" + Chain("", " U ", "prop_2", n));
  delete ltl;
  EXPECT_EQ(SeawManager::omegaOps.at("OP::Reg").omega->depth, n);
}

TEST_F(SeawParse, DeeperTreesAreRefused) {
  const int n = SpecBuilder::kMaxDepth + 1;
  const std::string texts[] = {
      "AW::Deep : " + Chain("[x]", " | ", "{go}", n) + ";",
      "AW::Deep : " + Chain("<A>OP::F([x])", " & ", "[x]", n) + ";",
      "AW::Deep : <A>OP::G(" + Chain("[y]", " & ", "[y]", n - 1) + ");",
      "AW::Deep : " + Chain("[y]", " & ", "[y]", n - 1) + " => [z];",
      "OP::Deep : " + Chain("$1", " & ", "$1", n) + ";",
      "OP::Deep : " + Chain("$1", " R ", "X $1", n - 1) + ";",
      "OP::Deep : " + Chain("$1", " | ", "$1", n - 1) + " => $1;",
      "OP::Deep : [% " + Chain("{$1}", " ", "{$1}", n) + "];",
      "OP::Deep : " + Chain("{$1}", " ", "{$1}", n - 1) + " [% {$1}];",
      "OP::Deep : " + Chain("{$1}", " & ", "{$1}", 200000) + " [% {$1}];",
  };
  for (const std::string& t : texts) {
    SCOPED_TRACE(t.substr(0, 40));
    EXPECT_EXIT(ReadFatally(t), testing::ExitedWithCode(1),
                "ERROR: at line number 1 column [0-9]+: formula nested deeper than 10000 levels "
                "\\.\\.\\.\n");
    // With a collecting sink, the parser gives up on the file and
    // frees what was built.
    CollectingErrorSink errors;
    SetParseErrorSink(&errors);
    testing::internal::CaptureStdout();
    EXPECT_NE(ParseBuffer(t.data(), t.size(), FILE_TYPE_SPEC), 0);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("formula nested deeper than 10000 levels"),
              std::string::npos);
    SetParseErrorSink(nullptr);
  }
  EXPECT_EQ(SeawManager::seawFormulas.count("AW::Deep"), 0u);
  EXPECT_EQ(SeawManager::omegaOps.count("OP::Deep"), 0u);
}

}  // namespace
}  // namespace zorva
