// The macro compiler: literals, precedence, assignments, macros, codeblocks with detached
// parameters, passing by reference, aliases, Type(), and text that must fail without crashing.
// Most cases are lines of a table: the text, and its result in a one-line canonical form.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/macro/code.h"
#include "runtime/runtime.h"

using namespace tarvel;

namespace {

// Both members point at string literals, which outlive the tables, so rows can be copied into
// vectors without owning anything.
struct Case {
  const char* text;
  const char* expected;
};

// Every test runs inside a frame that SetUp pushes and TearDown pops. Code that calls macroEval,
// macroBlock or Memvars::put directly works in that frame, while run() adds a further one on top.
// TearDown also clears the two global hooks that tests here install, field access and the call
// gate, because a leftover hook would change how the next test resolves names.
class Macro : public ::testing::Test {
 protected:
  void SetUp() override {
    initRuntime();
    Settings::reset();
    Vm::get().pushFrame(intern("MACRO_TEST"), nullptr, 0);
  }
  void TearDown() override {
    Vm::get().popFrame();
    // A default FieldAccess carries none of the FakeAreas functions, so names in later tests no
    // longer reach the fake fields.
    fieldAccess() = FieldAccess();
    macro::g_callGate = nullptr;
  }

  // Evaluates text as &( text ) in a frame of its own, so that PRIVATEs it makes go with it.
  static std::string run(std::string_view text) {
    FrameGuard frame(intern("MAIN"), nullptr, 0);
    Value result, error;
    // An error raised while compiling or running the text ends up in error and makes the result
    // meaningless, so the two cases share one return value: an expected error is written in a
    // table just like an expected value.
    bool failed = catchErrors([&] { result = macroEval(text); }, &error);
    // The string is built before frame is destroyed, so a result is still described while the
    // variables of the text exist.
    return failed ? canonicalError(error) : canonicalForm(result);
  }

  // A failing row does not stop the rows after it. Variables made by one row are gone in the next,
  // but state kept outside the frames, such as the FakeAreas values, carries over from row to row.
  static void table(const std::vector<Case>& cases) {
    for (const Case& c : cases) EXPECT_EQ(run(c.text), c.expected) << "text: " << c.text;
  }
};

// The one argument counted here is the offending text itself, as CompileAndCheckWithoutRaising
// verifies.
const char* const kSyntaxError = "E:7 BASE/1449 Syntax error [&] args=1";

// Numbers are shown padded, so a row checks width and decimals as well as the value: 10.578 takes
// ten columns for the whole part, then the point and three decimals, 14 in all. 1.50 must keep its
// trailing zero. In the e"..." row the escapes are decoded by the macro compiler, not by C++, and
// canonicalForm then writes the tab back as \x09.
TEST_F(Macro, Literals) {
  table({
      {"1", "N(         1)"},
      {"0", "N(         0)"},
      {"999999999", "N( 999999999)"},
      {"5000000000", "N( 5000000000)"},  // ten digits and more: one column more than digits
      {"5000000000.25", "N( 5000000000.25)"},
      {"10.578", "N(        10.578)"},
      {".5", "N(         0.5)"},
      {"1.50", "N(         1.50)"},
      {"0x1F", "N(        31)"},
      {"0XfF", "N(       255)"},
      {"\"dq\"", "\"dq\""},
      {"'sq'", "\"sq\""},
      {"[br]", "\"br\""},
      {"\"it's\"", "\"it's\""},
      {"['\"]", "\"'\\\"\""},
      {"e\"a\\tb\\x41\\\"\"", "\"a\\x09bA\\\"\""},
      {"''", "\"\""},
      {".T.", ".T."},
      {".f.", ".F."},
      {".y.", ".T."},
      {".n.", ".F."},
      {"NIL", "NIL"},
      {"nil", "NIL"},
      {"0d20240305", "D(20240305)"},
      {"0d00000000", "D(        )"},
      {"{}", "{}"},
      {"{1, 'a', {2, {}}}", "{N(         1), \"a\", {N(         2), {}}}"},
      {"{1,,3}", "{N(         1), NIL, N(         3)}"},
      {"{=>}", "{=>}"},
      {"{'a' => 1, 2 => 'b'}", "{\"a\" => N(         1), N(         2) => \"b\"}"},
      {"{|| 1}", "{||...}"},
      {"{|a, b| a + b}", "{||...}"},
  });
}

// A message may follow a literal directly, so the scanner has to end the literal before the colon,
// as in 1.5:ClassName() or .F.:ClassName(). Postfix operators apply from left to right: {1,
// 2}[2]:ClassName() first takes the element 2 and then asks for its class, giving NUMERIC and not
// ARRAY.
TEST_F(Macro, LiteralsReceiveMessages) {
  table({
      {".F.:ClassName()", "\"LOGICAL\""},
      {".T.:ClassName", "\"LOGICAL\""},
      {"\"abc\":ClassName()", "\"CHARACTER\""},
      {"[abc]:ClassName()", "\"CHARACTER\""},
      {"{1}:ClassName()", "\"ARRAY\""},
      {"{=>}:ClassName()", "\"HASH\""},
      {"{|| 1}:ClassName()", "\"BLOCK\""},
      {"1.5:ClassName()", "\"NUMERIC\""},
      {"0d20240101:ClassName()", "\"DATE\""},
      {"NIL:ClassName()", "\"NIL\""},
      {"{1, 2}[2]:ClassName()", "\"NUMERIC\""},
      {"Eval( {|| 'x':ClassName() } )", "\"CHARACTER\""},
  });
}

// After an operand such as a, a closing parenthesis or a closing brace, the bracket is an index.
// Elsewhere it opens a string that runs to the first closing bracket, so Len([a[b]) measures the
// three characters a[b.
TEST_F(Macro, BracketIsAStringOnlyWhereAnOperandIsExpected) {
  table({
      {"a := {10, 20}, a[2]", "N(        20)"},
      {"{10, 20}[1]", "N(        10)"},
      {"({'x', 'y'})[2]", "\"y\""},
      {"Len([a[b])", "N(         3)"},
      {"[x] + [y]", "\"xy\""},
  });
}

// The operands are chosen so that a wrong grouping changes the answer. 2 ** 3 ** 2 is 8 ** 2 = 64,
// where right association would give 512; 7 % 4 * 2 is 3 * 2 = 6. In x := x + 1 == 2 the
// comparison belongs to the assigned value, so x becomes .T. and not 2. Expressions separated by
// commas are evaluated in order and the last one is the result, which many rows in this file rely
// on.
TEST_F(Macro, PrecedenceAndAssociativity) {
  table({
      {"1 + 2 * 3", "N(         7)"},
      {"(1 + 2) * 3", "N(         9)"},
      {"2 - 3 - 4", "N(        -5)"},
      {"2 ** 3 ** 2", "N(        64.00)"},  // left associative: (2 ** 3) ** 2
      {"2 ^ 3 ^ 2", "N(        64.00)"},
      {"-2 ** 2", "N(         4.00)"},  // unary minus binds tighter than **
      {"2 * 3 ** 2", "N(        18.00)"},
      {"7 % 4 * 2 == 6", ".T."},
      {"-3 + 5", "N(         2)"},
      {"- - 3", "N(         3)"},
      {"1 + 2 == 3", ".T."},
      {"1 < 2 = .T.", ".T."},  // one relational level, left to right
      {"'b' $ 'abc' = .T.", ".T."},
      {".T. .OR. .F. .AND. .F.", ".T."},  // .AND. binds tighter than .OR.
      {"(.T. .OR. .F.) .AND. .F.", ".F."},
      {"! .T. .OR. .T.", ".T."},  // .NOT. binds tighter than .OR. ...
      {"!1 = 2", ".T."},          // ... but looser than the relational operators
      {".NOT. 1 > 2 .AND. 2 > 1", ".T."},
      {"x := y := 3, x + y", "N(         6)"},  // assignment is right associative
      {"x := 1, x := x + 1 == 2", ".T."},
      {"1, 2, 3", "N(         3)"},
      {"(1, 2) + 3", "N(         5)"},
  });
}

// NoSuchFunction would raise an error if it were called, so a plain result shows that its side was
// skipped, and also that an unknown function is no compile error. The rows with n look at the side
// effect instead: n becomes 1 when the right side has to run and stays 0 when .F. .AND. already
// decides. An omitted IIF branch yields NIL.
TEST_F(Macro, LogicalOperatorsShortCircuit) {
  table({
      {".F. .AND. NoSuchFunction()", ".F."},
      {".T. .OR. NoSuchFunction()", ".T."},
      {"n := 0, .T. .AND. (n := 1) > 0, n", "N(         1)"},
      {"n := 0, .F. .OR. (n := 1) > 0, n", "N(         1)"},
      {"n := 0, .F. .AND. (n := 1) > 0, n", "N(         0)"},
      {"IIF(.T., 1, NoSuchFunction())", "N(         1)"},
      {"IF(.F., NoSuchFunction(), 'no')", "\"no\""},
      {"iif(1 > 2, 'a', 'b')", "\"b\""},
      {"IIF(.T., , 1)", "NIL"},
  });
}

// A compound assignment must evaluate its target once: a[++n] += 5 leaves n at 1 and adds 5 to the
// first element, whereas evaluating the index again for the store would leave n at 2. Postfix
// forms yield the old value and prefix forms the new one. a[2, 1] addresses the same element as
// a[2][1], and assigning to a missing hash key adds it.
TEST_F(Macro, AssignmentsAndIncrements) {
  table({
      {"x := 5", "N(         5)"},
      {"x := 5, x += 2, x -= 1, x *= 3, x", "N(        18)"},
      {"x := 7, x %= 4, x == 3", ".T."},
      {"x := 2, x ^= 3, x", "N(         8.00)"},
      {"x := 2, x **= 2", "N(         4.00)"},
      {"x := 's', x += 't'", "\"st\""},
      {"x := 1, y := x++, {x, y}", "{N(         2), N(         1)}"},
      {"x := 1, y := ++x, {x, y}", "{N(         2), N(         2)}"},
      {"x := 1, y := x--, {x, y}", "{N(         0), N(         1)}"},
      {"x := 1, --x", "N(         0)"},
      {"a := {1, 2}, a[2] += 10, a", "{N(         1), N(        12)}"},
      {"a := {{1, 2}, {3, 4}}, a[2, 1] := 9, a[2][1]", "N(         9)"},
      {"a := {1}, a[1]++, a", "{N(         2)}"},
      {"n := 0, a := {0, 0}, a[++n] += 5, {n, a}", "{N(         1), {N(         5), N(         0)}}"},
      {"h := {'k' => 1}, h['k'] += 1, h['new'] := 'v', h", "{\"k\" => N(         2), \"new\" => \"v\"}"},
      {"M->v := 3, M->v + v", "N(         6)"},
      {"MEMVAR->w := 4, w", "N(         4)"},
  });
}

// No field hooks are installed here. Plain assignment creates a variable, but += and ++ have to
// read it first and so fail on an unknown name. A named alias is refused even when its expression,
// 1 + 1, needs no field, while a numeric area is accepted, so (1)->name fails on the variable and
// not on the alias.
TEST_F(Macro, UndeclaredNamesAndAliasesWithoutAWorkArea) {
  table({
      {"nosuchvar", "E:14 BASE/1003 Variable does not exist [NOSUCHVAR] args=NIL"},
      {"nosuchvar += 1", "E:14 BASE/1003 Variable does not exist [NOSUCHVAR] args=NIL"},
      {"nosuchvar++", "E:14 BASE/1003 Variable does not exist [NOSUCHVAR] args=NIL"},
      {"M->nosuchvar", "E:14 BASE/1003 Variable does not exist [NOSUCHVAR] args=NIL"},
      {"FIELD->nofield", "E:14 BASE/1003 Variable does not exist [NOFIELD] args=NIL"},
      {"_FIELD->nofield", "E:14 BASE/1003 Variable does not exist [NOFIELD] args=NIL"},
      {"cust->name", "E:15 BASE/1002 Alias does not exist [CUST] args=NIL"},
      {"cust->name := 1", "E:15 BASE/1002 Alias does not exist [CUST] args=NIL"},
      {"cust->(1 + 1)", "E:15 BASE/1002 Alias does not exist [CUST] args=NIL"},
      {"c := 'cust', &c->name", "E:15 BASE/1002 Alias does not exist [CUST] args=NIL"},
      {"(1)->(1 + 1)", "N(         2)"},
      {"(1)->name", "E:14 BASE/1003 Variable does not exist [NAME] args=NIL"},
  });
}

// A dot ends the macro name and glues on what follows: with c = 'n', &c.um names num, and with c =
// 'X' and d = 'Y', a&c.b&d names aXbY. Without such joined text the value is compiled as an
// expression, so &('1' + '2') compiles the text 12. On the left of := the text must itself be
// assignable, which a[2] is and 1 + 1 is not. A value that is not text gives an argument error,
// not a syntax error.
TEST_F(Macro, MacroOperators) {
  table({
      {"c := 'x', x := 10, &c", "N(        10)"},
      {"c := '1 + 2', &c", "N(         3)"},
      {"c := 'x', x := 1, &c := 5, x", "N(         5)"},
      {"c := 'x', x := 1, &c += 4, x", "N(         5)"},
      {"c := 'x', x := 1, &c++, x", "N(         2)"},
      {"c := 'n', &c.um := 4, num", "N(         4)"},
      {"c := 'X', nX := 3, n&c.", "N(         3)"},
      {"c := 'X', d := 'Y', aXbY := 8, a&c.b&d", "N(         8)"},
      {"c := 'LE', &c.N('abc')", "N(         3)"},
      {"&('1' + '2')", "N(        12)"},
      {"c := 'a[2]', a := {1, 2}, &c := 7, a", "{N(         1), N(         7)}"},
      {"&('y') := 6, y", "N(         6)"},
      {"c := {|| 1}, &c", "E:1 BASE/1065 Argument error [&] args=1"},
      {"c := '1 +', &c", kSyntaxError},
      {"c := '1 + 1', &c := 2", kSyntaxError},
      {"c := '1x', &c()", kSyntaxError},
      {"&nosuch", "E:14 BASE/1003 Variable does not exist [NOSUCH] args=NIL"},
      {"Eval({|c| &c}, '2 * 21')", "N(        42)"},  // the text may come from a block parameter
  });
}

// Message names ignore case and may come from a macro, for reading, assigning and calling alike:
// 'Ev' + 'al' sends Eval to the block, and 6 * 7 gives 42. An unknown name gives error 1004 when
// read but 1005 when assigned, so the two paths have to stay distinct.
TEST_F(Macro, MessagesSentToObjects) {
  table({
      {"e := ErrorNew(), e:cargo := 5, e:cargo", "N(         5)"},
      {"e := ErrorNew(), e:Cargo := 1, e:cargo += 2, e:CARGO", "N(         3)"},
      {"e := ErrorNew(), e:cargo := 1, e:cargo++, e:cargo", "N(         2)"},
      {"e := ErrorNew(), c := 'cargo', e:&c := 3, e:&c", "N(         3)"},
      {"e := ErrorNew(), e:&('car' + 'go') := 'x', e:cargo", "\"x\""},
      {"ErrorNew():genCode", "N(         0)"},
      {"b := {|a, b| a * b}, b:&('Ev' + 'al')(6, 7)", "N(        42)"},
      {"b := {|a, b| a * b}, m := 'EVAL', b:&m(2, 3)", "N(         6)"},
      {"ErrorNew():nosuch", "E:13 BASE/1004 No exported method [NOSUCH] args=1"},
      {"ErrorNew():nosuch := 1", "E:16 BASE/1005 No exported variable [NOSUCH] args=2"},
  });
}

// Missing arguments arrive as NIL, yet PCount() counts what was passed, 1 of 2 declared. With
// Eval(b, 5) the returned block holds a cell containing 5, so its two calls give 6 and then 7.
// Blocks made by the same evaluation share that cell: two runs of x++ on 1 let the sibling block
// read 3.
TEST_F(Macro, CodeblocksAndTheirParameters) {
  table({
      {"Eval({|a, b| a + b, a * b}, 3, 4)", "N(        12)"},
      {"Eval({||})", "NIL"},
      {"Eval({|a| a}, )", "NIL"},
      {"Eval({|a, b| b})", "NIL"},
      {"Eval({|a, b| PCount()}, 1)", "N(         1)"},
      {"Eval({|x| Eval({|x| x * 2}, 3) + x}, 10)", "N(        16)"},  // an inner parameter hides
      {"Eval({|x| x := x + 1, x}, 1)", "N(         2)"},
      // Detached parameters: the inner block keeps the cell after the outer one returned.
      {"b := {|x| {|| ++x}}, c := Eval(b, 5), Eval(c), Eval(c)", "N(         7)"},
      {"Eval(Eval(Eval({|x| {|| {|| x += 1}}}, 10)))", "N(        11)"},
      {"p := Eval({|x| {{|| x}, {|v| x := v}}}, 1), Eval(p[2], 42), Eval(p[1])", "N(        42)"},
      {"p := Eval({|x| {{|| x}, {|| x++}}}, 1), Eval(p[2]), Eval(p[2]), Eval(p[1])", "N(         3)"},
      {"Eval({|x| b := {|| x}, x := 9, Eval(b)}, 1)", "N(         9)"},
      // Each evaluation of the outer block gets cells of its own.
      {"f := {|x| {|| x}}, a := Eval(f, 1), b := Eval(f, 2), {Eval(a), Eval(b)}",
       "{N(         1), N(         2)}"},
  });
}

// Assigning to a parameter reaches the caller's variable when the argument was passed with @, and
// x stays 1 without it. The row ending in Eval(b) combines both mechanisms: the detached parameter
// and the reference must be one cell, or b would still answer 1 instead of 6. Applied to a
// function name with parentheses, @ yields a function reference, of ValType S.
TEST_F(Macro, PassingByReference) {
  table({
      {"x := 1, Eval({|v| v := 9}, @x), x", "N(         9)"},
      {"x := 1, Eval({|v| v++}, @x), x", "N(         2)"},
      {"x := 1, Eval({|v| v := 9}, x), x", "N(         1)"},
      {"Eval({|a| Eval({|r| r := 5}, @a), a}, 1)", "N(         5)"},
      {"Eval({|a| b := {|| a}, Eval({|r| r := 6}, @a), Eval(b)}, 1)", "N(         6)"},
      {"c := 'z', z := 1, Eval({|v| v := 3}, @&c), z", "N(         3)"},
      {"Eval({|v| v := 'new'}, @fresh), fresh", "\"new\""},  // @ creates the variable
      {"ValType(@Len())", "\"S\""},
  });
}

// None of the variables named in these texts exist, so a text wrongly accepted would usually show
// up as another error or a value. &s1.2, for example, has to be refused before s1 is looked up, as
// a lookup would report 1003 instead.
TEST_F(Macro, InvalidTextIsASyntaxError) {
  // The list covers empty and blank text, unclosed brackets and strings, malformed numbers and
  // dates (0d20241399 has month 13), targets that cannot be assigned, @ outside an argument list,
  // a repeated block parameter, mixed array and hash items, and control characters.
  const char* bad[] = {
      "",        " ",        "1 +",      "(1",        "1)",        "{1",         "{|a| a",    "a[]",
      "a[1",     "f(",       "1 2",      "x :=",      "1 := 2",    "(x) := 1",   "&",         "& x",
      "&1",      "'abc",     "\"abc",    "[abc",      ".X.",       ".T",         "0d2024",    "0d20241399",
      "0x",      "0xG1",     "a->",      "{|a, a| a}", "o:",       "o:1",        "@x",        "x := @y",
      "++1",     "1++",      "IIF(1, 2)", "a b",      "$",         "1 ? 2",      "e\"abc",    "f(1;2)",
      "x ==",    "{1 => }",  "{=> 1}",   "{1, 2 => 3}", "M->(1)",  "FIELD->(1)", "::x",       "&s1.2",
      "&s1.2 += 200", "1 + 2 := 3", "o:m() := 1", "x++ := 1", "\x01",   "a\x7f",
  };
  for (const char* text : bad) EXPECT_EQ(run(text), kSyntaxError) << "text: " << text;
  // The explicit length keeps the zero byte and the two characters after it. Built from the
  // literal alone, the string would end at that byte and repeat the "1 +" case above.
  std::string nul("1 +\0 2", 6);
  EXPECT_EQ(run(nul), kSyntaxError);
}

// Depth can come from the text or from the tree. Parentheses, braces, unary operators and chained
// assignments nest in the text itself. The chain of additions looks flat, but grouped from the
// left as ((1+1)+1)+1 it stands for a tree 100,000 operators deep. Both kinds must end in an
// ordinary syntax error.
TEST_F(Macro, HostileTextFailsWithoutExhaustingTheStack) {
  std::string deepParens = std::string(100000, '(') + "1" + std::string(100000, ')');
  std::string deepBraces = std::string(100000, '{') + std::string(100000, '}');
  std::string unary;
  // The space keeps neighbouring minuses apart; written together they would be read as the
  // decrement operator, and the text would fail for a different reason.
  for (int i = 0; i < 100000; ++i) unary += "- ";
  unary += "1";
  std::string nots = "";
  for (int i = 0; i < 50000; ++i) nots += "!";
  std::string longChain = "1";
  for (int i = 0; i < 100000; ++i) longChain += "+1";
  std::string assignments;
  // Because := is right associative, each x:= nests the rest of the text inside itself.
  for (int i = 0; i < 50000; ++i) assignments += "x:=";
  assignments += "1";
  for (const std::string& text : {deepParens, deepBraces, unary, nots + ".T.", longChain, assignments})
    EXPECT_EQ(run(text), kSyntaxError) << text.substr(0, 20);
  // Moderate nesting is ordinary code and compiles.
  EXPECT_EQ(run(std::string(60, '(') + "1" + std::string(60, ')')), "N(         1)");
  // Sixty is even, so the signs cancel out and the result is 1 again.
  std::string minuses;
  for (int i = 0; i < 60; ++i) minuses += "- ";
  EXPECT_EQ(run(minuses + "1"), "N(         1)");
}

// The error names the operation that went too deep: EVAL for a block calling itself, & for text
// that expands to itself. The third row recurses while resolving the target of an assignment,
// which is a path of its own. None of these may overflow the C++ stack.
TEST_F(Macro, RunawayRecursionRaisesAnError) {
  table({
      {"b := {|| Eval(b)}, Eval(b)", "E:31 BASE/0 Recursion too deep [EVAL] args=NIL"},
      {"c := '&c', &c", "E:31 BASE/0 Recursion too deep [&] args=NIL"},
      {"c := '&c', &c := 1", "E:31 BASE/0 Recursion too deep [&] args=NIL"},
  });
  // The run time is usable afterwards.
  EXPECT_EQ(run("1 + 1"), "N(         2)");
}

// Subtracting 0.5 from an integer must not be cut to integer arithmetic, and adding 1 to the
// largest 64-bit integer must give 9223372036854775808 and not wrap to a negative number. In the
// last row n is a reference to x, so the operand has to be read through it: 3 - 1 = 2 is stored in
// x, and n < 2 sees that 2.
TEST_F(Macro, OperatorsOnANameOrParameterAndALiteral) {
  // Each shape of operand pair has a node class of its own whose integer case reads the operands
  // where they are; any other value, and an integer result out of range, take the general path.
  table({
      {"x := 5, x - 1", "N(         4)"},
      {"x := 5, x < 2", ".F."},
      {"x := 1, x < 2", ".T."},
      {"x := 5.5, x - 1", "N(         4.5)"},
      {"x := 2, x < 1.5", ".F."},
      {"x := 5, x - 0.5", "N(         4.5)"},
      {"Eval({|n| n - 0.5}, 5)", "N(         4.5)"},
      {"x := 9223372036854775807, x + 1", "N( 9223372036854775808)"},
      {"x := 'ab', x - 1", "E:1 BASE/1082 Argument error [-] args=2"},
      {"x := NIL, x < 2", "E:1 BASE/1073 Argument error [<] args=2"},
      {"Eval({|n| n - 1}, 5)", "N(         4)"},
      {"Eval({|n| n - 1}, 5.5)", "N(         4.5)"},
      {"Eval({|n| n < 2}, 'a')", "E:1 BASE/1073 Argument error [<] args=2"},
      {"x := 3, Eval({|n| n := n - 1, n < 2}, @x), x", "N(         2)"},
  });
}

// Runs a macro that evaluates itself until the limit stops it (no call frames to run out of
// first), started `kb` KB further down the C++ stack, and answers how many levels it went.
[[gnu::noinline]] int runawayDepth(int kb) {
  // Being volatile, the array takes up its kilobyte in every call even though one byte of it is
  // used.
  volatile char pad[1024];
  pad[0] = 1;
  // Adding pad[0] - 1, which is 0, after the inner call keeps pad in use until that call returns,
  // so the compiler cannot turn the recursion into a loop and flatten the stack.
  if (kb > 0) return runawayDepth(kb - 1) + pad[0] - 1;
  // The frame holds n and c past the error, so n can still be read below, and removes them on
  // return, so each measurement starts from 0.
  FrameGuard frame(intern("MAIN"), nullptr, 0);
  Value error;
  // Each level adds 1 to n and then expands c again, so when the limit stops the recursion n holds
  // the number of levels reached.
  EXPECT_TRUE(catchErrors([] { macroEval("n := 0, c := '(++n, &c)', &c"); }, &error));
  EXPECT_EQ(ErrorView::of(error).description, "Recursion too deep");
  return static_cast<int>(macroEval("n").asInteger());
}

// Measurements are compared with each other rather than with a fixed number, since the count
// depends on how much stack one level takes in a given build.
TEST_F(Macro, TheRecursionLimitIsMeasuredFromEachOutermostEvaluation) {
  // Started 64 KB deeper, a runaway recursion goes as many levels as from here (give or take the
  // one the start falls in), also right after one that its error abandoned.
  int here = runawayDepth(0);
  // The lower bound shows that the limit leaves room for deep but legitimate recursion.
  EXPECT_GT(here, 1000);
  // With a limit tied to a fixed stack address, the 64 KB already used would be missing here and
  // the count would come out lower.
  EXPECT_NEAR(runawayDepth(64), here, 1);
  // The previous run ended by an error and not by returning, so this fails if the start recorded
  // for it survives.
  EXPECT_NEAR(runawayDepth(0), here, 1);
  // The error block gets room of its own below the limit, to evaluate blocks itself; what it
  // answers is the value of the evaluation that failed, and the limit holds again afterwards.
  const char* substituted =
      "o := ErrorBlock({|e| Eval({|| Eval({|| 7})})}), c := '&c', x := &c, ErrorBlock(o), x";
  // The handler runs while the limit is already reached and still evaluates three nested blocks,
  // counting itself. Its 7 replaces the failed &c and is assigned to x. The text puts the old
  // error block back, through o, before it yields x.
  EXPECT_EQ(run(substituted), "N(         7)");
  // The second pass shows that the extra room is granted anew and was not used up by the first.
  EXPECT_EQ(run(substituted), "N(         7)");
  EXPECT_NEAR(runawayDepth(0), here, 1);
}

// There are three ways to compile: macroCheck answers yes or no with a message, tryCompileMacro
// returns nullptr and hands the error back, and compileMacro reports through the error block. The
// message is more precise than the error, naming the missing parenthesis where the error just says
// Syntax error.
TEST_F(Macro, CompileAndCheckWithoutRaising) {
  std::string message;
  EXPECT_TRUE(macroCheck("a := {|x| x + 1}", &message));
  EXPECT_FALSE(macroCheck("a := (1", &message));
  EXPECT_NE(message.find("')' expected"), std::string::npos) << message;

  Value error;
  EXPECT_EQ(tryCompileMacro("1 +", &error, &message), nullptr);
  EXPECT_EQ(canonicalError(error), kSyntaxError);
  // The error carries the text that failed, so a handler can show it.
  EXPECT_EQ(ErrorView::of(error).args.asArray()->items[0].asString(), "1 +");
  EXPECT_NE(tryCompileMacro("1 + 1", &error), nullptr);

  // compileMacro raises through the error block, whose answer lets it go on with nullptr.
  Value previous = setErrorBlock(nativeBlock([](Args&) { return Value::logical(false); }, 1));
  EXPECT_EQ(compileMacro("1 +"), nullptr);
  // The error block is global and TearDown does not reset it, so the old one is put back here,
  // before further code runs.
  setErrorBlock(previous);

  // Compiled code runs as a block's code.
  auto code = compileMacro("6 * 7");
  ASSERT_NE(code, nullptr);
  Value block = Value::block(make<Block>(code, nullptr));
  EXPECT_EQ(canonicalForm(evalBlock(block)), "N(        42)");
}

// Text that is a codeblock literal becomes that block, with its own parameters. Other text is
// wrapped in a block without parameters, which is evaluated when the block is and not when it is
// made.
TEST_F(Macro, BlocksFromText) {
  Value b = macroBlock("{|a, b| a * b}");
  ASSERT_TRUE(b.isBlock());
  EXPECT_EQ(b.asBlock()->code->paramCount, 2);
  EXPECT_EQ(canonicalForm(evalBlock(b, {Value::integer(6), Value::integer(7)})), "N(        42)");

  Memvars::put(intern("MB_X"), Value::integer(1));
  Value plain = macroBlock("MB_X + 1, MB_X * 10");
  ASSERT_TRUE(plain.isBlock());
  EXPECT_EQ(plain.asBlock()->code->paramCount, 0);
  // The first expression gives 2 and is dropped; the last, 1 * 10, is the answer.
  EXPECT_EQ(canonicalForm(evalBlock(plain)), "N(        10)");

  // A block remembers the function it was made in.
  FrameGuard frame(intern("MAKER"), nullptr, 0);
  EXPECT_EQ(macroBlock("{|| 1}").asBlock()->owner, intern("MAKER"));
  EXPECT_EQ(macroBlock("1").asBlock()->owner, intern("MAKER"));
  // The inner block is created while the outer one runs, yet its owner is the function behind
  // both.
  Value inner = evalBlock(macroBlock("{|| {|| 1}}"));
  EXPECT_EQ(inner.asBlock()->owner, intern("MAKER"));
}

// Apart from the type letters, U stands for NIL or an unknown name, UE for text that fails to
// compile or to run, and UI for text calling certain functions that are not evaluated. T_ARR has
// two NIL elements, so index 1 gives U and index 5, out of range, UE. One such function taints the
// whole text: Len alone gives N, but Len(AllTrim('a')) gives UI.
TEST_F(Macro, TypeOfText) {
  Memvars::put(intern("T_NUM"), Value::integer(1));
  Memvars::put(intern("T_ARR"), Value::array(make<Array>(2)));
  const Case cases[] = {
      {"1", "N"},           {"'a' + 'b'", "C"},       {".T.", "L"},          {"0d20240101", "D"},
      {"{1}", "A"},         {"{|| 1}", "B"},          {"{'a' => 1}", "H"},   {"NIL", "U"},
      {"T_NUM", "N"},       {"T_ARR", "A"},           {"T_ARR[1]", "U"},     {"T_ARR[5]", "UE"},
      {"nosuchvar", "U"},   {"T_NUM + nosuchvar", "U"}, {"1 +", "UE"},       {"'a' + 1", "UE"},
      {"Len('abc')", "N"},  {"SubStr('abc', 2)", "C"}, {"IIF(.T., 'a', 1)", "C"},
      {"NoSuchFunction()", "U"},                       {"AllTrim(' a ')", "UI"},
      {"Len(AllTrim('a'))", "UI"},                     {"ErrorNew()", "UI"},
      {"FIELD->x", "U"},   {"cust->x", "U"},
  };
  for (const Case& c : cases) EXPECT_EQ(macroType(c.text), c.expected) << "text: " << c.text;
}

// The increment makes evaluation visible: starting from 0 the counter must read 1, and a second
// evaluation, say one to test and one to get the type, would leave 2.
TEST_F(Macro, TypeEvaluatesItsTextOnce) {
  Memvars::put(intern("T_COUNT"), Value::integer(0));
  EXPECT_EQ(macroType("++T_COUNT"), "N");
  EXPECT_EQ(Memvars::get(intern("T_COUNT")).asInteger(), 1);

  EXPECT_EQ(canonicalForm(callFunction("TYPE", {Value::string("T_COUNT")})), "\"N\"");
  Value error;
  ASSERT_TRUE(catchErrors([] { callFunction("TYPE", {Value::integer(1)}); }, &error));
  EXPECT_EQ(canonicalError(error), "E:1 BASE/1121 Argument error [TYPE] args=1");
}

// The gate answers true for functions that may be called. A refused function looks just like one
// that does not exist, error 1001, whether its name was written out, came from a macro, or stood
// inside macro text.
TEST_F(Macro, CallGateRefusesFunctionsHoweverTheirNameIsReached) {
  // The comparison is with capitals because Len reaches the gate as LEN.
  macro::g_callGate = [](Symbol* fn) { return fn->name != "LEN"; };
  table({
      {"Len('abc')", "E:12 BASE/1001 Undefined function [LEN] args=NIL"},
      {"c := 'Len', &c('abc')", "E:12 BASE/1001 Undefined function [LEN] args=NIL"},
      {"&(\"Len('abc')\")", "E:12 BASE/1001 Undefined function [LEN] args=NIL"},
      {"Upper('a')", "\"A\""},
  });
  // Lifting the gate and repeating the same text shows that a refusal is not remembered.
  macro::g_callGate = nullptr;
  EXPECT_EQ(run("Len('abc')"), "N(         3)");
}

// A fake database layer: one work area (1) with fields NAME and CITY, aliased CUST, and area 2
// with a field AGE; records what it was asked.
struct FakeAreas {
  static inline int current = 1;
  static inline std::vector<std::string> log;
  static inline Value name = Value::string("Ann"), city = Value::string("Oslo"), age = Value::integer(30);

  // Answers the address of the stored value so that get and put share one lookup; nullptr means
  // the area has no such field.
  static Value* field(int area, Symbol* f) {
    if (area == 1 && f->name == "NAME") return &name;
    if (area == 1 && f->name == "CITY") return &city;
    if (area == 2 && f->name == "AGE") return &age;
    return nullptr;
  }
  // No alias means the selected area, which is how an unqualified name follows select(). If raise
  // returns, 0 tells the caller that the error has already been reported.
  static int areaOf(Symbol* alias) {
    if (!alias) return current;
    if (alias->name == "CUST") return 1;
    raise(EG_NOALIAS, 1002, alias->name, Value());
    return 0;
  }
  // The result says whether the name was dealt with. False means no such field: an unqualified
  // name then goes on to the memory variables, and an aliased one raises 1003.
  static bool get(Symbol* alias, Symbol* f, Value& out) {
    int area = areaOf(alias);
    // True although out is untouched: the alias error was raised already, and false would lead to
    // a second one about the variable.
    if (area == 0) return true;
    log.push_back("get " + std::to_string(area) + " " + f->name);
    Value* v = field(area, f);
    if (v) out = *v;
    return v != nullptr;
  }
  // Follows the same convention as get: false lets an assignment such as notafield := 1 create a
  // memory variable instead.
  static bool put(Symbol* alias, Symbol* f, const Value& v) {
    int area = areaOf(alias);
    if (area == 0) return true;
    log.push_back("put " + std::to_string(area) + " " + f->name);
    Value* slot = field(area, f);
    if (slot) *slot = v;
    return slot != nullptr;
  }
  // previous is filled in before the area is examined, so it is valid whatever the outcome. On an
  // unknown area the selection stays as it was and nothing is logged.
  static bool select(const Value& area, int& previous) {
    previous = current;
    if (area.isNumeric()) current = static_cast<int>(area.asInteger());
    else if (area.isString() && area.asString() == "CUST") current = 1;
    else {
      raise(EG_NOALIAS, 1002, area.isString() ? area.asString() : "?", Value());
      return false;
    }
    log.push_back("select " + std::to_string(current));
    return true;
  }
  static void restore(int previous) {
    current = previous;
    log.push_back("restore " + std::to_string(previous));
  }
  // The values are static and outlive a test, so those that the rows overwrite are set again here.
  // TearDown takes the hooks away.
  static void install() {
    current = 1;
    log.clear();
    name = Value::string("Ann");
    age = Value::integer(30);
    fieldAccess() = FieldAccess{&get, &put, &select, &restore};
  }
};

// The rows depend on their order: 'Bob' stored by the second is what the third reads, next to the
// memory variable that M-> reaches past the field. Likewise (2)->age + 1 gives 31 without storing,
// so += 5 later starts from 30 and gives 35.
TEST_F(Macro, FieldsComeBeforeMemoryVariables) {
  FakeAreas::install();
  table({
      {"name", "\"Ann\""},
      {"name := 'Bob', FIELD->name", "\"Bob\""},
      {"M->name := 'var', {name, M->name}", "{\"Bob\", \"var\"}"},
      {"notafield := 1, notafield + 1", "N(         2)"},
      {"cust->city", "\"Oslo\""},
      {"cust->nofield", "E:14 BASE/1003 Variable does not exist [NOFIELD] args=NIL"},
      {"other->name", "E:15 BASE/1002 Alias does not exist [OTHER] args=NIL"},
      {"(2)->age + 1", "N(        31)"},
      {"c := 'age', (2)->&c", "N(        30)"},
      {"(2)->age += 5, (2)->(age)", "N(        35)"},
      {"cust->(city + '!')", "\"Oslo!\""},
      {"c := 'CUST', &c->city", "\"Oslo\""},
  });
  EXPECT_EQ(FakeAreas::current, 1);  // every selection was undone

  // The rows above logged their own calls; clearing leaves just the three that belong to one
  // aliased read.
  FakeAreas::log.clear();
  run("(2)->age");
  // The order matters: get is asked without an alias and uses the current area, so it must come
  // between select and restore.
  EXPECT_EQ(FakeAreas::log, (std::vector<std::string>{"select 2", "get 2 AGE", "restore 1"}));
}

}  // namespace
