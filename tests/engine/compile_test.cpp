// Compiling: the pipeline from text to registered functions, headers and declarations, the
// classification of statements and the jump targets of structured statements.
#include "helpers.h"

using namespace enginetest;

namespace {

}  // namespace

// Empty text is no compile error; the failure comes only when something is run. As no name was
// asked for, the operation reads "No functions available(...)" where a failed lookup by name would
// show the name.
TEST(Compile, EmptyTextRegistersNothing) {
  Value s = compiled("");
  EXPECT_EQ(cError(s), "");
  EXPECT_EQ(member(s, "aFunctions").asArray()->size(), 0u);
  EXPECT_TRUE(run(s).isNil());
  EXPECT_EQ(cError(s), "Function not found on script");
  ErrorView e = ErrorView::of(member(s, "oError"));
  EXPECT_EQ(e.genCode, 12);
  EXPECT_EQ(e.subSystem, "TSCRIPT");
  EXPECT_EQ(e.severity, 2);
  EXPECT_EQ(e.operation, "No functions available(...)");
  EXPECT_EQ(e.description, "Function not found on script");
}

// The operation is the requested name as the caller spelled it plus "(...)", and args holds just
// the two values that follow the name, so the name itself is not counted among them.
TEST(Compile, RunByNameThatIsMissing) {
  Value s = compiled(body({"RETURN 1"}));
  EXPECT_TRUE(send(s, "Run", {Value::string("Nope"), Value::integer(1), Value::integer(2)}).isNil());
  EXPECT_EQ(cError(s), "Function not found on script");
  ErrorView e = ErrorView::of(member(s, "oError"));
  EXPECT_EQ(e.operation, "Nope(...)");
  ASSERT_TRUE(e.args.isArray());
  EXPECT_EQ(e.args.asArray()->size(), 2u);
}

// A semicolon inside a line separates statements, while one at the end of a line continues it. The
// header yields no statement of its own, and the RETURN keeps only its expression "1" as code.
TEST(Compile, OneLineHeaderAndStatement) {
  Value s = compiled("FUNCTION A(); RETURN 1");
  EXPECT_EQ(cError(s), "");
  auto st = statements(function(s, "A"));
  ASSERT_EQ(st.size(), 1u);
  EXPECT_EQ(st[0].kind, 2);
  EXPECT_EQ(st[0].code, "1");
}

TEST(Compile, ContinuationJoinsLinesAndKeepsTheLastNumber) {
  Value s = compiled(lines({"FUNCTION T()", "LOCAL x", "x := 1 ;", "+ 2", "RETURN x"}));
  ASSERT_EQ(cError(s), "");
  Value first = send(function(s, "T"), "aLines").asArray()->items[1];
  EXPECT_EQ(str(send(first, "cLine")), "x := 1 + 2");
  EXPECT_EQ(send(first, "nLine").asInteger(), 4);
  EXPECT_EQ(run(s).asInteger(), 3);
}

// Three statements remain: the LOCAL, the assignment and the RETURN. The slashes inside the quotes
// must survive comment removal, as their length 2 added to 1 gives the 3.
TEST(Compile, CommentsAndExternalsAreSkipped) {
  Value s = compiled(lines({"EXTERNAL Foo", "// note", "* note", "&& note", "FUNCTION T()", "LOCAL x := 1 // note",
                            "x := x + Len( '//' ) && more", "RETURN x"}));
  ASSERT_EQ(cError(s), "");
  EXPECT_EQ(statements(function(s, "T")).size(), 3u);
  EXPECT_EQ(run(s).asInteger(), 3);
}

TEST(Compile, BlockCommentsAreLineOriented) {
  // A line that begins with /* and holds */ is a comment of that line alone; any other line that
  // begins with /* opens a comment that only a line beginning with */ closes.
  Value s = compiled(lines({"FUNCTION T()", "/* one line */", "LOCAL x := 1", "/* another */", "x := 2", "/*",
                            "x := 5", "/* inside */", "*/", "x := x + 10 /* in */", "RETURN x"}));
  ASSERT_EQ(cError(s), "");
  EXPECT_EQ(run(s).asInteger(), 12);
}

// Each case pairs an error with the line reported for it. Two are not the offending line: the
// #include case reports 0, and the function without a body reports 4 although its text has three
// lines.
TEST(Compile, PipelineErrors) {
  struct Case {
    std::string text;
    const char* error;
    int64_t line;
  } cases[] = {
      {lines({"FUNCTION T()", "/*", "/*"}), "Comments can not be nested", 3},
      {lines({"FUNCTION T()", "*/"}), "End comment does not match beginning of comment", 2},
      {lines({"x := 1", "FUNCTION T()"}), "Statement outside of procedure or function", 1},
      {lines({"FUNCTION T()", "x := f( 1"}), "Unclosed pharentesis", 2},
      {lines({"FUNCTION T()", "x := 'abc"}), "Unclosed literal string", 2},
      {lines({"FUNCTION T()", "#include 'x.ch'"}),
       "The pre-processor engine must be turned ON to compile this source line: #include 'x.ch'", 0},
      {lines({"FUNCTION T()", "RETURN 1", "FUNCTION U()"}), "Function without name or body", 4},
  };
  for (const auto& c : cases) {
    Value s = compiled(c.text);
    EXPECT_EQ(cError(s), c.error) << c.text;
    EXPECT_EQ(nLine(s), c.line) << c.text;
  }
}

// A marker with nothing after it adds no statement, so index 0 is x := 1. The later marker
// replaces the 7 with 20, and counting goes on from there to 21.
TEST(Compile, LineMarkersSetTheLineNumber) {
  Value s = compiled(lines({"FUNCTION T()", "#    7", "#   20 x := 1", "RETURN x"}));
  ASSERT_EQ(cError(s), "");
  Value first = send(function(s, "T"), "aLines").asArray()->items[0];
  EXPECT_EQ(send(first, "nLine").asInteger(), 20);
  Value second = send(function(s, "T"), "aLines").asArray()->items[1];
  EXPECT_EQ(send(second, "nLine").asInteger(), 21);
}

// A STATIC ahead of the first function is accepted, unlike the plain assignment in PipelineErrors.
// Its declaration is collected in cPublics with a trailing comma.
TEST(Compile, FileLevelStaticIsAPublic) {
  Value s = compiled(lines({"STATIC n := 5", "FUNCTION T()", "RETURN n"}));
  ASSERT_EQ(cError(s), "");
  EXPECT_EQ(run(s).asInteger(), 5);
  EXPECT_EQ(str(member(s, "cPublics")), "n := 5,");
}

TEST(Compile, HeaderErrors) {
  struct Case {
    const char* header;
    const char* error;
  } cases[] = {
      {"FUNCTION Foo", "Start bracket missing on FUNCTION statement"},
      {"FUNCTION Foo( a", "End bracket missing on FUNCTION statement"},
      {"FUNCTION", "No function name"},
      {"FUNCTION Len()", "Function name LEN conflicts with an internal function"},
  };
  for (const auto& c : cases) {
    Value s = freshScript();
    // The header goes straight to the function object's constructor, past the checks Compile makes
    // first, and the error is read from the script passed along with it.
    send(instantiate(tscrfunClass()), "New", {Value::string(c.header), s});
    EXPECT_EQ(cError(s), c.error) << c.header;
  }
  // Compiling checks the brackets of the whole line first.
  EXPECT_EQ(cError(compiled(lines({"FUNCTION Foo( a", "RETURN 1"}))), "Unclosed pharentesis");
  EXPECT_EQ(cError(compiled(lines({"FUNCTION Len()", "RETURN 1"}))), "Function name LEN conflicts with an internal function");
  Value s = freshScript();
  // The leading underscore is the assignment form of the member. It has to be sent before Compile,
  // which otherwise rejects LEN as in the check above.
  send(s, "_lCheckFunctionExists", {Value::logical(false)});
  send(s, "Compile", {Value::string(lines({"FUNCTION Len()", "RETURN 1"}))});
  EXPECT_EQ(cError(s), "");
}

TEST(Compile, HeaderParts) {
  Value s = compiled(lines({"STATIC FUNCTION Foo( a, b := 2 )", "RETURN a", "FUNCTION Main()", "RETURN 1",
                            "PROCEDURE Localidad( Localidad )", "RETURN"}));
  ASSERT_EQ(cError(s), "");
  Value foo = function(s, "foo");
  EXPECT_TRUE(send(foo, "lStatic").asLogical());
  EXPECT_EQ(str(send(foo, "cName")), "FOO");
  EXPECT_EQ(str(send(foo, "cParams")), "a, b := 2");
  Value params = send(foo, "aParams");
  ASSERT_EQ(params.asArray()->size(), 2u);
  const auto& a = params.asArray()->items[0].asArray()->items;
  const auto& b = params.asArray()->items[1].asArray()->items;
  EXPECT_EQ(str(a[0]), "A");
  // An entry holds the upper-case name at 0, the value at 1 and the default's source text at 4.
  // Without a default both of the latter are NIL; b := 2 gives the integer 2 and the text "2".
  EXPECT_TRUE(a[1].isNil() && a[2].isNil() && a[4].isNil());
  EXPECT_FALSE(a[3].asLogical());
  EXPECT_EQ(str(b[0]), "B");
  EXPECT_EQ(b[1].asInteger(), 2);
  EXPECT_EQ(str(b[4]), "2");
  Value main = function(s, "MAIN");
  EXPECT_EQ(str(send(main, "cParams")), "");
  EXPECT_EQ(send(main, "aParams").asArray()->size(), 0u);
  // A parameter may share its procedure's name, and a name that begins with "Local" must not be
  // taken for a declaration.
  Value localidad = send(function(s, "LOCALIDAD"), "aParams").asArray()->items[0];
  EXPECT_EQ(str(localidad.asArray()->items[0]), "LOCALIDAD");
  // the static function lives with its object, the others in the shared registry
  EXPECT_EQ(member(s, "aStaticFun").asArray()->size(), 1u);
  // The lookup ignores case and surrounding blanks. A static function is found only when the
  // second argument is true, and a blank name is never a function.
  EXPECT_TRUE(send(s, "IsFunction", {Value::string(" foo "), Value::logical(true)}).asLogical());
  EXPECT_FALSE(send(s, "IsFunction", {Value::string("foo")}).asLogical());
  EXPECT_TRUE(send(s, "IsFunction", {Value::string("main")}).asLogical());
  EXPECT_FALSE(send(s, "IsFunction", {Value::string("  ")}).asLogical());
}
