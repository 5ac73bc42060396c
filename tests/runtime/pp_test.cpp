// The preprocessor through the calls scripts use (__PP_INIT, __PP_ADDRULE, __PP_PROCESS ...):
// defines and conditions, each kind of match marker and result marker, where commands and
// translations apply, #include, errors, the life of a context, and the standard command set, whose
// output must compile and do what the command says.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "runtime/pp/pp.h"
#include "runtime/runtime.h"
#include "support.h"

using namespace tarvel;
using namespace testsupport;

namespace {

// Checks the preprocessor by feeding directives and source lines to a context object and comparing
// the text that comes back, blanks included. The fixture holds the current context; its helpers
// add rules to it, process lines with it or turn a raised error into text, so a directive affects
// the lines after it until a test puts a fresh context in its place. Tables of rules, input and
// expected output carry most groups. Later tests go beyond text: they compile or run the output,
// read the settings it changed, count heap objects, or work with include files in a temporary
// folder.
class PP : public ::testing::Test {
 protected:
  // Settings are shared by the whole process, so they are reset before the context is made. The
  // check on the context is fatal, which keeps GoogleTest from running the test body without the
  // object that the helpers pass to the calls.
  void SetUp() override {
    initRuntime();
    Settings::reset();
    ctx = callFunction("__PP_INIT");
    ASSERT_TRUE(ctx.isObject());
  }
  void TearDown() override { Settings::reset(); }

  // Applies directives, then processes `line`.
  std::string pp(std::string_view line, std::initializer_list<std::string_view> rules = {}) {
    // The rules stay in the context after this call, so a later pp() in the same test still sees
    // them. They go in as listed because one may depend on another, as #undef does on its #define.
    for (std::string_view r : rules) rule(r);
    Value out = callFunction("__PP_PROCESS", {ctx, S(line)});
    // A wrong result type is reported without ending the test. The placeholder returned below
    // equals no expected output, so the caller's comparison fails as well, and no string is read
    // from a value that holds none.
    EXPECT_TRUE(out.isString()) << line;
    return out.isString() ? std::string(out.asString()) : "<not a string>";
  }
  void rule(std::string_view r) {
    Value applied = callFunction("__PP_ADDRULE", {ctx, S(r)});
    EXPECT_TRUE(applied.isLogical() && applied.asLogical()) << r;
  }
  // The PP error a call raises, as "subCode: description"; "no error" when there is none.
  std::string errorOf(const std::function<void()>& body) {
    Value error;
    // When the body raised nothing there is no error object to look at, so the field checks below
    // are skipped.
    if (!catchErrors(body, &error)) return "no error";
    ErrorView e = ErrorView::of(error);
    // Checking subsystem, general code and severity here lets the tests compare just a short text
    // such as "2: Missing => in rule".
    EXPECT_EQ(e.subSystem, "PP");
    EXPECT_EQ(e.genCode, EG_SYNTAX);
    EXPECT_EQ(e.severity, ES_ERROR);
    return std::to_string(e.subCode) + ": " + e.description;
  }
  // Takes the __PP_ADDRULE route, for errors in a directive itself. lineError takes the
  // __PP_PROCESS route, for errors that come up while a line is expanded with rules that were
  // accepted earlier.
  std::string ruleError(std::string_view r) {
    return errorOf([&] { callFunction("__PP_ADDRULE", {ctx, S(r)}); });
  }
  std::string lineError(std::string_view line) {
    return errorOf([&] { callFunction("__PP_PROCESS", {ctx, S(line)}); });
  }

  // The context that rule(), pp() and the error helpers work on. Table loops assign a new one
  // here, which leaves behind the defines, rules and open conditions of the case before.
  Value ctx;
};

// With no rules listed, the standard command set loaded by __PP_INIT still applies, which is why ?
// becomes QOut in cases that add no such rule. The views point at string literals and so outlive
// the table.
struct Case {
  std::vector<std::string_view> rules;  // directives applied first, in order
  std::string_view in, out;
};

}  // namespace

// A fixture per group keeps each case's rules from reaching the next group; inside a group every
// case starts from a fresh context too.
#define RUN_CASES(cases)                                                             \
  for (const Case& c : cases) {                                                      \
    ctx = callFunction("__PP_INIT");                                                 \
    for (std::string_view r : c.rules) rule(r);                                      \
    EXPECT_EQ(pp(c.in), c.out) << "input: " << c.in;                                 \
  }

// ---- plain lines ----

TEST_F(PP, LinesWithoutRulesKeepTheirTokensAndLoseTheirComments) {
  // Blanks at the ends go, those inside stay, and a comment cut from the middle leaves one blank
  // instead of two. A comment sign inside quotes is text. A bracket after a name is an index, as
  // in a[1], but after RETURN it opens a string, so the ; in [a;b] must not split the statement.
  const std::vector<Case> cases = {
      {{}, "x := 1", "x := 1"},
      {{}, "   x:=a[1]+[str]   ", "x:=a[1]+[str]"},
      {{}, "x := 1 // note", "x := 1"},
      {{}, "x := 1 && note", "x := 1"},
      {{}, "x := 1 /* inside */ + 2", "x := 1 + 2"},
      {{}, "* a comment line", ""},
      {{}, "", ""},
      {{}, "x := \"a // b\" + 'c && d'", "x := \"a // b\" + 'c && d'"},
      {{}, "RETURN [a;b]", "RETURN [a;b]"},                   // a bracket string, not an index
      {{}, "x := e\"a\\\"b\"", "x := e\"a\\\"b\""},           // escaped string kept whole
      {{}, "x := .t. .AND. y", "x := .t. .AND. y"},
  };
  RUN_CASES(cases);
}

// ---- #define ----

TEST_F(PP, DefinesReplaceWholeNamesCaseSensitivelyAndMayTakeArguments) {
  // Replacement text is scanned again: A gives B + 1 and B gives 7, so ? A ends as QOut( 7 + 1 ).
  // Arguments are split at commas outside parentheses and braces, which is why PAIR( f(1, 2), {3,
  // 4} ) has two. Without the added blank, 5-NEG would become 5--1, which reads as a decrement,
  // and 4/SLASH would become 4//, which starts a comment.
  const std::vector<Case> cases = {
      {{"#define MAXV 10"}, "x := MAXV + 1", "x := 10 + 1"},
      {{"#define MAXV 10"}, "x := maxv + MAXVAL + \"MAXV\"", "x := maxv + MAXVAL + \"MAXV\""},
      {{"#define EMPTY"}, "x := EMPTY 1", "x := 1"},
      {{"#define A B + 1", "#define B 7"}, "? A", "QOut( 7 + 1 )"},
      {{"#define SQR(a) ((a)*(a))"}, "y := SQR(x+1)", "y := ((x+1)*(x+1))"},
      {{"#define SQR(a) ((a)*(a))"}, "y := SQR", "y := SQR"},            // not a call: left alone
      {{"#define SQR(a) ((a)*(a))"}, "y := SQR(1, 2)", "y := SQR(1, 2)"},  // wrong count: left alone
      {{"#define PAIR(a, b) {a, b}"}, "p := PAIR( f(1, 2), {3, 4} )", "p := {f(1, 2), {3, 4}}"},
      {{"#define NOW() Seconds()"}, "t := NOW()", "t := Seconds()"},
      {{"#define SQR (a)"}, "y := SQR", "y := (a)"},  // a blank before "(" makes a constant
      {{"#define X 1", "#undef X"}, "x := X", "x := X"},
      {{"#define X 1", "#define X 2"}, "x := X", "x := 2"},
      // pieces from two places that would read as one operator are kept apart
      {{"#define NEG -1"}, "x := 5-NEG", "x := 5- -1"},
      {{"#define SLASH /"}, "x := 4/SLASH 2", "x := 4/ / 2"},
  };
  RUN_CASES(cases);
}

TEST_F(PP, ConditionsKeepOrDropLinesAndNest) {
  // A step may be a directive or an ordinary line, since __PP_PROCESS takes both. A directive
  // gives no text of its own but changes what the context does with the steps after it.
  struct Step {
    std::string_view line, out;
  };
  // In the third script V is 3: V > 5 fails, V == 3 .AND. defined( V ) holds and keeps b, and
  // #elif .T. is then passed over because a branch was already taken. In the fourth, #define Z 1
  // stands in a dropped branch, so Z is still a plain name after the last #endif.
  const std::vector<std::vector<Step>> scripts = {
      {{"#define ON", ""}, {"#ifdef ON", ""}, {"a", "a"}, {"#else", ""}, {"b", ""}, {"#endif", ""}, {"c", "c"}},
      {{"#ifndef ON", ""}, {"a", "a"}, {"#else", ""}, {"b", ""}, {"#endif", ""}},
      {{"#define V 3", ""}, {"#if V > 5", ""}, {"a", ""}, {"#elif V == 3 .AND. defined( V )", ""}, {"b", "b"},
       {"#elif .T.", ""}, {"c", ""}, {"#else", ""}, {"d", ""}, {"#endif", ""}},
      // inside a dropped branch nothing counts, not even a bad directive or another #if's #else
      {{"#if 0", ""}, {"#if 1", ""}, {"a", ""}, {"#else", ""}, {"b", ""}, {"#endif", ""}, {"#bogus", ""},
       {"#define Z 1", ""}, {"#endif", ""}, {"x := Z", "x := Z"}},
      {{"#if !defined( NOPE ) .AND. ( 2 + 3 ) * 2 = 10 .AND. \"ab\" == \"ab\" .AND. 0x10 == 16", ""}, {"a", "a"},
       {"#endif", ""}},
      {{"#if 1 || 0", ""}, {"a", "a"}, {"#endif", ""}},
  };
  for (const auto& script : scripts) {
    // Scripts can't share a context: the first defines ON, and the second relies on ON being
    // undefined to keep its line a.
    ctx = callFunction("__PP_INIT");
    for (const Step& s : script) EXPECT_EQ(pp(s.line), s.out) << s.line;
  }
}

// ---- match markers ----

TEST_F(PP, RegularAndListMarkersTakeWholeExpressions) {
  // In SHOW a b the b can't continue the expression a and no part of the rule takes it, so the
  // line comes back unchanged. In ADD f( x, TO ) TO nTotal the first TO lies inside the call's
  // parentheses and belongs to the expression; the second ends <a>. A list marker accepts a
  // missing element, so a,, b keeps both commas.
  const std::vector<Case> cases = {
      {{"#xcommand SHOW <x> => Shown( <x> )"}, "SHOW a + b * (c - 1)", "Shown( a + b * (c - 1) )"},
      {{"#xcommand SHOW <x> => Shown( <x> )"}, "SHOW o:Method( 1, 2 )[3]:nX++", "Shown( o:Method( 1, 2 )[3]:nX++ )"},
      {{"#xcommand SHOW <x> => Shown( <x> )"}, "SHOW {|a| a + 1}", "Shown( {|a| a + 1} )"},
      {{"#xcommand SHOW <x> => Shown( <x> )"}, "SHOW a b", "SHOW a b"},   // two expressions: no match
      {{"#xcommand SHOW <x> => Shown( <x> )"}, "SHOW", "SHOW"},           // none: no match
      {{"#xcommand SHOW <x> => Shown( <x> )"}, "SHOW (cAlias)->Name", "Shown( (cAlias)->Name )"},
      {{"#xcommand SHOW <x> => Shown( <x> )"}, "SHOW &cVar.", "Shown( &cVar. )"},
      // the rule's next keyword ends the expression even where an operator could go on
      {{"#xcommand DEFAULT <v> := <x> => IF <v> == NIL ; <v> := <x> ; END"}, "DEFAULT n := 5",
       "IF n == NIL ; n := 5 ; END"},
      {{"#xcommand ADD <a> TO <b> => <b> += <a>"}, "ADD f( x, TO ) TO nTotal", "nTotal += f( x, TO )"},
      {{"#xcommand SHOWALL <x,...> => Listed( <x> )"}, "SHOWALL a, f(b, c), {1, 2}", "Listed( a, f(b, c), {1, 2} )"},
      {{"#xcommand SHOWALL <x,...> => Listed( <x> )"}, "SHOWALL a,, b", "Listed( a,, b )"},
  };
  RUN_CASES(cases);
}

TEST_F(PP, RestrictedWildExtendedAndNameMarkers) {
  // A restricted marker takes one of its listed words in either case, or a macro where & is
  // listed, and writes it as typed: on gives "on". The wild marker takes the rest of the line and
  // matches even when nothing is left. With <(f)>, a bare file name is quoted, while a
  // parenthesised expression or a string passes as it is. In &cFile.dbf the dot ends the macro
  // name, giving cFile + "dbf". A name marker takes a single name, so the + 1 after fred defeats
  // the match.
  const std::vector<Case> cases = {
      {{"#xcommand SWITCH <x: ON, OFF, &> => Sw( <(x)> )"}, "SWITCH on", "Sw( \"on\" )"},
      {{"#xcommand SWITCH <x: ON, OFF, &> => Sw( <(x)> )"}, "SWITCH &cMode", "Sw( cMode )"},
      {{"#xcommand SWITCH <x: ON, OFF, &> => Sw( <(x)> )"}, "SWITCH maybe", "SWITCH maybe"},
      {{"#xcommand JUMP <x: TO TOP, TO END> => Jump( <\"x\"> )"}, "JUMP to end", "Jump( \"to end\" )"},
      {{"#xcommand NOTE2 <*x*> => Note( #<x> )"}, "NOTE2 any, thing ( here", "Note( \"any, thing ( here\" )"},
      {{"#xcommand NOTE2 <*x*> => Note( #<x> )"}, "NOTE2", "Note( \"\" )"},
      {{"#xcommand OPEN <(f)> [NEW] => Opened( <(f)> )"}, "OPEN c:\\data\\sales.dbf NEW",
       "Opened( \"c:\\data\\sales.dbf\" )"},
      {{"#xcommand OPEN <(f)> [NEW] => Opened( <(f)> )"}, "OPEN (cDir + cName) NEW", "Opened( (cDir + cName) )"},
      {{"#xcommand OPEN <(f)> [NEW] => Opened( <(f)> )"}, "OPEN &cFile", "Opened( cFile )"},
      {{"#xcommand OPEN <(f)> [NEW] => Opened( <(f)> )"}, "OPEN &cFile.dbf", "Opened( cFile + \"dbf\" )"},
      {{"#xcommand OPEN <(f)> [NEW] => Opened( <(f)> )"}, "OPEN \"my file.dbf\"", "Opened( \"my file.dbf\" )"},
      {{"#xcommand NAMED <!n!> => Name( <\"n\"> )"}, "NAMED fred", "Name( \"fred\" )"},
      {{"#xcommand NAMED <!n!> => Name( <\"n\"> )"}, "NAMED fred + 1", "NAMED fred + 1"},
  };
  RUN_CASES(cases);
}

TEST_F(PP, OptionalClausesComeInAnyOrderRepeatAndNest) {
  // An absent clause leaves its result marker empty but keeps the commas, so argument positions
  // hold: OPT gives Opt(,, .F. ). Text that no clause takes, such as C 3, makes the whole rule
  // fail. In the SETV case <vN> collects b and c while <xN> collects 2 and 3, and the bracketed
  // part of the result is written once for each pair.
  const std::vector<Case> cases = {
      {{"#xcommand OPT [A <a>] [B <b>] [<c: FLAG>] => Opt( <a>, <b>, <.c.> )"}, "OPT B 2 FLAG A 1", "Opt( 1, 2, .T. )"},
      {{"#xcommand OPT [A <a>] [B <b>] [<c: FLAG>] => Opt( <a>, <b>, <.c.> )"}, "OPT", "Opt(,, .F. )"},
      {{"#xcommand OPT [A <a>] [B <b>] [<c: FLAG>] => Opt( <a>, <b>, <.c.> )"}, "OPT A 1 C 3", "OPT A 1 C 3"},
      // a clause given several times: its result clause is written once per time
      {{"#xcommand SETV <v1> TO <x1> [, <vN> TO <xN>] => <v1> := <x1> [; <vN> := <xN>]"},
       "SETV a TO 1, b TO 2, c TO 3", "a := 1; b := 2; c := 3"},
      {{"#xcommand PUT <x> INTO <v1> [, <vN>] => <v1> := [ <vN> := ] <x>"}, "PUT 0 INTO a, b, c", "a := b := c := 0"},
      // nested clauses: the inner one only inside the outer
      {{"#xcommand EV [EVAL <e> [EVERY <n>]] => Ev( <e>, <n> )"}, "EV EVAL x EVERY 5", "Ev( x, 5 )"},
      {{"#xcommand EV [EVAL <e> [EVERY <n>]] => Ev( <e>, <n> )"}, "EV EVERY 5", "EV EVERY 5"},
      // the same name in two places is one marker either can fill
      {{"#xcommand CUR [<c: CURRENT>] [<c: SUBINDEX>] => Cur( <.c.> )"}, "CUR SUBINDEX", "Cur( .T. )"},
      // literal brackets are escaped
      {{"#xcommand ITEM <a> \\[ <i> \\] => At( <a>, <i> )"}, "ITEM arr [ 3 ]", "At( arr, 3 )"},
  };
  RUN_CASES(cases);
}

TEST_F(PP, KeywordsOfCommandsMayBeShortenedToFourLetters) {
  // The plain forms accept a keyword's first four letters or more in either case: PRES and prese
  // match, PRE is too short, and PRESENTS is no beginning of PRESENT. The x forms want the whole
  // word but ignore case. The y forms want the whole word in the exact case, so PI is not Pi.
  const std::vector<Case> cases = {
      {{"#command PRESENT <x> => Showing( <x> )"}, "PRES 1", "Showing( 1 )"},
      {{"#command PRESENT <x> => Showing( <x> )"}, "prese 1", "Showing( 1 )"},
      {{"#command PRESENT <x> => Showing( <x> )"}, "PRE 1", "PRE 1"},
      {{"#command PRESENT <x> => Showing( <x> )"}, "PRESENTS 1", "PRESENTS 1"},
      {{"#xcommand PRESENT <x> => Showing( <x> )"}, "PRES 1", "PRES 1"},
      {{"#xcommand PRESENT <x> => Showing( <x> )"}, "present 1", "Showing( 1 )"},
      {{"#ycommand Show <x> => Showing( <x> )"}, "SHOW 1", "SHOW 1"},
      {{"#ycommand Show <x> => Showing( <x> )"}, "Show 1", "Showing( 1 )"},
      {{"#translate RIGHTNOW => Now()"}, "x := RIGH", "x := Now()"},
      {{"#xtranslate RIGHTNOW => Now()"}, "x := RIGH", "x := RIGH"},
      {{"#ytranslate Pi => 3.14"}, "x := Pi + PI", "x := 3.14 + PI"},
  };
  RUN_CASES(cases);
}

// ---- result markers ----

TEST_F(PP, ResultMarkersWriteWhatWasMatchedInTheirOwnWay) {
  struct R {
    std::string_view result, in, out;
  };
  // One rule per result marker, each given a list and given nothing.
  const R cases[] = {
      {"<x>", "R a, b", "Out( a, b )"},
      {"#<x>", "R a, b", "Out( \"a, b\" )"},
      {"#<x>", "R", "Out( \"\" )"},
      {"<\"x\">", "R a, b", "Out( \"a\", \"b\" )"},
      {"<'x'>", "R a", "Out( \"a\" )"},
      {"<\"x\">", "R", "Out( )"},
      {"<(x)>", "R a, (b), &c, \"d\"", "Out( \"a\", (b), c, \"d\" )"},
      {"<{x}>", "R a, b + 1", "Out( {|| a }, {|| b + 1 } )"},
      {"<{x}>", "R", "Out( )"},
      {"<.x.>", "R a", "Out( .T. )"},
      {"<.x.>", "R", "Out( .F. )"},
      {"<-x->", "R a", "Out( )"},
      // stringify picks delimiters the text does not contain
      {"<\"x\">", "R \"q\"", "Out( '\"q\"' )"},
      {"<\"x\">", "R \"q\" + 'r'", "Out( [\"q\" + 'r'] )"},
  };
  for (const R& c : cases) {
    ctx = callFunction("__PP_INIT");
    // The list marker stands in an optional clause so that one rule accepts R both with and
    // without arguments. That shows how the markers differ on no match: <.x.> still writes .F.,
    // while <{x}> writes nothing at all.
    rule("#xcommand R [<x,...>] => Out( " + std::string(c.result) + " )");
    EXPECT_EQ(pp(c.in), c.out) << c.result << " with " << c.in;
  }
}

TEST_F(PP, StringifyWithEveryDelimiterInsideStillGivesAnExpressionOfThatText) {
  // The input holds both kinds of quote and a closing bracket, so no single pair of delimiters can
  // enclose it. The test therefore evaluates the output and compares the resulting string, leaving
  // open how the expression is put together.
  rule("#xcommand R <x> => Out( <\"x\"> )");
  std::string out = pp("R \"a\" + ['b'] ");
  ASSERT_EQ(out.substr(0, 5), "Out( ");
  // Cuts the argument out of the call: 5 characters for "Out( " in front and 2 for " )" behind,
  // hence size minus 7. The check above has to come first, since these positions mean nothing for
  // other text.
  Value v = macroEval(out.substr(5, out.size() - 7));
  ASSERT_TRUE(v.isString()) << out;
  EXPECT_EQ(v.asString(), "\"a\" + ['b']");
}

// ---- where rules apply ----

TEST_F(PP, CommandsTakeWholeStatementsAndTranslationsApplyAnywhere) {
  // A command has to cover a statement from its start to its end, so HELLO is left alone both
  // after x := and before world. A translation is replaced wherever it occurs. #xuncommand SAYIT
  // <y> takes away the newest SAYIT rule though its marker was named <x>, and the older rule
  // applies again. LIST and SKIP are standard commands, yet an assignment, ++ or index after the
  // word makes it a variable.
  const std::vector<Case> cases = {
      {{}, "x := 1; ? x; ?? y", "x := 1; QOut( x ); QQOut( y )"},
      {{"#xcommand HELLO => Hi()"}, "x := HELLO", "x := HELLO"},
      {{"#xcommand HELLO => Hi()"}, "HELLO world", "HELLO world"},
      {{"#xtranslate HELLO => Hi()"}, "x := HELLO + HELLO", "x := Hi() + Hi()"},
      {{"#xtranslate Self => ScrSelf()", "#xtranslate :: => ScrSelf():"}, "::nX := Self:nY",
       "ScrSelf():nX := ScrSelf():nY"},
      // a command's output is looked at again
      {{"#xcommand WIPE => CLS"}, "WIPE", "Scroll() ; SetPos( 0, 0 )"},
      {{"#xtranslate TWICE(<x>) => (<x>) * 2", "#define K 4"}, "? TWICE(K)", "QOut( (4) * 2 )"},
      // rules added later are tried first
      {{"#xcommand SAYIT <x> => First( <x> )", "#xcommand SAYIT <x> => Second( <x> )"}, "SAYIT 1", "Second( 1 )"},
      {{"#xcommand SAYIT <x> => First( <x> )", "#xcommand SAYIT <x> => Second( <x> )", "#xuncommand SAYIT <y>"},
       "SAYIT 1", "First( 1 )"},
      {{"#xtranslate TWO => 2", "#xuntranslate TWO"}, "x := TWO", "x := TWO"},
      // a command keyword used as a variable is a variable
      {{}, "list := {}", "list := {}"},
      {{}, "skip++", "skip++"},
      {{}, "list[1] := 2", "list[1] := 2"},
  };
  RUN_CASES(cases);
}

// ---- errors ----

TEST_F(PP, MalformedRulesAndLinesRaisePreprocessorErrors) {
  struct E {
    std::string_view directive;  // applied with __PP_ADDRULE
    std::string_view error;      // "subCode: description" (a prefix of the description)
  };
  const E cases[] = {
      {"#command FOO", "2: Missing => in rule"},
      {"#command FOO => Bar( <y> )", "2: Unknown result marker <y>"},
      {"#command FOO [ x => y", "2: Unclosed optional clause"},
      {"#command FOO x ] => y", "2: Unbalanced ]"},
      {"#command => y", "2: Empty match pattern"},
      {"#command FOO [] => y", "2: Empty optional clause"},
      {"#define", "8: Bad #define"},
      {"#define 12 x", "8: Bad #define"},
      {"#define F(a, => x", "8: Bad #define F"},
      {"#undef", "8: Bad #undef"},
      {"#endif", "4: #ENDIF without #if"},
      {"#elif 1", "4: #ELIF without #if"},
      {"#if", "4: Bad #if expression"},
      {"#if UNKNOWN_NAME", "4: Bad #if expression: unknown name 'UNKNOWN_NAME'"},
      {"#if (1", "4: Bad #if expression"},
      {"#if 1 / 0", "4: Bad #if expression: division by zero"},
      {"#if \"a\" == 1", "4: Bad #if expression"},
      {"#error Stop right here", "7: Stop right here"},
      {"#frobnicate", "3: Unknown preprocessor directive '#FROBNICATE'"},
      {"#include \"surely-missing-file.ch\"", "1: Can't open #include file 'surely-missing-file.ch'"},
      {"#include <surely-missing-file.ch>", "1: Can't open #include file 'surely-missing-file.ch'"},
      {"#include", "3: Bad #include"},
  };
  for (const E& c : cases) {
    // Conditions opened by one case must not reach the next: #endif and #elif are errors here just
    // because no #if is open in the context.
    ctx = callFunction("__PP_INIT");
    std::string got = ruleError(c.directive);
    // Cuts the message to the length of the expected text, so a row may give the beginning of a
    // description. The full message still appears in the failure output.
    EXPECT_EQ(got.substr(0, c.error.size()), c.error) << c.directive << " gave " << got;
  }
  ctx = callFunction("__PP_INIT");
  EXPECT_EQ(ruleError("#pragma anything at all"), "no error");
  // The first #else is legal and goes through rule(), which expects success. It is the second one
  // for the same #if that must raise.
  rule("#if 1");
  rule("#else");
  EXPECT_EQ(ruleError("#else"), "4: #else after #else");
  ctx = callFunction("__PP_INIT");
  // a nested #if deeper than parentheses allow is an error, not a crash
  EXPECT_EQ(ruleError("#if " + std::string(5000, '(') + "1").substr(0, 3), "4: ");
}

TEST_F(PP, ExpansionsThatNeverEndRaiseAnErrorInsteadOfHanging) {
  struct Loop {
    std::vector<std::string_view> rules;
    std::string_view line;
  };
  const Loop cases[] = {
      {{"#define X X + 1"}, "x := X"},
      {{"#define A B", "#define B A"}, "x := A"},
      {{"#xcommand LOOPY => LOOPY"}, "LOOPY"},
      {{"#xtranslate GROW => GROW GROW"}, "x := GROW"},
      // each output holds the previous one as one string, which grows without adding tokens
      {{"#xcommand ECHO <*w*> => Echo( #<w> + '\"' )"}, "ECHO \"a\""},
  };
  // The rules are accepted without complaint, since a loop shows up only when a line is expanded.
  // With A and B defined as each other, x := A turns to B, back to A and so on until the
  // preprocessor gives up with error 6.
  for (const Loop& c : cases) {
    ctx = callFunction("__PP_INIT");
    for (std::string_view r : c.rules) rule(r);
    EXPECT_EQ(lineError(c.line).substr(0, 3), "6: ") << c.rules[0];
  }
}

TEST_F(PP, AContextStaysUsableAfterAnErrorAndTheErrorBlockDecidesWhatHappens) {
  EXPECT_NE(ruleError("#command BAD"), "no error");
  EXPECT_EQ(pp("? 1"), "QOut( 1 )");
  // With an error block that returns, the call answers after the error: "" for __PP_PROCESS.
  Value calls = Value::integer(0);
  // The block counts its calls through a reference to the local variable calls, so it must not
  // stay installed once this test returns.
  Value old = setErrorBlock(nativeBlock([&](Args&) {
    calls = Value::integer(calls.asInteger() + 1);
    return Value::logical(false);
  }, 1));
  rule("#xcommand LOOPY => LOOPY");
  Value out = callFunction("__PP_PROCESS", {ctx, S("LOOPY")});
  // The old block goes back before the checks, because a failing ASSERT_TRUE leaves the function
  // at once and would skip the restore.
  setErrorBlock(old);
  // One call means that the endless expansion is reported once, not once per pass, and that adding
  // the LOOPY rule raised nothing.
  EXPECT_EQ(calls.asInteger(), 1);
  ASSERT_TRUE(out.isString());
  EXPECT_EQ(out.asString(), "");
}

// ---- #include ----

class PPInclude : public PP {
 protected:
  // Builds on the base fixture, so ctx is ready before the folder is made; TearDown undoes both in
  // reverse. Creating dir / "sub" creates dir along the way.
  void SetUp() override {
    PP::SetUp();
    // A folder of each test's own: ctest runs the tests of this fixture at the same time, and each
    // removes its folder at the end.
    dir = std::filesystem::temp_directory_path() /
          ("tarvel_pp_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    std::filesystem::create_directories(dir / "sub");
  }
  void TearDown() override {
    std::filesystem::remove_all(dir);
    PP::TearDown();
  }
  // Binary mode keeps the line ends as the test wrote them, so the \r\n cases stay the same on
  // each platform. The stream is a temporary that closes at the end of the statement, so the text
  // is on disk before an #include reads it.
  void write(const std::string& name, const std::string& text) { std::ofstream(dir / name, std::ios::binary) << text; }
  std::filesystem::path dir;
};

TEST_F(PPInclude, AnIncludedFileGivesItsDirectivesAndNothingElse) {
  // The file mixes what an include has to cope with: a comment over two lines, a rule continued
  // with ;, an #include inside an #ifdef, and a plain statement, x := 1, that must leave no
  // output.
  write("sub/defs.ch",
        "/* constants\r\n"
        "   of the program */\r\n"
        "#define LIMIT 99 // the most\r\n"
        "x := 1\r\n"
        "#xcommand TWICE <x> ;\r\n"
        "   => <x> := <x> * 2\r\n"
        "#ifdef LIMIT\r\n"
        "#include \"more.ch\"\r\n"
        "#endif\r\n");
  write("sub/more.ch", "#define MORE LIMIT + 1\n");
  // Two folders are given, separated by ;, and the first does not exist. Finding defs.ch shows
  // that the search goes on to the second.
  callFunction("__PP_PATH", {ctx, S((dir / "nowhere").string() + ";" + (dir / "sub").string())});
  EXPECT_EQ(pp("#include \"defs.ch\""), "");
  EXPECT_EQ(pp("TWICE n"), "n := n * 2");
  EXPECT_EQ(pp("? LIMIT, MORE"), "QOut( 99, 99 + 1 )");
  // With a third argument of true the call discards the folders set earlier, so more.ch, which was
  // found a moment ago through that path, can no longer be opened.
  callFunction("__PP_PATH", {ctx, S(""), Value::logical(true)});
  EXPECT_EQ(ruleError("#include \"more.ch\""), "1: Can't open #include file 'more.ch'");
}

TEST_F(PPInclude, IncludeErrorsNameTheFileAndLeaveNoBranchOpen) {
  // A is already defined when #ifndef A is reached, so #define B 2 falls in a dropped branch, and
  // the file ends before an #endif. If that branch stayed open, the x := A + B line below would be
  // dropped as well.
  write("open.ch", "#define A 1\n#ifndef A\n#define B 2\n");
  write("bad.ch", "#define OK 1\n#command BROKEN\n");
  write("loop.ch", "#include \"loop.ch\"\n");
  callFunction("__PP_PATH", {ctx, S(dir.string())});
  EXPECT_EQ(ruleError("#include \"open.ch\""), "5: #endif missing at the end of #include file 'open.ch'");
  // what the file defined stays, and its dropped branch was closed with it
  EXPECT_EQ(pp("x := A + B"), "x := 1 + B");
  EXPECT_EQ(ruleError("#include 'bad.ch'"), "2: Missing => in rule");
  EXPECT_EQ(ruleError("#include 'loop.ch'").substr(0, 3), "9: ");
  // errorOf does not pass on the file name, so this error is caught directly. The (2) is the line
  // in bad.ch where #command BROKEN stands, not a place in the calling line.
  Value error;
  ASSERT_TRUE(catchErrors([&] { callFunction("__PP_ADDRULE", {ctx, S("#include 'bad.ch'")}); }, &error));
  EXPECT_EQ(ErrorView::of(error).filename, (dir / "bad.ch").string() + "(2)");
}

TEST_F(PPInclude, AStandardRulesFileReplacesTheBuiltInSet) {
  write("mystd.ch", "#xcommand ? <x> => MyOut( <x> )\n");
  // The first argument is the folder in which the rules file named by the second is looked up.
  // Because the file replaces the standard set, SKIP has no rule in this context and comes back
  // unchanged.
  Value own = callFunction("__PP_INIT", {S(dir.string()), S("mystd.ch")});
  EXPECT_EQ(callFunction("__PP_PROCESS", {own, S("? 1")}).asString(), "MyOut( 1 )");
  EXPECT_EQ(callFunction("__PP_PROCESS", {own, S("SKIP")}).asString(), "SKIP");
  // This context starts without standard rules, so ? 1 passes through as it is until __PP_STDRULES
  // loads the built-in set into it.
  Value none = callFunction("__PP_INIT", {Value(), S("")});
  EXPECT_EQ(callFunction("__PP_PROCESS", {none, S("? 1")}).asString(), "? 1");
  callFunction("__PP_STDRULES", {none});
  EXPECT_EQ(callFunction("__PP_PROCESS", {none, S("? 1")}).asString(), "QOut( 1 )");
}

// ---- the context ----

TEST_F(PP, ResetRemovesWhatWasAddedAndKeepsTheStandardSet) {
  // _SET_EXACT and SKIP belong to the standard set and are overridden here. Resetting must bring
  // back their standard meaning, 1 and dbSkip( 1 ), and not just delete the new one.
  rule("#define _SET_EXACT 99");
  rule("#xcommand SKIP => NoSkip()");
  rule("#define MINE 1");
  // Left open on purpose: the SKIP after it is dropped, and the SKIP after the reset shows that
  // the reset also closes pending conditions.
  rule("#if 0");
  EXPECT_EQ(pp("SKIP"), "");
  callFunction("__PP_RESET", {ctx});
  EXPECT_EQ(pp("x := MINE + _SET_EXACT"), "x := MINE + 1");
  EXPECT_EQ(pp("SKIP"), "dbSkip( 1 )");
}

TEST_F(PP, CallsWithoutAContextDoNothing) {
  // The array is there because a value that is neither nil nor a simple scalar must be turned down
  // too. The answer has to be nil, which differs from the string or logical value a real context
  // gives.
  const Value notContexts[] = {Value(), S("ctx"), Value::integer(1), callFunction("ARRAY", {Value::integer(1)})};
  for (const Value& bad : notContexts) {
    for (const char* fn : {"__PP_RESET", "__PP_ADDRULE", "__PP_PATH", "__PP_PROCESS", "__PP_STDRULES"})
      EXPECT_TRUE(callFunction(fn, {bad, S("#define X")}).isNil()) << fn;
  }
  EXPECT_TRUE(callFunction("__PP_PROCESS", {ctx}).isString());  // a context but no line: ""
  EXPECT_TRUE(callFunction("__PP_ADDRULE", {ctx, S("x := 1")}).isLogical());
}

TEST_F(PP, AContextIsFreedWithItsLastReference) {
  // Garbage left by earlier work is collected first, as it would otherwise inflate the starting
  // count and disappear in the second collection. The fixture's own ctx lives throughout and so
  // counts on both sides.
  collectGarbage();
  size_t before = liveHeapObjects();
  {
    Value c = callFunction("__PP_INIT");
    // Proves that a context shows up in the count at all; without this the final comparison could
    // pass for a context that was never counted.
    EXPECT_GT(liveHeapObjects(), before);
  }
  collectGarbage();
  EXPECT_EQ(liveHeapObjects(), before);
}

TEST_F(PP, SeveralLinesAreProcessedOneByOne) {
  // Five input lines give four output lines. The directive leaves an empty one, the statement
  // continued with ; comes out in one piece as QOut( 3 , 4 ), and SKIP is still recognised after
  // the end of a comment begun on the line before.
  EXPECT_EQ(pp("#define N 3\n? N ;\n  , 4\n/* gone\n   */ SKIP"), "\nQOut( 3 , 4 )\n\ndbSkip( 1 )");
}

TEST_F(PP, StdoutDirectiveWritesTheText) {
  // Uses the C++ class directly because the output hook is a member of it. Comparing the first 11
  // characters, the length of the text, leaves room for a line end after it.
  pp::Context c;
  std::string seen;
  c.writeStdout = [&](std::string_view s) { seen += s; };
  c.addRule("#stdout hello there");
  EXPECT_EQ(seen.substr(0, 11), "hello there");
}

// ---- the standard command set ----

// Every output of the standard rules compiles: each ";"-separated statement is an expression.
TEST_F(PP, StandardCommandsBecomeCallsThatCompile) {
  const std::string_view commands[] = {
      "? 1, \"a\"", "?? x", "?", "CLS", "CLEAR", "CLEAR SCREEN", "EJECT", "@ 1, 2", "@ 1, 2 CLEAR",
      "@ 1, 2 CLEAR TO 3, 4", "@ 1, 2 SAY \"x\"", "@ 1, 2 SAY n PICTURE \"999\" COLOR \"W/N\"",
      "@ 1, 2 SAY n COLOR \"W/N\" PICTURE \"999\"", "@ 1, 2, 3, 4 BOX \"+-+|+-+| \"", "@ 1, 2 TO 3, 4 DOUBLE",
      "SET COLOR TO W/N, N/W", "SET COLOR TO", "SET COLOR TO &cColor", "SET CURSOR OFF", "SET CURSOR (lOn)",
      "SET MESSAGE TO 24 CENTER", "SET DEVICE TO PRINTER", "SET ALTERNATE TO log.txt ADDITIVE",
      "SET ALTERNATE ON", "SET PRINTER TO", "SET KEY 28 TO Help", "SET KEY 28 TO", "SET FUNCTION 2 TO \"x\"",
      "KEYBOARD Chr(13)", "CLEAR TYPEAHEAD", "WAIT", "WAIT \"Go\" TO cKey", "ACCEPT \"Name\" TO cName",
      "INPUT \"Age\" TO nAge", "QUIT", "CANCEL", "RUN dir /w", "RUN (cCmd)",
      "SET DATE FORMAT TO \"yyyy-mm-dd\"", "SET DATE GERMAN", "SET CENTURY ON", "SET CENTURY (lC)",
      "SET EPOCH TO 1950", "SET DECIMALS TO", "SET FIXED ON", "SET EXACT &cOn", "SET DEFAULT TO c:\\data",
      "SET DEFAULT TO", "SET PATH TO c:\\a,d:\\b", "SET PATH TO", "SET FILECASE TO LOWER", "SET TIME FORMAT TO \"hh:mm\"",
      "SET TALK OFF", "SET TYPEAHEAD TO 10", "SET MFILEEXT TO",
      "STORE 1 TO a, b", "RELEASE a, b", "RELEASE ALL", "RELEASE ALL LIKE a*", "RELEASE ALL EXCEPT b?",
      "CLEAR MEMORY", "SAVE TO mem ALL", "SAVE ALL LIKE c* TO mem", "RESTORE FROM mem ADDITIVE",
      "SELECT 2", "SELECT customer", "SELECT Select( \"x\" )", "USE", "USE cust NEW ALIAS c SHARED READONLY",
      "USE (cFile) VIA \"DBFNTX\" EXCLUSIVE INDEX i1, i2", "CLOSE", "CLOSE cust", "CLOSE DATABASES", "CLOSE ALL",
      "CLOSE INDEXES", "CLOSE ALTERNATE", "COMMIT", "UNLOCK", "UNLOCK ALL", "APPEND BLANK", "PACK", "ZAP",
      "GO TOP", "GOTO BOTTOM", "GO 5", "GOTO nRec", "SKIP", "SKIP -1", "SKIP ALIAS c", "SKIP 2 ALIAS c",
      "SEEK \"A\" SOFTSEEK LAST", "FIND smith", "FIND &cKey", "LOCATE FOR age > 30 WHILE !Eof()", "CONTINUE",
      "DELETE", "DELETE FOR age > 99", "DELETE ALL", "RECALL", "RECALL ALL", "DELETE FILE x.txt", "ERASE x.txt",
      "REPLACE name WITH \"x\", age WITH 5", "REPLACE age WITH age + 1 FOR age < 10 NEXT 5",
      "COUNT TO n FOR age > 1", "SUM age, pay TO a, p", "AVERAGE age TO a REST",
      "LIST name, age OFF TO FILE out.txt", "LIST", "DISPLAY name ALL", "DISPLAY",
      "APPEND FROM other FIELDS a, b FOR x > 1", "APPEND FROM data.txt SDF", "APPEND FROM d.csv DELIMITED WITH ,",
      "COPY TO backup", "COPY TO out.txt DELIMITED", "COPY STRUCTURE TO empty FIELDS a", "COPY STRUCTURE EXTENDED TO st",
      "COPY FILE a.txt TO b.txt", "RENAME a.txt TO b.txt", "CREATE newdb FROM st NEW", "CREATE st2",
      "SORT TO sorted ON name /D, age", "TOTAL ON key FIELDS amount TO totals", "JOIN WITH b TO c FOR x == b->x",
      "UPDATE FROM b ON key RANDOM REPLACE amt WITH amt + b->amt",
      "INDEX ON name TO byname", "INDEX ON name TO byname UNIQUE", "INDEX ON Upper(name) TAG nm TO bag FOR !Deleted() DESCENDING",
      "REINDEX", "REINDEX EVAL Progress() EVERY 10", "SET INDEX TO i1, i2", "SET INDEX TO", "SET ORDER TO 2",
      "SET ORDER TO", "SET ORDER TO TAG nm IN bag", "SET FILTER TO age > 30", "SET FILTER TO", "SET FILTER TO &cFilter",
      "SET RELATION TO", "SET RELATION TO key INTO b, TO key2 INTO c", "SET RELATION ADDITIVE TO key INTO b",
      "SET EXCLUSIVE OFF", "SET SOFTSEEK ON", "SET DELETED ON", "SET UNIQUE OFF", "SET CONSOLE OFF", "SET BELL ON",
      "SET CONFIRM ON", "SET ESCAPE ON", "SET INTENSITY OFF", "SET SCOREBOARD OFF", "SET WRAP ON",
  };
  for (std::string_view cmd : commands) {
    std::string out = pp(cmd);
    // A line that no rule matches comes back as it went in, so an unchanged command means that its
    // rule is missing or did not match.
    EXPECT_NE(out, std::string(cmd)) << cmd << ": no rule matched";
    size_t start = 0;
    // Walks the output from one ; to the next. The <= lets a trailing ; be followed by one last
    // empty piece, where find gives npos and the loop ends.
    while (start <= out.size()) {
      size_t semi = out.find(';', start);
      // The splitting here is plain: the commands above put no ";" inside strings.
      std::string stmt = out.substr(start, semi == std::string::npos ? std::string::npos : semi - start);
      std::string message;
      // The conditional forms ("if <cond> ; ... ; end") are statements around expressions.
      std::string trimmed = stmt.substr(std::min(stmt.size(), stmt.find_first_not_of(' ')));
      while (!trimmed.empty() && trimmed.back() == ' ') trimmed.pop_back();
      // macroCheck takes expressions, so "if !.F." is cut down to "!.F." and "end" to nothing. The
      // blank in "if " matters: a call such as if( .T., .T., NIL ) does not begin that way and is
      // checked whole.
      if (trimmed.rfind("if ", 0) == 0) stmt = trimmed.substr(3);
      if (trimmed == "end") stmt.clear();
      if (stmt.find_first_not_of(' ') != std::string::npos) {
        EXPECT_TRUE(macroCheck(stmt, &message)) << cmd << " -> " << out << ": " << message;
      }
      if (semi == std::string::npos) break;
      start = semi + 1;
    }
  }
}

TEST_F(PP, StandardCommandsGiveTheDocumentedCalls) {
  // The spelling of a switch word is kept, so set exac off passes "off". USE cust NEW names no
  // sharing mode, so .F. .OR. .F. makes the if() yield NIL. REPLACE alone becomes plain
  // assignments, but with FOR they move into a block that dbEval runs under the condition. SUM
  // first sets x and y to 0, then adds to them in the block.
  const std::vector<Case> cases = {
      {{}, "? 1, \"a\"", "QOut( 1, \"a\" )"},
      {{}, "?", "QOut( )"},
      {{}, "STORE 0 TO a, b, c", "a := b := c := 0"},
      {{}, "RELEASE ALL LIKE tmp*", "__MVRelease( \"tmp*\", .T. )"},
      {{}, "SET EXACT ON", "Set( 1, \"ON\" )"},
      {{}, "set exac off", "Set( 1, \"off\" )"},
      {{}, "set deci to 4", "Set( 3, 4 )"},
      {{}, "SET DECIMALS TO 4", "Set( 3, 4 )"},
      {{}, "SKIP 3", "dbSkip( 3 )"},
      {{}, "GO TOP", "dbGoTop()"},
      {{}, "USE cust NEW", "dbUseArea( .T.,, \"cust\",, if( .F. .OR. .F., !.F., NIL ), .F. )"},
      {{}, "REPLACE a WITH 1, b WITH 2", "_FIELD->a := 1; _FIELD->b := 2"},
      {{}, "REPLACE a WITH 1 FOR x > 0", "dbEval( {|| _FIELD->a := 1 }, {|| x > 0 },,,, .F. )"},
      {{}, "DELETE", "dbDelete()"},
      {{}, "INDEX ON name TO byname", "dbCreateIndex( \"byname\", \"name\", {|| name }, if( .F., .T., NIL ) )"},
      {{}, "SET FILTER TO age > 30", "dbSetFilter( {|| age > 30 }, \"age > 30\" )"},
      {{}, "@ 2, 3 SAY \"Hi\"", "DevPos( 2, 3 ) ; DevOut( \"Hi\" )"},
      {{}, "SUM a, b TO x, y", "x := y := 0 ; dbEval( {|| x := x + a, y := y + b },,,,, .F. )"},
  };
  RUN_CASES(cases);
}

// The commands for settings really change the settings once their output runs.
TEST_F(PP, SettingCommandsChangeTheSettings) {
  struct S2 {
    std::string_view command;
    int id;
    std::string_view after;  // the setting afterwards, as a string or ".T."/".F."/a number
  };
  const S2 cases[] = {
      {"SET EXACT ON", _SET_EXACT, ".T."},
      {"SET EXACT (.F.)", _SET_EXACT, ".F."},
      {"SET DATE BRITISH", _SET_DATEFORMAT, "dd/mm/yy"},
      {"SET DATE TO ANSI", _SET_DATEFORMAT, "yy.mm.dd"},
      {"SET DATE FORMAT TO \"yyyy/mm/dd\"", _SET_DATEFORMAT, "yyyy/mm/dd"},
      {"SET DECIMALS TO 5", _SET_DECIMALS, "5"},
      {"SET EPOCH TO 1980", _SET_EPOCH, "1980"},
      {"SET SOFTSEEK ON", _SET_SOFTSEEK, ".T."},
      {"SET DELETED ON", _SET_DELETED, ".T."},
      {"SET DEFAULT TO c:\\work", _SET_DEFAULT, "c:\\work"},
      {"SET PATH TO a,b", _SET_PATH, "a,b"},
  };
  for (const S2& c : cases) {
    // Without this, a value left by an earlier row could satisfy a later one, as with the several
    // rows that set the date format.
    Settings::reset();
    std::string out = pp(c.command);
    macroEval(out);
    const Value& v = Settings::at(c.id);
    // Turns the setting into text by its type, so a switch stored as the string "ON" would not
    // pass for .T. A type not covered gives "?", which no row expects.
    std::string got = v.isLogical() ? (v.asLogical() ? ".T." : ".F.")
                      : v.isNumeric() ? std::to_string(v.asInteger())
                      : v.isString()  ? std::string(v.asString())
                                      : "?";
    EXPECT_EQ(got, c.after) << c.command << " -> " << out;
  }
  Settings::reset();
  // The century is switched on before the date format is chosen, so the four-digit year in the
  // result shows that SET DATE keeps the century setting.
  macroEval(pp("SET CENTURY ON"));
  macroEval(pp("SET DATE ITALIAN"));
  EXPECT_EQ(Settings::dateFormat(), "dd-mm-yyyy");
}
