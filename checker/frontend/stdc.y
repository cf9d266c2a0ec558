/* One grammar for preprocessed C files and specification files. The
   scanner returns disjoint token sets for the two file kinds, so the kind
   decides which alternative of the start symbol matches. */

%define api.prefix {Stdc}
%define parse.error simple

%code requires {
#include <list>
#include <string>
namespace zorva {
class BasicExpr;
class ExprList;
class Decl;
class Stmt;
class StmtList;
class Proc;
class StdcFile;
class ExprStmt;
}
// A declarator's name with the statement that initialises it.
struct StdcInitDecl {
  std::string name;
  zorva::ExprStmt* stmt;
};
// What declarations and blocks keep: declared names and statements.
struct StdcDeclStmts {
  std::list<std::string> names;
  zorva::StmtList* stmts;
};
}

%code {
#include <string>
#include "Database.h"
#include "Expr.h"
#include "MemoryFacts.h"
#include "ParserSupport.h"
#include "StdcAst.h"
#include "Stmt.h"

using namespace zorva;

int Stdclex();

// Bison's own texts, in this system's words.
static const char* StdcText(const char* m) {
  std::string s(m);
  if (s == "syntax error") return "parse error";
  if (s == "memory exhausted") return "parser stack overflow";
  return m;
}
#define YY_(msg) StdcText(msg)

// The stack holds at most 199 states and does not grow.
#define YYINITDEPTH 200
#define YYMAXDEPTH 200

namespace {

StdcDeclStmts* NewDeclStmts() {
  StdcDeclStmts* d = new StdcDeclStmts;
  d->stmts = new StmtList;
  return d;
}

// Appends b to a and deletes b.
StdcDeclStmts* JoinDeclStmts(StdcDeclStmts* a, StdcDeclStmts* b) {
  a->names.splice(a->names.end(), b->names);
  a->stmts->data.splice(a->stmts->data.end(), b->stmts->data);
  delete b->stmts;
  delete b;
  return a;
}

void DeleteDeclStmts(StdcDeclStmts* d) {
  if (!d) return;
  delete d->stmts;
  delete d;
}

// The node constructors store copies of their children. The grammar
// hands its own values over instead (they are built from null children,
// then given the values), so a tree is built in time linear in its size.

// A block's statements as a compound statement; takes d.
CompStmt* BlockStmt(StdcDeclStmts* d) {
  CompStmt* c = new CompStmt(nullptr);
  c->stmtList = d->stmts;
  delete d;
  return c;
}

BasicExpr* RawBinary(BasicExpr* a, BasicExpr* b, int op) {
  BinaryExpr* e = new BinaryExpr(nullptr, nullptr, static_cast<short>(op), -1);
  e->lhs = a;
  e->rhs = b;
  return e;
}

BasicExpr* Binary(BasicExpr* a, BasicExpr* b, int op) {
  return SimplifyExpr(RawBinary(a, b, op));
}

BasicExpr* Unary(BasicExpr* a, char op) {
  UnaryExpr* u = TryAs<UnaryExpr>(a);
  if (u && ((op == '*' && u->op == '&') || (op == '&' && u->op == '*'))) {
    BasicExpr* x = u->expr;
    u->expr = nullptr;
    delete a;
    return x;
  }
  if (op == '&') MemoryFacts::NoteAddressTaken(a);
  UnaryExpr* e = new UnaryExpr(nullptr, op, -1);
  e->expr = a;
  return SimplifyExpr(e);
}

BasicExpr* Assign(BasicExpr* a, BasicExpr* b) {
  AssignExpr* e = new AssignExpr(nullptr, nullptr, -1);
  e->lhs = a;
  e->rhs = b;
  return e;
}

BasicExpr* Inc(BasicExpr* a, int kind) {
  IncExpr* e = new IncExpr(nullptr, kind, -1);
  e->expr = a;
  return e;
}

ExprStmt* ExprStatement(BasicExpr* e) {
  ExprStmt* s = new ExprStmt(nullptr);
  s->expr = e;
  return s;
}

// The message for an omega operator name that is reserved, or null.
const char* ReservedOperator(const std::string& name) {
  if (name == "OP::X") return "operator name OP::X reserved for the next-time (X) operator";
  if (name == "OP::G") return "operator name OP::G reserved for the globally (G) operator";
  if (name == "OP::F") return "operator name OP::F reserved for the future (F) operator";
  if (name == "OP::U") return "operator name OP::U reserved for the until (U) operator";
  if (name == "OP::R") return "operator name OP::R reserved for the release (R) operator";
  return nullptr;
}

Proc* MakeProc(Decl* d, StdcDeclStmts* body) {
  Proc* p = new Proc(d->name, d->args, body->names, nullptr);
  p->body = BlockStmt(body);
  delete d;
  return p;
}

}  // namespace
}

%union {
  std::string* strptr;
  long long ival;
  int opcode;
  char opchar;
  zorva::BasicExpr* eptr;
  zorva::ExprList* elptr;
  zorva::Decl* dptr;
  std::list<std::string>* strlistptr;
  StdcInitDecl* idptr;
  StdcDeclStmts* dslptr;
  zorva::Stmt* sptr;
  zorva::StmtList* slptr;
  zorva::Proc* pptr;
  zorva::StdcFile* stdcfptr;
}

%token <strptr> IDENTIFIER 257
%token <ival>   INT_CONSTANT 258
%token <strptr> CONSTANT 259 STRING 260
%token SIZEOF 261 PTR_OP 262 INC_OP 263 DEC_OP 264 LEFT_OP 265 RIGHT_OP 266
%token LE_OP 267 GE_OP 268 EQ_OP 269 NE_OP 270 IMPLIES 271 AND_OP 272 OR_OP 273
%token MUL_ASSIGN 274 DIV_ASSIGN 275 MOD_ASSIGN 276 ADD_ASSIGN 277
%token SUB_ASSIGN 278 LEFT_ASSIGN 279 RIGHT_ASSIGN 280 AND_ASSIGN 281
%token XOR_ASSIGN 282 OR_ASSIGN 283
%token <strptr> TYPE_NAME 284
%token TYPEDEF 285 TYPEOF 286 EXTERN 287 STATIC 288 AUTO 289 REGISTER 290
%token CHAR 291 SHORT 292 INT 293 LONG 294 SIGNED 295 UNSIGNED 296 FLOAT 297
%token DOUBLE 298 CONST 299 VOLATILE 300 VOID 301 STRUCT 302 UNION 303
%token ENUM 304 ELLIPSIS 305 CASE 306 DEFAULT 307 IF 308 ELSE 309 SWITCH 310
%token WHILE 311 DO 312 FOR 313 GOTO 314 CONTINUE 315 BREAK 316 RETURN 317
%token PREDICATE 318 AUXILIARY 319 INLINE 320 ALIAS 321 ABSTRACT 322
%token DOT_DOT 323 RANGE 324 SET 325 STOP 326 WHEN 327 PROPERTY 328
%token <strptr> LOWER_ID 329 UPPER_ID 330
%token CPROG 331 CPROC 332 CONTEXT 333 NEXT_TIME 334 GLOBALLY 335 FUTURE 336
%token UNTIL 337 RELEASE 338 FAIR_LOOP 339 BANG_BANG 340
%token <strptr> DUMMY_VAR 341 OMEGA_OP_NAME 342 SEAW_NAME 343
%token ALL_PATHS 344

%precedence LOWER_THAN_ELSE
%precedence ELSE

%type <strptr> member_name
%type <eptr> primary_expression postfix_expression unary_expression
%type <eptr> cast_expression multiplicative_expression additive_expression
%type <eptr> shift_expression relational_expression equality_expression
%type <eptr> and_expression exclusive_or_expression inclusive_or_expression
%type <eptr> logical_and_expression logical_or_expression
%type <eptr> conditional_expression assignment_expression expression
%type <eptr> constant_expression initializer
%type <elptr> argument_expression_list
%type <opchar> unary_operator
%type <opcode> assignment_operator
%type <dptr> declarator direct_declarator
%type <strlistptr> parameter_type_list parameter_list identifier_list
%type <strptr> parameter_declaration
%type <idptr> init_declarator
%type <dslptr> declaration declaration_list init_declarator_list
%type <dslptr> compound_statement
%type <sptr> statement labeled_statement expression_statement
%type <sptr> selection_statement iteration_statement jump_statement
%type <slptr> statement_list
%type <pptr> function_definition external_declaration
%type <stdcfptr> translation_unit

%destructor { delete $$; } <strptr> <eptr> <elptr> <dptr> <strlistptr> <sptr> <slptr> <pptr> <stdcfptr>
%destructor { if ($$) { delete $$->stmt; delete $$; } } <idptr>
%destructor { DeleteDeclStmts($$); } <dslptr>

/* ---- values of the specification items ---- */
%code requires {
#include <set>
#include "SpecBuilder.h"
}
%code {
#include "LtlFormula.h"
#include "ProcAddInfo.h"
}
%union {
  zorva::Action* aptr;
  std::set<zorva::Action>* asptr;
  zorva::SpecBody* fbptr;
  std::list<zorva::LtsTrans>* tlptr;
  zorva::SpecPrefix* ftsptr;
  zorva::BasicLtl* ltlptr;
  zorva::ProgAbs* pgabsptr;
  std::list<zorva::ProgAbs>* pgabslptr;
  zorva::ProcAddInfo* paiptr;
  zorva::SpecProcItem* pitemptr;
  zorva::ProcAbs* pabsptr;
  std::list<zorva::ProcAbs>* pabslptr;
  zorva::Alias* aliasptr;
  std::list<zorva::Alias>* aliaslptr;
}
%type <eptr> condition
%type <elptr> condition_list postfix_list
%type <aptr> action
%type <asptr> action_list
%type <fbptr> process_body
%type <tlptr> process_choice process_alternative
%type <ftsptr> action_prefix
%type <ltlptr> ltl ltl_release ltl_until ltl_or ltl_and ltl_unary ltl_atom
%type <strptr> c_name
%type <pgabsptr> program_entry
%type <pgabslptr> program_entries
%type <paiptr> procedure_items
%type <pitemptr> procedure_item
%type <pabsptr> abstraction_entry
%type <pabslptr> abstraction_list
%type <aliasptr> alias_entry
%type <aliaslptr> alias_list
%destructor { delete $$; } <aptr> <asptr> <fbptr> <tlptr> <ftsptr> <ltlptr> <pgabsptr> <pgabslptr> <paiptr> <pitemptr> <pabsptr> <pabslptr> <aliasptr> <aliaslptr>
/* ---- end of the values of the specification items ---- */
/* ---- values of omega operators and SE-AW formulas ---- */
%code requires {
namespace zorva {
class BasicSeaw;
class OmegaExpr;
}
}
%code {
#include "OmegaExpr.h"
#include "SeawBuilder.h"
#include "SeawFormula.h"
}
%union {
  zorva::OmegaExpr* oeptr;
  zorva::BasicSeaw* bsptr;
  std::list<zorva::BasicSeaw*>* bslptr;
}
%type <oeptr> omega omega_release omega_until omega_or omega_and omega_unary omega_atom
%type <oeptr> regular regular_or regular_and regular_dot regular_unary regular_atom
%type <strlistptr> marker_list
%type <bsptr> seaw seaw_s1 seaw_s2 seaw_s3 seaw_s4 seaw_s5 seaw_application
%type <bsptr> seaw_p1 seaw_p2 seaw_p3
%type <bslptr> seaw_argument_list
%destructor { delete $$; } <oeptr> <bsptr>
%destructor { SeawBuilder::DeleteArguments($$); } <bslptr>
/* ---- end of the values of omega operators and SE-AW formulas ---- */

%start file

%%

file
  : translation_unit          { CSymbolTable::ast = $1; }
  | specification             { CSymbolTable::ast = nullptr; }
  ;

/* ================= C: expressions ================= */

primary_expression
  : IDENTIFIER                { $$ = new IdExpr(*$1, -1); delete $1; }
  | LOWER_ID                  { $$ = new IdExpr(*$1, -1); delete $1; }
  | UPPER_ID                  { $$ = new IdExpr(*$1, -1); delete $1; }
  | DUMMY_VAR                 { $$ = new IdExpr(*$1, -1); delete $1; }
  | INT_CONSTANT              { $$ = new IntConstExpr($1, -1); }
  | CONSTANT                  { $$ = new ConstExpr(*$1, -1); delete $1; }
  | STRING                    { $$ = new StrExpr(*$1, -1); delete $1; }
  | STRING STRING             { $$ = new StrStrExpr(*$1, *$2, -1); delete $1; delete $2; }
  | '(' expression ')'        { $$ = $2; }
  | '(' compound_statement ')'
      {
        StmtExpr* e = new StmtExpr(nullptr, -1);
        e->stmt = BlockStmt($2);
        $$ = e;
      }
  ;

member_name
  : IDENTIFIER | LOWER_ID | UPPER_ID
  ;

postfix_expression
  : primary_expression
  | postfix_expression '[' expression ']'
      {
        BrackExpr* e = new BrackExpr(nullptr, nullptr, -1);
        e->array = $1;
        e->index = $3;
        $$ = e;
      }
  | postfix_expression '(' ')'
      {
        ParExpr* e = new ParExpr(nullptr, nullptr, -1);
        e->proc = $1;
        e->args = new ExprList;
        $$ = e;
      }
  | postfix_expression '(' argument_expression_list ')'
      {
        ParExpr* e = new ParExpr(nullptr, nullptr, -1);
        e->proc = $1;
        e->args = $3;
        $$ = e;
      }
  | postfix_expression '.' member_name
      {
        DotExpr* e = new DotExpr(nullptr, *$3, -1);
        e->expr = $1;
        delete $3;
        $$ = e;
      }
  | postfix_expression PTR_OP member_name
      {
        UnaryExpr* u = TryAs<UnaryExpr>($1);
        if (u && u->op == '&') {
          DotExpr* e = new DotExpr(nullptr, *$3, -1);
          e->expr = u->expr;
          u->expr = nullptr;
          delete $1;
          $$ = e;
        } else {
          ArrowExpr* e = new ArrowExpr(nullptr, *$3, -1);
          e->expr = $1;
          $$ = e;
        }
        delete $3;
      }
  | postfix_expression INC_OP
      { $$ = Inc($1, Database::POST_INC); }
  | postfix_expression DEC_OP
      { $$ = Inc($1, Database::POST_DEC); }
  ;

argument_expression_list
  : assignment_expression
      { $$ = new ExprList; $$->AddExpr($1); }
  | argument_expression_list ',' assignment_expression
      { $$ = $1; $$->AddExpr($3); }
  ;

unary_expression
  : postfix_expression
  | INC_OP unary_expression
      { $$ = Inc($2, Database::PRE_INC); }
  | DEC_OP unary_expression
      { $$ = Inc($2, Database::PRE_DEC); }
  | unary_operator cast_expression
      { $$ = Unary($2, $1); }
  | SIZEOF unary_expression   { $$ = $2; }
  | SIZEOF '(' type_name ')'  { $$ = new IntConstExpr(4, -1); }
  ;

unary_operator
  : '&' { $$ = '&'; } | '*' { $$ = '*'; } | '+' { $$ = '+'; }
  | '-' { $$ = '-'; } | '~' { $$ = '~'; } | '!' { $$ = '!'; }
  ;

cast_expression
  : unary_expression
  | '(' type_name ')' cast_expression          { $$ = $4; }
  | '(' type_name ')' '{' '}'                  { $$ = new EmptyExpr(-1); }
  | '(' type_name ')' '{' initializer_list '}' { $$ = new EmptyExpr(-1); }
  | '(' type_name ')' '{' initializer_list ',' '}' { $$ = new EmptyExpr(-1); }
  ;

multiplicative_expression
  : cast_expression
  | multiplicative_expression '*' cast_expression { $$ = Binary($1, $3, '*'); }
  | multiplicative_expression '/' cast_expression { $$ = Binary($1, $3, '/'); }
  | multiplicative_expression '%' cast_expression { $$ = Binary($1, $3, '%'); }
  ;

additive_expression
  : multiplicative_expression
  | additive_expression '+' multiplicative_expression { $$ = Binary($1, $3, '+'); }
  | additive_expression '-' multiplicative_expression { $$ = Binary($1, $3, '-'); }
  ;

shift_expression
  : additive_expression
  | shift_expression LEFT_OP additive_expression  { $$ = Binary($1, $3, LEFT_OP); }
  | shift_expression RIGHT_OP additive_expression { $$ = Binary($1, $3, RIGHT_OP); }
  ;

relational_expression
  : shift_expression
  | relational_expression '<' shift_expression   { $$ = Binary($1, $3, '<'); }
  | relational_expression '>' shift_expression   { $$ = Binary($1, $3, '>'); }
  | relational_expression LE_OP shift_expression { $$ = Binary($1, $3, LE_OP); }
  | relational_expression GE_OP shift_expression { $$ = Binary($1, $3, GE_OP); }
  ;

equality_expression
  : relational_expression
  | equality_expression EQ_OP relational_expression { $$ = Binary($1, $3, EQ_OP); }
  | equality_expression NE_OP relational_expression { $$ = Binary($1, $3, NE_OP); }
  ;

and_expression
  : equality_expression
  | and_expression '&' equality_expression { $$ = Binary($1, $3, '&'); }
  ;

exclusive_or_expression
  : and_expression
  | exclusive_or_expression '^' and_expression { $$ = Binary($1, $3, '^'); }
  ;

inclusive_or_expression
  : exclusive_or_expression
  | inclusive_or_expression '|' exclusive_or_expression { $$ = Binary($1, $3, '|'); }
  ;

logical_and_expression
  : inclusive_or_expression
  | logical_and_expression AND_OP inclusive_or_expression { $$ = Binary($1, $3, AND_OP); }
  ;

logical_or_expression
  : logical_and_expression
  | logical_or_expression OR_OP logical_and_expression { $$ = Binary($1, $3, OR_OP); }
  ;

conditional_expression
  : logical_or_expression
  | logical_or_expression '?' expression ':' conditional_expression
      {
        QuestExpr* q = new QuestExpr(nullptr, nullptr, nullptr, -1);
        q->cond = $1;
        q->tval = $3;
        q->eval = $5;
        $$ = SimplifyExpr(q);
      }
  | logical_or_expression '?' ':' conditional_expression
      {
        QuestExpr* q = new QuestExpr(nullptr, nullptr, nullptr, -1);
        q->cond = $1;
        q->tval = $1->Clone();
        q->eval = $4;
        $$ = SimplifyExpr(q);
      }
  ;

assignment_expression
  : conditional_expression
  | unary_expression assignment_operator assignment_expression
      {
        if ($2 == '=') $$ = Assign($1, $3);
        else $$ = Assign($1, RawBinary($1->Clone(), $3, $2));
      }
  ;

assignment_operator
  : '='          { $$ = '='; }
  | MUL_ASSIGN   { $$ = '*'; }
  | DIV_ASSIGN   { $$ = '/'; }
  | MOD_ASSIGN   { $$ = '%'; }
  | ADD_ASSIGN   { $$ = '+'; }
  | SUB_ASSIGN   { $$ = '-'; }
  | LEFT_ASSIGN  { $$ = LEFT_OP; }
  | RIGHT_ASSIGN { $$ = RIGHT_OP; }
  | AND_ASSIGN   { $$ = '&'; }
  | XOR_ASSIGN   { $$ = '^'; }
  | OR_ASSIGN    { $$ = '|'; }
  ;

expression
  : assignment_expression
  | expression ',' assignment_expression
      { $$ = RawBinary($1, $3, ','); }
  ;

constant_expression
  : conditional_expression
  ;

/* ================= C: declarations ================= */

declaration
  : declaration_specifiers ';'
      { $$ = NewDeclStmts(); stdcTypedefFlag = false; }
  | declaration_specifiers init_declarator_list ';'
      { $$ = $2; stdcTypedefFlag = false; }
  ;

declaration_specifiers
  : storage_class_specifier
  | storage_class_specifier declaration_specifiers
  | type_specifier
  | type_specifier declaration_specifiers
  | type_qualifier
  | type_qualifier declaration_specifiers
  ;

init_declarator_list
  : init_declarator
      {
        $$ = NewDeclStmts();
        if ($1) {
          $$->names.push_back($1->name);
          if ($1->stmt) $$->stmts->AddStmt($1->stmt);
          delete $1;
        }
      }
  | init_declarator_list ',' init_declarator
      {
        $$ = $1;
        if ($3) {
          $$->names.push_back($3->name);
          if ($3->stmt) $$->stmts->AddStmt($3->stmt);
          delete $3;
        }
      }
  ;

init_declarator
  : declarator
      {
        if (stdcTypedefFlag) {
          AddTypedefName($1->name);
          $$ = nullptr;
        } else {
          MemoryFacts::NoteDeclared($1->name, $1->array, $1->function);
          $$ = new StdcInitDecl{$1->name, nullptr};
        }
        delete $1;
      }
  | declarator '=' initializer
      {
        if (stdcTypedefFlag) {
          AddTypedefName($1->name);
          $$ = nullptr;
        } else {
          MemoryFacts::NoteDeclared($1->name, $1->array, $1->function);
          ExprStmt* s = nullptr;
          if ($3) {
            s = ExprStatement(Assign(new IdExpr($1->name, -1), $3));
            $3 = nullptr;
          }
          $$ = new StdcInitDecl{$1->name, s};
        }
        delete $1;
        delete $3;
      }
  ;

storage_class_specifier
  : TYPEDEF | EXTERN | STATIC | AUTO | REGISTER
  ;

type_specifier
  : VOID | CHAR | SHORT | INT | LONG | FLOAT | DOUBLE | SIGNED | UNSIGNED
  | struct_or_union_specifier
  | enum_specifier
  | TYPE_NAME                 { delete $1; }
  | TYPEOF '(' type_name ')'
  | TYPEOF primary_expression { delete $2; }
  ;

struct_or_union_specifier
  : struct_or_union IDENTIFIER '{' struct_declaration_list '}' { delete $2; }
  | struct_or_union TYPE_NAME '{' struct_declaration_list '}'  { delete $2; }
  | struct_or_union '{' struct_declaration_list '}'
  | struct_or_union IDENTIFIER '{' '}'                         { delete $2; }
  | struct_or_union TYPE_NAME '{' '}'                          { delete $2; }
  | struct_or_union '{' '}'
  | struct_or_union IDENTIFIER                                 { delete $2; }
  | struct_or_union TYPE_NAME                                  { delete $2; }
  ;

struct_or_union
  : STRUCT | UNION
  ;

struct_declaration_list
  : struct_declaration
  | struct_declaration_list struct_declaration
  ;

struct_declaration
  : specifier_qualifier_list struct_declarator_list ';'
  ;

specifier_qualifier_list
  : type_specifier specifier_qualifier_list
  | type_specifier
  | type_qualifier specifier_qualifier_list
  | type_qualifier
  ;

struct_declarator_list
  : struct_declarator
  | struct_declarator_list ',' struct_declarator
  ;

struct_declarator
  : declarator                           { delete $1; }
  | ':' constant_expression              { delete $2; }
  | declarator ':' constant_expression   { delete $1; delete $3; }
  ;

enum_specifier
  : ENUM '{' enumerator_list '}'                { ResetLastEnumVal(); }
  | ENUM '{' enumerator_list ',' '}'            { ResetLastEnumVal(); }
  | ENUM IDENTIFIER '{' enumerator_list '}'     { delete $2; ResetLastEnumVal(); }
  | ENUM IDENTIFIER '{' enumerator_list ',' '}' { delete $2; ResetLastEnumVal(); }
  | ENUM IDENTIFIER                             { delete $2; ResetLastEnumVal(); }
  ;

enumerator_list
  : enumerator
  | enumerator_list ',' enumerator
  ;

enumerator
  : IDENTIFIER                          { EnterEnumerator(*$1, nullptr); delete $1; }
  | IDENTIFIER '=' constant_expression  { EnterEnumerator(*$1, $3); delete $1; }
  ;

type_qualifier
  : CONST | VOLATILE
  ;

declarator
  : pointer direct_declarator { $$ = $2; }
  | direct_declarator
  ;

direct_declarator
  : IDENTIFIER                { $$ = new Decl(*$1); delete $1; }
  | '(' declarator ')'        { $$ = $2; $$->paren = true; }
  | direct_declarator '[' constant_expression ']'
      { $$ = $1; if (!$$->paren) $$->array = true; delete $3; }
  | direct_declarator '[' ']' { $$ = $1; if (!$$->paren) $$->array = true; }
  | direct_declarator '(' parameter_type_list ')'
      { $$ = $1; $$->args.swap(*$3); delete $3; if (!$$->paren) $$->function = true; }
  | direct_declarator '(' identifier_list ')'
      { $$ = $1; $$->args.swap(*$3); delete $3; if (!$$->paren) $$->function = true; }
  | direct_declarator '(' ')'
      { $$ = $1; $$->args.clear(); if (!$$->paren) $$->function = true; }
  ;

pointer
  : '*'
  | '*' type_qualifier_list
  | '*' pointer
  | '*' type_qualifier_list pointer
  ;

type_qualifier_list
  : type_qualifier
  | type_qualifier_list type_qualifier
  ;

parameter_type_list
  : parameter_list
  | parameter_list ',' ELLIPSIS
  ;

parameter_list
  : parameter_declaration
      { $$ = new std::list<std::string>; if ($1) { $$->push_back(*$1); delete $1; } }
  | parameter_list ',' parameter_declaration
      { $$ = $1; if ($3) { $$->push_back(*$3); delete $3; } }
  ;

parameter_declaration
  : declaration_specifiers declarator
      { MemoryFacts::NoteDeclared($2->name, false); $$ = new std::string($2->name); delete $2; }
  | declaration_specifiers abstract_declarator { $$ = nullptr; }
  | declaration_specifiers                     { $$ = nullptr; }
  ;

identifier_list
  : IDENTIFIER
      { $$ = new std::list<std::string>; $$->push_back(*$1); delete $1; }
  | identifier_list ',' IDENTIFIER
      { $$ = $1; $$->push_back(*$3); delete $3; }
  ;

type_name
  : specifier_qualifier_list
  | specifier_qualifier_list abstract_declarator
  ;

abstract_declarator
  : pointer
  | direct_abstract_declarator
  | pointer direct_abstract_declarator
  ;

direct_abstract_declarator
  : '(' abstract_declarator ')'
  | '[' ']'
  | '[' constant_expression ']'                  { delete $2; }
  | direct_abstract_declarator '[' ']'
  | direct_abstract_declarator '[' constant_expression ']' { delete $3; }
  | '(' ')'
  | '(' parameter_type_list ')'                  { delete $2; }
  | direct_abstract_declarator '(' ')'
  | direct_abstract_declarator '(' parameter_type_list ')' { delete $3; }
  ;

/* A braced initializer keeps nothing. */
initializer
  : assignment_expression
  | '{' '}'                                { $$ = nullptr; }
  | '{' initializer_list '}'               { $$ = nullptr; }
  | '{' initializer_list ',' '}'           { $$ = nullptr; }
  ;

initializer_list
  : designated_initializer
  | initializer_list ',' designated_initializer
  ;

designated_initializer
  : initializer                                        { delete $1; }
  | IDENTIFIER ':' initializer                         { delete $1; delete $3; }
  | '.' member_name '=' initializer                    { delete $2; delete $4; }
  | '[' constant_expression ']' '=' initializer        { delete $2; delete $5; }
  | '[' constant_expression ELLIPSIS constant_expression ']' '=' initializer
      { delete $2; delete $4; delete $7; }
  ;

/* ================= C: statements ================= */

statement
  : labeled_statement
  | compound_statement        { $$ = BlockStmt($1); }
  | expression_statement
  | selection_statement
  | iteration_statement
  | jump_statement
  ;

labeled_statement
  : IDENTIFIER ':' statement
      {
        LabelStmt* l = new LabelStmt(*$1, nullptr);
        l->stmt = $3;
        delete $1;
        $$ = l;
      }
  | CASE constant_expression ':' statement
      {
        CaseStmt* c = new CaseStmt(nullptr, nullptr);
        c->expr = $2;
        c->stmt = $4;
        $$ = c;
      }
  | DEFAULT ':' statement
      {
        DefaultStmt* d = new DefaultStmt(nullptr);
        d->stmt = $3;
        $$ = d;
      }
  ;

compound_statement
  : '{' '}'                                  { $$ = NewDeclStmts(); }
  | '{' statement_list '}'
      { $$ = NewDeclStmts(); delete $$->stmts; $$->stmts = $2; }
  | '{' declaration_list '}'                 { $$ = $2; }
  | '{' declaration_list statement_list '}'
      {
        $$ = $2;
        $$->stmts->data.splice($$->stmts->data.end(), $3->data);
        delete $3;
      }
  ;

declaration_list
  : declaration
  | declaration_list declaration { $$ = JoinDeclStmts($1, $2); }
  ;

statement_list
  : statement                { $$ = new StmtList; $$->AddStmt($1); }
  | statement_list statement { $$ = $1; $$->AddStmt($2); }
  ;

expression_statement
  : ';'             { $$ = ExprStatement(new EmptyExpr(-1)); }
  | expression ';'  { $$ = ExprStatement($1); }
  ;

selection_statement
  : IF '(' expression ')' statement %prec LOWER_THAN_ELSE
      {
        IfStmt* i = new IfStmt(nullptr, nullptr, nullptr);
        i->expr = $3;
        i->thenStmt = $5;
        i->elseStmt = new EmptyStmt;
        $$ = i;
      }
  | IF '(' expression ')' statement ELSE statement
      {
        IfStmt* i = new IfStmt(nullptr, nullptr, nullptr);
        i->expr = $3;
        i->thenStmt = $5;
        i->elseStmt = $7;
        $$ = i;
      }
  | SWITCH '(' expression ')' statement
      {
        SwitchStmt* w = new SwitchStmt(nullptr, nullptr);
        w->expr = $3;
        w->stmt = $5;
        $$ = w;
      }
  ;

iteration_statement
  : WHILE '(' expression ')' statement
      {
        WhileStmt* w = new WhileStmt(nullptr, nullptr);
        w->expr = $3;
        w->stmt = $5;
        $$ = w;
      }
  | DO statement WHILE '(' expression ')' ';'
      {
        DoStmt* d = new DoStmt(nullptr, nullptr);
        d->expr = $5;
        d->stmt = $2;
        $$ = d;
      }
  | FOR '(' expression_statement expression_statement ')' statement
      {
        EmptyExpr e(-1);
        $$ = ForToWhile($3, $4, &e, $6);
        delete $3; delete $4; delete $6;
      }
  | FOR '(' expression_statement expression_statement expression ')' statement
      {
        $$ = ForToWhile($3, $4, $5, $7);
        delete $3; delete $4; delete $5; delete $7;
      }
  ;

jump_statement
  : GOTO IDENTIFIER ';'  { $$ = new GotoStmt(*$2); delete $2; }
  | CONTINUE ';'         { $$ = new ContinueStmt; }
  | BREAK ';'            { $$ = new BreakStmt; }
  | RETURN ';'
      {
        ReturnStmt* r = new ReturnStmt(nullptr);
        r->expr = new EmptyExpr(-1);
        $$ = r;
      }
  | RETURN expression ';'
      {
        ReturnStmt* r = new ReturnStmt(nullptr);
        r->expr = $2;
        $$ = r;
      }
  ;

/* ================= C: translation unit ================= */

translation_unit
  : external_declaration
      { $$ = new StdcFile; if ($1) $$->AddNode($1); }
  | translation_unit external_declaration
      { $$ = $1; if ($2) $$->AddNode($2); }
  ;

external_declaration
  : function_definition
  | declaration               { DeleteDeclStmts($1); $$ = nullptr; }
  ;

/* Old-style definitions (declarations between the declarator and the
   body) are refused as soon as the body starts. */
function_definition
  : declaration_specifiers declarator compound_statement
      { $$ = MakeProc($2, $3); }
  | declarator compound_statement
      { $$ = MakeProc($1, $2); }
  | declaration_specifiers declarator declaration_list '{'
      {
        Stdcerror("old-style function definition not supported");
        delete $2;
        DeleteDeclStmts($3);
        $$ = nullptr;
        YYABORT;
      }
  | declarator declaration_list '{'
      {
        Stdcerror("old-style function definition not supported");
        delete $1;
        DeleteDeclStmts($2);
        $$ = nullptr;
        YYABORT;
      }
  ;

/* ================= specification files ================= */

/* The items of a specification file, each handed to its table when its
   last token has been read (SpecBuilder). */
specification
  : spec_item
  | specification spec_item
  ;

spec_item
  : process_definition
  | PROPERTY process_definition
  | ltl_definition
  | omega_definition
  | seaw_definition
  | program_block
  | procedure_block
  ;

condition
  : conditional_expression      { $$ = SpecBuilder::Condition($1); if (!$$) YYABORT; }
  ;

condition_list
  : condition                     { $$ = SpecBuilder::ExprListOf(nullptr, $1); if (!$$) YYABORT; }
  | condition_list ',' condition  { $$ = SpecBuilder::ExprListOf($1, $3); if (!$$) YYABORT; }
  ;

postfix_list
  : postfix_expression                  { $$ = SpecBuilder::ExprListOf(nullptr, $1); if (!$$) YYABORT; }
  | postfix_list ',' postfix_expression { $$ = SpecBuilder::ExprListOf($1, $3); if (!$$) YYABORT; }
  ;

/* ---- actions ---- */

action
  : LOWER_ID
      { $$ = SpecBuilder::NamedAction($1); if (!$$) YYABORT; }
  | RETURN '{' condition '}'
      { $$ = SpecBuilder::ReturnAction($3); }
  | RETURN '{' '}'
      { $$ = SpecBuilder::ReturnAction(nullptr); }
  | '{' condition '=' '[' condition ']' '}'
      { $$ = SpecBuilder::AssignAction($2, $5); }
  | LOWER_ID BANG_BANG '[' condition_list ']'
      { $$ = SpecBuilder::MessageAction(BasicAction::ACTION_BCAST, $1, $4); if (!$$) YYABORT; }
  | LOWER_ID '!' '[' ']'
      { $$ = SpecBuilder::MessageAction(BasicAction::ACTION_SEND, $1, nullptr); if (!$$) YYABORT; }
  | LOWER_ID '!' '[' condition_list ']'
      { $$ = SpecBuilder::MessageAction(BasicAction::ACTION_SEND, $1, $4); if (!$$) YYABORT; }
  | LOWER_ID '?' '[' ']'
      { $$ = SpecBuilder::MessageAction(BasicAction::ACTION_RECV, $1, nullptr); if (!$$) YYABORT; }
  | LOWER_ID '?' '[' condition_list ']'
      { $$ = SpecBuilder::MessageAction(BasicAction::ACTION_RECV, $1, $4); if (!$$) YYABORT; }
  ;

action_list
  : action                  { $$ = SpecBuilder::ActionSet(nullptr, $1); }
  | action_list ',' action  { $$ = SpecBuilder::ActionSet($1, $3); }
  ;

/* ---- FSP processes ---- */

process_definition
  : UPPER_ID '=' process_body process_locals '.'
      { if (!SpecBuilder::Definition($1, $3)) YYABORT; }
  | UPPER_ID '=' process_body process_locals '+' '{' action_list '}' '.'
      {
        std::string name = *$1;
        if (!SpecBuilder::Definition($1, $3)) { delete $7; YYABORT; }
        if (!SpecBuilder::Extension(name, $7)) YYABORT;
      }
  ;

process_body
  : STOP                    { $$ = SpecBuilder::StateBody(new std::string(Database::STOP_STATE)); }
  | UPPER_ID                { $$ = SpecBuilder::StateBody($1); }
  | '(' process_choice ')'  { $$ = SpecBuilder::ChoiceBody($2); }
  ;

process_choice
  : process_alternative                     { $$ = $1; }
  | process_choice '|' process_alternative  { $$ = SpecBuilder::Choice($1, $3); }
  ;

/* The "when" guard is read and dropped. */
process_alternative
  : action_prefix PTR_OP process_body
      { $$ = SpecBuilder::Alternative($1, $3); }
  | WHEN expression action_prefix PTR_OP process_body
      { delete $2; $$ = SpecBuilder::Alternative($3, $5); }
  ;

action_prefix
  : action                        { $$ = SpecBuilder::PrefixStart($1); }
  | action_prefix PTR_OP action   { $$ = SpecBuilder::PrefixAppend($1, $3); }
  ;

process_locals
  : %empty
  | ',' local_definition_list
  ;

local_definition_list
  : local_definition
  | local_definition_list ',' local_definition
  ;

local_definition
  : UPPER_ID '=' process_body
      { if (!SpecBuilder::Definition($1, $3)) YYABORT; }
  ;

/* ---- LTL formulas ---- */

ltl_definition
  : UPPER_ID ':' ltl ';'
      { if (!SpecBuilder::LtlDefinition($1, $3)) YYABORT; }
  ;

ltl
  : ltl_release                { $$ = $1; }
  | ltl_release IMPLIES ltl    { $$ = SpecBuilder::LtlImplies($1, $3); if (!$$) YYABORT; }
  ;

ltl_release
  : ltl_until                          { $$ = $1; }
  | ltl_release RELEASE ltl_until      { $$ = SpecBuilder::LtlBinary(BasicLtl::LTL_R, $1, $3); if (!$$) YYABORT; }
  ;

ltl_until
  : ltl_or                     { $$ = $1; }
  | ltl_until UNTIL ltl_or     { $$ = SpecBuilder::LtlBinary(BasicLtl::LTL_U, $1, $3); if (!$$) YYABORT; }
  ;

ltl_or
  : ltl_and                    { $$ = $1; }
  | ltl_or '|' ltl_and         { $$ = SpecBuilder::LtlBinary(BasicLtl::LTL_OR, $1, $3); if (!$$) YYABORT; }
  ;

ltl_and
  : ltl_unary                  { $$ = $1; }
  | ltl_and '&' ltl_unary      { $$ = SpecBuilder::LtlBinary(BasicLtl::LTL_AND, $1, $3); if (!$$) YYABORT; }
  ;

ltl_unary
  : '!' ltl_unary              { $$ = SpecBuilder::LtlUnary(BasicLtl::LTL_NOT, $2); if (!$$) YYABORT; }
  | NEXT_TIME ltl_unary        { $$ = SpecBuilder::LtlUnary(BasicLtl::LTL_X, $2); if (!$$) YYABORT; }
  | GLOBALLY ltl_unary         { $$ = SpecBuilder::LtlUnary(BasicLtl::LTL_G, $2); if (!$$) YYABORT; }
  | FUTURE ltl_unary           { $$ = SpecBuilder::LtlUnary(BasicLtl::LTL_F, $2); if (!$$) YYABORT; }
  | ltl_atom                   { $$ = $1; }
  ;

ltl_atom
  : '[' condition ']'          { $$ = SpecBuilder::LtlProp($2); }
  | action                     { $$ = SpecBuilder::LtlAction($1); }
  | '(' ltl ')'                { $$ = $2; }
  ;

/* ---- omega operators ---- */

omega_definition
  : OMEGA_OP_NAME ':' omega ';'
      {
        const char* reserved = ReservedOperator(*$1);
        if (reserved) {
          delete $1;
          delete $3;
          Stdcerror(reserved);
          YYABORT;
        }
        if (!SeawBuilder::OperatorDefinition($1, $3)) YYABORT;
      }
  ;

omega
  : omega_release                 { $$ = $1; }
  | omega_release IMPLIES omega
      { $$ = SeawBuilder::OmegaImplies(OmegaExpr::OMEGA_OR, OmegaExpr::OMEGA_NOT, $1, $3); if (!$$) YYABORT; }
  ;

omega_release
  : omega_until                   { $$ = $1; }
  | omega_release RELEASE omega_until { $$ = SeawBuilder::Omega(OmegaExpr::OMEGA_R, $1, $3); if (!$$) YYABORT; }
  ;

omega_until
  : omega_or                      { $$ = $1; }
  | omega_until UNTIL omega_or    { $$ = SeawBuilder::Omega(OmegaExpr::OMEGA_U, $1, $3); if (!$$) YYABORT; }
  ;

omega_or
  : omega_and                     { $$ = $1; }
  | omega_or '|' omega_and        { $$ = SeawBuilder::Omega(OmegaExpr::OMEGA_OR, $1, $3); if (!$$) YYABORT; }
  ;

omega_and
  : omega_unary                   { $$ = $1; }
  | omega_and '&' omega_unary     { $$ = SeawBuilder::Omega(OmegaExpr::OMEGA_AND, $1, $3); if (!$$) YYABORT; }
  ;

omega_unary
  : '[' '!' omega_unary ']'       { $$ = SeawBuilder::Omega(OmegaExpr::OMEGA_NOT, $3); if (!$$) YYABORT; }
  | NEXT_TIME omega_unary         { $$ = SeawBuilder::Omega(OmegaExpr::OMEGA_X, $2); if (!$$) YYABORT; }
  | GLOBALLY omega_unary          { $$ = SeawBuilder::Omega(OmegaExpr::OMEGA_G, $2); if (!$$) YYABORT; }
  | FUTURE omega_unary            { $$ = SeawBuilder::Omega(OmegaExpr::OMEGA_F, $2); if (!$$) YYABORT; }
  | omega_atom                    { $$ = $1; }
  ;

omega_atom
  : DUMMY_VAR                     { $$ = SeawBuilder::Marker($1); }
  | regular '[' '%' regular ']'   { $$ = SeawBuilder::OmegaRegular($1, $4); if (!$$) YYABORT; }
  | '[' '%' regular ']'           { $$ = SeawBuilder::OmegaRegular(nullptr, $3); if (!$$) YYABORT; }
  | '(' omega ')'                 { $$ = $2; }
  ;

regular
  : regular_or                    { $$ = $1; }
  | regular_or IMPLIES regular
      { $$ = SeawBuilder::OmegaImplies(OmegaExpr::REGULAR_OR, OmegaExpr::REGULAR_NOT, $1, $3); if (!$$) YYABORT; }
  ;

regular_or
  : regular_and                   { $$ = $1; }
  | regular_or '|' regular_and    { $$ = SeawBuilder::Omega(OmegaExpr::REGULAR_OR, $1, $3); if (!$$) YYABORT; }
  ;

regular_and
  : regular_dot                   { $$ = $1; }
  | regular_and '&' regular_dot   { $$ = SeawBuilder::Omega(OmegaExpr::REGULAR_AND, $1, $3); if (!$$) YYABORT; }
  ;

regular_dot
  : regular_unary                 { $$ = $1; }
  | regular_dot regular_unary     { $$ = SeawBuilder::Omega(OmegaExpr::REGULAR_DOT, $1, $2); if (!$$) YYABORT; }
  ;

regular_unary
  : '+' regular_unary             { $$ = SeawBuilder::Omega(OmegaExpr::REGULAR_PLUS, $2); if (!$$) YYABORT; }
  | '*' regular_unary             { $$ = SeawBuilder::Omega(OmegaExpr::REGULAR_STAR, $2); if (!$$) YYABORT; }
  | '!' regular_unary             { $$ = SeawBuilder::Omega(OmegaExpr::REGULAR_NOT, $2); if (!$$) YYABORT; }
  | regular_atom                  { $$ = $1; }
  ;

regular_atom
  : '{' '}'                       { $$ = SeawBuilder::RegularMarkers(nullptr); }
  | '{' marker_list '}'           { $$ = SeawBuilder::RegularMarkers($2); }
  | '(' regular ')'               { $$ = $2; }
  ;

marker_list
  : DUMMY_VAR                     { $$ = SeawBuilder::MarkerList(nullptr, $1); }
  | marker_list ',' DUMMY_VAR     { $$ = SeawBuilder::MarkerList($1, $3); }
  ;

/* ---- SE-AW formulas: state formulas (seaw_s*) and path formulas
   (seaw_p*), which hold at least one operator application ---- */

seaw_definition
  : SEAW_NAME ':' seaw ';'
      { if (!SeawBuilder::FormulaDefinition($1, $3)) YYABORT; }
  ;

seaw
  : seaw_s1                          { $$ = $1; }
  | seaw_p1                          { $$ = $1; }
  ;

seaw_s1
  : seaw_s2                          { $$ = $1; }
  | seaw_s2 IMPLIES seaw_s1          { $$ = SeawBuilder::Implies($1, $3); if (!$$) YYABORT; }
  ;

seaw_s2
  : seaw_s3                          { $$ = $1; }
  | seaw_s2 '|' seaw_s3              { $$ = SeawBuilder::Binary(BasicSeaw::SEAW_OR, $1, $3); if (!$$) YYABORT; }
  ;

seaw_s3
  : seaw_s4                          { $$ = $1; }
  | seaw_s3 '&' seaw_s4              { $$ = SeawBuilder::Binary(BasicSeaw::SEAW_AND, $1, $3); if (!$$) YYABORT; }
  ;

seaw_s4
  : '!' seaw_s4                      { $$ = SeawBuilder::Not($2); if (!$$) YYABORT; }
  | seaw_s5                          { $$ = $1; }
  ;

seaw_s5
  : '[' condition ']'                { $$ = SeawBuilder::Prop($2); }
  | '{' action_list '}'              { $$ = SeawBuilder::Acts($2); }
  | '(' seaw_s1 ')'                  { $$ = $2; }
  ;

seaw_application
  : ALL_PATHS OMEGA_OP_NAME '(' seaw_argument_list ')'
      { $$ = SeawBuilder::Application($2, $4); if (!$$) YYABORT; }
  | '(' seaw_p1 ')'                  { $$ = $2; }
  ;

seaw_argument_list
  : seaw                             { $$ = SeawBuilder::Arguments(nullptr, $1); }
  | seaw_argument_list ',' seaw      { $$ = SeawBuilder::Arguments($1, $3); }
  ;

seaw_p3
  : seaw_application                 { $$ = $1; }
  | seaw_s3 '&' seaw_application     { $$ = SeawBuilder::Binary(BasicSeaw::SEAW_AND, $1, $3); if (!$$) YYABORT; }
  | seaw_p3 '&' seaw_s5              { $$ = SeawBuilder::Binary(BasicSeaw::SEAW_AND, $1, $3); if (!$$) YYABORT; }
  | seaw_p3 '&' seaw_application     { $$ = SeawBuilder::Binary(BasicSeaw::SEAW_AND, $1, $3); if (!$$) YYABORT; }
  ;

seaw_p2
  : seaw_p3                          { $$ = $1; }
  | seaw_s2 '|' seaw_p3              { $$ = SeawBuilder::Binary(BasicSeaw::SEAW_OR, $1, $3); if (!$$) YYABORT; }
  | seaw_p2 '|' seaw_s3              { $$ = SeawBuilder::Binary(BasicSeaw::SEAW_OR, $1, $3); if (!$$) YYABORT; }
  | seaw_p2 '|' seaw_p3              { $$ = SeawBuilder::Binary(BasicSeaw::SEAW_OR, $1, $3); if (!$$) YYABORT; }
  ;

seaw_p1
  : seaw_p2                          { $$ = $1; }
  | seaw_s2 IMPLIES seaw_p1          { $$ = SeawBuilder::Implies($1, $3); if (!$$) YYABORT; }
  ;

/* ---- program and procedure blocks ---- */

c_name
  : IDENTIFIER | LOWER_ID | UPPER_ID | DUMMY_VAR
  ;

program_block
  : CPROG LOWER_ID '=' postfix_list '{' '}'
      { if (!SpecBuilder::Program($2, $4, nullptr)) YYABORT; }
  | CPROG LOWER_ID '=' postfix_list '{' program_entries '}'
      { if (!SpecBuilder::Program($2, $4, $6)) YYABORT; }
  ;

program_entries
  : program_entry                    { $$ = SpecBuilder::ProgramEntries(nullptr, $1); }
  | program_entries program_entry    { $$ = SpecBuilder::ProgramEntries($1, $2); }
  ;

program_entry
  : ABSTRACT c_name ',' '{' argument_expression_list '}' ',' UPPER_ID ';'
      { $$ = SpecBuilder::ProgramAbstraction($2, $5, $8); if (!$$) YYABORT; }
  | ABSTRACT c_name ',' '{' argument_expression_list '}' ',' SEAW_NAME ';'
      { $$ = SpecBuilder::ProgramAbstraction($2, $5, $8); if (!$$) YYABORT; }
  ;

procedure_block
  : CPROC postfix_expression '{' '}'
      { if (!SpecBuilder::Procedure($2, nullptr)) YYABORT; }
  | CPROC postfix_expression '{' procedure_items '}'
      { if (!SpecBuilder::Procedure($2, $4)) YYABORT; }
  ;

procedure_items
  : procedure_item                   { $$ = SpecBuilder::ProcItem(nullptr, $1); }
  | procedure_items procedure_item   { $$ = SpecBuilder::ProcItem($1, $2); }
  ;

procedure_item
  : PREDICATE condition_list ';'
      { $$ = new SpecProcItem(SpecProcItem::PREDICATES); $$->exprs = $2; }
  | FAIR_LOOP condition_list ';'
      { $$ = new SpecProcItem(SpecProcItem::FAIR_LOOPS); $$->exprs = $2; }
  | AUXILIARY condition_list ';'
      { $$ = new SpecProcItem(SpecProcItem::AUXILIARY); $$->exprs = $2; }
  | INLINE postfix_list ';'
      { $$ = new SpecProcItem(SpecProcItem::INLINE); $$->exprs = $2; }
  | ALIAS alias_list ';'
      { $$ = new SpecProcItem(SpecProcItem::ALIASES); $$->aliases = $2; }
  | ABSTRACT abstraction_list ';'
      { $$ = new SpecProcItem(SpecProcItem::ABSTRACTIONS); $$->abstractions = $2; }
  | CONTEXT INT_CONSTANT ';'
      { $$ = new SpecProcItem(SpecProcItem::CONTEXT); $$->context = static_cast<int>($2); }
  ;

alias_list
  : alias_entry                  { $$ = SpecBuilder::Aliases(nullptr, $1); }
  | alias_list ',' alias_entry   { $$ = SpecBuilder::Aliases($1, $3); }
  ;

alias_entry
  : '{' condition ',' condition_list '}'
      { $$ = SpecBuilder::AliasEntry($2, $4); }
  ;

abstraction_list
  : abstraction_entry                       { $$ = SpecBuilder::ProcAbstractions(nullptr, $1); }
  | abstraction_list ',' abstraction_entry  { $$ = SpecBuilder::ProcAbstractions($1, $3); }
  ;

abstraction_entry
  : '{' c_name ',' condition ',' UPPER_ID '}'
      { $$ = SpecBuilder::ProcAbstraction($2, $4, $6); }
  ;

%%
