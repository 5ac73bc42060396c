// Calls between script functions take a short way through the run time (no error object, a pooled
// cell per variable, the entry lists read once): what a call sees and leaves behind must not change,
// even when the statements of the call tamper with the function object itself.
#include "helpers.h"

using namespace enginetest;

namespace {

Value runLines(std::initializer_list<std::string> ls, std::string* error) {
  Value s = compiled(lines(ls));
  EXPECT_EQ(cError(s), "");
  Value r = run(s);
  *error = cError(s);
  return r;
}

}  // namespace

// Each call works on its own copy of a STATIC and gives it back when it ends, so the outermost
// call of a recursion has the last word.
TEST(CallPaths, StaticsAreGivenBackAsEachCallEnds) {
  std::string error;
  Value r = runLines({"FUNCTION Main()", "LOCAL n := Count( 5 )", "RETURN { n, Count( 0 ) }",
                      "FUNCTION Count( n )", "STATIC nCalls := 0", "nCalls := nCalls + 1",
                      "IF n > 0", "Count( n - 1 )", "ENDIF", "RETURN nCalls"},
                     &error);
  EXPECT_EQ(error, "");
  ASSERT_TRUE(r.isArray());
  EXPECT_EQ(r.asArray()->items[0].asInteger(), 1);
  EXPECT_EQ(r.asArray()->items[1].asInteger(), 2);
}

TEST(CallPaths, AStatementThatBreaksTheFunctionsVariableListsEndsNoCall) {
  const char* breakers[] = {"oScrFun:aParams[1] := 'broken'", "oScrFun:aParams := {}", "oScrFun:aParams := NIL",
                            "oScrFun:aLines[1] := NIL"};
  for (const char* breaker : breakers) {
    std::string error;
    Value r = runLines({"FUNCTION Main()", "LOCAL x := Inner( 1 )", "RETURN 'done'", "FUNCTION Inner( n )",
                        breaker, "RETURN n + 1"},
                       &error);
    // Whatever becomes of the call, the process goes on and the caller gets an answer or an error.
    EXPECT_TRUE(r.isString() || !error.empty()) << breaker;
  }
}

TEST(CallPaths, AFunctionRenamedDuringItsCallIsStillFoundByItsOldName) {
  std::string error;
  Value r = runLines({"FUNCTION Main()", "RETURN Outer()", "FUNCTION Outer()", "LOCAL a := Inner()",
                      "RETURN a + Inner()", "FUNCTION Inner()", "oScrFun:cName := 'RENAMED'", "RETURN 20"},
                     &error);
  EXPECT_EQ(error, "");
  EXPECT_EQ(r.asInteger(), 40);
}

// A call gives back the variables it declared. When its statements rename a parameter's entry and
// then recurse, the nested call declares the new name; the outer call must not take that name's
// variable (here a PUBLIC) back as its own.
TEST(CallPaths, ARenamedParameterEntryLeavesOtherVariablesAlone) {
  std::string error;
  Value r = runLines({"FUNCTION Main()", "PUBLIC m := 'public m', lOnce := .T.", "Rec( 1 )", "RETURN m",
                      "FUNCTION Rec( n )", "IF lOnce", "lOnce := .F.", "oScrFun:aParams[ 1 ][ 1 ] := 'M'", "Rec( 2 )",
                      "ENDIF", "RETURN NIL"},
                     &error);
  EXPECT_EQ(error, "");
  EXPECT_EQ(r.isString() ? std::string(r.asString()) : "(not a string)", "public m");
}

// oScrFun is one cell rebound by every call: each call must still see its own function object, get
// the caller's back when a callee ends in any way, and answer scope questions like a PRIVATE.
TEST(CallPaths, EachCallSeesItsOwnFunctionObject) {
  std::string error;
  Value r = runLines({"FUNCTION Main()", "LOCAL a := {}, b",
                      "AAdd( a, oScrFun:cName )",
                      "b := Depth( 2 )",
                      "AAdd( a, oScrFun:cName )",
                      "TRY", "b := Fails()", "CATCH", "END",
                      "AAdd( a, oScrFun:cName )",
                      "b := Shadow( 'mine' )",
                      "AAdd( a, b )", "AAdd( a, oScrFun:cName )",
                      "AAdd( a, __mvScope( 'OSCRFUN' ) == __mvScope( 'A' ) )",
                      "RETURN a",
                      "FUNCTION Depth( n )",
                      "IF n > 0", "Depth( n - 1 )", "ENDIF",
                      "RETURN oScrFun:cName",
                      "FUNCTION Fails()", "LOCAL x := oScrFun:cName", "RETURN NoSuchFunction()",
                      "FUNCTION Shadow( oScrFun )", "RETURN oScrFun"},
                     &error);
  EXPECT_EQ(error, "");
  ASSERT_TRUE(r.isArray());
  const auto& items = r.asArray()->items;
  ASSERT_EQ(items.size(), 6u);
  for (size_t i : {0u, 1u, 2u, 4u}) EXPECT_EQ(items[i].asString(), "MAIN") << i;
  // A parameter of that name is the function object in the body, as the declaration order makes it.
  EXPECT_TRUE(items[3].isObject());
  EXPECT_TRUE(items[5].asLogical());
}

// A LOCAL takes a copy of an array initializer; an array that holds itself gives a copy that holds
// itself, not the original and not an endless copy.
TEST(CallPaths, ALocalCopiesAnArrayThatHoldsItselfOnce) {
  std::string error;
  Value r = runLines({"FUNCTION Main()", "LOCAL a := SelfHolder()",
                      "RETURN { Len( a ), a[ 2 ] == a, a[ 2 ] == SelfHolder(), a[ 3 ][ 1 ] == a }",
                      "FUNCTION SelfHolder()", "STATIC x", "IF x == NIL", "x := { 7 }", "AAdd( x, x )",
                      "AAdd( x, { x } )", "ENDIF", "RETURN x"},
                     &error);
  EXPECT_EQ(error, "");
  ASSERT_TRUE(r.isArray());
  const auto& items = r.asArray()->items;
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(items[0].asInteger(), 3);
  EXPECT_TRUE(items[1].asLogical());   // the copy holds itself
  EXPECT_FALSE(items[2].asLogical());  // and is not the original
  EXPECT_TRUE(items[3].asLogical());
}

// An initializer that calls a function which changes the caller's variable entries while the caller
// is creating them: the call either follows the change or ends with an error at the declaration,
// and nothing it walks is freed under it.
TEST(CallPaths, InitializersThatChangeTheCallersEntriesEndTheCallCleanly) {
  struct Case {
    const char* meddling;
    const char* error;  // the start of the expected error, "" for a run that ends normally
    const char* result;  // what that run answers
  };
  const char* changed = "Error TSCRIPT/5  Variable entries changed";
  const Case cases[] = {
      {"ASize( oFun:aLocals, 0 )", changed, ""},
      {"ASize( oFun:aLocals, 1 )", changed, ""},
      {"oFun:aLocals[ 2 ] := NIL", changed, ""},
      {"ASize( oFun:aLocals[ 1 ], 1 )", changed, ""},
      {"ASize( oFun:aLocals[ 2 ], 0 )", changed, ""},
      // a new list or new entries are for the next call: this one goes on with what it started with
      {"oFun:aLocals := {}", "", "ran"},
      {"oFun:aLocals[ 1 ] := { 'A', 1, 2, NIL, '' }", "", "ran"},
      {"ASize( oFun:aParams, 0 )", "", "ran"},
      {"oFun:aParams := NIL", "", "ran"},
      {"ASize( oFun:aStatics, 0 )", "", "ran"},
      // the statements are read once the variables exist: the call runs what it finds then
      {"ASize( oFun:aLines, 0 )", "", "<not a string>"},
      {"oFun:aLines := {}", "", "<not a string>"},
  };
  for (const Case& c : cases) {
    Value s = compiled(lines({"FUNCTION Main( p )", "STATIC s := 1", "LOCAL a := Meddle(), b := 2, c := 3",
                              "RETURN 'ran'", "FUNCTION Meddle()", "LOCAL oFun",
                              "oFun := oScrFun:oScript:GetFunction( 'Main' )", c.meddling,
                              "RETURN { 'garbage', Space( 100 ) }"}));
    ASSERT_EQ(cError(s), "");
    Value r = run(s, {Value::integer(1)});
    if (*c.error) {
      EXPECT_EQ(cError(s).substr(0, std::string(c.error).size()), c.error) << c.meddling;
      EXPECT_EQ(nLine(s), 3) << c.meddling;
    } else {
      EXPECT_EQ(cError(s), "") << c.meddling;
      EXPECT_EQ(str(r), c.result) << c.meddling;
    }
  }
}

// Each running call takes back the variables it declared, even when a nested call finds the
// entries renamed and declares by the new names: here the two STATIC entries swap names, and the
// outer call's value of s1 still goes back to the entry it came from.
TEST(CallPaths, ACallTakesBackTheNamesItDeclaredAfterANestedCallRenamedThem) {
  std::string error;
  Value r = runLines({"FUNCTION Main()", "LOCAL oFun := Counter( 1 )",
                      "RETURN { oFun:aStatics[ 1 ][ 2 ], oFun:aStatics[ 2 ][ 2 ] }",
                      "FUNCTION Counter( n )", "STATIC s1 := 'one', s2 := 'two'",
                      "IF n == 1",
                      "oScrFun:aStatics[ 1 ][ 1 ] := 'S2'", "oScrFun:aStatics[ 2 ][ 1 ] := 'S1'",
                      "Counter( 2 )", "s1 := 'changed'",
                      "ENDIF", "RETURN oScrFun"},
                     &error);
  EXPECT_EQ(error, "");
  ASSERT_TRUE(r.isArray());
  EXPECT_EQ(str(r.asArray()->items[0]), "changed");
  EXPECT_EQ(str(r.asArray()->items[1]), "two");
}

// A call of a function whose only variables are its parameters, each given an argument, takes a
// shorter way than a call of any other shape, and the shape found is kept until engine code
// changes some function's variables or name. Here the function, called twice in that shape, gains
// a STATIC and then a LOCAL through its own methods (which nobody outside the engine sees), and
// each next call declares them; an argument by reference, surplus arguments and a function
// without parameters go the short way; the entries hold what the calls left in them.
TEST(CallPaths, EveryCallTakesTheShapeItsFunctionHasThen) {
  std::string error;
  Value r = runLines({"FUNCTION Main()",
                      "   LOCAL aLog := {}, oF, n := 1",
                      "   oF := oScrFun:oScript:GetFunction( \"Shape\" )",
                      "   AAdd( aLog, Shape( 1 ) )",
                      "   AAdd( aLog, Shape( 1 ) )",
                      "   oF:AddStatics( \"STATIC nSeen := 10\" )",
                      "   AAdd( aLog, Shape( 2 ) )",
                      "   AAdd( aLog, Shape( 3 ) )",
                      "   oF:AddLOCALs( \"LOCAL cTag := 'local'\" )",
                      "   AAdd( aLog, Shape( 4 ) )",
                      "   AAdd( aLog, ByRef( @n, 5 ) )",
                      "   AAdd( aLog, n )",
                      "   AAdd( aLog, Surplus( 1, 2, 3 ) )",
                      "   AAdd( aLog, NoParams( 7 ) )",
                      "   AAdd( aLog, oF:aParams[ 1 ][ 2 ] )",
                      "   AAdd( aLog, oScrFun:oScript:GetFunction( \"ByRef\" ):aParams[ 1 ][ 2 ] )",
                      "   AAdd( aLog, Shape( 5 ) )",
                      "RETURN hb_ValToExp( aLog )",
                      "FUNCTION Shape( n )",
                      "   IF __mvExist( \"NSEEN\" )",
                      "      nSeen := nSeen + n",
                      "      RETURN { n, nSeen, __mvExist( \"CTAG\" ) }",
                      "   ENDIF",
                      "RETURN { n, NIL, __mvExist( \"CTAG\" ) }",
                      "FUNCTION ByRef( x, y )",
                      "   x := x + y",
                      "RETURN x * 10",
                      "FUNCTION Surplus( a )",
                      "RETURN { a, PCount() }",
                      "FUNCTION NoParams()",
                      "RETURN { PCount(), ProcName() }"},
                     &error);
  EXPECT_EQ(error, "");
  EXPECT_EQ(str(r),
            "{{1, NIL, .F.}, {1, NIL, .F.}, {2, 12, .F.}, {3, 15, .F.}, {4, 19, .T.}, 60, 6, {1, 3}, "
            "{1, \"NOPARAMS\"}, 4, 6, {5, 24, .T.}}");
}

// A function object made anew by its constructors (from a header, and from a compiled-script
// header) between calls takes its new parameters and its new name at the next call (ProcName()
// gives the name the frame has).
TEST(CallPaths, AFunctionMadeAnewBetweenCallsTakesItsNewParametersAndName) {
  std::string error;
  Value r = runLines({"FUNCTION Main()",
                      "   LOCAL aLog := {}, oF",
                      "   oF := oScrFun:oScript:GetFunction( \"Two\" )",
                      "   AAdd( aLog, Two( 1, 2 ) )",
                      "   AAdd( aLog, Two( 3, 4 ) )",
                      "   oF:New( \"FUNCTION Two( x, y, z )\", oScrFun:oScript )",
                      "   oF:AddLine( \"RETURN { x, y, z, __mvExist( 'A' ), ProcName() }\" )",
                      "   AAdd( aLog, Two( 5, 6, 7 ) )",
                      "   oF:New( \"FUNCTION Three( q )\", oScrFun:oScript )",
                      "   oF:AddLine( \"RETURN { q, PCount(), ProcName() }\" )",
                      "   AAdd( aLog, Two( 8, 9 ) )",
                      "   AAdd( aLog, Two( 8, 9 ) )",
                      "   oF:NewPCode( \"FOUR\" + Chr( 1 ) + \"m, n2\" + Chr( 1 ), oScrFun:oScript )",
                      "   oF:AddLine( \"RETURN { m, n2, __mvExist( 'Q' ), ProcName() }\" )",
                      "   AAdd( aLog, Two( 10, 11 ) )",
                      "RETURN hb_ValToExp( aLog )",
                      "FUNCTION Two( a, b )",
                      "RETURN { a, b }"},
                     &error);
  EXPECT_EQ(error, "");
  EXPECT_EQ(str(r),
            "{{1, 2}, {3, 4}, {5, 6, 7, .F., \"TWO\"}, {8, 2, \"THREE\"}, {8, 2, \"THREE\"}, "
            "{10, 11, .F., \"FOUR\"}}");
}
