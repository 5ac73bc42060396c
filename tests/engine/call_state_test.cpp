// A script call keeps its run state (xReturn, nState, its WITH array, its arguments, the position of
// the statement it ran last) to itself while nobody looks, and shows it in the members of the
// function and script objects and in the parameter entries as soon as anything outside the
// statement loop reads or assigns them. These scripts look from every place that can: codeblocks,
// the step hook, GetVars(), reflection, other functions, nested and recursive calls, errors. The
// expected texts are what the engine gave when it kept that state in the members at all times.
#include "helpers.h"

using namespace enginetest;

namespace {

// Compiles and runs the lines; the script answers hb_ValToExp() of what it saw.
std::string seen(std::initializer_list<std::string> ls) {
  Value s = compiled(lines(ls));
  EXPECT_EQ(cError(s), "");
  Value r = run(s);
  EXPECT_EQ(cError(s), "");
  return str(r);
}

}  // namespace

// A block evaluated in the middle of a call reads oScrFun:xReturn, nState and aWithObj of that call
// (a recursive call's own while it runs, the caller's again once it has returned); xReturn and
// nState assigned by name are what the call then has, and a call without RETURN ends with xReturn.
TEST(CallState, ACodeblockSeesTheRunningCallsReturnAndState) {
  EXPECT_EQ(seen({
                 "FUNCTION Main()",
                 "   LOCAL aLog := {}",
                 "   AAdd( aLog, Probe( 3 ) )",
                 "   AAdd( aLog, { NoReturn( aLog ), oScrFun:nState } )",
                 "   AAdd( aLog, Defaults( 1, 2 ) )",
                 "   AAdd( aLog, hb_ValToExp( oScrFun:nState ) )",
                 "RETURN hb_ValToExp( aLog )",
                 "",
                 "FUNCTION Probe( n )",
                 "   LOCAL b := {|| { oScrFun:xReturn, oScrFun:nState, Len( oScrFun:aWithObj ) } }, r1, r2, r3, r4",
                 "   r1 := Eval( b )",
                 "   IF n > 0",
                 "      r2 := Eval( b )",
                 "      r3 := Probe( n - 1 )",
                 "      r4 := Eval( b )",
                 "   ENDIF",
                 "RETURN { n, r1, r2, r4, r3 }",
                 "",
                 "FUNCTION NoReturn( aOut )",
                 "   LOCAL x := 1",
                 "   oScrFun:xReturn := \"set by name\"",
                 "   x := oScrFun:nState",
                 "   oScrFun:nState := 99",
                 "   AAdd( aOut, { x, oScrFun:nState, oScrFun:xReturn } )",
                 "   IF .T.",
                 "      AAdd( aOut, oScrFun:nState )",
                 "   ENDIF",
                 "",
                 "FUNCTION Defaults( a, b )",
                 "   LOCAL r",
                 "   IF a == 1",
                 "      r := { Defaults( 9 ), oScrFun:aParams[ 2 ][ 2 ] }",
                 "      RETURN { r, Defaults( 5 ) }",
                 "   ENDIF",
                 "RETURN { a, b }",
            }),
            "{{3, {NIL, 17, 0}, {NIL, 4, 0}, {NIL, 1, 0}, {2, {NIL, 17, 0}, {NIL, 4, 0}, {NIL, 1, 0}, {1, {NIL, 17, 0}, {NIL, 4, 0}, {NIL, 1, 0}, {0, {NIL, 17, 0}, NIL, NIL, NIL}}}}, {1, 1, \"set by name\"}, 4, {\"set by name\", 1}, {{{9, 2}, 2}, {5, 2}}, \"1\"}");
}

// The step hook reads the script's nLine and cLine (the last statement of the last call that ended),
// the running function's GetVars() and nState; WITH OBJECT targets stay each recursive call's own;
// reflection on the function object sees the running call's members.
TEST(CallState, TheStepHookSeesThePositionAndTheVariablesOfTheRunningCall) {
  EXPECT_EQ(seen({
                 "FUNCTION Main()",
                 "   LOCAL aLog := {}, oS, o1 := ErrorNew(), o2 := ErrorNew()",
                 "   PRIVATE aTrace := {}",
                 "   oS := oScrFun:oScript",
                 "   oS:bRun := {| oLine, n | AAdd( aTrace, { n, oS:nLine, oS:cLine, Len( oScrFun:GetVars() ), oScrFun:cName, oScrFun:nState } ), .T. }",
                 "   AAdd( aLog, Walk( 2 ) )",
                 "   oS:bRun := NIL",
                 "   AAdd( aLog, aTrace )",
                 "   AAdd( aLog, Withs( o1, o2, 2 ) )",
                 "   AAdd( aLog, { o1:Cargo, o2:Cargo } )",
                 "   AAdd( aLog, Values() )",
                 "RETURN hb_ValToExp( aLog )",
                 "",
                 "FUNCTION Walk( n )",
                 "   LOCAL r := 0",
                 "   IF n > 0",
                 "      r := Walk( n - 1 ) + 1",
                 "   ENDIF",
                 "RETURN r",
                 "",
                 "FUNCTION Withs( oA, oB, n )",
                 "   LOCAL r := {}",
                 "   WITH OBJECT oA",
                 "      :Cargo := n",
                 "      IF n > 0",
                 "         r := Withs( oB, oA, n - 1 )",
                 "      ENDIF",
                 "      AAdd( r, { n, :Cargo, Len( oScrFun:aWithObj ) } )",
                 "   END",
                 "RETURN r",
                 "",
                 "FUNCTION Values()",
                 "   LOCAL a, i, r := {}",
                 "   a := __objGetValueList( oScrFun, { \"ALINES\", \"OSCRIPT\", \"APARAMS\", \"ALOCALS\", \"ASTATICS\" } )",
                 "   FOR i := 1 TO Len( a )",
                 "      IF a[ i ][ 1 ] $ \"XRETURN NSTATE AWITHOBJ CNAME LONCODE\"",
                 "         AAdd( r, a[ i ] )",
                 "      ENDIF",
                 "   NEXT",
                 "RETURN r",
                 "",
                 "FUNCTION Failing( n )",
                 "   LOCAL x",
                 "   IF n > 0",
                 "      x := Failing( n - 1 )",
                 "      RETURN { \"after\", x, oScrFun:nState }",
                 "   ENDIF",
                 "   x := NoSuch( 1 )",
                 "RETURN \"not reached\"",
            }),
            "{2, {{15, 50, 'RETURN \"not reached\"', 2, \"WALK\", 0}, {16, 50, 'RETURN \"not reached\"', 2, \"WALK\", 17}, {17, 50, 'RETURN \"not reached\"', 2, \"WALK\", 4}, {15, 50, 'RETURN \"not reached\"', 2, \"WALK\", 0}, {16, 50, 'RETURN \"not reached\"', 2, \"WALK\", 17}, {17, 50, 'RETURN \"not reached\"', 2, \"WALK\", 4}, {15, 50, 'RETURN \"not reached\"', 2, \"WALK\", 0}, {16, 50, 'RETURN \"not reached\"', 2, \"WALK\", 17}, {18, 50, 'RETURN \"not reached\"', 2, \"WALK\", 4}, {19, 50, 'RETURN \"not reached\"', 2, \"WALK\", 14}, {18, 19, \"RETURN r\", 2, \"WALK\", 1}, {19, 19, \"RETURN r\", 2, \"WALK\", 14}, {18, 19, \"RETURN r\", 2, \"WALK\", 1}, {19, 19, \"RETURN r\", 2, \"WALK\", 14}}, {{0, 0, 1}, {1, 1, 1}, {2, 0, 1}}, {0, 1}, {{\"AWITHOBJ\", {}}, {\"CNAME\", \"VALUES\"}, {\"LONCODE\", .F.}, {\"NSTATE\", 17}, {\"XRETURN\", NIL}}}");
}

// An error in a nested call caught by the caller's TRY, the members of the failed function after it,
// a statement that renames a parameter entry and recurses, and Call and Run sent by name.
TEST(CallState, ErrorsRenamedEntriesAndCallsByName) {
  EXPECT_EQ(seen({
                 "FUNCTION Main()",
                 "   LOCAL aLog := {}, oErr, oF, r",
                 "   AAdd( aLog, Catching() )",
                 "   oF := oScrFun:oScript:GetFunction( \"INNER\" )",
                 "   AAdd( aLog, { oF:xReturn, oF:nState, oF:aWithObj } )",
                 "   AAdd( aLog, Renamer( 1, 2 ) )",
                 "   AAdd( aLog, { Type( \"RENAMED\" ), oScrFun:oScript:GetFunction( \"RENAMER\" ):aParams[ 1 ][ 1 ] } )",
                 "   oF := oScrFun:oScript:GetFunction( \"CALLED\" )",
                 "   r := oF:Call()",
                 "   AAdd( aLog, { r, oF:xReturn, oF:nState } )",
                 "   r := oF:Run( { 4 } )",
                 "   AAdd( aLog, { r, oF:xReturn, oF:nState, oF:aParams[ 1 ][ 2 ] } )",
                 "RETURN hb_ValToExp( aLog )",
                 "",
                 "FUNCTION Catching()",
                 "   LOCAL oErr, x := \"unset\", y",
                 "   TRY",
                 "      x := Inner( 2 )",
                 "   CATCH oErr",
                 "      y := oErr:Description",
                 "   END",
                 "RETURN { x, y, oScrFun:nState, oScrFun:oScript:nLine, oScrFun:oScript:cLine }",
                 "",
                 "FUNCTION Inner( n )",
                 "   IF n > 0",
                 "      RETURN Inner( n - 1 )",
                 "   ENDIF",
                 "   WITH OBJECT ErrorNew()",
                 "      :Cargo := NoSuch()",
                 "   END",
                 "RETURN \"not reached\"",
                 "",
                 "FUNCTION Renamer( a, b )",
                 "   LOCAL r",
                 "   PUBLIC renamed := \"public\"",
                 "   IF b == 2",
                 "      oScrFun:aParams[ 1 ][ 1 ] := \"RENAMED\"",
                 "      r := Renamer( 5, 6 )",
                 "      RETURN { r, renamed, oScrFun:aParams[ 1 ][ 2 ], oScrFun:aParams[ 2 ][ 2 ] }",
                 "   ENDIF",
                 "RETURN { renamed, b }",
                 "",
                 "FUNCTION Called( p )",
                 "   LOCAL q := 1",
                 "RETURN { Type( \"P\" ), Type( \"Q\" ), oScrFun:nState }",
            }),
            "{{\"Tarvel: Run-time Error inside a TRY-END block\", \"Undefined function\", 21, 29, \"ScrSetWith():Cargo := NoSuch()\"}, {NIL, 0, NIL}, {{5, 6}, \"public\", 5, 6}, {\"C\", \"RENAMED\"}, {{\"U\", \"U\", 1}, {\"U\", \"U\", 1}, 2}, {{\"N\", \"N\", 17}, {\"U\", \"U\", 1}, 2, 4}}");
}

// The entries of parameters hold each call's arguments as seen from the call itself, from another
// function and after the calls, and give their values to a call that passes fewer arguments.
TEST(CallState, ParameterEntriesHoldTheArgumentsWheneverSomeoneLooks) {
  EXPECT_EQ(seen({
                 "FUNCTION Main()",
                 "   LOCAL r := {}",
                 "   AAdd( r, D( 1, 2 ) )",
                 "   AAdd( r, oScrFun:oScript:GetFunction( \"D\" ):aParams[ 1 ][ 2 ] )",
                 "   AAdd( r, D() )",
                 "RETURN hb_ValToExp( r )",
                 "",
                 "FUNCTION D( a, b )",
                 "   LOCAL r",
                 "   IF a == 1",
                 "      r := { D( 7, 8 ), oScrFun:aParams[ 1 ][ 2 ], oScrFun:aParams[ 2 ][ 2 ] }",
                 "      RETURN { r, Peek( \"D\" ) }",
                 "   ENDIF",
                 "   IF a == 7",
                 "      RETURN { Peek( \"D\" ), D( 3 ) }",
                 "   ENDIF",
                 "   a := a * 10",
                 "RETURN { a, b }",
                 "",
                 "FUNCTION Peek( cName )",
                 "   LOCAL e := oScrFun:oScript:GetFunction( cName ):aParams",
                 "RETURN { e[ 1 ][ 2 ], e[ 2 ][ 2 ] }",
            }),
            "{{{{{7, 8}, {30, 8}}, 7, 8}, {7, 8}}, 1, {{{{7, 8}, {30, 8}}, 7, 8}, {7, 8}}}");
}

// A call that passes fewer arguments takes, for the others, the argument of the running call or what
// the latest call that ended left in the entry, before anything has looked at the entries.
TEST(CallState, AMissingArgumentTakesTheLatestValueOfItsEntry) {
  EXPECT_EQ(seen({
                 "FUNCTION Main()",
                 "RETURN hb_ValToExp( { G( 1, 2 ), H( 1, 2 ) } )",
                 "",
                 "FUNCTION G( a, b )",
                 "   IF a == 1",
                 "      RETURN { G( 7, 8 ), G( 3 ) }",
                 "   ENDIF",
                 "   IF a == 7",
                 "      b := b + 1",
                 "   ENDIF",
                 "RETURN { a, b }",
                 "",
                 "FUNCTION H( a, b )",
                 "   IF a == 1",
                 "      RETURN { H( 3 ), H( 4 ), H() }",
                 "   ENDIF",
                 "   b := b * 10",
                 "RETURN { a, b }",
            }),
            "{{{7, 9}, {3, 9}}, {{3, 20}, {4, 20}, {4, 20}}}");
}

// The values the parameters of a call with nothing but parameters ended with reach the entries
// before anyone reads them: a call that passes fewer arguments, a call that ends writing only some
// entries, and one that passes an argument by reference each find them there, in order.
TEST(CallState, TheValuesACallEndedWithReachTheEntriesInOrder) {
  EXPECT_EQ(seen({
                 "FUNCTION Main()",
                 "   LOCAL x := 4, r := {}",
                 "   AAdd( r, K( 1 ) )",
                 "   AAdd( r, K() )",
                 "   AAdd( r, K( 5, 6 ) )",
                 "   AAdd( r, K( @x, 7 ) )",
                 "   AAdd( r, x )",
                 "   AAdd( r, K() )",
                 "   AAdd( r, K( 8, 9 ) )",
                 "   AAdd( r, oScrFun:oScript:GetFunction( \"K\" ):GetVars() )",
                 "RETURN hb_ValToExp( r )",
                 "",
                 "FUNCTION K( a, b )",
                 "   IF a == 1",
                 "      a := 0",
                 "      RETURN { K( 2, 3 ), b }",
                 "   ENDIF",
                 "   a := a * 10",
                 "RETURN { a, b }",
            }),
            "{{{20, 3}, NIL}, {0, 3}, {50, 6}, {40, 7}, 40, {400, 7}, {80, 9}, "
            "{{\"Param\", \"A\", 80}, {\"Param\", \"B\", 9}}}");
}

// GetVars() from the step hook lists each call's own values as a recursion goes down and back up.
TEST(CallState, GetVarsFromTheStepHookShowsEachCallsValues) {
  EXPECT_EQ(seen({
                 "FUNCTION Main()",
                 "   LOCAL oS",
                 "   PRIVATE aRows := {}",
                 "   oS := oScrFun:oScript",
                 "   oS:bRun := {| oLine, n | iif( oScrFun:cName == \"P\", AAdd( aRows, { n, oS:nLine, oScrFun:GetVars() } ), NIL ), .T. }",
                 "   P( 5 )",
                 "   oS:bRun := NIL",
                 "RETURN hb_ValToExp( aRows )",
                 "",
                 "FUNCTION P( n )",
                 "   LOCAL l := n * 2",
                 "   IF n > 4",
                 "      P( n - 1 )",
                 "   ENDIF",
                 "   n := n + 100",
                 "RETURN l",
            }),
            "{{11, 17, {{\"Param\", \"N\", 5}, {\"LOCAL\", \"L\", 10}}}, {12, 17, {{\"Param\", \"N\", 5}, {\"LOCAL\", \"L\", 10}}}, {13, 17, {{\"Param\", \"N\", 5}, {\"LOCAL\", \"L\", 10}}}, {11, 17, {{\"Param\", \"N\", 4}, {\"LOCAL\", \"L\", 8}}}, {12, 17, {{\"Param\", \"N\", 4}, {\"LOCAL\", \"L\", 8}}}, {14, 17, {{\"Param\", \"N\", 4}, {\"LOCAL\", \"L\", 8}}}, {15, 17, {{\"Param\", \"N\", 4}, {\"LOCAL\", \"L\", 8}}}, {16, 17, {{\"Param\", \"N\", 104}, {\"LOCAL\", \"L\", 8}}}, {14, 16, {{\"Param\", \"N\", 5}, {\"LOCAL\", \"L\", 10}}}, {15, 16, {{\"Param\", \"N\", 5}, {\"LOCAL\", \"L\", 10}}}, {16, 16, {{\"Param\", \"N\", 105}, {\"LOCAL\", \"L\", 10}}}}");
}

// An error in a nested call that no TRY catches: the script reports the failing statement, and the
// function objects of the abandoned calls show what they showed before the run.
TEST(CallState, AnErrorInANestedCallLeavesTheMembersAsTheyWere) {
  Value s = compiled(lines({"FUNCTION Main()", "RETURN Outer( 2 )", "FUNCTION Outer( n )", "LOCAL x",
                            "IF n > 0", "x := Outer( n - 1 )", "RETURN { x, oScrFun:nState }", "ENDIF",
                            "WITH OBJECT ErrorNew()", ":Cargo := NoSuch( n )", "END", "RETURN 'not reached'"}));
  ASSERT_EQ(cError(s), "");
  Value outer = function(s, "OUTER");
  std::vector<Value> before = {member(outer, "xReturn"), member(outer, "nState"), member(outer, "aWithObj")};
  EXPECT_TRUE(run(s).isNil());
  EXPECT_EQ(cError(s), "Error BASE/1001  Undefined function: NOSUCH");
  EXPECT_EQ(nLine(s), 10);
  EXPECT_EQ(str(member(s, "cLine")), "ScrSetWith():Cargo := NoSuch( n )");
  EXPECT_TRUE(member(outer, "xReturn").sameReference(before[0]));
  EXPECT_TRUE(member(outer, "nState").sameReference(before[1]));
  EXPECT_TRUE(member(outer, "aWithObj").sameReference(before[2]));
  // A later run starts clean and reports the position of its own last statement.
  Value again = compiled(lines({"FUNCTION Main()", "LOCAL a := 1", "RETURN a + 1"}));
  EXPECT_EQ(run(again).asInteger(), 2);
  EXPECT_EQ(nLine(again), 3);
  EXPECT_EQ(str(member(again, "cLine")), "RETURN a + 1");
}

// Serializing the running function object writes the call's state as its members hold it.
TEST(CallState, SerializingTheRunningFunctionWritesItsState) {
  EXPECT_EQ(seen({
                 "FUNCTION Main()",
                 "   LOCAL o",
                 "   o := hb_Deserialize( hb_Serialize( oScrFun ) )",
                 "RETURN hb_ValToExp( { o:nState, oScrFun:nState } )",
            }),
            "{17, 1}");
}

// Entry lists taken from a function object before its first call are the function's own: reads of
// them during and after later calls see each call's arguments.
TEST(CallState, EntriesTakenBeforeTheFirstCallShowEveryCall) {
  EXPECT_EQ(seen({
                 "FUNCTION Main()",
                 "   PUBLIC gP",
                 "   gP := oScrFun:oScript:GetFunction( \"D\" ):aParams",
                 "RETURN hb_ValToExp( { D( 1, 2 ), D( 5, 6 ), gP[ 1 ][ 2 ] } )",
                 "",
                 "FUNCTION D( a, b )",
                 "RETURN { a, b, Peek() }",
                 "",
                 "FUNCTION Peek()",
                 "RETURN { gP[ 1 ][ 2 ], gP[ 2 ][ 2 ] }",
            }),
            "{{1, 2, {1, 2}}, {5, 6, {5, 6}}, 5}");
}

// Entry lists taken during a call or after it are the function's own too: once they have been seen,
// the call that ends and every later call, however it is reached, write their arguments and their
// parameters' values where whoever took them reads them.
TEST(CallState, EntriesTakenDuringOrAfterCallsShowEveryLaterCall) {
  for (const char* when : {"n == 2", "n == 1"}) {
    EXPECT_EQ(seen({
                   "FUNCTION Main()",
                   "   LOCAL a := {}, i",
                   "   PUBLIC gP, gSeen := {}",
                   "   FOR i := 1 TO 3",
                   "      AAdd( a, D( i ) )",
                   "      AAdd( a, iif( gP == NIL, '-', gP[ 1 ][ 2 ] ) )",
                   "   NEXT",
                   "RETURN hb_ValToExp( { a, gSeen } )",
                   "",
                   "FUNCTION D( n )",
                   std::string("   IF ") + when,
                   "      gP := oScrFun:aParams",
                   "   ENDIF",
                   "   AAdd( gSeen, iif( gP == NIL, '-', gP[ 1 ][ 2 ] ) )",
                   "   n := n * 10",
                   "RETURN n",
              }),
              std::string(when) == "n == 2" ? "{{10, \"-\", 20, 20, 30, 30}, {\"-\", 2, 3}}"
                                           : "{{10, 10, 20, 20, 30, 30}, {1, 2, 3}}")
        << when;
  }
}
