// The database commands of the standard command set translate to the calls, with the argument
// lists, that the database functions take.
#include <gtest/gtest.h>

#include "runtime/runtime.h"

using namespace tarvel;

namespace {

// Compares database commands with the exact call text they expand to, without running the calls or
// opening a table. The helper makes a new context for each line, so the standard command set alone
// decides the result and the rows can stand in any order. If the answer is no string, its
// placeholder makes the comparison fail.
std::string translate(std::string_view line) {
  Value ctx = callFunction("__PP_INIT");
  Value out = callFunction("__PP_PROCESS", {ctx, Value::string(line)});
  return out.isString() ? std::string(out.asString()) : "<not a string>";
}

}  // namespace

TEST(RddCommands, TranslateToTheDatabaseFunctions) {
  // There is no fixture here, so the runtime is started before the first callFunction.
  initRuntime();
  struct Case {
    std::string_view in, out;
  };
  // Omitted clauses must keep their place as empty arguments, since the functions read them by
  // position. COPY TO x FOR a > 1 has no field list, so { } stays second and the condition block
  // third.
  const Case cases[] = {
      {"USE cust NEW SHARED", "dbUseArea( .T.,, \"cust\",, if( .T. .OR. .F., !.F., NIL ), .F. )"},
      {"USE cust ALIAS c INDEX a, b",
       "dbUseArea( .F.,, \"cust\", \"c\", if( .F. .OR. .F., !.F., NIL ), .F. ); dbSetIndex( \"a\" ); dbSetIndex( \"b\" )"},
      {"CLOSE ALL", "dbCloseAll() ; dbSelectArea( 1 ) ; __SetFormat( NIL )"},
      {"SET INDEX TO a, b", "if !.F. ; ordListClear() ; end; ordListAdd( \"a\" ); ordListAdd( \"b\" )"},
      {"SET RELATION TO id INTO other",
       "if !.F. ; dbClearRelation() ; end ; dbSetRelation( \"other\", {|| id }, \"id\" )"},
      {"COPY TO x FOR a > 1", "__dbCopy( \"x\", { }, {|| a > 1 },,,, .F.,,, )"},
      {"COPY TO x DELIMITED", "__dbDelim( .T., \"x\",, { },,,,, .F., )"},
      {"COPY TO x DELIMITED WITH BLANK", "__dbDelim( .T., \"x\", \"BLANK\", { },,,,, .F., )"},
      {"APPEND FROM x SDF", "__dbSDF( .F., \"x\", { },,,,, .F., )"},
      {"APPEND FROM x FIELDS a, b", "__dbApp( \"x\", { \"a\", \"b\" },,,,, .F.,,, )"},
      {"SORT TO x ON a /D, b", "__dbSort( \"x\", { \"a /D\", \"b\" },,,,, .F.,,, )"},
      {"TOTAL ON k FIELDS n TO x", "__dbTotal( \"x\", {|| k }, { \"n\" },,,,, .F.,,, )"},
      {"INDEX ON name TAG nm TO f UNIQUE",
       "ordCondSet(,,,,,, RecNo(),,,,, ,,, ) ; ordCreate( \"f\", \"nm\", \"name\", {|| name },.T. )"},
      {"SEEK \"x\" SOFTSEEK", "dbSeek( \"x\", if( .T., .T., NIL ), if( .F., .T., NIL ) )"},
  };
  for (const Case& c : cases) EXPECT_EQ(translate(c.in), c.out) << c.in;
}
