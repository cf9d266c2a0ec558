/* Grammar of the backup file. */
%define api.prefix {Backup}
%define api.token.prefix {BK_}

%code requires {
#include <string>
}

%code {
#include <climits>
#include <cstdlib>
#include <cstring>

#include "BackupTable.h"
#include "Database.h"
#include "Util.h"

int Backuplex();
void Backuperror(const char* msg);

namespace {

// Integer text with automatic base, read as 64 bits and clamped to 32.
int IntValue(const char* text) {
  long long v = strtoll(text, nullptr, 0);
  if (v > INT_MAX) return INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return static_cast<int>(v);
}

void SetText(void* member, std::string* text) {
  *static_cast<std::string*>(member) = *text;
  delete text;
}

void SetInt(void* member, int v) { *static_cast<int*>(member) = v; }

}  // namespace
}

%union {
  void* member;
  int code;
  bool flag;
  std::string* text;
}

%token OPTIONS INPUT_FILES TRUE FALSE RESERVED OTHER
%token <member> NAME_KEY FILE_KEY BOOL_KEY INT_KEY
%token <member> IMPL_KEY CONF_KEY CHECK_KEY PARSER_KEY PROVER_KEY SAT_KEY
%token <member> MATCHER_KEY CEGAR_KEY PATH_KEY CE_KEY MODEL_KEY
%token <code> IMPL_CODE CONF_CODE CHECK_CODE PARSER_CODE PROVER_CODE SAT_CODE
%token <code> MATCHER_CODE CEGAR_CODE PATH_CODE CE_CODE MODEL_CODE
%token <text> NAME FILENAME STRING INTEGER

%type <text> name_value file_value input_file
%type <flag> bool_value

%destructor { delete $$; } <text>

%%

backup_file
  : OPTIONS '{' settings '}' INPUT_FILES '{' input_files '}'
  ;

settings
  : %empty
  | settings setting
  ;

setting
  : NAME_KEY '=' name_value      { SetText($1, $3); }
  | FILE_KEY '=' file_value      { SetText($1, $3); }
  | BOOL_KEY '=' bool_value      { *static_cast<bool*>($1) = $3; }
  | INT_KEY '=' INTEGER          { SetInt($1, IntValue($3->c_str())); delete $3; }
  | IMPL_KEY '=' IMPL_CODE       { SetInt($1, $3); }
  | CONF_KEY '=' CONF_CODE       { SetInt($1, $3); }
  | CHECK_KEY '=' CHECK_CODE     { SetInt($1, $3); }
  | PARSER_KEY '=' PARSER_CODE   { SetInt($1, $3); }
  | PROVER_KEY '=' PROVER_CODE   { SetInt($1, $3); }
  | SAT_KEY '=' SAT_CODE         { SetInt($1, $3); }
  | MATCHER_KEY '=' MATCHER_CODE { SetInt($1, $3); }
  | CEGAR_KEY '=' CEGAR_CODE     { SetInt($1, $3); }
  | PATH_KEY '=' PATH_CODE       { SetInt($1, $3); }
  | CE_KEY '=' CE_CODE           { SetInt($1, $3); }
  | MODEL_KEY '=' MODEL_CODE     { SetInt($1, $3); }
  ;

/* An empty name is written as nothing after "= "; a name that is no single
   token is written as a C string. */
name_value
  : %empty      { $$ = new std::string(); }
  | NAME        { $$ = $1; }
  | STRING      { $$ = $1; }
  ;

file_value
  : %empty      { $$ = new std::string(); }
  | NAME        { $$ = $1; }
  | FILENAME    { $$ = $1; }
  | STRING      { $$ = $1; }
  ;

bool_value
  : TRUE        { $$ = true; }
  | FALSE       { $$ = false; }
  ;

input_files
  : %empty
  | input_files input_file { zorva::Database::inputFiles.push_back(*$2); delete $2; }
  ;

input_file
  : NAME        { $$ = $1; }
  | FILENAME    { $$ = $1; }
  | STRING      { $$ = $1; }
  ;

%%
