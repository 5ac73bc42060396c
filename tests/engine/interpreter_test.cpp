// Running scripts: statements by kind, calls between script functions, variables of a call, loops,
// TRY/CATCH, WITH OBJECT, the step hook, and the errors a run reports.
#include <cmath>
#include <cstdio>

#include "helpers.h"

using namespace enginetest;

namespace {

// A compact text of a result, for tables.
std::string show(const Value& v) {
  switch (v.type()) {
    case Type::Nil: return "NIL";
    case Type::Logical: return v.asLogical() ? ".T." : ".F.";
    case Type::Integer: return std::to_string(v.asInteger());
    case Type::Double: {
      double d = v.asDouble();
      if (d == std::floor(d)) return std::to_string(static_cast<int64_t>(d));
      char buf[32];
      std::snprintf(buf, sizeof buf, "%g", d);
      return buf;
    }
    case Type::String: return "'" + std::string(v.asString()) + "'";
    case Type::Array: {
      std::string out = "{";
      for (size_t i = 0; i < v.asArray()->size(); ++i) out += (i ? "," : "") + show(v.asArray()->items[i]);
      return out + "}";
    }
    case Type::Object: return "O(" + classOf(v)->name + ")";
    default: return "?";
  }
}

struct RunCase {
  const char* what;
  std::vector<std::string> script;
  const char* result;
  const char* error = "";
};

std::string joined(const std::vector<std::string>& ls) {
  std::string out;
  for (const auto& l : ls) out += l + "\r\n";
  return out;
}

void check(const RunCase& c) {
  Value s = compiled(joined(c.script));
  ASSERT_EQ(cError(s), "") << c.what;
  Value r = run(s);
  EXPECT_EQ(show(r), c.result) << c.what;
  EXPECT_EQ(cError(s), c.error) << c.what;
}

}  // namespace

TEST(Interpreter, Statements) {
  const RunCase cases[] = {
      {"no RETURN at the end", {"FUNCTION T()", "LOCAL x := 1"}, "NIL"},
      {"RETURN ends the function", {"FUNCTION T()", "LOCAL a := {}", "AAdd( a, 1 )", "RETURN a", "AAdd( a, 2 )"}, "{1}"},
      {"RETURN alone", {"FUNCTION T()", "RETURN"}, "NIL"},
      {"division by zero gives 0", {"FUNCTION T()", "LOCAL x", "x := 10 / 0", "RETURN x"}, "0"},
      {"script functions call each other",
       {"FUNCTION Main()", "RETURN Twice( 21 )", "FUNCTION Twice( n )", "RETURN n * 2"}, "42"},
      {"recursion", {"FUNCTION Main()", "RETURN Fib( 15 )", "FUNCTION Fib( n )", "IF n < 2", "RETURN n", "ENDIF",
                     "RETURN Fib( n - 1 ) + Fib( n - 2 )"}, "610"},
      {"a called function sees the caller's variables",
       {"FUNCTION Main()", "LOCAL cName := 'main'", "RETURN Peek()", "FUNCTION Peek()", "RETURN cName"}, "'main'"},
      {"its own declaration hides the caller's",
       {"FUNCTION Main()", "LOCAL x := 1", "Inner()", "RETURN x", "FUNCTION Inner()", "LOCAL x := 2", "x := 3"}, "1"},
      {"a static function is found before a public one",
       {"FUNCTION Main()", "RETURN Foo()", "FUNCTION Foo()", "RETURN 'public'", "STATIC FUNCTION Foo()",
        "RETURN 'static'"}, "'static'"},
      {"STATIC PROCEDURE is a static function too",
       {"FUNCTION Main()", "RETURN Helper()", "STATIC PROCEDURE Helper()", "RETURN 'static proc'"}, "'static proc'"},
      {"a custom error is cleared when a script function starts",
       {"FUNCTION Main()", "SCR_AddCustomError( 'x' )", "Inner()", "RETURN 1", "FUNCTION Inner()", "RETURN 2"}, "1"},
      {"the later of two definitions is registered",
       {"FUNCTION Main()", "RETURN Foo()", "FUNCTION Foo()", "RETURN 1", "FUNCTION Foo()", "RETURN 2"}, "2"},
      {"script functions from a block that a library function evaluates",
       {"FUNCTION Main()", "LOCAL a := { 3, 1, 2 }", "ASort( a,,, {| x, y | Less( x, y ) } )", "RETURN a",
        "FUNCTION Less( x, y )", "RETURN x < y"}, "{1,2,3}"},
      {"the function object is visible as oScrFun", {"FUNCTION T()", "RETURN oScrFun:cName"}, "'T'"},
      {"an IF with an empty branch skips the ELSEIF test",
       {"FUNCTION T()", "LOCAL a := {}", "IF .T.", "ELSEIF Mark( a )", "AAdd( a, 'elseif' )", "ENDIF", "RETURN a",
        "FUNCTION Mark( a )", "AAdd( a, 'tested' )", "RETURN .T."}, "{}"},
      {"a DO CASE whose first CASE holds with an empty branch",
       {"FUNCTION T()", "LOCAL a := {}", "DO CASE", "CASE .T.", "CASE Mark( a )", "AAdd( a, 2 )", "OTHERWISE",
        "AAdd( a, 3 )", "ENDCASE", "RETURN a", "FUNCTION Mark( a )", "AAdd( a, 'tested' )", "RETURN .T."}, "{}"},
      {"an ELSEIF after a nested chain that fell to its end",
       {"FUNCTION T()", "LOCAL a := {}", "IF .T.", "IF .F.", "ELSEIF .F.", "ENDIF", "ELSEIF Mark( a )", "ENDIF",
        "RETURN a", "FUNCTION Mark( a )", "AAdd( a, 'tested' )", "RETURN .T."}, "{}"},
      {"ELSEIF and ELSE chains",
       {"FUNCTION T()", "LOCAL a := {}, i", "FOR i := 1 TO 4", "IF i == 1", "AAdd( a, 'one' )", "ELSEIF i == 2",
        "AAdd( a, 'two' )", "ELSEIF i == 3", "AAdd( a, 'three' )", "ELSE", "AAdd( a, 'other' )", "ENDIF", "NEXT",
        "RETURN a"}, "{'one','two','three','other'}"},
      {"DO WHILE with EXIT and LOOP",
       {"FUNCTION T()", "LOCAL n := 0, a := {}", "DO WHILE n < 10", "n++", "IF n == 6", "EXIT", "ELSEIF n % 2 == 0",
        "LOOP", "ENDIF", "AAdd( a, n )", "ENDDO", "RETURN a"}, "{1,3,5}"},
      {"EXIT from a FOR inside a FOR EACH goes on with the next element",
       {"FUNCTION T()", "LOCAL a := {}, x, i", "FOR EACH x IN { 1, 2 }", "FOR i := 1 TO 5", "IF i == 2", "EXIT",
        "ENDIF", "AAdd( a, x * 10 + i )", "NEXT", "AAdd( a, SB_EnumIndex() )", "NEXT", "RETURN a"}, "{11,1,21,2}"},
      {"FOR EACH over an array, with its index",
       {"FUNCTION T()", "LOCAL a := {}, x", "FOR EACH x IN { 10, 20, 30 }", "AAdd( a, { x, SB_EnumIndex(), hb_EnumIndex() } )",
        "NEXT", "RETURN a"}, "{{10,1,1},{20,2,2},{30,3,3}}"},
      {"FOR EACH over one element, nothing, a string",
       {"FUNCTION T()", "LOCAL a := {}, x", "FOR EACH x IN { 5 }", "AAdd( a, x )", "NEXT", "FOR EACH x IN {}",
        "AAdd( a, 'no' )", "NEXT", "FOR EACH x IN ''", "AAdd( a, 'no' )", "NEXT", "FOR EACH x IN 'abc'", "AAdd( a, x )",
        "NEXT", "RETURN a"}, "{5,'a','b','c'}"},
      {"FOR EACH gives copies and walks a hash's values",
       {"FUNCTION T()", "LOCAL c := { 1, 2 }, h := { 'a' => 7, 'b' => 8 }, x, s := 0", "FOR EACH x IN c", "x := 0", "NEXT",
        "FOR EACH x IN h", "s += x", "NEXT", "RETURN { c, s }"}, "{{1,2},15}"},
      {"LOOP in a FOR EACH", {"FUNCTION T()", "LOCAL a := {}, x", "FOR EACH x IN { 1, 2, 3 }", "IF x == 2", "LOOP",
                              "ENDIF", "AAdd( a, x )", "NEXT", "RETURN a"}, "{1,3}"},
      {"the enumeration index outside any loop", {"FUNCTION T()", "RETURN SB_EnumIndex()"}, "NIL"},
      {"WITH OBJECT", {"FUNCTION T()", "LOCAL o := ErrorNew()", "WITH OBJECT o", ":Cargo := 'x'", ":SubCode := Len( :Cargo )",
                       "END", "RETURN { o:Cargo, o:SubCode, Len( oScrFun:aWithObj ) }"}, "{'x',1,0}"},
      {"nested WITH OBJECT", {"FUNCTION T()", "LOCAL o := ErrorNew(), p := ErrorNew()", "WITH OBJECT o", "WITH OBJECT p",
                              ":Cargo := 'p'", "END", ":Cargo := 'o'", "END", "RETURN o:Cargo + p:Cargo"}, "'op'"},
      {"WITH OBJECT after a recursive call of its own function",
       {"FUNCTION Main()", "RETURN Rec( 2 )", "FUNCTION Rec( n )", "LOCAL o := ErrorNew()", "IF n > 0", "Rec( n - 1 )",
        "ENDIF", "WITH OBJECT o", ":Cargo := n", "END", "RETURN o:Cargo"}, "2"},
      {"statements whose blocks a script replaced with blocks that take parameters",
       {"FUNCTION T()", "LOCAL a := {}", "oScrFun:aLines[ 3 ]:bLine := {| x | AAdd( a, { x } ) }", "AAdd( a, 'replaced' )",
        "oScrFun:aLines[ 5 ]:bLine := {| x, y | { a, x, y } }", "RETURN 'replaced'"}, "{{{NIL}},NIL,NIL}"},
      {"a call that ends without RETURN after recursing returns NIL",
       {"FUNCTION Main()", "RETURN Rec( 1 )", "FUNCTION Rec( n )", "IF n > 0", "Rec( n - 1 )", "ELSE", "RETURN 'inner'",
        "ENDIF"}, "NIL"},
  };
  for (const auto& c : cases) check(c);
}

TEST(Interpreter, Variables) {
  const RunCase cases[] = {
      {"missing arguments take the header defaults or NIL, extra ones are ignored",
       {"FUNCTION Main()", "RETURN F( 1 )", "FUNCTION F( a, b := 2, c )", "RETURN { a, b, c }"}, "{1,2,NIL}"},
      {"a parameter keeps the value of the last call that passed it",
       {"FUNCTION Main()", "F( 5 )", "RETURN F()", "FUNCTION F( a := 1 )", "RETURN a"}, "5"},
      {"LOCAL initializers run at every call",
       {"FUNCTION Main()", "LOCAL a := F(), b := F()", "AAdd( a, 1 )", "RETURN { Len( a ), Len( b ) }",
        "FUNCTION F()", "LOCAL x := {}", "RETURN x"}, "{1,0}"},
      {"a STATIC keeps its value between calls",
       {"FUNCTION Main()", "F()", "F()", "RETURN F()", "FUNCTION F()", "STATIC n := 0", "n++", "RETURN n"}, "3"},
      {"an initializer may use parameters and earlier declarations",
       {"FUNCTION Main()", "RETURN F( 2 )", "FUNCTION F( n )", "STATIC k := 10", "LOCAL a := n * k, b := a + 1",
        "RETURN b"}, "21"},
      {"a LOCAL initializer calls script functions",
       {"FUNCTION Main()", "LOCAL o := Make( 4 )", "RETURN o", "FUNCTION Make( n )", "RETURN n * n"}, "16"},
      {"dimensioned LOCALs are new arrays at every call",
       {"FUNCTION Main()", "LOCAL a := F( 2 ), b := F( 3 )", "RETURN { Len( a ), Len( b ), Len( a[ 1 ] ) }",
        "FUNCTION F( n )", "LOCAL m[ n, 2 ]", "RETURN m"}, "{2,3,2}"},
      {"publics declared anywhere exist from the start of the run",
       {"PUBLIC nTop := 7", "FUNCTION Main()", "RETURN nTop + nInner", "FUNCTION Other()", "PUBLIC nInner := 1",
        "RETURN NIL"}, "8"},
  };
  for (const auto& c : cases) check(c);
}

TEST(Interpreter, ArgumentsOfRun) {
  Value s = compiled(lines({"FUNCTION F( a, b, c )", "RETURN { PCount(), a, b, c }"}));
  EXPECT_EQ(show(send(s, "Run", {Value(), Value::integer(1), Value::integer(2)})), "{2,1,2,NIL}");
  // parameters not passed keep what the last call that passed them left
  EXPECT_EQ(show(send(s, "Run", {})), "{0,1,2,NIL}");
  EXPECT_EQ(show(send(s, "Run", {Value::string("f"), Value(), Value::integer(9)})), "{2,NIL,9,NIL}");
}

TEST(Interpreter, PublicsKeepTheirValuesBetweenRuns) {
  Value s = compiled(lines({"PUBLIC nRuns := 0", "FUNCTION Main()", "nRuns++", "RETURN nRuns"}));
  EXPECT_EQ(show(run(s)), "1");
  EXPECT_EQ(show(run(s)), "2");
  send(s, "Reset");
  EXPECT_EQ(member(s, "aPublics").asArray()->size(), 0u);
  EXPECT_EQ(str(member(s, "cPublics")), "");
  send(s, "Compile", {Value::string(lines({"PUBLIC nRuns := 10", "FUNCTION Main()", "RETURN nRuns"}))});
  EXPECT_EQ(show(run(s)), "10");
}

TEST(Interpreter, TryCatch) {
  const RunCase cases[] = {
      {"an error in the body goes to CATCH",
       {"FUNCTION T()", "LOCAL oErr, x, y", "TRY", "x := NoSuch()", "CATCH oErr", "y := oErr:Description", "END",
        "RETURN { x, y }"}, "{'Tarvel: Run-time Error inside a TRY-END block','Undefined function'}"},
      {"without an error the catch body is skipped",
       {"FUNCTION T()", "LOCAL oErr, y := 1", "TRY", "y := 2", "CATCH oErr", "y := 3", "END", "RETURN y"}, "2"},
      {"an error caught inside loops of the TRY body leaves the loops",
       {"FUNCTION T()", "LOCAL e, a := {}, x, i", "TRY", "FOR EACH x IN { 1, 2 }", "FOR i := 1 TO 3", "AAdd( a, i )",
        "a := NoSuch()", "NEXT", "NEXT", "CATCH e", "END", "RETURN SB_EnumIndex()"}, "NIL"},
      {"an error broken out of inside loops of the TRY body leaves the loops",
       {"FUNCTION T()", "LOCAL e, a := {}, x", "TRY", "FOR EACH x IN { 1, 2 }", "Break( x )", "NEXT", "CATCH e", "END",
        "RETURN { e, SB_EnumIndex() }"}, "{1,NIL}"},
      {"TRY without CATCH continues after END",
       {"FUNCTION T()", "LOCAL y := 1", "TRY", "NoSuch()", "y := 2", "END", "RETURN y"}, "1"},
      {"an inner TRY that ends without error leaves the outer catch body alone",
       {"FUNCTION T()", "LOCAL e, a := {}", "TRY", "TRY", "AAdd( a, 1 )", "CATCH e", "AAdd( a, 2 )", "END", "AAdd( a, 3 )",
        "CATCH e", "AAdd( a, 4 )", "END", "RETURN a"}, "{1,3}"},
      {"an error the run time allows no substitute for still reaches the catch",
       {"FUNCTION T()", "LOCAL e, a := {}, x", "TRY", "a[ 5 ] := 1", "x := 'not reached'", "CATCH e", "END",
        "RETURN { x, e:SubCode }"}, "{NIL,1133}"},
      {"BREAK with a value in a TRY body gives the value to CATCH",
       {"FUNCTION T()", "LOCAL e", "TRY", "Break( 'out' )", "CATCH e", "END", "RETURN e"}, "'out'"},
      {"an error in a called function is caught by the caller's TRY",
       {"FUNCTION Main()", "LOCAL e, x", "TRY", "x := Fails()", "CATCH e", "END", "RETURN { x, e:Operation }",
        "FUNCTION Fails()", "RETURN NoSuch()"}, "{'Tarvel: Run-time Error inside a TRY-END block','NOSUCH'}"},
      {"so is an error in a function called again, which the call by name now knows",
       {"FUNCTION Main()", "LOCAL e, a := {}, i", "FOR i := 1 TO 3", "TRY", "AAdd( a, Fails( i ) )", "CATCH e",
        "AAdd( a, e:Operation )", "END", "NEXT", "RETURN Len( a ) == 6 .AND. a[ 5 ] == a[ 1 ] .AND. a[ 6 ] == 'NOSUCH'",
        "FUNCTION Fails( n )", "RETURN NoSuch( n )"}, ".T."},
      {"a called function's TRY does not end its caller's",
       {"FUNCTION Main()", "LOCAL e, x := 0", "TRY", "Quiet()", "x := NoSuch()", "CATCH e", "x := 1", "END", "RETURN x",
        "FUNCTION Quiet()", "LOCAL e", "TRY", "CATCH e", "END"}, "1"},
      {"the errors a TRY leaves alone: division by zero",
       {"FUNCTION T()", "LOCAL e, x", "TRY", "x := 1 / 0", "CATCH e", "x := 'caught'", "END", "RETURN x"}, "0"},
  };
  for (const auto& c : cases) check(c);
}

TEST(Interpreter, ErrorsStopTheFunction) {
  struct Case {
    const char* what;
    std::vector<std::string> script;
    const char* error;
    int64_t line;
    const char* cLine;
  } cases[] = {
      {"undefined function", {"FUNCTION T()", "LOCAL x", "x := NoSuch()", "RETURN 1"},
       "Error BASE/1001  Undefined function: NOSUCH", 3, "x := NoSuch()"},
      {"in a called function, with the first position kept",
       {"FUNCTION Main()", "LOCAL x", "x := Inner()", "RETURN 1", "FUNCTION Inner()", "RETURN 1 + 'a'"},
       "Error BASE/1081  Argument error: +", 6, "RETURN 1 + 'a'"},
      {"a second error in a statement whose first was caught",
       {"FUNCTION T()", "LOCAL e, x", "TRY", "x := NoSuch() + 1", "CATCH e", "END", "RETURN 1"},
       "Error BASE/1081  Argument error: +", 4, "x := NoSuch() + 1"},
      {"an error in the catch body", {"FUNCTION T()", "LOCAL e", "TRY", "NoSuch()", "CATCH e", "NoSuch2()", "END"},
       "Error BASE/1001  Undefined function: NOSUCH2", 6, "NoSuch2()"},
      {"an error after an inner TRY ended", {"FUNCTION T()", "LOCAL e", "TRY", "TRY", "CATCH e", "END", "NoSuch()",
                                             "CATCH e", "END"},
       "Error BASE/1001  Undefined function: NOSUCH", 7, "NoSuch()"},
      {"EXIT leaves the TRY of the loop body", {"FUNCTION T()", "LOCAL e", "DO WHILE .T.", "TRY", "EXIT", "END", "ENDDO",
                                                "NoSuch()"},
       "Error BASE/1001  Undefined function: NOSUCH", 8, "NoSuch()"},
      {"a failing LOCAL initializer, at its declaration",
       {"FUNCTION Main()", "RETURN F()", "FUNCTION F()", "LOCAL a := 1", "LOCAL b := NoSuch( a )", "RETURN 'ran'"},
       "Error BASE/1001  Undefined function: NOSUCH", 5, "LOCAL b := NoSuch( a )"},
      {"BREAK with a value outside TRY", {"FUNCTION T()", "Break( 5 )", "RETURN 1"},
       "Error TSCRIPT/3  BREAK outside of a TRY block: BREAK", 2, "Break( 5 )"},
      {"a variable created by a statement ends with it", {"FUNCTION T()", "x := 1", "RETURN x"},
       "Error BASE/1003  Variable does not exist: X", 3, "RETURN x"},
      {"a custom error", {"FUNCTION T()", "SCR_AddCustomError( 'my & error' )", "RETURN 1"}, "my & error", 3, "RETURN 1"},
  };
  for (const auto& c : cases) {
    Value s = compiled(joined(c.script));
    ASSERT_EQ(cError(s), "") << c.what;
    Value r = run(s);
    EXPECT_EQ(cError(s), c.error) << c.what;
    EXPECT_EQ(nLine(s), c.line) << c.what;
    EXPECT_EQ(str(member(s, "cLine")), c.cLine) << c.what;
    if (std::string(c.what) != "a custom error") {
      EXPECT_TRUE(r.isNil()) << c.what;
      EXPECT_TRUE(member(s, "oError").isObject()) << c.what;
    }
  }
}

TEST(Interpreter, DeepRecursionIsAnErrorNotACrash) {
  Value s = compiled(lines({"FUNCTION Main()", "RETURN Down( 1 )", "FUNCTION Down( n )", "RETURN Down( n + 1 )"}));
  EXPECT_TRUE(run(s).isNil());
  EXPECT_NE(cError(s), "");
}

TEST(Interpreter, StepHook) {
  Value s = compiled(lines({"PUBLIC x := 'pub'", "FUNCTION Main( p )", "STATIC st := 's'", "LOCAL l := 'l'", "l := 'L'",
                            "RETURN p"}));
  std::vector<int64_t> seen;
  Value rows;
  send(s, "_bRun", {nativeBlock([&](Args& a) -> Value {
         seen.push_back(a[2].asInteger());
         if (a[2].asInteger() == 6) rows = send(send(a[1], "oFunction"), "GetVars");
         return Value::logical(true);
       }, 2)});
  EXPECT_EQ(show(send(s, "Run", {Value(), Value::integer(9)})), "9");
  EXPECT_EQ(seen, (std::vector<int64_t>{3, 4, 5, 6}));
  EXPECT_EQ(show(rows), "{{'Public','X','pub'},{'Param','P',9},{'Static','ST','s'},{'LOCAL','L','L'}}");

  send(s, "_bRun", {nativeBlock([](Args&) -> Value { return Value::logical(false); }, 2)});
  EXPECT_TRUE(send(s, "Run", {Value(), Value::integer(9)}).isNil());
  EXPECT_EQ(cError(s), "");
}

TEST(Interpreter, ErrorMembersAndMessages) {
  Value s = freshScript();
  EXPECT_FALSE(send(s, "IsError").asLogical());
  EXPECT_EQ(str(send(s, "GetError")), "");
  EXPECT_FALSE(send(s, "MsgError").asLogical());
  EXPECT_EQ(str(send(s, "AddError", {Value::string("A")})), "A");
  send(s, "AddError", {Value::string("B&C"), Value::logical(false)});
  EXPECT_EQ(cError(s), "AB&C");
  send(s, "_cLine", {Value::string("the line")});
  EXPECT_EQ(str(send(s, "GetError")), "ABC on line: 0:\r\n\r\nthe line");
  static std::string shown, title;
  setErrorPresenter([](const std::string& m, const std::string& t) {
    shown = m;
    title = t;
  });
  EXPECT_TRUE(send(s, "MsgError").asLogical());
  EXPECT_EQ(shown, "ABC");  // nLine 0: the text alone
  EXPECT_EQ(title, "Tarvel Error");
  send(s, "_nLine", {Value::integer(3)});
  send(s, "MsgError");
  EXPECT_EQ(shown, "ABC on line: 3:\r\n\r\nthe line");
  setErrorPresenter(nullptr);
  send(s, "_cError", {Value::string(" \t\r\n")});
  EXPECT_FALSE(send(s, "IsError").asLogical());  // blanks are no error
}

TEST(Interpreter, CustomErrorsStopACompile) {
  Value s = compiled(lines({"PUBLIC x := SCR_AddCustomError( 'bad' )", "FUNCTION T()", "RETURN 1"}));
  EXPECT_EQ(cError(s), "bad");
  EXPECT_EQ(member(s, "aFunctions").asArray()->size(), 0u);
}

TEST(Interpreter, EngineFunctionsAtTheTopLevel) {
  // The enumeration stack operations and the WITH target, outside any script.
  EXPECT_EQ(callFunction("SB_ENUMINDEX", {Value::integer(0)}).asInteger(), 1);
  EXPECT_EQ(callFunction("SB_ENUMINDEX", {Value::integer(1)}).asInteger(), 2);
  EXPECT_EQ(callFunction("SB_ENUMINDEX").asInteger(), 2);
  EXPECT_EQ(callFunction("SB_ENUMINDEX", {Value::integer(7)}).asInteger(), 7);
  EXPECT_EQ(callFunction("SB_ENUMINDEX", {Value::integer(-1)}).asInteger(), 3);
  EXPECT_TRUE(callFunction("SB_ENUMINDEX").isNil());
  EXPECT_EQ(str(callFunction("SCR_FOREACHPOS", {Value::string("abc"), Value::integer(2)})), "b");
  EXPECT_EQ(str(callFunction("SCR_FOREACHPOS", {Value::string("abc"), Value::integer(4)})), "");
  EXPECT_TRUE(callFunction("SCR_FOREACHPOS", {Value::array(make<Array>()), Value::integer(1)}).isNil());
  EXPECT_EQ(callFunction("SCRSETWITH", {Value::integer(5)}).asInteger(), 5);
  EXPECT_EQ(callFunction("SCRSETWITH").asInteger(), 5);
}
